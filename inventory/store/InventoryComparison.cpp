// The comparison of two inventories of one computer, the mail of its
// changes, and the inventory window's services on whole records: which
// computers are due a collection, and uniting a renamed computer's record
// with its old one.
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

#include <QHash>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <mutex>

#include <utility>

namespace {

// The figure FormatGB gives, a blank and the localized unit word; CompareInventories compares
// these texts rather than the byte counts, so two totals that FormatGB renders alike make no
// event.
QString diskText(quint64 bytes, const QString &gb)
{
    return FormatGB(qint64(bytes)) + QLatin1Char(' ') + gb;
}

// A processor counts as changed when the speeds differ by at least the tolerance, or the names or
// the serials differ, each only if both snapshots show that property; a different count always
// counts. With a tolerance of 50, speeds 2400 and 2430 differ by 30 and make no change.
bool processorChanged(const TInventory &o, const TInventory &n, int tolerance)
{
    return (o.ShowSpeed && n.ShowSpeed && std::abs(qint64(o.Speed) - qint64(n.Speed)) >= tolerance) ||
           (o.ShowName && n.ShowName && o.Name != n.Name) ||
           (o.ShowSerial && n.ShowSerial && o.Serial != n.Serial) || o.Count != n.Count;
}

// Finds the class by pointer identity; null when the snapshot has no entry for that class, which
// compareDevices treats as an empty list.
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
    // A missing list counts as empty, so a class present in only one snapshot reports all of its
    // devices as added or as removed.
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
        // Each old device takes the head of its name's chain and moves the head on. With old
        // devices a, a, a against the example above, the first takes index 0, the second index 2,
        // and the third finds 0 and stays unmatched.
        for (qsizetype i = 0; i < oldCount; ++i) {
            const auto it = first.find(oldDevices->at(i).toCaseFolded());
            // A name absent from the new list, or one whose chain is used up, leaves the old
            // device unmatched.
            if (it == first.end() || *it == 0)
                continue;
            const qsizetype j = *it - 1;
            oldMatched[size_t(i)] = newMatched[size_t(j)] = true;
            *it = next[size_t(j)] + 1;
        }
    }
    // Removals come in the old list's order, then additions in the new list's order; each event
    // carries the device class's key.
    for (qsizetype i = 0; i < oldCount; ++i) {
        if (!oldMatched[size_t(i)])
            events.AddNew(ietRemoved, istHardware, oldDevices->at(i), QString(), key);
    }
    for (qsizetype j = 0; j < newCount; ++j) {
        if (!newMatched[size_t(j)])
            events.AddNew(ietAdded, istHardware, QString(), newDevices->at(j), key);
    }
}

// Names are kept exactly, letter case included, unlike devices; repeated names collapse into one,
// so software is compared by presence, not by count.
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
    // The absolute difference makes the order of the two moments irrelevant; at 86400 seconds a
    // day, 1 day and 23 hours gives 1.
    return int(std::abs(a.secsTo(b)) / 86400);
}

} // namespace

namespace InventoryMergeUnit::MergeInternal {

// The changes become the newest collection of the record's history, mailed
// when the settings ask for it.
void addChanges(TInventoryData &record, std::unique_ptr<TInvEvents> events)
{
    // A null or empty set records nothing and sends no mail.
    if (!events || events->Count() == 0)
        return;
    // Stamped when the set enters the history, not when either snapshot was taken.
    events->Time = Now();
    // Position 0 keeps the history newest first; the history takes ownership, and added points at
    // the stored set for the mail.
    TInvEvents *added = record.History.Insert(0, std::move(events));
    const TInventoryOptions &options = InventoryConfigUnit::Options();
    // Mail goes out only when both Accept and SendEMail are set.
    if (!options.Accept || !options.SendEMail)
        return;
    // With ForEmailNotification set, a set for which UpdateCanDisplay returns false is recorded
    // but not mailed.
    if (options.ForEmailNotification && !added->UpdateCanDisplay())
        return;
    added->SendEmail(record.HostName());
}

} // namespace InventoryMergeUnit::MergeInternal

// ------------------------------------------------------------------ compare

void TInventoryData::Compare(const TInventory &n)
{
    // Compares the stored snapshot, which must exist, with n under the current settings and
    // records the result; this method does not put n in place of Inventory.
    InventoryMergeUnit::MergeInternal::addChanges(*this, InventoryMergeUnit::CompareInventories(*Inventory, n, InventoryMergeUnit::CurrentCompareContext()));
}

// Copies collected name/value pairs into the computer parameters whose caption equals a name,
// letter case ignored; for each parameter the first matching name wins.
void TInventoryData::AssignAdditionalInfoFromInventory()
{
    const TInventory &inv = *Inventory;
    // Without collected names no value is touched, not even cleared.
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
        // A parameter with no value yet gets one, bound to its definition and to this record.
        if (!value) {
            auto fresh = std::make_unique<TICPValue>();
            fresh->EditorID = editor->ID;
            fresh->Editor = const_cast<TICPEditor *>(editor);
            fresh->Owner = this;
            value = ComputerValues.Add(std::move(fresh));
        }
        // QStringList::value gives an empty string when the values list is shorter than the names
        // list.
        value->Value = inv.AdditionalValues.value(found);
    }
}

