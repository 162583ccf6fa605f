#include "InventoryMergeUnit.h"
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

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <climits>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString diskText(quint64 bytes, const QString &gb)
{
    return FormatGB(qint64(bytes)) + QLatin1Char(' ') + gb;
}

bool processorChanged(const TInventory &o, const TInventory &n, int tolerance)
{
    return (o.ShowSpeed && n.ShowSpeed && std::abs(qint64(o.Speed) - qint64(n.Speed)) >= tolerance) ||
           (o.ShowName && n.ShowName && o.Name != n.Name) ||
           (o.ShowSerial && n.ShowSerial && o.Serial != n.Serial) || o.Count != n.Count;
}

const QStringList *devicesOf(const TInventory &inv, const TDeviceClass *deviceClass)
{
    for (const auto &d : inv.DeviceClasses) {
        if (d->DeviceClass == deviceClass)
            return &d->Devices;
    }
    return nullptr;
}

// Devices are matched pairwise by name, letter case ignored, so that two
// equal devices stay two: one of them gone is one removal. The new devices
// are indexed by name, so that a class of many devices, as a peer may send,
// costs no more than reading it; each old device takes the first unmatched
// new device of its name, as a scan in order would.
void compareDevices(TInvEvents &events, const QString &key, const QStringList *oldDevices,
                    const QStringList *newDevices)
{
    const qsizetype oldCount = oldDevices ? oldDevices->size() : 0;
    const qsizetype newCount = newDevices ? newDevices->size() : 0;
    std::vector<bool> oldMatched(size_t(oldCount), false), newMatched(size_t(newCount), false);
    if (oldDevices && newDevices) {
        // Per folded name the first new device of that name not yet
        // matched, and for each new device the next one of its name.
        QHash<QString, qsizetype> first;
        first.reserve(newCount);
        std::vector<qsizetype> next(size_t(newCount), -1);
        // Indexes are kept plus one: 0, a fresh entry's value, is none.
        for (qsizetype j = newCount - 1; j >= 0; --j) {
            qsizetype &head = first[newDevices->at(j).toCaseFolded()];
            next[size_t(j)] = head - 1;
            head = j + 1;
        }
        for (qsizetype i = 0; i < oldCount; ++i) {
            const auto it = first.find(oldDevices->at(i).toCaseFolded());
            if (it == first.end() || *it == 0)
                continue;
            const qsizetype j = *it - 1;
            oldMatched[size_t(i)] = newMatched[size_t(j)] = true;
            *it = next[size_t(j)] + 1;
        }
    }
    for (qsizetype i = 0; i < oldCount; ++i) {
        if (!oldMatched[size_t(i)])
            events.AddNew(ietRemoved, istHardware, oldDevices->at(i), QString(), key);
    }
    for (qsizetype j = 0; j < newCount; ++j) {
        if (!newMatched[size_t(j)])
            events.AddNew(ietAdded, istHardware, QString(), newDevices->at(j), key);
    }
}

QSet<QString> softwareNames(const std::vector<TSoftwareRecord> &software)
{
    QSet<QString> names;
    names.reserve(qsizetype(software.size()));
    for (const TSoftwareRecord &s : software)
        names.insert(s.Name);
    return names;
}

// Whole days between the two moments, the fraction dropped.
int wholeDaysBetween(const QDateTime &a, const QDateTime &b)
{
    return int(std::abs(a.secsTo(b)) / 86400);
}

// Senders still running; each ends at its next wait once asked to stop.
struct TSender {
    std::shared_ptr<std::atomic<bool>> Done = std::make_shared<std::atomic<bool>>(false);
    std::jthread Thread;
};
struct TSenders {
    std::mutex lock;
    std::list<TSender> threads;
};
TSenders &senders()
{
    static TSenders s;
    return s;
}

// The parsed inventory when the store can take it; what it cannot take from a
// peer goes to the error list. Any thread.
std::unique_ptr<TInventory> inventoryFromParse(InventoryTextUnit::TParseResult parsed, const QString &source)
{
    if (parsed.Error == InventoryTextUnit::TParseError::TooManyItems)
        AddError(Fmt(Msg(QStringLiteral("InventoryTooManyItems")), source, InventoryTextUnit::MaxItems));
    if (!parsed.Inventory || parsed.Inventory->HostName.isEmpty())
        return nullptr;
    if (!InventoryDataUnit::IsPlainHostFileName(parsed.Inventory->HostName)) {
        AddError(Msg(QStringLiteral("InventoryNameRefused")));
        return nullptr;
    }
    return std::move(parsed.Inventory);
}

// The changes become the newest collection of the record's history, mailed
// when the settings ask for it.
void addChanges(TInventoryData &record, std::unique_ptr<TInvEvents> events)
{
    if (!events || events->Count() == 0)
        return;
    events->Time = Now();
    TInvEvents *added = record.History.Insert(0, std::move(events));
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    if (!options.Accept || !options.SendEMail)
        return;
    if (options.ForEmailNotification && !added->UpdateCanDisplay())
        return;
    added->SendEmail(record.HostName());
}

} // namespace

// ------------------------------------------------------------------ compare

void TInventoryData::Compare(const TInventory &n)
{
    addChanges(*this, InventoryMergeUnit::CompareInventories(*Inventory, n, InventoryMergeUnit::CurrentCompareContext()));
}

