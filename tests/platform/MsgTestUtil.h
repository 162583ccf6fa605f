#pragma once
// Helpers for the message transport and shared block tests: a private run
// folder, the quorvel-msg tool as a second process, and raw peers.
#include "MsgTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <functional>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace msgtest {

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs quorvel-msg while this process keeps serving its own event loop, so an
// in-process server can answer it.
inline ToolResult RunTool(const QStringList &args)
{
    QProcess p;
    p.setProgram(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"));
    p.setArguments(args);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // Guard against a hung tool only; no test depends on this figure.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    p.start();
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    ToolResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Serves events until the condition holds; false if it never does.
inline bool PumpUntil(const std::function<bool()> &cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(1000);
    }
    return true;
}

inline bool FillAddress(const QString &path, sockaddr_un *addr)
{
    const QByteArray p = QFile::encodeName(path);
    if (p.size() >= int(sizeof addr->sun_path))
        return false;
    *addr = {};
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, p.constData(), size_t(p.size()));
    return true;
}

// A socket bound at path; listening or not.
inline int BindAt(const QString &path, bool listening)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || (listening && ::listen(fd, 4) != 0)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A plain non-blocking client connection, for peers that misbehave.
inline int RawConnect(const QString &path)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all the bytes at once, as a quick peer does.
inline bool SendBytes(int fd, const QByteArray &bytes)
{
    return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// What the server sends a non-blocking peer until n bytes came or it closed.
inline QByteArray ReadReply(int fd, int n)
{
    QByteArray got;
    PumpUntil([&] {
        char buf[64];
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r > 0)
            got.append(buf, r);
        return got.size() >= n || r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR);
    });
    return got;
}

// Whether the server has closed a non-blocking peer; data still waiting is
// read and dropped on the way.
inline bool PeerClosed(int fd)
{
    char buf[64];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            continue;
        return n == 0 || (errno != EAGAIN && errno != EINTR);
    }
}

} // namespace msgtest
