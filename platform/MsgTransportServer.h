#pragma once
// The listening side of the window messages: one socket per running copy in
// the run folder, named after the window class and our pid. Requests are
// handed to the handler on the thread that owns the server (the main thread
// for the main window), also while a modal loop runs.
//
// At most kMaxConnections peers are served at once. A peer has
// kFirstFrameTimeoutMs to send its first whole frame; after that it may stay
// idle for the idle time-out. When every place is taken, a newcomer replaces
// the oldest peer that has not sent a frame yet, so peers that only connect
// cannot keep a real request out, however fast they come back; and none of
// them holds a place longer than the first-frame limit.
#include "MsgTransport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

class MsgTransportServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<qint64(quint32 msg, quint64 wParam, qint64 lParam)>;

    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleTimeoutMs = 30000;
    static constexpr int kFirstFrameTimeoutMs = 2000;

    explicit MsgTransportServer(QObject *parent = nullptr);
    ~MsgTransportServer() override;

    // Without a handler every request is answered 0.
    void setHandler(Handler handler);
    // Peers must run as this user; the default is our own. Tests set another
    // one to see a real peer refused.
    void setAllowedUid(uid_t uid);
    // The first frame never gets longer than the idle time-out.
    void setIdleTimeout(int ms);

    // Listens on "<runFolder>/<windowClass>.<pid>.sock"; runFolder empty means
    // MsgTransport::RunFolder(). False with errorString() when there is no
    // private run folder or the socket cannot be made.
    bool listen(const QString &windowClass, const QString &runFolder = QString());
    // Stops listening, drops every connection and removes the socket.
    void close();
    bool isListening() const;
    QString socketPath() const;
    QString errorString() const;
    int connectionCount() const;

private:
    void onNewConnection();
    void serve(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    // Makes room for a newcomer; false when every place holds a peer that
    // has sent a frame.
    bool evictOneWithoutFrame();
    bool peerAllowed(QLocalSocket *socket) const;

    QLocalServer *server_ = nullptr;
    Handler handler_;
    uid_t allowedUid_;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    int connections_ = 0;
    // Counted peers that have not sent a whole frame yet, oldest first.
    QList<QLocalSocket *> withoutFrame_;
    QString path_;
    QString error_;
};