void TInventoryData::AssignAdditionalInfoFromInventory()
{
    const TInventory &inv = *Inventory;
    if (inv.AdditionalNames.isEmpty())
        return;
    for (const TICPEditor *editor : InventoryConfigUnit::ComputerParameters()) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < inv.AdditionalNames.size(); ++i) {
            if (inv.AdditionalNames.at(i).compare(editor->Caption, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0)
            continue;
        TICPValue *value = ComputerValues.FindByEditorID(editor->ID);
        if (!value) {
            auto fresh = std::make_unique<TICPValue>();
            fresh->EditorID = editor->ID;
            fresh->Editor = const_cast<TICPEditor *>(editor);
            fresh->Owner = this;
            value = ComputerValues.Add(std::move(fresh));
        }
        value->Value = inv.AdditionalValues.value(found);
    }
}

void TInvEvents::SendEmail(const QString &hostName) const
{
    if (const auto send = InventoryMergeUnit::ChangeMailSender.Function())
        send(InventoryMergeUnit::MakeChangeMail(*this, hostName));
}

namespace InventoryMergeUnit {

TCompareContext CurrentCompareContext()
{
    TCompareContext context;
    context.Classes = CurrentDeviceClassIndex();
    context.ProcessorTolerance = InventoryConfigUnit::Options().PossibleProcessorError;
    context.Gb = Msg(QStringLiteral("Gb"));
    return context;
}

std::unique_ptr<TInvEvents> CompareInventories(const TInventory &o, const TInventory &n,
                                               const TCompareContext &context)
{
    auto events = std::make_unique<TInvEvents>();
    if (o.UserName.compare(n.UserName, Qt::CaseInsensitive) != 0)
        events->AddNew(ietChanged, istUserName, o.UserName, n.UserName, QString());
    if (o.IPAddresses != n.IPAddresses)
        events->AddNew(ietChanged, istIPAddresses, o.IPAddresses, n.IPAddresses, QString());
    if (o.MACAddresses != n.MACAddresses)
        events->AddNew(ietChanged, istMACAddresses, o.MACAddresses, n.MACAddresses, QString());
    if (o.WindowsName != n.WindowsName)
        events->AddNew(ietChanged, istWindows, o.WindowsName, n.WindowsName, QString());
    // Compressed drives report sizes that move with their contents.
    if (o.GetDiskTotal() != n.GetDiskTotal() && !o.HasCompressedDrive() && !n.HasCompressedDrive()) {
        const QString before = diskText(o.GetDiskTotal(), context.Gb);
        const QString after = diskText(n.GetDiskTotal(), context.Gb);
        if (before != after)
            events->AddNew(ietChanged, istDiskSpace, before, after, QString());
    }
    const QString processorKey = QStringLiteral("Processor");
    if (o.HasProcessor && n.HasProcessor && processorChanged(o, n, context.ProcessorTolerance)) {
        events->AddNew(ietRemoved, istHardware, o.GetProcessorText(), QString(), processorKey);
        events->AddNew(ietAdded, istHardware, QString(), n.GetProcessorText(), processorKey);
    }
    for (int c = 0; c < context.Classes.Count(); ++c) {
        const TDeviceClass *deviceClass = context.Classes.At(c);
        const QString &key = context.Classes.Key(c);
        if (key.compare(processorKey, Qt::CaseInsensitive) == 0)
            continue;
        compareDevices(*events, key, devicesOf(o, deviceClass), devicesOf(n, deviceClass));
    }
    // By name sets: a peer may send tens of thousands of entries.
    const QSet<QString> oldNames = softwareNames(o.Software);
    const QSet<QString> newNames = softwareNames(n.Software);
    for (const TSoftwareRecord &sw : o.Software) {
        if (!newNames.contains(sw.Name))
            events->AddNew(ietRemoved, istSoftware, sw.Name, QString(), QString());
    }
    for (const TSoftwareRecord &sw : n.Software) {
        if (!oldNames.contains(sw.Name))
            events->AddNew(ietAdded, istSoftware, QString(), sw.Name, QString());
    }
    return events;
}

// -------------------------------------------------------------------- merge

std::unique_ptr<TInventory> GetInventoryFromStr(const QString &text, const QString &source)
{
    return inventoryFromParse(InventoryTextUnit::ParseInventoryText(QStringView(text)), source);
}

TInventoryData *ProcessInventoryStr(const QString &text)
{
    Trace("IMU.PISProcessInventoryStr");
    std::unique_ptr<TInventory> inventory = GetInventoryFromStr(text);
    return inventory ? ProcessInventory(std::move(inventory)) : nullptr;
}

TInventoryData *ProcessInventory(std::unique_ptr<TInventory> inventory)
{
    AssertMainThread();
    if (!inventory)
        return nullptr;
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *record = datas.FindByHostName(inventory->HostName);
    const bool isNew = !record;
    if (record) {
        // The computer keeps the name it is stored under when it reports
        // itself in another letter case.
        inventory->HostName = record->HostName();
        record->Compare(*inventory);
        record->AssignInventory(std::move(inventory));
    } else {
        record = datas.AddNew(std::move(inventory));
        if (!record)
            return nullptr;
        // A value for every field, empty until set, as a record read from
        // its file has: reports and exports then write empty fields empty.
        record->SynchronizeICP();
    }
    record->CollectionTime = Now();
    record->AssignAdditionalInfoFromInventory();
    // What the next load would drop is not written in the first place.
    record->History.DeleteOld();
    record->Save();
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    const auto exporter = InventoryMergeUnit::WebSiteExporter.Function();
    if (options.bWebSite && exporter)
        exporter(options.WebFolder, isNew, *record);
    return record;
}

bool FindSoftware(const std::vector<TSoftwareRecord> &software, const QString &name)
{
    for (const TSoftwareRecord &s : software) {
        if (s.Name == name)
            return true;
    }
    return false;
}

// --------------------------------------------------------------------- mail

TChangeMail MakeChangeMail(const TInvEvents &events, const QString &hostName)
{
    TChangeMail mail;
    mail.Recipients = InventoryConfigUnit::Options().Emails;
    mail.Subject = Fmt(Msg(QStringLiteral("InvSubject")), hostName);
    QStringList lines{QString(), QStringLiteral("===================== ") + hostName +
                                     QStringLiteral(" ====================="),
                      QString()};
    for (const TInvEvent *e : events) {
        QString prefix;
        switch (e->EventType) {
        case ietAdded:
            prefix = QStringLiteral("[+] ") + Msg(QStringLiteral("Added"));
            break;
        case ietRemoved:
            prefix = QStringLiteral("[-] ") + Msg(QStringLiteral("Removed"));
            break;
        default:
            prefix = QStringLiteral("[*] ") + Msg(QStringLiteral("Changed"));
        }
        QString comment = e->GetTypeComment();
        if (comment.endsWith(QLatin1Char(':')))
            comment.chop(1);
        lines << prefix + QStringLiteral(": ") + e->GetCaption() + QStringLiteral(" (") + comment.trimmed() +
                     QLatin1Char(')');
    }
    mail.Body = lines.join(QStringLiteral("\r\n"));
    return mail;
}

TJoin<void(const TChangeMail &mail)> ChangeMailSender{"InventoryMergeUnit::ChangeMailSender", TJoinBy::Core};

TJoin<void(const QString &folder, bool isNew, TInventoryData &record)> WebSiteExporter{"InventoryMergeUnit::WebSiteExporter", TJoinBy::Core};

TJoin<void(TInventoryData *record, std::unique_ptr<TInventory> edited)> EditedSnapshotReplaced{
    "InventoryMergeUnit::EditedSnapshotReplaced", TJoinBy::Owner, "TInventoryWindow"};

// ------------------------------------------------------ collection control

std::vector<TCollectedLine> CollectedComputers(int days)
{
    InventoryDataUnit::LoadInventoryDatas();
    const QDateTime now = Now();
    std::vector<TCollectedLine> lines;
    for (const TInventoryData *d : InventoryDataUnit::InventoryDatas()) {
        TCollectedLine line;
        line.HostName = d->HostName();
        if (d->CollectionTime.isValid()) {
            line.Days = wholeDaysBetween(d->CollectionTime, now);
            if (line.Days < days)
                continue;
            line.Text = line.HostName + QStringLiteral(": ") + QString::number(line.Days) + QLatin1Char(' ') +
                        Msg(QStringLiteral("Days"));
        } else {
            line.Text = line.HostName;
        }
        lines.push_back(std::move(line));
    }
    // Never collected sorts after every number of days.
    const auto key = [](const TCollectedLine &l) { return l.Days < 0 ? qint64(INT_MAX) + 1 : qint64(l.Days); };
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (key(lines[j]) < key(lines[i]))
                std::swap(lines[i], lines[j]);
        }
    }
    return lines;
}

