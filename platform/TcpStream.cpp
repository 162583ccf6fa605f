/*
 * Wraps the socket calls of an IPv4 TCP server: ListenIPv4 makes the listening socket, AcceptIPv4
 * takes its newcomers, and Read, WaitingOn and WaitReadable serve their bytes. Sockets are
 * non-blocking, so WaitReadable is the one call here that waits.
 */
#include "TcpStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TcpStream {

int ListenIPv4(quint32 host, quint16 port, quint16 *bound)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // SO_REUSEADDR lets the port be bound again while connections of an earlier run still linger
    // on it.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(host);
    // getsockname reads back the port actually bound, which matters when port is 0.
    socklen_t length = sizeof a;
    // Newcomers that find every place taken wait in this queue.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        // close may change errno, so the bind or listen error is kept across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return fd;
}

int AcceptIPv4(int listenFd, QString *address)
{
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // ECONNABORTED is a newcomer that went before it was taken; the loop moves on to the
            // next.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return -1;
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *address = QString::fromLatin1(text);
        return fd;
    }
}

ssize_t Read(int fd, char *buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

TWaiting WaitingOn(int fd)
{
    char c;
    for (;;) {
        // MSG_PEEK leaves the byte for Read; EAGAIN or any other error gives Nothing.
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0)
            return TWaiting::Bytes;
        if (n == 0)
            return TWaiting::End;
        if (errno != EINTR)
            return TWaiting::Nothing;
    }
}

int WaitReadable(const std::vector<int> &fds, std::vector<bool> &ready, int timeoutMs)
{
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    for (const int fd : fds)
        polled.push_back({fd, POLLIN, 0});
    const int n = ::poll(polled.data(), nfds_t(polled.size()), timeoutMs);
    ready.assign(fds.size(), false);
    // POLLHUP and POLLERR count as ready too; after a timeout or failure every entry stays false.
    for (size_t i = 0; n > 0 && i < polled.size(); ++i)
        ready[i] = polled[i].revents != 0;
    return n;
}

void Close(int fd)
{
    ::close(fd);
}

} // namespace TcpStream
