#include "InventoryMergeUnit.h"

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

#include <QDir>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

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
    return true;
}


// ------------------------------------------------------- received merging

namespace {

// One received text on its way: read and compared on the merging thread,
// put in place on the main thread.
struct TMergeJob {
    QString Text;
    QString Peer;
    TMergedHandler Done;
    TCompareContext Context;
    std::unique_ptr<TInventory> Inventory;
    // The record it is merged into, the snapshot it was compared with, and
    // a copy of that snapshot for the comparison; no record for a new one.
    TInventoryData *Record = nullptr;
    const TInventory *Base = nullptr;
    QString StoredName;
    std::unique_ptr<TInventory> Old;
    std::unique_ptr<TInvEvents> Events;
    QString InventoryText;
    qint64 InventoryTextBytes = -1;
    // The collection of changes was longer than a history holds.
    bool EventsCut = false;
    // The stored record, read here when it was not in memory.
    std::shared_ptr<TStoredRecord> Stored;
};
using TJob = std::shared_ptr<TMergeJob>;

// The merging thread: tasks in order. At the end the writes still waiting
// are done, the rest dropped.
class TMergeThread {
public:
    TMergeThread() : thread_([this] { run(); }) {}
    ~TMergeThread()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Post(std::function<void()> task, bool write = false)
    {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back({std::move(task), write});
        }
        wake_.notify_one();
    }

private:
    struct TTask {
        std::function<void()> Run;
        bool Write;
    };

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            TTask task = std::move(tasks_.front());
            tasks_.pop_front();
            if (stopping_ && !task.Write)
                continue;
            lock.unlock();
            task.Run();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TTask> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

struct TMerging {
    std::unique_ptr<TMergeThread> Thread;
    // Queued calls to the main thread go through it; gone with it at the
    // stop, so calls still queued are dropped.
    std::unique_ptr<QObject> MainSide;
    std::atomic<int> Pending{0};
    std::atomic<qsizetype> PendingText{0};
    // Computers stored, counted in the folder once, then as records are made.
    int Stored = -1;
};
TMainThreadOnly<TMerging> g_merging;

void prepare(const TJob &job);

void finish(const TJob &job, TInventoryData *record)
{
    --g_merging.Get().Pending;
    if (job->Done)
        job->Done(record);
}

int storedComputers()
{
    TMerging &m = g_merging.Get();
    if (m.Stored < 0) {
        QDir dir(InventoryDataUnit::InventoryFolder());
        dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
        dir.setNameFilters({QStringLiteral("*.ini")});
        m.Stored = int(dir.entryList().size());
    }
    return std::max(m.Stored, InventoryDataUnit::InventoryDatas().Count());
}

// Merging thread.
void parse(const TJob &job, QObject *mainSide)
{
    const QString from = QStringLiteral(" from ") + job->Peer;
    std::unique_ptr<TInventory> inventory;
    if (!InventoryTextUnit::IsWholeText(job->Text))
        AddError(Fmt(Msg(QStringLiteral("InventoryIncomplete")), job->Peer));
    else
        inventory = inventoryFromParse(InventoryTextUnit::ParseInventoryText(QStringView(job->Text), &job->Context.Classes),
                                       from);
    // The computer's record, when it is not in memory, is read here rather
    // than on the main thread.
    if (inventory)
        job->Stored = InventoryDataUnit::ReadStoredRecord(inventory->HostName, job->Context.Classes);
    const qsizetype size = job->Text.size();
    job->Text = QString();
    job->Inventory = std::move(inventory);
    QMetaObject::invokeMethod(mainSide, [job, size] {
        g_merging.Get().PendingText -= size;
        if (!job->Inventory)
            finish(job, nullptr);
        else
            prepare(job);
    }, Qt::QueuedConnection);
}

void apply(const TJob &job);

// Merging thread.
void compare(const TJob &job, QObject *mainSide)
{
    if (job->Old) {
        // The computer keeps the name it is stored under when it reports
        // itself in another letter case.
        job->Inventory->HostName = job->StoredName;
        job->Events = CompareInventories(*job->Old, *job->Inventory, job->Context);
        job->Old.reset();
        // No more of one collection than a record's history can hold: the
        // rest would only be dropped on the main thread.
        TInvEvents &events = *job->Events;
        qint64 bytes = 0;
        int keep = 0;
        while (keep < events.Count() &&
               (bytes += InventoryDataUnit::EventFileBytes(*events.Get(keep))) <= InventoryDataUnit::MaxHistoryBytes)
            ++keep;
        job->EventsCut = events.Count() > keep;
        while (events.Count() > keep)
            events.Delete(events.Count() - 1);
    }
    job->InventoryText.clear();
    job->Inventory->SaveToText(job->InventoryText);
    job->InventoryTextBytes = InventoryDataUnit::Utf8Length(job->InventoryText);
    QMetaObject::invokeMethod(mainSide, [job] { apply(job); }, Qt::QueuedConnection);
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
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(job->Inventory->HostName, job->Stored);
    job->Stored.reset();
    job->Record = record;
    job->Base = record ? record->Inventory.get() : nullptr;
    job->Old = record ? InventoryRecordUnit::CopyInventory(*record->Inventory) : nullptr;
    job->StoredName = record ? record->HostName() : QString();
    if (!record && storedComputers() >= MaxReceivedComputers) {
        AddError(Fmt(Msg(QStringLiteral("InventoryTooManyComputers")), job->Inventory->HostName, job->Peer,
                     MaxReceivedComputers));
        finish(job, nullptr);
        return;
    }
    QObject *mainSide = m.MainSide.get();
    m.Thread->Post([job, mainSide] { compare(job, mainSide); });
}

// Main thread: the short step that puts the result in place.
void apply(const TJob &job)
{
    TMerging &m = g_merging.Get();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *record = job->Record;
    // The record changed, went or came meanwhile (another merge, an edit
    // of the window): compared again with what it holds now.
    const bool stillThere = record && datas.IndexOf(record) >= 0 && record->Inventory.get() == job->Base &&
                            record->HostName() == job->StoredName;
    bool cameMeanwhile = false;
    if (!record) {
        for (const TInventoryData *d : datas) {
            if (InventoryDataUnit::SameHostName(d->HostName(), job->Inventory->HostName)) {
                cameMeanwhile = true;
                break;
            }
        }
    }
    if ((record && !stillThere) || cameMeanwhile) {
        job->Events.reset();
        prepare(job);
        return;
    }
    const bool isNew = !record;
    if (record) {
        if (job->EventsCut) {
            record->History.Truncated = true;
            AddError(Fmt(Msg(QStringLiteral("InventoryHistoryShortened")), record->HostName(),
                         DisplayFileName(record->FileName())));
        }
        addChanges(*record, std::move(job->Events));
        // The old snapshot, tens of thousands of texts, is let go there.
        std::shared_ptr<TInventory> old(std::move(record->Inventory));
        record->AssignInventory(std::move(job->Inventory));
        m.Thread->Post([old] {});
    } else {
        record = datas.AddNew(std::move(job->Inventory));
        if (!record) {
            finish(job, nullptr);
            return;
        }
        if (m.Stored >= 0)
            ++m.Stored;
        record->SynchronizeICP();
    }
    record->CollectionTime = Now();
    record->AssignAdditionalInfoFromInventory();
    record->History.DeleteOld();
    record->Modified = false;
    if (std::shared_ptr<TRecordFileImage> image = record->MakeFileImage(job->InventoryText, job->InventoryTextBytes)) {
        ++m.Pending;
        std::atomic<int> *pending = &m.Pending;
        m.Thread->Post([image, pending] {
            InventoryDataUnit::WriteRecordFile(*image);
            --*pending;
        }, true);
    }
    job->InventoryText = QString();
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    const auto exporter = InventoryMergeUnit::WebSiteExporter.Function();
    if (options.bWebSite && exporter)
        exporter(options.WebFolder, isNew, *record);
    finish(job, record);
}

} // namespace