QStringList UncollectedComputers(const std::vector<TMapComputer> &devices, const TAddressCompare &sameHost)
{
    InventoryDataUnit::LoadInventoryDatas();
    const TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    QStringList captions;
    for (const TMapComputer &device : devices) {
        if (device.Address.isEmpty())
            continue;
        bool known = false;
        for (const TInventoryData *d : datas) {
            if (InventoryDataUnit::SameHostName(d->HostName(), device.Address)) {
                known = true;
                break;
            }
            const QStringList addresses = d->Inventory->IPAddresses.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            for (const QString &a : addresses) {
                if (sameHost(device.Address, a.trimmed())) {
                    known = true;
                    break;
                }
            }
            if (known)
                break;
        }
        if (!known)
            captions << device.Caption;
    }
    return captions;
}

// ------------------------------------------------------------------ uniting

TUniteProposal ProposeUnite(const QString &shownHostName)
{
    InventoryDataUnit::LoadInventoryDatas();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *a = datas.FindByHostName(shownHostName);
    if (!a || datas.Count() == 0)
        return {};
    TInventoryData *b = nullptr;
    for (TInventoryData *d : datas) {
        if (d != a && d->Inventory->IPAddresses == a->Inventory->IPAddresses)
            b = d;
    }
    if (!b)
        b = datas.Get(0);
    // Equal times keep the shown record as the old one.
    const bool aOlder = !(b->CollectionTime < a->CollectionTime);
    return aOlder ? TUniteProposal{a->HostName(), b->HostName()} : TUniteProposal{b->HostName(), a->HostName()};
}

