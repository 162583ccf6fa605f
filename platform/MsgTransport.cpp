/*
 * Sending side, and shared helpers, of a local message channel between processes of one user. A
 * listener's socket lives in a private run folder and is named class.pid.sock. A sender connects
 * to it, writes a fixed-size little-endian request frame and reads a fixed-size reply holding one
 * 64-bit result. A single deadline, derived from the time-out, bounds the connect and every write
 * and read. The run-folder functions choose the folder from the environment, create it, and check
 * that only this user can reach it.
 */
#include "MsgTransport.h"

#include "FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace MsgTransport {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    // Clamped at zero, which poll takes as "return at once".
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

QString ErrnoText(const char *what, int err)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
}

bool FillAddress(const QByteArray &path, sockaddr_un *addr)
{
    // Rejects empty and over-long paths; after the memset, a path shorter than sun_path stays
    // terminated by the zeroed bytes.
    if (path.isEmpty() || path.size() > kMaxSocketPath)
        return false;
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Connects to the socket at path before the deadline. Returns the descriptor
// (non-blocking, close-on-exec) or -1 with errno set.
int ConnectBefore(const QString &path, Clock::time_point deadline)
{
    sockaddr_un addr;
    if (!FillAddress(QFile::encodeName(path), &addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A listener whose queue is full makes connect wait; the send time-out
    // bounds that wait (the kernel then fails with EAGAIN).
    const int ms = std::max(1, RemainingMs(deadline));
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR && RemainingMs(deadline) > 0);
    if (rc != 0) {
        const int err = errno == EINTR ? EAGAIN : errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // The listener must be of our own user, as we must be of its.
    ucred cred{};
    socklen_t len = sizeof cred;
    // A failure to learn the peer's uid is treated like a peer of another user and becomes EACCES.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Waits for the descriptor to become ready; false on time-out.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // Each retry after EINTR recomputes the time left, so interruptions cannot stretch the
        // deadline.
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return true; // let the following read or write report the error
    }
}

SendStatus Exchange(int fd, const Request &req, Clock::time_point deadline, qint64 *result)
{
    const QByteArray out = EncodeRequest(req);
    qsizetype sent = 0;
    // send may take only part of the frame, so the loop resumes from the bytes already sent;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
    while (sent < out.size()) {
        if (!WaitFor(fd, POLLOUT, deadline))
            return SendStatus::TimedOut;
        const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return errno == EPIPE || errno == ECONNRESET ? SendStatus::Refused : SendStatus::Failed;
        }
        sent += n;
    }
    char in[kReplySize];
    int got = 0;
    // Reads until the whole reply frame has arrived; a peer that closes part-way also counts as
    // Refused.
    while (got < kReplySize) {
        if (!WaitFor(fd, POLLIN, deadline))
            return SendStatus::TimedOut;
        const ssize_t n = ::recv(fd, in + got, size_t(kReplySize - got), 0);
        if (n == 0)
            return SendStatus::Refused; // closed without an answer
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return errno == ECONNRESET ? SendStatus::Refused : SendStatus::Failed;
        }
        got += int(n);
    }
    *result = DecodeReply(QByteArray(in, kReplySize));
    return SendStatus::Ok;
}

// A sender looks for the folder and makes none: where it is missing no copy
// runs.
QString ResolveFolder(const QString &runFolder)
{
    // An empty argument means the path RunFolderPath chooses; a folder that is missing or fails
    // CheckRunFolder gives an empty string.
    const QString folder = runFolder.isEmpty() ? RunFolderPath() : runFolder;
    return !folder.isEmpty() && CheckRunFolder(folder) ? folder : QString();
}

// The sockets of a class in the folder, ascending by pid.
std::vector<std::pair<qint64, QString>> SocketsOfClass(const QString &folder, const QString &windowClass)
{
    std::vector<std::pair<qint64, QString>> found;
    const QString prefix = windowClass + QLatin1Char('.');
    const QString suffix = QStringLiteral(".sock");
    for (const QString &name : FolderNames(folder)) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        // For class main, "main.1234.sock" gives the digits 1234. At most 18 digits keep
        // toLongLong within qint64, and a pid of 0 is skipped.
        const QString digits = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.isEmpty() || digits.size() > 18
            || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        const qint64 pid = digits.toLongLong();
        if (pid > 0)
            found.emplace_back(pid, folder + QLatin1Char('/') + name);
    }
    // Pairs sort by pid first, so sockets are tried from the lowest pid up.
    std::sort(found.begin(), found.end());
    return found;
}

