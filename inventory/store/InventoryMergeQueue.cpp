// The queue of received texts and its fairness: admission within the bound
// of memory, turns by the bytes each sending address was served, only the
// newest text of a computer merged, whether an address may send now, and
// the stop that merges what waits within its budget. The merging thread's
// loop runs here; the steps it runs are in InventoryMergeSteps.cpp.
#include "InventoryMergeUnit.h"
#include "InventoryMergeInternal.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryTextUnit.h"
#include "InventoryTransferUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyStrUnit.h"
#include "SysUnit.h"
#include "LineEnds.h"
#include "TextCodecUnit.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

#include <utility>

namespace InventoryMergeUnit::MergeInternal {

TMainThreadOnly<TMerging> g_merging;

TMerger::TMerger()
{
    // The lists the checks of new computers need are read there, not on the
    // main thread.
    worker_.Post([this] {
        readShares();
        InventoryDataUnit::StoredFileCount();
    });
}

TMerger::~TMerger()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    worker_.Close();
}

void TMerger::nudge()
{
    if (stepPosted_)
        return;
    stepPosted_ = true;
    worker_.Post([this] { step(); }, TWorker::TAtClose::Drop);
}

bool TMerger::Admit(const TJob &job, std::vector<TJob> &letGo)
{
    {
        std::lock_guard lock(mutex_);
        while (waitingBytes_ + job->Held > MaxPendingBytes) {
            // Each address may have one text waiting beyond the bound,
            // up to twice it: the agents of a fleet sending at once all
            // get in (the receiver holds senders back beyond that).
            if (!texts_.contains(job->Peer) && waitingBytes_ + job->Held <= 2 * MaxPendingBytes)
                break;
            // Else the address holding the most of those with more than
            // one text waiting gives up its oldest.
            QString most;
            qsizetype mostHeld = -1;
            for (auto it = held_.cbegin(); it != held_.cend(); ++it) {
                if (texts_.value(it.key()) > 1 && it.value() > mostHeld) {
                    most = it.key();
                    mostHeld = it.value();
                }
            }
            if (most.isEmpty() || held_.value(job->Peer) >= mostHeld)
                return false;
            TJob oldest = popNext(waiting_[most], false);
            if (!oldest)
                return false;
            release(*oldest);
            letGo.push_back(std::move(oldest));
        }
        std::deque<TJob> &queue = waiting_[job->Peer];
        if (queue.empty() || std::none_of(turns_.begin(), turns_.end(),
                                          [&](const QString &a) { return a == job->Peer; })) {
            turns_.push_back(job->Peer);
            // An address that comes back starts where the others are,
            // not with what it was owed while away.
            qint64 &served = served_[job->Peer];
            served = std::max(served, servedNow_);
        }
        queue.push_back(job);
        unread_.push_back(job);
        waitingBytes_ += job->Held;
        held_[job->Peer] += job->Held;
        ++texts_[job->Peer];
        nudge();
    }
    return true;
}

bool TMerger::MayReceiveFrom(const QString &address)
{
    std::lock_guard lock(mutex_);
    return waitingBytes_ < MaxPendingBytes ||
           (waitingBytes_ < 2 * MaxPendingBytes && !held_.contains(address));
}

void TMerger::Post(TWorkTask task, bool write)
{
    worker_.Post(std::move(task), write ? TWorker::TAtClose::Run : TWorker::TAtClose::Drop);
}

void TMerger::PostMain(TWorkTask call)
{
    if (mainCalls_.Push(std::move(call)))
        QMetaObject::invokeMethod(&mainSide_, [this] { RunMainCalls(); }, Qt::QueuedConnection);
}

void TMerger::RunMainCalls(std::chrono::steady_clock::time_point until)
{
    TWorkTask call;
    while (std::chrono::steady_clock::now() < until && mainCalls_.TryTake(call)) {
        call();
        call = {};
    }
}

void TMerger::Finished(const TJob &job)
{
    std::lock_guard lock(mutex_);
    if (job == inFlight_)
        inFlight_.reset();
    nudge();
}

