/*
 * Thin wrappers over the socket calls of outgoing TCP connections. A caller opens with Open, then
 * either drives StartConnect, WaitWritable and ConnectError itself or waits in ConnectWithin,
 * sends with Send and ends with Close or CloseWithReset. Only ConnectWithin changes a socket's
 * mode, and it puts it back.
 */
#include "TcpClient.h"

#include <chrono>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace TcpClient {

int Open(int family)
{
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

int StartConnect(int fd, const sockaddr *address, socklen_t size)
{
    if (::connect(fd, address, size) == 0)
        return 1;
    return errno == EINPROGRESS ? 0 : -1;
}

int ConnectError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

int ConnectWithin(int fd, const sockaddr *address, socklen_t size, int timeoutMs,
                  const std::function<bool()> &cancelled)
{
    using Clock = std::chrono::steady_clock;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    // A blocking socket is made non-blocking for the wait and restored at the end on every later
    // path.
    if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return errno;

    int error = 0;
    if (::connect(fd, address, size) < 0) {
        error = errno;
        // After EINTR the connect goes on by itself, so it is waited on as if under way.
        if (error == EINPROGRESS || error == EINTR) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
            constexpr int kCancelSliceMs = 100;
            for (;;) {
                if (cancelled && cancelled()) {
                    error = ECANCELED;
                    break;
                }
                // The wait is recomputed from the deadline each turn, so retries do not extend it.
                // Example: 250 ms with a cancel check polls 100, 100, then about 50 ms, and gives
                // ETIMEDOUT when that last poll finds nothing.
                int wait = -1;
                if (timeoutMs >= 0) {
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    wait = left > 0 ? static_cast<int>(left) : 0;
                }
                const bool sliced = cancelled && (wait < 0 || wait > kCancelSliceMs);
                if (sliced)
                    wait = kCancelSliceMs;
                pollfd p{fd, POLLOUT, 0};
                const int n = ::poll(&p, 1, wait);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0 && sliced)
                    continue;
                if (n == 0) {
                    error = ETIMEDOUT;
                    break;
                }
                // Writable means the connect ended; SO_ERROR tells how, 0 for success.
                error = ConnectError(fd);
                break;
            }
        }
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags);
    return error;
}

int WaitWritable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

ssize_t Send(int fd, const char *bytes, size_t size)
{
    return ::send(fd, bytes, size, MSG_NOSIGNAL);
}

bool ConnectedToItself(int fd)
{
    sockaddr_in local{}, peer{};
    socklen_t a = sizeof local, b = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &a) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &b) != 0)
        return false;
    // A socket connected to itself has equal local and peer address and port.
    return local.sin_addr.s_addr == peer.sin_addr.s_addr && local.sin_port == peer.sin_port;
}

void CloseWithReset(int fd)
{
    // Linger on with a zero time makes close drop unsent data and send a reset.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

void Close(int fd)
{
    ::close(fd);
}

} // namespace TcpClient
