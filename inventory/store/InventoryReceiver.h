#pragma once
// The inventory access server, the store's one way in from other
// computers: they connect, write their inventory text and close; each whole
// text goes to the merge (InventoryMergeUnit::MergeReceivedBytes), as it was
// read, from this (the main) thread. Once its record is in place the
// computer is named on standard error and the open inventory window shows
// what arrived. Reading never blocks the thread, so probing and the windows
// go on while peers send; the sockets are TcpStream's.
//
// It bounds what it reads and whom it keeps:
// - a text longer than kMaxTextBytes is dropped unread with an error entry;
// - the texts of all peers together take at most kMaxBufferedBytes: the peer
//   holding the most makes room (a real agent's text is small);
// - a peer that sends nothing for the idle time-out is dropped unmerged;
// - a connection that breaks (reset) is dropped unmerged: only a text ended
//   by the sender's close is whole;
// - a connection has a deadline that fits what it sends: kDeadlineBaseMs,
//   and a second more for each kDeadlineBytesPerSecond it sent, at most
//   kMaxConnectionMs in all;
// - at most kMaxConnections peers are read at once. A newcomer takes the
//   place of the peer that has been quiet the longest, once that one has
//   been quiet for kQuietGraceMs and none of its bytes wait unread, else of
//   the oldest slow peer (one that, after kSlowGraceMs, has sent less than
//   kMinBytesPerSecond on average). Failing both, places are shared out
//   by sending address: a newcomer from an address holding fewer places
//   than another takes the place of that address's oldest peer; one from an
//   address holding as many as any takes that of its own address's oldest
//   peer of kFairGraceMs or more. With every address holding one place (more
//   addresses than places), the slowest of the peers that have had their
//   places for kFairGraceMs or more makes room, when it sends slower than
//   they do on average: a peer still sending as fast as the others keeps
//   its place however long its text takes (within its deadline), and the
//   newcomer waits for the others to age. Up to kMaxConnections
//   newcomers wait, accepted but unread, for a place; more
//   wait in the system's queue. So peers that only connect, trickle or
//   crowd from a few addresses cannot keep a real sender of another
//   computer out for more than moments.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include "InventoryMergeUnit.h"
#include "InventoryTransferUnit.h"
#include "Join.h"
#include "ReceiveBuffer.h"
#include "SettingsNotice.h"

#include <QString>

#include <deque>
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
// Tests see each text the server hands to the merge, as the peer sent it;
// what they give back runs once the merge is done in place of the store's
// own ending (the line on standard error and the window's refresh).
extern TJoin<InventoryMergeUnit::TMergedHandler(const TReceiveBuffer &text, const QString &peer)> MergeWatch;
} // namespace InventoryAccess

class TInventoryAccessServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxTextBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxBufferedBytes = 64 * 1024 * 1024;
    static constexpr int kMaxConnections = 64;
    static constexpr int kIdleTimeoutMs = 60000;
    static constexpr int kQuietGraceMs = 250;
    static constexpr int kDeadlineBaseMs = 10000;
    static constexpr qint64 kDeadlineBytesPerSecond = 16 * 1024;
    static constexpr int kMaxConnectionMs = 300000;
    static constexpr int kSlowGraceMs = 1000;
    static constexpr qint64 kMinBytesPerSecond = 1024;
    static constexpr int kFairGraceMs = 2000;
    // How long a stop goes on reading texts that are on their way.
    static constexpr int kStopReadMs = 5000;

    explicit TInventoryAccessServer(QObject *parent = nullptr);
    ~TInventoryAccessServer() override;

    void setIdleTimeout(int ms);

    // Listens on the port (0: one the system chooses) of an IPv4 address;
    // false with errorString() when it cannot.
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::AnyIPv4);
    // Stops listening and drops every peer unmerged.
    void close();
    // At a stop: takes no newcomer, reads every sender that connected
    // (placed, waiting, or still in the system's queue) until it has sent
    // its whole text, which goes to the merge, for at most budgetMs; each
    // text still on its way then is named in the log. Then closes.
    void Drain(int budgetMs = kStopReadMs);
    // Listens as "Inventory.ini" says (closed when "Accept" is off), now and
    // again whenever stored inventory settings are announced, until
    // StopFollowingSettings or the end of the server. A port that cannot be
    // opened is listed as an error.
    void FollowSettings();
    // Keeps listening as it is; later announcements are ignored.
    void StopFollowingSettings();
    bool isListening() const { return listenFd_ >= 0; }
    // The port given to listen, and the one listened on.
    quint16 requestedPort() const { return requestedPort_; }
    quint16 serverPort() const { return port_; }
    QString errorString() const { return error_; }
    int connectionCount() const { return int(peers_.size()); }
    // The memory the texts being read hold, all peers together.
    qsizetype bufferedBytes() const { return buffered_; }
    // Bytes of texts read so far, all peers together.
    qsizetype textBytes() const;

