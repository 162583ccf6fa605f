#include "MsgTransportServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Per-connection state kept on the socket itself.
const char kCounted[] = "qvCounted";
const char kBusy[] = "qvBusy";

QTimer *IdleTimer(QLocalSocket *s)
{
    return s->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

MsgTransportServer::MsgTransportServer(QObject *parent)
    : QObject(parent), allowedUid_(::geteuid())
{
}

MsgTransportServer::~MsgTransportServer()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void MsgTransportServer::setHandler(Handler handler)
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
        QLocalSocket *s = server_->nextPendingConnection();
        if (!s)
            break;
        if (!peerAllowed(s) || (connections_ >= kMaxConnections && !evictOneWithoutFrame())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++connections_;
        s->setProperty(kCounted, true);
        withoutFrame_.append(s);
        // Never buffer more than one frame: a flooding peer waits in the kernel.
        s->setReadBufferSize(MsgTransport::kRequestSize);

        auto *idle = new QTimer(s);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, s] { drop(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] { drop(s); });
        connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
        idle->start(std::min(kFirstFrameTimeoutMs, idleTimeoutMs_));
        serve(s);
    }
}

bool MsgTransportServer::evictOneWithoutFrame()
{
    // The oldest goes first: it is the nearest to its limit anyway, and a
    // real peer, whose frame follows its connect at once, is served long
    // before all the places ahead of it have been given away again.
    if (withoutFrame_.isEmpty())
        return false;
    drop(withoutFrame_.first());
    return true;
}

void MsgTransportServer::drop(QLocalSocket *s)
{
    if (s->property(kCounted).toBool()) {
        s->setProperty(kCounted, false);
        --connections_;
    }
    withoutFrame_.removeOne(s);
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
        withoutFrame_.removeOne(s);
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
            idle->start(idleTimeoutMs_);
    }
}