bool UniteRecords(const QString &oldName, const QString &newName)
{
    AssertMainThread();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *oldRecord = datas.FindByHostName(oldName);
    TInventoryData *newRecord = datas.FindByHostName(newName);
    if (!oldRecord || !newRecord || oldRecord == newRecord)
        return false;
    // The old record keeps its own values and history and takes the new
    // computer's snapshot; it is written under the new name before the old
    // computer's file goes, so a failed write loses nothing.
    std::swap(oldRecord->Inventory, newRecord->Inventory);
    std::swap(oldRecord->CollectionTime, newRecord->CollectionTime);
    if (!oldRecord->Save()) {
        std::swap(oldRecord->Inventory, newRecord->Inventory);
        std::swap(oldRecord->CollectionTime, newRecord->CollectionTime);
        AddError(QStringLiteral("%1 and %2 were not united: the united record could not be saved")
                     .arg(oldName, newName));
        return false;
    }
    // A write of the old computer's file on its way does not bring it back.
    const QString oldFile = newRecord->FileName();
    if (!oldFile.isEmpty() && !InventoryDataUnit::RemoveRecordFile(oldFile))
        AddError(Fmt(Msg(QStringLiteral("UnableToDeleteFile")), DisplayFileName(oldFile)));
    datas.Delete(datas.IndexOf(newRecord));
    datas.NameChanged(oldRecord);
    ComputerDeleted(oldName);
    return true;
}


// ------------------------------------------------------- received merging

namespace {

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
const QString kNewComputersFile = QStringLiteral("NewComputers.txt");
constexpr qint64 kDaySeconds = 24 * 60 * 60;

// The merging thread and what waits for it. Received texts wait per sending
// address, taken in turns, one at a time: a text is read and compared only
// when the one before it is in place, so no more than one parsed inventory
// is on its way whatever peers send. All state is under the one lock.
class TMerger {
public:
    TMerger() : thread_([this] { run(); }) {}
    ~TMerger()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Main thread. Takes the job to wait its turn, first making room among
    // the waiting texts when they hold more than the bound: the address
    // holding the most gives up its oldest text, unless that is the
    // newcomer's own, which is then refused. The jobs let go are returned,
    // to be finished and named by the caller.
    bool Admit(const TJob &job, std::vector<TJob> &letGo)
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
                // What was let go is freed by the merging thread.
                if (most.isEmpty() || held_.value(job->Peer) >= mostHeld) {
                    wake_.notify_all();
                    return false;
                }
                TJob oldest = popNext(waiting_[most], false);
                if (!oldest) {
                    wake_.notify_all();
                    return false;
                }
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
        }
        wake_.notify_all();
        return true;
    }

    // Any thread: whether a text from the address should be read now. Up to
    // the bound anyone's; beyond it an address with nothing waiting, up to
    // twice the bound; beyond that nobody's until the merge catches up.
    bool MayReceiveFrom(const QString &address)
    {
        std::lock_guard lock(mutex_);
        return waitingBytes_ < MaxPendingBytes ||
               (waitingBytes_ < 2 * MaxPendingBytes && !held_.contains(address));
    }

    // Any thread: a task for the merging thread, in order. Writes are done
    // even at the end.
    void Post(std::function<void()> task, bool write = false)
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back({std::move(task), write});
        }
        wake_.notify_all();
    }

    // Merging thread: a call for the main thread, run by the event loop or
    // by a stop that waits for it.
    void PostMain(std::function<void()> call)
    {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = mainCalls_.empty();
            mainCalls_.push_back(std::move(call));
        }
        mainWake_.notify_all();
        if (first)
            QMetaObject::invokeMethod(&mainSide_, [this] { RunMainCalls(); }, Qt::QueuedConnection);
    }

    // Main thread; until the moment at the latest.
    void RunMainCalls(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max())
    {
        while (std::chrono::steady_clock::now() < until) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (mainCalls_.empty())
                    return;
                call = std::move(mainCalls_.front());
                mainCalls_.pop_front();
            }
            call();
        }
    }

    // Main thread: the job in flight is done; the next may be read.
    void Finished(const TJob &job)
    {
        {
            std::lock_guard lock(mutex_);
            if (job == inFlight_)
                inFlight_.reset();
        }
        wake_.notify_all();
    }

    // Main thread: waits until nothing is left to merge or the moment has
    // come; false when texts are left.
    bool WaitIdle(std::chrono::steady_clock::time_point until)
    {
        for (;;) {
            // The merging thread posts the next call while this one runs:
            // the moment is looked at between calls.
            RunMainCalls(until);
            std::unique_lock lock(mutex_);
            const bool idle = !inFlight_ && turns_.empty() && unread_.empty() && mainCalls_.empty();
            if (idle)
                return true;
            if (std::chrono::steady_clock::now() >= until)
                return false;
            mainWake_.wait_until(lock, until, [this] { return !mainCalls_.empty(); });
        }
    }

    // Main thread, at the end: every job not merged, in flight first.
    std::vector<TJob> TakeLeft()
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
        mainCalls_.clear();
        return left;
    }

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
    TRefusal MayAddComputer(const QString &address, int stored, QString &mostAdded)
    {
        std::lock_guard lock(mutex_);
        TShare &share = shares_[address];
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        while (!share.Recent.empty() && share.Recent.front().first <= now - kDaySeconds)
            share.Recent.pop_front();
        TRefusal refusal = TRefusal::None;
        if (stored >= MaxReceivedComputers)
            refusal = TRefusal::StoreFull;
        else if (stored >= MaxReceivedComputers - ReservedComputers && share.Total >= FewComputers)
            refusal = TRefusal::Reserved;
        else if (int(share.Recent.size()) >= MaxNewComputersPerDay)
            refusal = TRefusal::AddressDay;
        else if (share.Total >= MaxComputersPerAddress)
            refusal = TRefusal::AddressAll;
        if (share.Total == 0 && share.Recent.empty())
            shares_.remove(address);
        if (refusal == TRefusal::StoreFull || refusal == TRefusal::Reserved)
            mostAdded = mostAddedLocked(now);
        return refusal;
    }
    // Main thread: the address added the host; the list is written on the
    // merging thread.
    void AddedComputer(const QString &address, const QString &hostName)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        {
            std::lock_guard lock(mutex_);
            TShare &share = shares_[address];
            share.Recent.emplace_back(now, hostName.toCaseFolded());
            ++share.Total;
            addedBy_.insert(hostName.toCaseFolded(), address);
        }
        Post([this, folder = InventoryDataUnit::InventoryFolder(), address, hostName, now] {
            appendShare(folder, QString::number(now).toLatin1() + '\t' + address.toUtf8() + '\t' +
                                    hostName.toUtf8() + '\n');
        }, true);
    }
    // Main thread: a deleted computer no longer counts for the address that
    // added it.
    void ComputerDeleted(const QString &hostName)
    {
        const QString key = hostName.toCaseFolded();
        std::lock_guard lock(mutex_);
        const auto by = addedBy_.find(key);
        if (by == addedBy_.end())
            return;
        const auto it = shares_.find(by.value());
        addedBy_.erase(by);
        if (it == shares_.end())
            return;
        TShare &share = it.value();
        const auto recent = std::find_if(share.Recent.begin(), share.Recent.end(),
                                         [&](const auto &added) { return added.second == key; });
        if (recent != share.Recent.end())
            share.Recent.erase(recent);
        if (--share.Total <= 0 && share.Recent.empty())
            shares_.erase(it);
    }

