#include "MsgTransportServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <utility>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Per-connection state kept on the socket itself.
const char kCounted[] = "qvCounted";
const char kBusy[] = "qvBusy";
const char kSince[] = "qvSince";

QTimer *IdleTimer(QLocalSocket *s)
{
    return s->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

// Bytes the peer has sent that the socket object has not read yet.
bool hasUnreadBytes(QLocalSocket *s)
{
    int n = 0;
    const int fd = int(s->socketDescriptor());
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
}

} // namespace

MsgTransportServer::MsgTransportServer(QObject *parent)
    : QObject(parent), allowedUid_(::geteuid()), retry_(new QTimer(this))
{
    clock_.start();
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &MsgTransportServer::onNewConnection);
}

MsgTransportServer::~MsgTransportServer()
{
    // Sockets going with the server report their end to drop(), which must
    // not reach a server half destroyed.
    if (QLocalServer *server = std::exchange(server_, nullptr)) {
        server->close();
        delete server;
    }
}

void MsgTransportServer::setMessageHandler(Handler handler)
{
    handler_ = std::move(handler);
}

void MsgTransportServer::setAllowedUid(uid_t uid)
{
    allowedUid_ = uid;
}

void MsgTransportServer::setIdleTimeout(int ms)
{
    idleTimeoutMs_ = ms > 0 ? ms : kIdleTimeoutMs;
}

bool MsgTransportServer::listen(const QString &windowClass, const QString &runFolder)
{
    close();
    error_.clear();
    if (!MsgTransport::IsValidClassName(windowClass)) {
        error_ = QStringLiteral("invalid window class \"%1\"").arg(windowClass);
        return false;
    }
    QString folder = runFolder;
    if (folder.isEmpty())
        folder = MsgTransport::RunFolder(&error_);
    else if (!MsgTransport::CheckRunFolder(folder, &error_))
        folder.clear();
    if (folder.isEmpty())
        return false;
    const QString path = MsgTransport::SocketPath(folder, windowClass, QCoreApplication::applicationPid());
    if (QFile::encodeName(path).size() > MsgTransport::kMaxSocketPath) {
        error_ = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    // A socket under our own pid can only be the leftover of a dead process.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setMaxPendingConnections(kMaxConnections);
    connect(server_, &QLocalServer::newConnection, this, &MsgTransportServer::onNewConnection);
    if (!server_->listen(path)) {
        error_ = QStringLiteral("cannot listen on %1: %2").arg(path, server_->errorString());
        delete server_;
        server_ = nullptr;
        return false;
    }
    path_ = path;
    return true;
}

void MsgTransportServer::close()
{
    if (!server_)
        return;
    // close() may be called from a handler: the sockets and the server go
    // later, once no frame of theirs is on the stack.
    server_->close(); // also removes the socket file
    const auto sockets = server_->findChildren<QLocalSocket *>();
    for (QLocalSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
    }
    server_->disconnect(this);
    server_->deleteLater();
    server_ = nullptr;
    connections_ = 0;
    withoutFrame_.clear();
    retry_->stop();
    path_.clear();
}

bool MsgTransportServer::isListening() const
{
    return server_ && server_->isListening();
}

QString MsgTransportServer::socketPath() const
{
    return path_;
}

QString MsgTransportServer::errorString() const
{
    return error_;
}

int MsgTransportServer::connectionCount() const
{
    return connections_;
}

bool MsgTransportServer::peerAllowed(QLocalSocket *socket) const
{
    ucred cred{};
    socklen_t len = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == allowedUid_;
}

void MsgTransportServer::onNewConnection()
{
    while (server_ && server_->hasPendingConnections()) {
        if (connections_ >= kMaxConnections) {
            // Newcomers not taken wait in the listen queue, in order.
            const qint64 wait = makeRoom();
            if (wait > 0) {
                retry_->start(int(wait));
                return;
            }
        }
        QLocalSocket *s = server_->nextPendingConnection();
        if (!s)
            break;
        if (connections_ >= kMaxConnections || !peerAllowed(s)) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++connections_;
        s->setProperty(kCounted, true);
        s->setProperty(kSince, clock_.elapsed());
        withoutFrame_.push_back({s, clock_.elapsed()});
        // Never buffer more than one frame: a flooding peer waits in the kernel.
        s->setReadBufferSize(MsgTransport::kRequestSize);

        auto *idle = new QTimer(s);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, s] { drop(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] { drop(s); });
        connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
        restartIdle(s, std::min(kFirstFrameTimeoutMs, idleTimeoutMs_));
        serve(s);
    }
}