// Connected descriptor to the first live window of the class, or -1.
int ConnectToClass(const QString &windowClass, const QString &runFolder, Clock::time_point deadline,
                   QString *pathOut)
{
    if (!IsValidClassName(windowClass))
        return -1;
    const QString folder = ResolveFolder(runFolder);
    if (folder.isEmpty())
        return -1;
    for (const auto &[pid, path] : SocketsOfClass(folder, windowClass)) {
        const int fd = ConnectBefore(path, deadline);
        if (fd >= 0) {
            if (pathOut)
                *pathOut = path;
            return fd;
        }
        // Nobody listens and its process is gone: a copy that died without
        // cleaning up. Anything else (busy, racing start) is left alone.
        if (errno == ECONNREFUSED && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink(QFile::encodeName(path).constData());
        // Every attempt shares the one deadline, so once it is spent the remaining sockets are not
        // tried.
        if (RemainingMs(deadline) == 0)
            break;
    }
    return -1;
}

int EffectiveTimeout(int timeoutMs)
{
    // Zero or a negative value means the default.
    return timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs;
}

} // namespace

QByteArray EncodeRequest(const Request &r)
{
    // Layout: magic at offset 0, msg at 4, wParam at 8 and lParam at 16, all little-endian, so
    // both ends agree whatever their byte order.
    QByteArray b(kRequestSize, '\0');
    qToLittleEndian<quint32>(kMagic, b.data());
    qToLittleEndian<quint32>(r.msg, b.data() + 4);
    qToLittleEndian<quint64>(r.wParam, b.data() + 8);
    qToLittleEndian<qint64>(r.lParam, b.data() + 16);
    return b;
}

bool DecodeRequest(const QByteArray &frame, Request *out)
{
    // A frame of the wrong size or with the wrong magic is rejected, and *out is left untouched.
    if (frame.size() != kRequestSize || qFromLittleEndian<quint32>(frame.constData()) != kMagic)
        return false;
    out->msg = qFromLittleEndian<quint32>(frame.constData() + 4);
    out->wParam = qFromLittleEndian<quint64>(frame.constData() + 8);
    out->lParam = qFromLittleEndian<qint64>(frame.constData() + 16);
    return true;
}

QByteArray EncodeReply(qint64 result)
{
    QByteArray b(kReplySize, '\0');
    qToLittleEndian<qint64>(result, b.data());
    return b;
}

qint64 DecodeReply(const QByteArray &frame)
{
    // A frame of any other size reads as 0.
    return frame.size() == kReplySize ? qFromLittleEndian<qint64>(frame.constData()) : 0;
}

bool CheckRunFolder(const QString &folder, QString *error)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(folder);
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test.
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0) {
        if (error)
            *error = ErrnoText("run folder " + path, errno);
        return false;
    }
    QString why;
    if (!S_ISDIR(st.st_mode))
        why = QStringLiteral("is not a directory");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("is owned by another user");
    else if (st.st_mode & (S_IRWXG | S_IRWXO))
        why = QStringLiteral("is open to group or others");
    if (why.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("run folder %1 %2").arg(folder, why);
    return false;
}

QString RunFolder(QString *error)
{
    return RunFolder(error, QStringLiteral("/run"));
}

QString RunFolder(QString *error, const QString &systemRun)
{
    bool made = false;
    const QString folder = RunFolderPath(error, systemRun, &made);
    if (folder.isEmpty())
        return {};
    // A folder the service manager made is not created again. An existing one (EEXIST) is accepted
    // and then checked like a new one. mkdir creates only the last component, so the parent must
    // already exist.
    if (!made && ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = ErrnoText("cannot create the run folder", errno);
        return {};
    }
    return CheckRunFolder(folder, error) ? folder : QString();
}