bool TMerger::WaitIdle(std::chrono::steady_clock::time_point until)
{
    for (;;) {
        // The merging thread posts the next call while this one runs:
        // the moment is looked at between calls.
        RunMainCalls(until);
        {
            std::lock_guard lock(mutex_);
            if (!inFlight_ && turns_.empty() && unread_.empty() && mainCalls_.Size() == 0)
                return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return false;
        // Texts let go leave the queue with no call for this thread: it
        // looks again before long.
        TWorkTask call;
        if (mainCalls_.Take(call, std::min(until, now + std::chrono::milliseconds(50))))
            call();
    }
}

std::vector<TJob> TMerger::TakeLeft()
{
    std::vector<TJob> left;
    std::lock_guard lock(mutex_);
    if (inFlight_)
        left.push_back(std::move(inFlight_));
    for (const QString &address : turns_) {
        for (TJob &job : waiting_[address]) {
            if (job->State == TMergeJob::TState::Waiting) {
                job->State = TMergeJob::TState::Gone;
                left.push_back(std::move(job));
            }
        }
    }
    waiting_.clear();
    turns_.clear();
    unread_.clear();
    held_.clear();
    texts_.clear();
    waitingBytes_ = 0;
    mainCalls_.TakeAll();
    return left;
}

void TMerger::unhold(const TMergeJob &job)
{
    waitingBytes_ -= job.Held;
    if ((held_[job.Peer] -= job.Held) <= 0)
        held_.remove(job.Peer);
    if (--texts_[job.Peer] <= 0)
        texts_.remove(job.Peer);
}

void TMerger::release(TMergeJob &job)
{
    job.State = TMergeJob::TState::Gone;
    unhold(job);
    FreeLater(std::exchange(job.Received, {}));
}

TJob TMerger::popNext(std::deque<TJob> &queue, bool taken)
{
    while (!queue.empty()) {
        TJob job = std::move(queue.front());
        queue.pop_front();
        if (job->State != TMergeJob::TState::Waiting)
            continue;
        if (taken)
            job->State = TMergeJob::TState::Taken;
        return job;
    }
    return nullptr;
}

TJob TMerger::nextByTurn()
{
    while (!turns_.empty()) {
        auto next = turns_.begin();
        for (auto it = turns_.begin(); it != turns_.end(); ++it) {
            if (served_.value(*it) < served_.value(*next))
                next = it;
        }
        const QString address = *next;
        turns_.erase(next);
        std::deque<TJob> &queue = waiting_[address];
        TJob job = popNext(queue, true);
        while (!queue.empty() && queue.front()->State != TMergeJob::TState::Waiting)
            queue.pop_front();
        qint64 &served = served_[address];
        servedNow_ = std::max(servedNow_, served);
        if (job)
            served += job->Held;
        if (queue.empty()) {
            waiting_.erase(address);
            if (served <= servedNow_)
                served_.remove(address);
        } else {
            turns_.push_back(address);
        }
        if (job)
            return job;
    }
    return nullptr;
}

void TMerger::step()
{
    std::unique_lock lock(mutex_);
    stepPosted_ = false;
    for (;;) {
        if (quit_)
            return;
        // Tasks waiting (a comparison, a write) go first: the step comes
        // back after them.
        if (worker_.Waiting() > 0) {
            nudge();
            return;
        }
        if (!unread_.empty()) {
            TJob job = std::move(unread_.front());
            unread_.pop_front();
            if (job->State != TMergeJob::TState::Waiting)
                continue;
            // Copies: a job waiting may be let go on the main thread meanwhile.
            std::shared_ptr<const TReceiveBuffer> received = job->Received;
            lock.unlock();
            const QString hostName =
                HostOf(received ? received->Bytes() : QByteArray(), job->LegacyCodePage, job->Context.Classes);
            // Let go outside the lock: it may be the last holder.
            received.reset();
            lock.lock();
            job->HostName = hostName;
            job->HostKey = hostName.toCaseFolded();
            if (job->HostKey.isEmpty() || job->State != TMergeJob::TState::Waiting)
                continue;
            // Of several texts of one computer only the newest is merged.
            std::weak_ptr<TMergeJob> &newest = newest_[job->HostKey];
            const TJob older = newest.lock();
            newest = job;
            if (older && older->State == TMergeJob::TState::Waiting) {
                release(*older);
                lock.unlock();
                PostMain([older] { finish(older, nullptr); });
                lock.lock();
            }
            continue;
        }
        if (!inFlight_ && !turns_.empty()) {
            TJob job = nextByTurn();
            if (!job)
                continue;
            unhold(*job);
            if (!job->HostKey.isEmpty() && newest_.value(job->HostKey).lock() == job)
                newest_.remove(job->HostKey);
            inFlight_ = job;
            lock.unlock();
            parse(job, this);
            lock.lock();
            continue;
        }
        return;
    }
}

// Valid while the job holds what it received.
QByteArray receivedBytes(const TMergeJob &job)
{
    return job.Received ? job.Received->Bytes() : QByteArray();
}

QString TMerger::HostOf(const QByteArray &bytes, const QByteArray &codePage, const TDeviceClassIndex &classes)
{
    // Only the first section and the last one are decoded: every text of a
    // flood passes here. Both start at a line.
    constexpr qsizetype kEnds = 64 * 1024;
    QString ends;
    if (!bytes.isNull()) {
        QByteArrayView view(bytes);
        if (const qsizetype nul = view.indexOf('\0'); nul >= 0)
            view = view.first(nul);
        qsizetype firstEnd = view.indexOf("\n[");
        qsizetype lastStart = LastIndexOfBytes(view, "\n[");
        if (view.size() <= 2 * kEnds || firstEnd < 0 || firstEnd > kEnds || lastStart < view.size() - kEnds ||
            lastStart <= firstEnd) {
            ends = TextCodecUnit::DecodeText(view.toByteArray(), codePage);
        } else {
            ends = TextCodecUnit::DecodeText(view.first(firstEnd + 1).toByteArray(), codePage) +
                   TextCodecUnit::DecodeText(view.sliced(lastStart + 1).toByteArray(), codePage);
        }
    }
    // A text cut short names no computer here: it must not put aside a
    // whole one of the same name.
    if (!InventoryTextUnit::IsWholeText(ends))
        return QString();
    qsizetype start = 0;
    while (start < ends.size() && ends.at(start).isSpace())
        ++start;
    if (!QStringView(ends).sliced(start).startsWith(u"[General]", Qt::CaseInsensitive))
        return QString();
    const qsizetype next = ends.indexOf(QLatin1String("\n["), start);
    const InventoryTextUnit::TParseResult parsed = InventoryTextUnit::ParseInventoryText(
        next < 0 ? QStringView(ends) : QStringView(ends).first(next + 1), &classes);
    return parsed.Inventory ? parsed.Inventory->HostName : QString();
}

// Main thread: the job goes to the merging thread, or is refused (said in the
// error list); the texts it puts aside are named too.
void admit(const TJob &job)
{
    TMerging &m = g_merging.Get();
    if (!m.Merger)
        m.Merger = std::make_unique<TMerger>();
    ++m.Pending;
    std::vector<TJob> letGo;
    const bool admitted = m.Merger->Admit(job, letGo);
    const auto name = [](const TJob &lost) {
        const QString line = Fmt(Msg(QStringLiteral("InventoryMergeBusy")), lost->Peer);
        // Texts read at a stop.
        if (IsClosing())
            AddStopError(line);
        else
            AddError(line);
    };
    for (const TJob &gone : letGo) {
        name(gone);
        finish(gone, nullptr);
    }
    if (!admitted) {
        name(job);
        finish(job, nullptr);
    }
}

} // namespace InventoryMergeUnit::MergeInternal