qint64 MsgTransportServer::makeRoom()
{
    // The oldest goes first: it is the nearest to its limit anyway. The
    // grace keeps a real peer, whose frame follows its connect at once, from
    // being pushed out by a flood before that frame is read; a peer whose
    // bytes wait unread (this thread was busy) has sent them and is spared.
    const qint64 now = clock_.elapsed();
    qint64 wait = -1;
    for (const Waiting &w : withoutFrame_) {
        const qint64 left = w.since + kFirstFrameGraceMs - now;
        if (left > 0) {
            wait = wait < 0 ? left : std::min(wait, left);
            break;
        }
        if (!hasUnreadBytes(w.socket)) {
            drop(w.socket);
            return 0;
        }
        wait = 1;
    }
    // Peers that have had their answers and wait for nothing make room too,
    // the oldest first: a flood of peers that send a frame now and then
    // would otherwise hold every place for good.
    QLocalSocket *oldest = nullptr;
    for (QLocalSocket *s : server_->findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!s->property(kCounted).toBool()
            || std::any_of(withoutFrame_.begin(), withoutFrame_.end(), [s](const Waiting &w) { return w.socket == s; }))
            continue;
        if (s->property(kBusy).toBool() || s->bytesAvailable() > 0 || hasUnreadBytes(s)) {
            wait = wait < 0 ? 1 : std::min<qint64>(wait, 1);
            continue;
        }
        if (!oldest || s->property(kSince).toLongLong() < oldest->property(kSince).toLongLong())
            oldest = s;
    }
    if (oldest) {
        drop(oldest);
        return 0;
    }
    return wait;
}

void MsgTransportServer::restartIdle(QLocalSocket *s, int ms)
{
    if (QTimer *idle = IdleTimer(s)) {
        const qint64 left = s->property(kSince).toLongLong() + kMaxConnectionMs - clock_.elapsed();
        idle->start(int(std::clamp<qint64>(left, 0, ms)));
    }
}

void MsgTransportServer::forgetWithoutFrame(QLocalSocket *s)
{
    std::erase_if(withoutFrame_, [s](const Waiting &w) { return w.socket == s; });
}

void MsgTransportServer::drop(QLocalSocket *s)
{
    if (s->property(kCounted).toBool()) {
        s->setProperty(kCounted, false);
        --connections_;
        // A newcomer may be waiting for this place.
        if (server_ && server_->hasPendingConnections())
            retry_->start(0);
    }
    forgetWithoutFrame(s);
    s->abort();
    s->deleteLater();
}

void MsgTransportServer::serve(QLocalSocket *s)
{
    // A handler that runs a modal loop lets this socket's next readyRead in;
    // its frame waits until the current one is answered.
    if (s->property(kBusy).toBool())
        return;
    QPointer<QLocalSocket> socket(s);
    QPointer<MsgTransportServer> self(this);
    while (s->bytesAvailable() >= MsgTransport::kRequestSize) {
        MsgTransport::Request req;
        if (!MsgTransport::DecodeRequest(s->read(MsgTransport::kRequestSize), &req)) {
            // Not one of ours: close without a reply.
            drop(s);
            return;
        }
        forgetWithoutFrame(s);
        QTimer *idle = IdleTimer(s);
        if (idle)
            idle->stop();
        s->setProperty(kBusy, true);
        const qint64 result = handler_ ? handler_(req.msg, req.wParam, req.lParam) : 0;
        if (!self || !socket)
            return;
        s->setProperty(kBusy, false);
        if (s->state() != QLocalSocket::ConnectedState)
            return;
        s->write(MsgTransport::EncodeReply(result));
        s->flush();
        if (idle)
            restartIdle(s, idleTimeoutMs_);
    }
}
