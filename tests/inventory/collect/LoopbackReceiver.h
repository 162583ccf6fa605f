#pragma once
// A receiver of one connection on 127.0.0.1, run on a thread of the test,
// for the senders of inventories.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopbacktest {

// A listening socket on 127.0.0.1; port 0 takes a free one.
inline int listenOn(quint16 port, int backlog, quint16 *bound)
{
    // A failed socket call is not checked here: the -1 descriptor makes bind fail, and the
    // function then returns -1.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // Address reuse lets a fixed port, such as the default one, be bound again straight after an
    // earlier test closed a socket on it.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname reads back the port the kernel chose when port is 0. On any failure the socket
    // is closed and *bound is left untouched.
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, backlog) != 0
        || getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *bound = ntohs(a.sin_port);
    return fd;
}

// Takes one connection and reads it to its end, or closes it after
// closeAfter bytes.
class TReceiver {
public:
    explicit TReceiver(quint16 port = 0, int receiveBuffer = 0, qint64 closeAfter = -1)
    {
        fd_ = listenOn(port, 16, &Port);
        if (fd_ < 0)
            return;
        // Set on the listening socket before accept, so the accepted connection inherits it. A
        // small buffer makes the sender block sooner once reading stops.
        if (receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        thread_ = std::thread([this, closeAfter] {
            pollfd p{fd_, POLLIN, 0};
            // If nothing connects within 30 s, or poll fails, the thread ends with bytes_ empty.
            if (poll(&p, 1, 30000) != 1)
                return;
            const int c = accept(fd_, nullptr, nullptr);
            char buffer[65536];
            for (;;) {
                qint64 want = sizeof buffer;
                // With closeAfter set, want shrinks to the bytes still allowed. For closeAfter
                // 100001 it reads at most 65536, then 34465, then want is 0 and the connection is
                // closed mid-stream.
                if (closeAfter >= 0)
                    want = std::min<qint64>(want, closeAfter - bytes_.size());
                if (want <= 0)
                    break;
                const ssize_t n = read(c, buffer, size_t(want));
                // 0 means the sender finished and -1 an error; both end the loop. A failed accept
                // also lands here, because reading -1 fails at once.
                if (n <= 0)
                    break;
                bytes_.append(buffer, qsizetype(n));
            }
            close(c);
        });
    }
    ~TReceiver()
    {
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    bool Listening() const { return fd_ >= 0; }
    QByteArray Received()
    {
        // Joining first means bytes_ is complete and no longer being appended to by the thread.
        if (thread_.joinable())
            thread_.join();
        return bytes_;
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }

    quint16 Port = 0;

private:
    int fd_ = -1;
    std::thread thread_;
    QByteArray bytes_;
};

} // namespace loopbacktest
