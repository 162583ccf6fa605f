#pragma once
// Plain blocking TCP clients on loopback, as a peer of the program's
// servers: connect, send everything, close.
#include <QByteArray>
#include <QtGlobal>

#include <sys/time.h>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testutil {

// A blocking socket to 127.0.0.1:port from the given loopback address, or -1.
inline int ConnectFrom(quint16 port, const char *from = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends every byte (false when the peer stops taking them).
inline bool WriteAllBytes(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Sends the bytes and closes, as a sender does, from a thread of its own
// (the server under test reads on the calling one). The thread is joined
// when it goes, on a failed assertion's way out too: a server that no longer
// reads holds it up for two minutes at most.
inline std::jthread SendFromAndClose(quint16 port, QByteArray bytes, const char *from = "127.0.0.1")
{
    return std::jthread([port, bytes = std::move(bytes), from] {
        const int fd = ConnectFrom(port, from);
        if (fd >= 0) {
            const timeval limit{120, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            WriteAllBytes(fd, bytes);
            ::close(fd);
        }
    });
}

// Shuts the sockets down when it goes, so that threads blocked writing to
// them end: declared after those threads, it goes before they are joined.
struct TShutDownAtEnd {
    const std::vector<int> &Fds;
    ~TShutDownAtEnd()
    {
        for (int fd : Fds)
            ::shutdown(fd, SHUT_RDWR);
    }
};

} // namespace testutil