private:
    struct TPeer;

    // Opens, moves or closes the listening port by "Inventory.ini".
    void UpdateInventoryAccess();

    // Accepts one newcomer from the system's queue, or none (errno tells why).
    std::unique_ptr<TPeer> acceptOne();
    void acceptPending();
    // One reading turn of a connection, when its bytes or its end arrived:
    // the per-connection routine, without a thread of its own.
    void InventoryAccessServerExecute(int fd);
    // The sender closed: its text goes to the merge.
    void finish(int fd);
    // Adds what was read to the peer's text; false when no memory is left.
    bool keep(TPeer &peer, const char *bytes, qsizetype n);
    // A whole text to the merge; the rest of its mapping goes back first.
    void handOver(std::shared_ptr<TReceiveBuffer> text, const QString &from);
    // Stops the peer's notifier and timer; its socket stays open.
    void unwatch(TPeer &peer);
    // Why a peer goes before its text is whole.
    enum class TDropped { Named, ForRoom, TimedOut, Broken };
    // Forgets the peer and closes its socket; one that had sent a part of a
    // text is named in the error list by why, unless the caller named it.
    void drop(int fd, TDropped why = TDropped::Named);
    // Holds the peer back until the store takes from its address again.
    void pause(TPeer &peer);
    void resumePeers();
    std::unique_ptr<TPeer> take(int fd);
    // Makes room for a newcomer by dropping the peer quiet the longest, else
    // the oldest slow one: 0 when done, else the ms until one may be dropped.
    qint64 makeRoom();
    // Gives the newcomer a place, making room when all are taken; false
    // when it must wait (peer stays with the caller).
    bool place(std::unique_ptr<TPeer> &peer);
    // Makes room for the newcomer by the sending addresses' shares; false
    // when every peer is too young to go, or sends faster than the others.
    bool makeFairRoom(const TPeer &newcomer);
    // Of the peers placed kFairGraceMs ago or more, the one sending slowest
    // (bytes a second since it was accepted) while slower than those peers
    // on average; nullptr when none is.
    const TPeer *slowestOfAge(qint64 now) const;
    // Makes room among the texts held for `more` bytes of the reader's,
    // dropping the peers that hold the most; false when the reader itself
    // went.
    bool makeBufferRoom(TPeer &reader, qsizetype more);
    // What the memory held by the texts grows by with `more` bytes of the
    // peer's: mappings grow by doubling.
    static qsizetype growth(const TPeer &peer, qsizetype more);
    // The moment, on clock_, by which the peer must have sent its text.
    qint64 deadline(const TPeer &peer) const;
    // Restarts the peer's timer for the idle time-out or what is left until
    // its deadline, whichever ends first.
    void restartIdle(TPeer &peer);

    int listenFd_ = -1;
    quint16 requestedPort_ = 0;
    quint16 port_ = 0;
    QSocketNotifier *acceptNotifier_ = nullptr;
    // Takes waiting newcomers when a place can be had.
    QTimer *retry_;
    // Looks at peers held back while the store catches up.
    QTimer *resume_;
    std::map<int, std::unique_ptr<TPeer>> peers_;
    // Accepted newcomers that found no place yet, oldest first; not read.
    std::deque<std::unique_ptr<TPeer>> waiting_;
    // When the last newcomer that found no place may find one, in ms.
    qint64 makeRoomWait_ = 0;
    QElapsedTimer clock_;
    quint64 accepted_ = 0;
    qsizetype buffered_ = 0;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    QString error_;
    // The core's start makes the server follow its settings.
    TSubscription<TSettingsFile> settingsNotice_{"SettingsNotice::Changed/TInventoryAccessServer::UpdateInventoryAccess",
                                                 TJoinBy::Core, SettingsNotice::Changed};
};
