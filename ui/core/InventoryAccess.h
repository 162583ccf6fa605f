#pragma once
// The inventory access server: other computers connect, write their
// inventory text and close; each whole text goes to the handler on this
// (the main) thread. Reading never blocks the thread, so probing and the
// windows go on while peers send.
//
// It bounds what it reads and whom it keeps:
// - a text longer than kMaxTextBytes is dropped unread with an error entry;
// - a peer that sends nothing for the idle time-out is dropped unmerged;
// - a connection that breaks (reset) is dropped unmerged: only a text ended
//   by the sender's close is whole;
// - a connection is held at most kMaxConnectionMs in all, however it sends;
// - at most kMaxConnections peers are read at once. Further ones wait in the
//   system's queue in the order they came, and each takes the place of the
//   peer that has been quiet the longest, once that one has been quiet for
//   kQuietGraceMs and none of its bytes wait unread; failing that, of the
//   oldest slow peer: one that, after kSlowGraceMs, has sent less than
//   kMinBytesPerSecond on average. Senders write at once and close, so peers
//   that only connect, or trickle bytes, however many, cannot keep a real
//   sender out for long; while every place holds a peer that is sending
//   fast, newcomers wait.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include "InventoryTransferUnit.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

// "Accept" and "Port" of section "Config" of "Inventory.ini".
struct TInventoryAccessSettings {
    bool Accept = false;
    int Port = InventoryTransferUnit::DefaultPort;
};

namespace InventoryAccess {
// Read from the program folder's "Inventory.ini"; the defaults without it. A
// port outside 0..65535 is the default one; 0 lets the system choose.
TInventoryAccessSettings ReadSettings();
} // namespace InventoryAccess

class TInventoryAccessServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxTextBytes = 16 * 1024 * 1024;
    static constexpr int kMaxConnections = 64;
    static constexpr int kIdleTimeoutMs = 60000;
    static constexpr int kQuietGraceMs = 250;
    static constexpr int kMaxConnectionMs = 300000;
    static constexpr int kSlowGraceMs = 1000;
    static constexpr qint64 kMinBytesPerSecond = 1024;

    // text is decoded by the program's rule for outside bytes; peer is the
    // sender's address.
    using THandler = std::function<void(const QString &text, const QString &peer)>;

    explicit TInventoryAccessServer(QObject *parent = nullptr);
    ~TInventoryAccessServer() override;

    // Without a handler texts go to InventoryReceiveUnit::ProcessReceivedText.
    void setHandler(THandler handler);
    void setIdleTimeout(int ms);

    // Listens on the port (0: one the system chooses) of an IPv4 address;
    // false with errorString() when it cannot.
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::AnyIPv4);
    // Stops listening and drops every peer unmerged.
    void close();
    bool isListening() const { return listenFd_ >= 0; }
    // The port given to listen, and the one listened on.
    quint16 requestedPort() const { return requestedPort_; }
    quint16 serverPort() const { return port_; }
    QString errorString() const { return error_; }
    int connectionCount() const { return int(peers_.size()); }

private:
    struct TPeer;

    void acceptPending();
    void readPeer(int fd);
    // The sender closed: its text goes to the handler.
    void finish(int fd);
    // Forgets the peer and closes its socket without a word.
    void drop(int fd);
    std::unique_ptr<TPeer> take(int fd);
    // Makes room for a newcomer by dropping the peer quiet the longest, else
    // the oldest slow one: 0 when done, else the ms until one may be dropped.
    qint64 makeRoom();
    // Restarts the peer's timer for the idle time-out or what is left of its
    // whole time, whichever ends first.
    void restartIdle(TPeer &peer);

    int listenFd_ = -1;
    quint16 requestedPort_ = 0;
    quint16 port_ = 0;
    QSocketNotifier *acceptNotifier_ = nullptr;
    // Takes waiting newcomers when a place can be had.
    QTimer *retry_;
    std::map<int, std::unique_ptr<TPeer>> peers_;
    QElapsedTimer clock_;
    quint64 accepted_ = 0;
    THandler handler_;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    QString error_;
};
