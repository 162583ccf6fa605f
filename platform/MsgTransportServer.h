#pragma once
// The listening side of the window messages: one socket per running copy in
// the run folder, named after the window class and our pid. Requests are
// handed to the handler on the thread that owns the server (the main thread
// for the main window), also while a modal loop runs.
//
// At most kMaxConnections peers are served at once. A peer has
// kFirstFrameTimeoutMs to send its first whole frame; after that it may stay
// idle for the idle time-out, and no connection lasts longer than
// kMaxConnectionMs in all. When every place is taken, newcomers wait in the
// order they came (in the listen queue) and each takes the place of the
// oldest peer that has not sent a frame once that one has had
// kFirstFrameGraceMs, else of the oldest peer that has had its answers and
// waits for nothing: peers that only connect, or that keep sending frames
// now and then, however many and however fast they come back, cannot keep a
// real request out for long, and a real peer is never replaced in the
// moment between its connect and its frame. Only while every place holds a
// peer whose frame is being answered are newcomers turned away.
#include "MsgTransport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

class MsgTransportServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<qint64(quint32 msg, quint64 wParam, qint64 lParam)>;

    static constexpr int kMaxConnections = 16;
    static constexpr int kIdleTimeoutMs = 30000;
    static constexpr int kFirstFrameTimeoutMs = 2000;
    static constexpr int kFirstFrameGraceMs = 100;
    static constexpr int kMaxConnectionMs = 60000;

    explicit MsgTransportServer(QObject *parent = nullptr);
    ~MsgTransportServer() override;

    // Without a handler every request is answered 0.
    void setMessageHandler(Handler handler);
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
    // Makes room for a newcomer by dropping the oldest peer without a frame,
    // else the oldest that waits for nothing. 0 when done; otherwise the ms
    // until one may be dropped, or -1 when every place holds a peer being
    // answered.
    qint64 makeRoom();
    void forgetWithoutFrame(QLocalSocket *socket);
    // Starts the peer's timer for the idle time-out, or what is left of its
    // whole time when that ends first.
    void restartIdle(QLocalSocket *socket, int ms);
    bool peerAllowed(QLocalSocket *socket) const;

    QLocalServer *server_ = nullptr;
    Handler handler_;
    uid_t allowedUid_;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    int connections_ = 0;
    struct Waiting {
        QLocalSocket *socket;
        qint64 since; // on clock_
    };
    // Counted peers that have not sent a whole frame yet, oldest first.
    std::vector<Waiting> withoutFrame_;
    QElapsedTimer clock_;
    // Takes waiting newcomers when a place can be had.
    QTimer *retry_;
    QString path_;
    QString error_;
};