void MergeReceivedText(const QString &text, const QString &peer, TMergedHandler done)
{
    AssertMainThread();
    TMerging &m = g_merging.Get();
    if (m.PendingText + text.size() > MaxPendingText) {
        AddError(Fmt(Msg(QStringLiteral("InventoryMergeBusy")), peer));
        if (done)
            done(nullptr);
        return;
    }
    if (!m.Thread) {
        m.MainSide = std::make_unique<QObject>();
        m.Thread = std::make_unique<TMergeThread>();
    }
    auto job = std::make_shared<TMergeJob>();
    job->Text = text;
    job->Peer = peer;
    job->Done = std::move(done);
    // The reader looks classes up in a copy of the table.
    job->Context = CurrentCompareContext();
    ++m.Pending;
    m.PendingText += text.size();
    QObject *mainSide = m.MainSide.get();
    m.Thread->Post([job, mainSide] { parse(job, mainSide); });
}

int PendingMerges()
{
    return g_merging.Get().Pending;
}

void StopMerging()
{
    TMerging &m = g_merging.Get();
    // Writes still waiting are done before the thread ends.
    m.Thread.reset();
    m.MainSide.reset();
    m.Pending = 0;
    m.PendingText = 0;
    m.Stored = -1;
}

// --------------------------------------------------- sending this computer

void SendInventory(const QString &text, const QStringList &addresses)
{
    AssertMainThread();
    // Read on this thread: the reader looks at the class table, which a
    // change of language renews.
    std::unique_ptr<TInventory> inventory = GetInventoryFromStr(text);
    if (!inventory || addresses.isEmpty())
        return;
    QString rendered;
    inventory->SaveToText(rendered);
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