private:
    struct TTask {
        std::function<void()> Run;
        bool Write;
    };

    // Lock held: the job no longer waits.
    void unhold(const TMergeJob &job)
    {
        waitingBytes_ -= job.Held;
        if ((held_[job.Peer] -= job.Held) <= 0)
            held_.remove(job.Peer);
        if (--texts_[job.Peer] <= 0)
            texts_.remove(job.Peer);
    }

    // Lock held. The text is let go on the merging thread: freeing
    // megabytes is no work for the main thread.
    void release(TMergeJob &job)
    {
        job.State = TMergeJob::TState::Gone;
        unhold(job);
        tasks_.push_back({[received = std::exchange(job.Received, {})] {}, false});
    }

    // Lock held: the oldest job still waiting in the queue; taken marks it
    // taken, else it is only removed.
    TJob popNext(std::deque<TJob> &queue, bool taken)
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

    // Lock held: the next job by the addresses' turns. The address served
    // the fewest bytes goes first, so that a small text from one computer
    // waits for no more than the text being merged, however large the texts
    // of a flood from others.
    TJob nextByTurn()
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

    void run();
    void readShares();
    // Merging thread: adds the line to the program folder's list.
    void appendShare(const QString &folder, const QByteArray &line);
    // Lock held: "a (n), b (m), c (k)", the addresses that added the most
    // computers in all; worked out again at most once a minute.
    QString mostAddedLocked(qint64 now)
    {
        if (now - mostAddedAt_ < 60 && !mostAdded_.isEmpty())
            return mostAdded_;
        std::vector<std::pair<int, QString>> totals;
        for (auto it = shares_.cbegin(); it != shares_.cend(); ++it)
            totals.emplace_back(-it->Total, it.key());
        const size_t shown = std::min<size_t>(3, totals.size());
        std::partial_sort(totals.begin(), totals.begin() + qsizetype(shown), totals.end());
        QStringList names;
        for (size_t i = 0; i < shown; ++i)
            names << QStringLiteral("%1 (%2)").arg(totals[i].second).arg(-totals[i].first);
        mostAdded_ = names.join(QStringLiteral(", "));
        mostAddedAt_ = now;
        return mostAdded_;
    }
public:
    // The host the first section of a text names, when the text is whole;
    // empty else. Any thread.
    static QString HostOf(const QByteArray &bytes, const QByteArray &codePage, const TDeviceClassIndex &classes);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable mainWake_;
    std::deque<TTask> tasks_;
    std::deque<std::function<void()>> mainCalls_;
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
    std::thread thread_;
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
TMainThreadOnly<TMerging> g_merging;
constexpr size_t kBaseCopies = 4;

void prepare(const TJob &job);
class TMerger;
void parse(const TJob &job, TMerger *merger);
void compare(const TJob &job, TMerger *merger);
void apply(const TJob &job);

// Main thread.
void finish(const TJob &job, TInventoryData *record)
{
    TMerging &m = g_merging.Get();
    --m.Pending;
    if (m.Merger)
        m.Merger->Finished(job);
    if (job->Done)
        job->Done(record);
}

