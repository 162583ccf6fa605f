#pragma once
// What the merge's own sources share (the comparison, the received-text
// queue, the new-computer shares and the merge steps); nothing outside the
// store includes it.
#include "InventoryMergeUnit.h"

#include "MainThread.h"
#include "WorkQueue.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace InventoryMergeUnit::MergeInternal {

// The changes become the newest collection of the record's history, mailed
// when the settings ask for it (InventoryComparison.cpp).
void addChanges(TInventoryData &record, std::unique_ptr<TInvEvents> events);

// One received text on its way: waiting as the peer sent it, read and
// compared on the merging thread, put in place on the main thread.
struct TMergeJob {
    // The text as received, decoded on the merging thread.
    std::shared_ptr<const TReceiveBuffer> Received;
    QByteArray LegacyCodePage;
    // Memory the waiting text holds, in bytes.
    qsizetype Held = 0;
    // The length of the decoded text, once read.
    qsizetype TextLength = 0;
    QString Peer;
    TMergedHandler Done;
    // The host the text names, as far as its first section tells, once the
    // merging thread has looked; HostKey is that name folded, empty when
    // not known.
    QString HostName;
    QString HostKey;
    // Waiting, not yet read; taken for the merge; or let go unmerged.
    enum class TState { Waiting, Taken, Gone } State = TState::Waiting;
    TCompareContext Context;
    std::unique_ptr<TInventory> Inventory;
    // The record it is merged into, the snapshot it was compared with, and
    // a copy of that snapshot for the comparison; no record for a new one.
    TInventoryData *Record = nullptr;
    const TInventory *Base = nullptr;
    QString StoredName;
    std::shared_ptr<const TInventory> Old;
    std::unique_ptr<TInvEvents> Events;
    QString InventoryText;
    qint64 InventoryTextBytes = -1;
    // A copy of the new snapshot, made on the merging thread, for the next
    // comparison of this computer.
    std::shared_ptr<const TInventory> NextBase;
    // The collection of changes was longer than a history holds.
    bool EventsCut = false;
    // The stored record, read here when it was not in memory.
    std::shared_ptr<TStoredRecord> Stored;
};
using TJob = std::shared_ptr<TMergeJob>;

// The store's part of the program folder that lists which sending address
// added which new computer, so that the shares hold across restarts.
inline const QString kNewComputersFile = QStringLiteral("NewComputers.txt");
constexpr qint64 kDaySeconds = 24 * 60 * 60;

// The merging thread and what waits for it. Received texts wait per sending
// address, taken in turns, one at a time: a text is read and compared only
// when the one before it is in place, so no more than one parsed inventory
// is on its way whatever peers send. All state is under the one lock.
// The queue and its turns are in InventoryMergeQueue.cpp, the shares of new
// computers in InventoryComputerShares.cpp.
class TMerger {
public:
    TMerger();
    ~TMerger();

    // Main thread. Takes the job to wait its turn, first making room among
    // the waiting texts when they hold more than the bound: the address
    // holding the most gives up its oldest text, unless that is the
    // newcomer's own, which is then refused. The jobs let go are returned,
    // to be finished and named by the caller.
    bool Admit(const TJob &job, std::vector<TJob> &letGo);

    // Any thread: whether a text from the address should be read now. Up to
    // the bound anyone's; beyond it an address with nothing waiting, up to
    // twice the bound; beyond that nobody's until the merge catches up.
    bool MayReceiveFrom(const QString &address);

    // Any thread: a task for the merging thread, in order, before the next
    // text is looked at. Writes are done even at the end.
    void Post(TWorkTask task, bool write = false);

    // Merging thread: a call for the main thread, run by the event loop or
    // by a stop that waits for it.
    void PostMain(TWorkTask call);