namespace InventoryMergeUnit {

bool MayReceiveFrom(const QString &address)
{
    using namespace MergeInternal;
    TMerging &m = g_merging.Get();
    return !m.Merger || m.Merger->MayReceiveFrom(address);
}

int PendingMerges()
{
    using namespace MergeInternal;
    return g_merging.Get().Pending;
}

int StopMerging(int budgetMs)
{
    using namespace MergeInternal;
    TMerging &m = g_merging.Get();
    int lost = 0;
    if (m.Merger) {
        // What peers sent and saw taken is merged, within the time a
        // service manager gives a stop.
        m.Merger->WaitIdle(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, budgetMs)));
        for (const TJob &job : m.Merger->TakeLeft()) {
            // The one in flight may be in the merging thread's hands still:
            // only what it had before is read.
            QString host = job->HostName;
            if (host.isEmpty() && job->State == TMergeJob::TState::Gone)
                host = TMerger::HostOf(receivedBytes(*job), job->LegacyCodePage, job->Context.Classes);
            const QString line = host.isEmpty()
                                     ? QStringLiteral("An inventory received from %1 was not merged: the program "
                                                      "stopped first; it is merged when sent again")
                                           .arg(job->Peer)
                                     : QStringLiteral("The inventory of %1 received from %2 was not merged: the "
                                                      "program stopped first; it is merged when sent again")
                                           .arg(host, job->Peer);
            AddStopError(line);
            ++lost;
            if (job->Done)
                job->Done(nullptr);
        }
        // Writes still waiting are done before the thread ends.
        m.Merger.reset();
    }
    m.Pending = 0;
    m.Bases.clear();
    m.Unloadable.clear();
    return lost;
}

} // namespace InventoryMergeUnit
