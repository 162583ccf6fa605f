#include "MsgTransportServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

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
    : QObject(parent), m_allowedUid(::geteuid())
{
}

MsgTransportServer::~MsgTransportServer()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void MsgTransportServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void MsgTransportServer::setAllowedUid(uid_t uid)
{
    m_allowedUid = uid;
}

void MsgTransportServer::setIdleTimeout(int ms)
{
    m_idleTimeoutMs = ms > 0 ? ms : kIdleTimeoutMs;
}

bool MsgTransportServer::listen(const QString &windowClass, const QString &runFolder)
{
    close();
    m_error.clear();
    if (!MsgTransport::IsValidClassName(windowClass)) {
        m_error = QStringLiteral("invalid window class \"%1\"").arg(windowClass);
        return false;
    }
    QString folder = runFolder;
    if (folder.isEmpty())
        folder = MsgTransport::RunFolder(&m_error);
    else if (!MsgTransport::CheckRunFolder(folder, &m_error))
        folder.clear();
    if (folder.isEmpty())
        return false;
    const QString path = MsgTransport::SocketPath(folder, windowClass, QCoreApplication::applicationPid());
    if (QFile::encodeName(path).size() > MsgTransport::kMaxSocketPath) {
        m_error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    // A socket under our own pid can only be the leftover of a dead process.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    connect(m_server, &QLocalServer::newConnection, this, &MsgTransportServer::onNewConnection);
    if (!m_server->listen(path)) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_path = path;
    return true;
}

void MsgTransportServer::close()
{
    if (!m_server)
        return;
    // close() may be called from a handler: the sockets and the server go
    // later, once no frame of theirs is on the stack.
    m_server->close(); // also removes the socket file
    const auto sockets = m_server->findChildren<QLocalSocket *>();
    for (QLocalSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
    }
    m_server->disconnect(this);
    m_server->deleteLater();
    m_server = nullptr;
    m_connections = 0;
    m_path.clear();
}

bool MsgTransportServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString MsgTransportServer::socketPath() const
{
    return m_path;
}

QString MsgTransportServer::errorString() const
{
    return m_error;
}

int MsgTransportServer::connectionCount() const
{
    return m_connections;
}

bool MsgTransportServer::peerAllowed(QLocalSocket *socket) const
{
    ucred cred{};
    socklen_t len = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == m_allowedUid;
}

void MsgTransportServer::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *s = m_server->nextPendingConnection();
        if (!s)
            break;
        if (m_connections >= kMaxConnections || !peerAllowed(s)) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++m_connections;
        s->setProperty(kCounted, true);
        // Never buffer more than one frame: a flooding peer waits in the kernel.
        s->setReadBufferSize(MsgTransport::kRequestSize);

        auto *idle = new QTimer(s);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, s] { drop(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] { drop(s); });
        connect(s, &QLocalSocket::readyRead, this, [this, s] { serve(s); });
        idle->start(m_idleTimeoutMs);
        serve(s);
    }
}

void MsgTransportServer::drop(QLocalSocket *s)
{
    if (s->property(kCounted).toBool()) {
        s->setProperty(kCounted, false);
        --m_connections;
    }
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
        QTimer *idle = IdleTimer(s);
        if (idle)
            idle->stop();
        s->setProperty(kBusy, true);
        const qint64 result = m_handler ? m_handler(req.msg, req.wParam, req.lParam) : 0;
        if (!self || !socket)
            return;
        s->setProperty(kBusy, false);
        if (s->state() != QLocalSocket::ConnectedState)
            return;
        s->write(MsgTransport::EncodeReply(result));
        s->flush();
        if (idle)
            idle->start(m_idleTimeoutMs);
    }
}