void TInvEvents::SendEmail(const QString &hostName) const
{
    // Nothing is sent while no mail sender has been installed.
    if (const auto send = InventoryMergeUnit::ChangeMailSender.Function())
        send(InventoryMergeUnit::MakeChangeMail(*this, hostName));
}
namespace InventoryMergeUnit {

// Gathers the device class index, the processor tolerance and the localized unit word once, so
// that CompareInventories takes them only from the context.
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
    // User names compare with letter case ignored; the addresses and the Windows name compare
    // exactly as stored text.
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
        // Only a difference that shows in the formatted text is recorded.
        if (before != after)
            events->AddNew(ietChanged, istDiskSpace, before, after, QString());
    }
    const QString processorKey = QStringLiteral("Processor");
    // Compared only when both snapshots have a processor; a change appears as the old processor
    // removed and the new one added under the key Processor.
    if (o.HasProcessor && n.HasProcessor && processorChanged(o, n, context.ProcessorTolerance)) {
        events->AddNew(ietRemoved, istHardware, o.GetProcessorText(), QString(), processorKey);
        events->AddNew(ietAdded, istHardware, QString(), n.GetProcessorText(), processorKey);
    }
    for (int c = 0; c < context.Classes.Count(); ++c) {
        const TDeviceClass *deviceClass = context.Classes.At(c);
        const QString &key = context.Classes.Key(c);
        // A device class keyed Processor, in any letter case, is skipped so the processor is not
        // reported twice.
        if (key.compare(processorKey, Qt::CaseInsensitive) == 0)
            continue;
        compareDevices(*events, key, devicesOf(o, deviceClass), devicesOf(n, deviceClass));
    }
    // By name sets: a peer may send tens of thousands of entries.
    const QSet<QString> oldNames = softwareNames(o.Software);
    const QSet<QString> newNames = softwareNames(n.Software);
    // Each old entry whose name is absent from the new set is a removal; a name repeated in the
    // old list is reported once per repeat.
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

// A linear search by exact name, letter case included.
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
    // Recipients are the Emails setting as it stands when the mail is built.
    mail.Recipients = InventoryConfigUnit::Options().Emails;
    mail.Subject = Fmt(Msg(QStringLiteral("InvSubject")), hostName);
    // The body opens with a blank line, a banner naming the host and another blank line.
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
        // Any event type other than added or removed is shown as a change.
        default:
            prefix = QStringLiteral("[*] ") + Msg(QStringLiteral("Changed"));
        }
        QString comment = e->GetTypeComment();
        // A trailing colon of the type comment is dropped, so a line reads as "[+] Added: caption
        // (comment)".
        if (comment.endsWith(QLatin1Char(':')))
            comment.chop(1);
        lines << prefix + QStringLiteral(": ") + e->GetCaption() + QStringLiteral(" (") + comment.trimmed() +
                     QLatin1Char(')');
    }
    // Lines are joined with CR LF, with no line end after the last one.
    mail.Body = lines.join(QStringLiteral("\r\n"));
    return mail;
}

// Filled by the core's wiring; until then SendEmail sends nothing.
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
        // A record never collected is listed whatever days is, with only its host name as text;
        // its Days keeps the line's default.
        if (d->CollectionTime.isValid()) {
            line.Days = wholeDaysBetween(d->CollectionTime, now);
            // Computers collected fewer than days whole days ago are left out: with days 30, one
            // collected 29 days and 20 hours ago gives 29 and is skipped, while days 0 lists every
            // record.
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
    // An exchange sort, ascending by days; equal keys may change their relative order, and the
    // cost grows with the square of the number of lines.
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
        // A device without an address can never be matched and is left out of the result.
        if (device.Address.isEmpty())
            continue;
        bool known = false;
        for (const TInventoryData *d : datas) {
            // A device is known when its address matches the record's host name as SameHostName
            // judges, or any of the record's semicolon-separated IP addresses under sameHost.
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
        // Captions come in the order of devices.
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
    // No proposal when the shown host has no record.
    if (!a || datas.Count() == 0)
        return {};
    TInventoryData *b = nullptr;
    // The partner is the last other record whose IP address text equals the shown record's
    // exactly; without one the first record is taken.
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
    // Changes the shared record list and the store's files, so it may run only on the main thread.
    AssertMainThread();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *oldRecord = datas.FindByHostName(oldName);
    TInventoryData *newRecord = datas.FindByHostName(newName);
    // Fails for an unknown name or when both names lead to one record.
    if (!oldRecord || !newRecord || oldRecord == newRecord)
        return false;
    // The old record keeps its own values and history and takes the new
    // computer's snapshot; it is written under the new name before the old
    // computer's file goes, so a failed write loses nothing.
    std::swap(oldRecord->Inventory, newRecord->Inventory);
    std::swap(oldRecord->CollectionTime, newRecord->CollectionTime);
    // On failure both records are restored and nothing on disk is removed.
    if (!oldRecord->Save()) {
        std::swap(oldRecord->Inventory, newRecord->Inventory);
        std::swap(oldRecord->CollectionTime, newRecord->CollectionTime);
        AddError(QStringLiteral("%1 and %2 were not united: the united record could not be saved")
                     .arg(oldName, newName));
        return false;
    }
    // A write of the old computer's file on its way does not bring it back.
    const QString oldFile = newRecord->FileName();
    // A file that cannot be removed is reported, but the uniting still counts as done.
    if (!oldFile.isEmpty() && !InventoryDataUnit::RemoveRecordFile(oldFile))
        AddError(Fmt(Msg(QStringLiteral("UnableToDeleteFile")), DisplayFileName(oldFile)));
    // newRecord leaves the list, its snapshot now united into oldRecord.
    datas.Delete(datas.IndexOf(newRecord));
    // Reported to the list because oldRecord's host name is now the new one.
    datas.NameChanged(oldRecord);
    // Releases the old host name's place in its sending address's share of new computers.
    ComputerDeleted(oldName);
    return true;
}


} // namespace InventoryMergeUnit