QString RunFolderPath(QString *error, const QString &systemRun, bool *made)
{
    // Order of choice: XDG_RUNTIME_DIR with quorvel appended, then the first entry of
    // RUNTIME_DIRECTORY, then for the superuser a folder under systemRun. For example, with no
    // XDG_RUNTIME_DIR, RUNTIME_DIRECTORY=/run/a:/run/b gives /run/a.
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString managed = qEnvironmentVariable("RUNTIME_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    if (made)
        *made = false;
    if (!xdg.isEmpty()) {
        if (!xdg.startsWith(QLatin1Char('/'))) {
            if (error)
                *error = QStringLiteral("XDG_RUNTIME_DIR is not an absolute path");
            return {};
        }
        return xdg + QStringLiteral("/quorvel");
    }
    if (!managed.isEmpty()) {
        // The service manager may list several folders; the first is ours,
        // made for us.
        if (!managed.startsWith(QLatin1Char('/'))) {
            if (error)
                *error = QStringLiteral("RUNTIME_DIRECTORY is not an absolute path");
            return {};
        }
        if (made)
            *made = true;
        return managed;
    }
    if (::geteuid() == 0) {
        // The superuser outside a login session (su, sudo, a plain ssh
        // log-in) has no folder of its own: the program keeps a private one
        // in the system's, as other services do.
        return systemRun + QStringLiteral("/quorvel-root");
    }
    if (error)
        *error = QStringLiteral("no run folder: neither XDG_RUNTIME_DIR nor RUNTIME_DIRECTORY is set");
    return {};
}

bool RunFolderNamed()
{
    // True exactly when RunFolderPath would take one of its branches, though it does not check
    // that the variable holds an absolute path.
    return !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !qEnvironmentVariableIsEmpty("RUNTIME_DIRECTORY")
           || ::geteuid() == 0;
}

bool IsValidClassName(const QString &windowClass)
{
    // Allows 1 to 64 letters, digits or underscores: no slash can take the socket name out of the
    // folder, and no dot can blur the split between class and pid.
    if (windowClass.isEmpty() || windowClass.size() > 64)
        return false;
    return std::all_of(windowClass.begin(), windowClass.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

QString SocketPath(const QString &runFolder, const QString &windowClass, qint64 pid)
{
    return runFolder + QLatin1Char('/') + windowClass + QLatin1Char('.') + QString::number(pid)
           + QStringLiteral(".sock");
}

qint64 SocketPid(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString suffix = QStringLiteral(".sock");
    if (!name.endsWith(suffix))
        return 0;
    const QString stem = name.chopped(suffix.size());
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    // dot < 1 rejects a stem with no dot and one whose last dot comes first; "/x/main.42.sock"
    // gives 42, and any mismatch gives 0.
    const QString digits = dot < 1 ? QString() : stem.mid(dot + 1);
    if (digits.isEmpty() || digits.size() > 18
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    return digits.toLongLong();
}

QString FindWindowOfClass(const QString &windowClass, const QString &runFolder)
{
    QString path;
    // Connects only to prove that a listener answers, sends nothing, and closes at once.
    const int fd = ConnectToClass(windowClass, runFolder,
                                  Clock::now() + std::chrono::milliseconds(kDefaultTimeoutMs), &path);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

const char *SendStatusText(SendStatus s)
{
    switch (s) {
    case SendStatus::Ok: return "ok";
    case SendStatus::NoWindow: return "no window of that class";
    case SendStatus::Refused: return "refused or closed without reply";
    case SendStatus::TimedOut: return "timed out";
    case SendStatus::Failed: return "failed";
    }
    // Reached only for a value outside the enumerators.
    return "failed";
}

SendStatus SendToSocket(const QString &path, const Request &req, int timeoutMs, qint64 *result)
{
    *result = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveTimeout(timeoutMs));
    const int fd = ConnectBefore(path, deadline);
    if (fd < 0) {
        // EAGAIN is the connect time-out, EACCES a listener of another user and ENAMETOOLONG a
        // path that does not fit; anything else, such as a missing file or nobody listening, is
        // taken as no window.
        switch (errno) {
        case EAGAIN: return SendStatus::TimedOut;
        case EACCES: return SendStatus::Refused;
        case ENAMETOOLONG: return SendStatus::Failed;
        default: return SendStatus::NoWindow;
        }
    }
    const SendStatus s = Exchange(fd, req, deadline, result);
    ::close(fd);
    return s;
}

SendStatus SendMessageTo(const QString &windowClass, quint32 msg, quint64 wParam, qint64 lParam,
                         int timeoutMs, qint64 *result, const QString &runFolder)
{
    *result = 0;
    // Checked here so that a bad class name gives Failed; ConnectToClass alone would make it
    // NoWindow.
    if (!IsValidClassName(windowClass))
        return SendStatus::Failed;
    const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveTimeout(timeoutMs));
    const int fd = ConnectToClass(windowClass, runFolder, deadline, nullptr);
    // When no connection was made, a spent deadline is reported as a time-out and anything else as
    // no window of that class.
    if (fd < 0)
        return RemainingMs(deadline) == 0 ? SendStatus::TimedOut : SendStatus::NoWindow;
    const SendStatus s = Exchange(fd, Request{msg, wParam, lParam}, deadline, result);
    ::close(fd);
    return s;
}

} // namespace MsgTransport