    // Main thread; until the moment at the latest.
    void RunMainCalls(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

    // Main thread: the job in flight is done; the next may be read.
    void Finished(const TJob &job);

    // Main thread: waits until nothing is left to merge or the moment has
    // come; false when texts are left.
    bool WaitIdle(std::chrono::steady_clock::time_point until);

    // Main thread, at the end: every job not merged, in flight first.
    std::vector<TJob> TakeLeft();

    // New computers added by each sending address: when (with the
    // computer), and how many in all. Read from the program folder's list by
    // the merging thread first.
    struct TShare {
        std::deque<std::pair<qint64, QString>> Recent;
        int Total = 0;
    };
    // Why a new computer is refused.
    enum class TRefusal { None, StoreFull, Reserved, AddressDay, AddressAll };
    // Main thread: whether the address may add one more new computer now,
    // the store holding `stored` computers; else why, with the addresses
    // that added the most when the store's room is what ran out.
    TRefusal MayAddComputer(const QString &address, int stored, QString &mostAdded);
    // Main thread: the address added the host; the list is written on the
    // merging thread.
    void AddedComputer(const QString &address, const QString &hostName);
    // Main thread: a deleted computer no longer counts for the address that
    // added it.
    void ComputerDeleted(const QString &hostName);

private:
    // Lock held: the job no longer waits.
    void unhold(const TMergeJob &job);

    // Lock held. The text is let go off the main thread: freeing megabytes
    // is no work for it.
    void release(TMergeJob &job);

    // Lock held: the oldest job still waiting in the queue; taken marks it
    // taken, else it is only removed.
    TJob popNext(std::deque<TJob> &queue, bool taken);

    // Lock held: the next job by the addresses' turns. The address served
    // the fewest bytes goes first, so that a small text from one computer
    // waits for no more than the text being merged, however large the texts
    // of a flood from others.
    TJob nextByTurn();

    // Lock held: the merging thread looks at what waits.
    void nudge();
    // Merging thread: reads the texts not yet looked at and takes the next
    // to merge, while no task waits.
    void step();
    void readShares();
    // Merging thread: adds the line to the program folder's list.
    void appendShare(const QString &folder, const QByteArray &line);
    // Lock held: "a (n), b (m), c (k)", the addresses that added the most
    // computers in all; worked out again at most once a minute.
    QString mostAddedLocked(qint64 now);
public:
    // The host the first section of a text names, when the text is whole;
    // empty else. Any thread.
    static QString HostOf(const QByteArray &bytes, const QByteArray &codePage, const TDeviceClassIndex &classes);

private:
    std::mutex mutex_;
    // Calls for the main thread, run by its event loop or by a stop that
    // waits for them.
    TWorkQueue<TWorkTask> mainCalls_;
    // A step waits on the merging thread.
    bool stepPosted_ = false;
    std::map<QString, std::deque<TJob>> waiting_;
    // Addresses with texts waiting, in the order they came.
    std::deque<QString> turns_;
    // Bytes of texts taken per address, and where the address last taken
    // stood.
    QHash<QString, qint64> served_;
    qint64 servedNow_ = 0;
    // Texts not yet looked at for their host, oldest first.
    std::deque<TJob> unread_;
    // Per folded host name the newest text of it not yet merged.
    QHash<QString, std::weak_ptr<TMergeJob>> newest_;
    QHash<QString, qsizetype> held_;
    // Texts waiting per address.
    QHash<QString, int> texts_;
    qsizetype waitingBytes_ = 0;
    TJob inFlight_;
    QHash<QString, TShare> shares_;
    // Per folded host name the address that added it.
    QHash<QString, QString> addedBy_;
    QString mostAdded_;
    qint64 mostAddedAt_ = 0;
    // The list was found to be no regular file (named once).
    bool listNamed_ = false;
    bool quit_ = false;
    QObject mainSide_;
    // Last: the merging thread ends before what it works on goes.
    TWorker worker_;
};

struct TMerging {
    std::unique_ptr<TMerger> Merger;
    std::atomic<int> Pending{0};
    // Copies of the snapshots last put in place, for the next comparison of
    // those computers without copying on this thread: by folded host name,
    // with the snapshot they copy.
    struct TBase {
        QString Key;
        const TInventory *Of = nullptr;
        std::shared_ptr<const TInventory> Copy;
    };
    std::deque<TBase> Bases;
    // Files that did not load, by folded host name, with the state they
    // had: not read again while they stay so.
    QHash<QString, QString> Unloadable;
};
// Defined in InventoryMergeQueue.cpp.
extern TMainThreadOnly<TMerging> g_merging;
constexpr size_t kBaseCopies = 4;

// The merge steps (InventoryMergeSteps.cpp).
void prepare(const TJob &job);
void parse(const TJob &job, TMerger *merger);
void compare(const TJob &job, TMerger *merger);
void apply(const TJob &job);
// Main thread.
void finish(const TJob &job, TInventoryData *record);

// Main thread: the job goes to the merging thread, or is refused (said in the
// error list); the texts it puts aside are named too (InventoryMergeQueue.cpp).
void admit(const TJob &job);

// Valid while the job holds what it received (InventoryMergeQueue.cpp).
QByteArray receivedBytes(const TMergeJob &job);

} // namespace InventoryMergeUnit::MergeInternal