void TMerger::run()
{
    // The lists the checks of new computers need are read here, not on the
    // main thread.
    readShares();
    InventoryDataUnit::StoredFileCount();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return quit_ || !tasks_.empty() || !unread_.empty() || (!inFlight_ && !turns_.empty());
        });
        if (!tasks_.empty()) {
            TTask task = std::move(tasks_.front());
            tasks_.pop_front();
            if (quit_ && !task.Write)
                continue;
            lock.unlock();
            task.Run();
            // What the task holds (a snapshot of tens of thousands of
            // programs, a text) is freed before the lock is taken again:
            // the main thread waits for the lock.
            task.Run = nullptr;
            lock.lock();
            continue;
        }
        if (quit_)
            return;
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
            lock.lock();
            // Let go outside the lock when it is the last holder.
            if (received)
                tasks_.push_back({[received = std::move(received)] {}, false});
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
        }
    }
}

namespace {

// The list of new computers is opened as the store's files are: a regular
// file only, never through a link, and never waited on (a pipe under its
// name). -1 with errno when it cannot be; ENOENT when there is none.
int openList(const QString &path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

void TMerger::readShares()
{
    // Lines of computers since deleted are left out and the file written
    // again without them, so that it stays as long as the store.
    const QString folder = InventoryDataUnit::InventoryFolder();
    const QString path = folder + kNewComputersFile;
    const int fd = openList(path, O_RDONLY);
    if (fd < 0) {
        if (errno != ENOENT) {
            listNamed_ = true;
            AddError(Fmt(Msg(QStringLiteral("InventoryListNotAFile")), DisplayFileName(path)));
        }
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    const qint64 size = file.size();
    file.close();
    const qint64 since = QDateTime::currentSecsSinceEpoch() - kDaySeconds;
    QByteArray kept;
    QHash<QString, TShare> shares;
    QHash<QString, QString> addedBy;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            continue;
        const QString hostName = QString::fromUtf8(fields[2]);
        const QString hostPath = InventoryDataUnit::HostFileName(hostName);
        if (hostPath.isEmpty() || !QFileInfo::exists(hostPath))
            continue;
        const QString address = QString::fromUtf8(fields[1]);
        TShare &share = shares[address];
        const qint64 when = fields[0].toLongLong();
        if (when > since)
            share.Recent.emplace_back(when, hostName.toCaseFolded());
        ++share.Total;
        addedBy.insert(hostName.toCaseFolded(), address);
        kept += line + '\n';
    }
    if (kept.size() + lines.size() < size)
        SaveBytesAtomically(path, kept);
    std::lock_guard lock(mutex_);
    for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        TShare &share = shares_[it.key()];
        share.Total += it->Total;
        share.Recent.insert(share.Recent.begin(), it->Recent.begin(), it->Recent.end());
    }
    for (auto it = addedBy.cbegin(); it != addedBy.cend(); ++it)
        addedBy_.insert(it.key(), it.value());
}

void TMerger::appendShare(const QString &folder, const QByteArray &line)
{
    if (!QDir().mkpath(folder))
        return;
    const QString path = folder + kNewComputersFile;
    const int fd = openList(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) {
        bool named;
        {
            std::lock_guard lock(mutex_);
            named = std::exchange(listNamed_, true);
        }
        if (!named)
            AddError(Fmt(Msg(QStringLiteral("InventoryListNotAFile")), DisplayFileName(path)));
        return;
    }
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
}

// Valid while the job holds what it received.
QByteArray receivedBytes(const TMergeJob &job)
{
    return job.Received ? job.Received->Bytes() : QByteArray();
}

QString decodedText(TMergeJob &job)
{
    const QByteArray bytes = receivedBytes(job);
    return bytes.isNull() ? QString() : TextCodecUnit::DecodeText(bytes, job.LegacyCodePage);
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

// Merging thread.
void parse(const TJob &job, TMerger *merger)
{
    const QString from = QStringLiteral(" from ") + job->Peer;
    std::unique_ptr<TInventory> inventory;
    {
        const QString text = decodedText(*job);
        job->TextLength = text.size();
        job->Received.reset();
        if (!InventoryTextUnit::IsWholeText(text))
            AddError(Fmt(Msg(QStringLiteral("InventoryIncomplete")), job->Peer));
        else
            inventory = inventoryFromParse(
                InventoryTextUnit::ParseInventoryText(QStringView(text), &job->Context.Classes), from);
    }
    // The computer's record, when it is not in memory, is read here rather
    // than on the main thread.
    if (inventory)
        job->Stored = InventoryDataUnit::ReadStoredRecord(inventory->HostName, job->Context.Classes);
    job->Inventory = std::move(inventory);
    merger->PostMain([job] {
        if (!job->Inventory)
            finish(job, nullptr);
        else
            prepare(job);
    });
}

// Main thread: a stored record of the host, loaded when it is not in memory;
// a file that did not load is not read again while it stays as it is.
TInventoryData *storedRecord(const QString &hostName, const std::shared_ptr<TStoredRecord> &stored)
{
    TMerging &m = g_merging.Get();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    if (TInventoryData *d = datas.InMemory(hostName))
        return d;
    const QString key = hostName.toCaseFolded();
    const QString state = InventoryDataUnit::FileStamp(InventoryDataUnit::HostFileName(hostName));
    if (!state.isEmpty() && m.Unloadable.value(key) == state)
        return nullptr;
    TInventoryData *record = datas.FindByHostName(hostName, stored);
    if (record || state.isEmpty())
        m.Unloadable.remove(key);
    else
        m.Unloadable.insert(key, state);
    return record;
}

// Main thread: what the comparison needs of the stored record.
void prepare(const TJob &job)
{
    TMerging &m = g_merging.Get();
    if (InventoryConfigUnit::ReadOnly()) {
        finish(job, nullptr);
        return;
    }
    job->Context = CurrentCompareContext();
    TInventoryData *record = storedRecord(job->Inventory->HostName, job->Stored);
    job->Stored.reset();
    const QString key = job->Inventory->HostName.toCaseFolded();
    if (!record && m.Unloadable.contains(key)) {
        // The file that did not load is the administrator's to mend; its
        // computer is refused as the store's own merge refuses it.
        InventoryDataUnit::InventoryDatas().AddNew(std::move(job->Inventory));
        finish(job, nullptr);
        return;
    }
    job->Record = record;
    job->Base = record ? record->Inventory.get() : nullptr;
    job->StoredName = record ? record->HostName() : QString();
    job->Old.reset();
    if (record) {
        // A copy made before edits not saved were typed lacks them.
        for (const TMerging::TBase &base : m.Bases) {
            if (base.Key == key && base.Of == job->Base && !record->Modified)
                job->Old = base.Copy;
        }
        if (!job->Old)
            job->Old = InventoryRecordUnit::CopyInventory(*record->Inventory);
    } else {
        const int stored = std::max(InventoryDataUnit::StoredFileCount(), InventoryDataUnit::InventoryDatas().Count());
        QString most;
        const TMerger::TRefusal refusal = m.Merger->MayAddComputer(job->Peer, stored, most);
        const QString &host = job->Inventory->HostName;
        switch (refusal) {
        case TMerger::TRefusal::None:
            break;
        case TMerger::TRefusal::StoreFull:
            AddError(Fmt(Msg(QStringLiteral("InventoryTooManyComputers")), host, job->Peer, MaxReceivedComputers, most));
            break;
        case TMerger::TRefusal::Reserved:
            AddError(Fmt(Msg(QStringLiteral("InventoryRoomReserved")), host, job->Peer, ReservedComputers, most));
            break;
        case TMerger::TRefusal::AddressDay:
            AddError(Fmt(Msg(QStringLiteral("InventoryPeerTooManyComputers")), host, job->Peer,
                         QStringLiteral("%1 new computers in 24 hours").arg(MaxNewComputersPerDay)));
            break;
        case TMerger::TRefusal::AddressAll:
            AddError(Fmt(Msg(QStringLiteral("InventoryPeerTooManyComputers")), host, job->Peer,
                         QStringLiteral("%1 computers in all").arg(MaxComputersPerAddress)));
            break;
        }
        if (refusal != TMerger::TRefusal::None) {
            finish(job, nullptr);
            return;
        }
    }
    m.Merger->Post([job, merger = m.Merger.get()] { compare(job, merger); });
}

// Merging thread.
void compare(const TJob &job, TMerger *merger)
{
    if (job->Old) {
        // The computer keeps the name it is stored under when it reports
        // itself in another letter case.
        job->Inventory->HostName = job->StoredName;
        job->Events = CompareInventories(*job->Old, *job->Inventory, job->Context);
        job->Old.reset();
        // No more of one collection than its share of a record's history:
        // the rest would only be dropped on the main thread.
        job->EventsCut = InventoryDataUnit::BoundCollection(*job->Events, InventoryDataUnit::MaxCollectionBytes);
    }
    // Room for the whole text at once: grown piece by piece, a text of
    // megabytes is copied again and again with the allocator's lock held,
    // and the main thread waits for that lock.
    job->InventoryText = QString();
    job->InventoryText.reserve(job->TextLength + 64 * 1024);
    job->Inventory->SaveToText(job->InventoryText);
    job->InventoryTextBytes = InventoryDataUnit::Utf8Length(job->InventoryText);
    // Its strings are shared with the snapshot: the copy costs its lists.
    job->NextBase = InventoryRecordUnit::CopyInventory(*job->Inventory);
    merger->PostMain([job] { apply(job); });
}

// Main thread: the short step that puts the result in place.
void apply(const TJob &job)
{
    TMerging &m = g_merging.Get();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *record = job->Record;
    // The record changed, went or came meanwhile (an import, an edit of
    // the window): compared again with what it holds now.
    const bool stillThere = record && datas.InMemory(job->StoredName) == record && record->Inventory.get() == job->Base &&
                            record->HostName() == job->StoredName;
    const bool cameMeanwhile = !record && datas.InMemory(job->Inventory->HostName);
    if ((record && !stillThere) || cameMeanwhile) {
        job->Events.reset();
        job->NextBase.reset();
        prepare(job);
        return;
    }
    const bool isNew = !record;
    // The snapshot that edits not saved were typed into, when this one
    // replaces it.
    std::unique_ptr<TInventory> edited;
    if (record) {
        if (job->EventsCut) {
            record->History.Truncated = true;
            AddError(Fmt(Msg(QStringLiteral("InventoryHistoryShortened")), record->HostName(),
                         DisplayFileName(record->FileName())));
        }
        addChanges(*record, std::move(job->Events));
        std::unique_ptr<TInventory> old = std::move(record->Inventory);
        record->AssignInventory(std::move(job->Inventory));
        if (record->Modified && EditedSnapshotReplaced)
            edited = std::move(old);
        else
            // The old snapshot, tens of thousands of texts, is let go there.
            m.Merger->Post([old = std::shared_ptr<TInventory>(std::move(old))] {});
    } else {
        record = datas.AddNew(std::move(job->Inventory));
        if (!record) {
            finish(job, nullptr);
            return;
        }
        m.Merger->AddedComputer(job->Peer, record->HostName());
        record->SynchronizeICP();
    }
    // The copy for the next comparison; the one it replaces goes there too.
    const QString key = record->HostName().toCaseFolded();
    std::erase_if(m.Bases, [&](TMerging::TBase &base) {
        if (base.Key != key)
            return false;
        m.Merger->Post([copy = std::move(base.Copy)] {});
        return true;
    });
    // A record that may take its edited snapshot back has no copy.
    if (edited)
        m.Merger->Post([copy = std::move(job->NextBase)] {});
    else
        m.Bases.push_back({key, record->Inventory.get(), std::move(job->NextBase)});
    if (m.Bases.size() > kBaseCopies) {
        m.Merger->Post([copy = std::move(m.Bases.front().Copy)] {});
        m.Bases.pop_front();
    }
    record->CollectionTime = Now();
    record->AssignAdditionalInfoFromInventory();
    record->History.DeleteOld();
    record->Modified = false;
    if (std::shared_ptr<TRecordFileImage> image = record->MakeFileImage(job->InventoryText, job->InventoryTextBytes)) {
        ++m.Pending;
        std::atomic<int> *pending = &m.Pending;
        m.Merger->Post([image = std::move(image), pending] {
            InventoryDataUnit::WriteRecordFile(*image);
            --*pending;
        }, true);
    }
    m.Merger->Post([text = std::move(job->InventoryText)] {});
    job->InventoryText = QString();
    if (edited)
        EditedSnapshotReplaced(record, std::move(edited));
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    const auto exporter = InventoryMergeUnit::WebSiteExporter.Function();
    if (options.bWebSite && exporter)
        exporter(options.WebFolder, isNew, *record);
    finish(job, record);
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

// What a waiting job holds besides its text: the job, its context and its
// places in the queues. Counted, so that a flood of tiny texts is bounded as
// one of large ones.
constexpr qsizetype kJobBytes = 4096;

TJob newJob(const QString &peer, TMergedHandler done)
{
    auto job = std::make_shared<TMergeJob>();
    job->Peer = peer;
    job->Done = std::move(done);
    // The reader looks classes up in a copy of the table.
    job->Context = CurrentCompareContext();
    return job;
}

} // namespace

void MergeReceivedBytes(std::shared_ptr<const TReceiveBuffer> text, const QString &peer, TMergedHandler done)
{
    Trace("IMU.MRBMergeReceivedBytes");
    AssertMainThread();
    const TJob job = newJob(peer, std::move(done));
    // The mapping it holds, not only its bytes.
    job->Held = (text ? text->Held() : 0) + kJobBytes;
    job->Received = std::move(text);
    job->LegacyCodePage = TextCodecUnit::LegacyCodePage();
    admit(job);
}

void ComputerDeleted(const QString &hostName)
{
    TMerging &m = g_merging.Get();
    if (m.Merger)
        m.Merger->ComputerDeleted(hostName);
}

bool MayReceiveFrom(const QString &address)
{
    TMerging &m = g_merging.Get();
    return !m.Merger || m.Merger->MayReceiveFrom(address);
}

int PendingMerges()
{
    return g_merging.Get().Pending;
}

int StopMerging(int budgetMs)
{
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

// --------------------------------------------------- sending this computer

void SendInventory(const QString &text, const QStringList &addresses)
{
    Trace("IMU.SISendInventory");
    AssertMainThread();
    // Read on this thread: the reader looks at the class table, which a
    // change of language renews.
    std::unique_ptr<TInventory> inventory = GetInventoryFromStr(text);
    if (!inventory || addresses.isEmpty())
        return;
    QString rendered;
    inventory->SaveToSentText(rendered);
    TSenders &s = senders();
    std::lock_guard guard(s.lock);
    // Finished senders are let go here rather than by themselves.
    s.threads.remove_if([](const TSender &sender) { return sender.Done->load(); });
    TSender &sender = s.threads.emplace_back();
    // "TimeOut" of the settings; its default (-1) is the sender's own.
    const int timeout = InventoryConfigUnit::Options().TimeOut;
    sender.Thread = std::jthread([bytes = rendered.toUtf8(), addresses, timeout,
                                  done = sender.Done](std::stop_token stop) {
        for (const QString &address : addresses) {
            if (stop.stop_requested() || IsClosing())
                break;
            InventoryTransferUnit::SendInventoryBytes(bytes, address, timeout,
                                                      [](const QString &line) { AddError(line); }, stop);
        }
        done->store(true);
    });
}

void StopSending()
{
    std::list<TSender> running;
    {
        TSenders &s = senders();
        std::lock_guard guard(s.lock);
        running.swap(s.threads);
    }
    for (TSender &sender : running)
        sender.Thread.request_stop();
    running.clear();
}

} // namespace InventoryMergeUnit
