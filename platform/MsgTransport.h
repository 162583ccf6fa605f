#pragma once
// Window messages between programs of the same user.
//
// Every running copy that can receive messages listens on one Unix-domain
// socket in a private per-user run folder, named "<window class>.<pid>.sock",
// so that "the window of class X" is found by listing the folder. A request is
// one fixed-size frame (message number, wParam, lParam); the answer is one
// fixed-size result. This header holds the frame, the run folder and the
// client side; the client is plain POSIX so it works before any Qt
// application object exists. The listening side is MsgTransportServer.h.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

namespace MsgTransport {

// Request frame, little-endian: the four bytes "QVM1", u32 message, u64 wParam,
// i64 lParam. Reply frame: i64 result.
constexpr quint32 kMagic = 0x314D5651u; // "QVM1" as it lies in memory
constexpr int kRequestSize = 24;
constexpr int kReplySize = 8;
constexpr int kDefaultTimeoutMs = 5000;

// Class names of the windows the programs look for.
inline constexpr const char *kMainFormClass = "TQuorvelMainForm";

struct Request {
    quint32 msg = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
};

QByteArray EncodeRequest(const Request &r);
// False when the frame has the wrong size or magic.
bool DecodeRequest(const QByteArray &frame, Request *out);
QByteArray EncodeReply(qint64 result);
qint64 DecodeReply(const QByteArray &frame);

// The run folder: $XDG_RUNTIME_DIR/quorvel (created 0700), else
// $RUNTIME_DIRECTORY (set by the service manager), else for the superuser
// /run/quorvel-root (created 0700), else none. The folder must be a real
// directory owned by us with no group or other bits; otherwise an empty
// string is returned and *error says why.
QString RunFolder(QString *error = nullptr);
// The same with the system's run folder given (tests).
QString RunFolder(QString *error, const QString &systemRun);
// Where the run folder is, without making or checking it: senders look
// there, and a folder that is not there holds no copy. *made tells a folder
// the service manager made.
QString RunFolderPath(QString *error = nullptr, const QString &systemRun = QStringLiteral("/run"),
                      bool *made = nullptr);
// Whether this run names a run folder at all; an account outside a login
// session has none, which is no fault of the program's.
bool RunFolderNamed();
// The ownership and permission check alone, for a folder given explicitly.
bool CheckRunFolder(const QString &folder, QString *error = nullptr);

// Window classes are plain names (letters, digits, "_"), so that they can
// never reach outside the run folder or mix with the pid part.
bool IsValidClassName(const QString &windowClass);
QString SocketPath(const QString &runFolder, const QString &windowClass, qint64 pid);
// The process that made a socket, from its name (SocketPath's pid part); 0
// when the name is not of that form. The run folder is private to the user,
// so the name is the owner's own.
qint64 SocketPid(const QString &path);
// Socket paths are limited by the kernel's address size.
constexpr int kMaxSocketPath = 107;

// Socket of the first running copy of that class (ascending pid), or empty.
// Sockets whose owner is gone are removed on the way. runFolder empty means
// RunFolder().
QString FindWindowOfClass(const QString &windowClass, const QString &runFolder = QString());

enum class SendStatus {
    Ok,          // reply received
    NoWindow,    // no run folder, no socket of that class, or nobody listening
    Refused,     // the listener is not of our user, or it closed without reply
    TimedOut,    // no reply within the time-out
    Failed,      // local error (bad class name, socket error)
};
const char *SendStatusText(SendStatus s);

// Sends one request to the socket at path and waits for its reply at most
// timeoutMs in total (connect, send and receive). *result is 0 unless Ok.
SendStatus SendToSocket(const QString &path, const Request &req, int timeoutMs, qint64 *result);

// Sends to the window of the given class (found as FindWindowOfClass does).
SendStatus SendMessageTo(const QString &windowClass, quint32 msg, quint64 wParam, qint64 lParam,
                         int timeoutMs, qint64 *result, const QString &runFolder = QString());

} // namespace MsgTransport
