/*
 * Implements the inventory window's model on top of InventoryDataUnit's record list, the merge
 * unit and the department settings, with no widgets involved. NameList produces host names,
 * BuildTree turns them into a flat node vector, and SearchWalk walks that same vector by index, so
 * a hit's Node indexes it directly. g_localHost caches this computer's host name and is shared by
 * EnsureLocalInventory, ForgetLocalInventory and DeleteComputer. Edits only change a record in
 * memory and set Modified for SaveChanges to write later, whereas AddComputer, DeleteComputer and
 * MoveToDepartment write at once.
 */
#include "InventoryWindowModel.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "DeviceClassUnit.h"
#include "FmtUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryMergeUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyStrUnit.h"
#include "SortedTextUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QThread>

namespace InventoryWindowModel {

namespace {

// Host name of this computer's record as EnsureLocalInventory last got it; empty at start and
// after ForgetLocalInventory.
QString g_localHost;

QString msg(const char *key) { return Msg(QLatin1String(key)); }

// This computer collected and merged like any received inventory.
QString collectLive()
{
    InventoryCollectUnit::CollectInventory();
    TInventory *local = InventoryCollectUnit::LocalInventory();
    if (!local)
        return {};
    QString text;
    // The collected inventory goes through text so that it takes the same merge path as a received
    // one; ProcessInventoryStr gives the stored record or nullptr.
    local->SaveToText(text);
    TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text);
    // When the merge stores nothing, the collected host name is still returned; the next
    // EnsureLocalInventory then finds no record of it and collects again.
    return record ? record->HostName() : local->HostName;
}

// completeBaseName drops only the last suffix, so "pc.lab.ini" gives "pc.lab"; hidden and system
// files are listed too.
QStringList iniBaseNames(const QString &folder)
{
    QStringList names;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : files)
        names << f.completeBaseName();
    return names;
}

} // namespace

QStringList NameList(TSortKind sort)
{
    AssertMainThread();
    // By name nothing is loaded: the folder listing alone gives the names, so even files that
    // would fail to load are listed.
    if (sort == skByName) {
        QStringList names = iniBaseNames(InventoryDataUnit::InventoryFolder());
        // A record whose file is still being written (a large one, just
        // merged) is the store's all the same.
        QSet<QString> listed;
        // Comparing case-folded names makes "PC1.ini" and a record "pc1" one host; only records
        // with no file yet are appended before the sort.
        for (const QString &name : std::as_const(names))
            listed.insert(name.toCaseFolded());
        for (const TInventoryData *d : InventoryDataUnit::InventoryDatas()) {
            if (!listed.contains(d->HostName().toCaseFolded()))
                names << d->HostName();
        }
        SortedTextUnit::SortIgnoringCase(names);
        return names;
    }
    // Time and processor speed live in the records, so every record is loaded and the in-memory
    // list itself is re-sorted, which changes its order for later callers.
    InventoryDataUnit::LoadInventoryDatas();
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    if (sort == skByTime)
        datas.SortByTime();
    else
        datas.SortByProcessorSpeed();
    QStringList names;
    for (TInventoryData *d : datas)
        names << d->HostName();
    return names;
}

std::vector<TTreeNode> BuildTree(const QStringList &names, const TDepartments &departments)
{
    // One bucket of host names per department index, filled in name-list order.
    std::vector<std::vector<QString>> members(size_t(departments.Count()));
    std::vector<TTreeNode> nodes;
    nodes.reserve(size_t(names.size() + departments.Count()));
    for (const QString &name : names) {
        const TDepartment *d = departments.FindByHostName(name);
        if (d) {
            // FindByHostName yields one department, so a host listed in two appears under only one
            // of them.
            members[size_t(departments.IndexOf(d))].push_back(name);
            continue;
        }
        // Hosts without a department are emitted at once, so they precede every department node.
        nodes.push_back({false, name, name, -1, -1});
    }
    for (int i = 0; i < departments.Count(); ++i) {
        const auto &hosts = members[size_t(i)];
        // The index the department node is about to get, stored as Parent in each of its
        // computers.
        const int parent = int(nodes.size());
        // A department's node is emitted even when empty, e.g. "Sales (0)".
        nodes.push_back({true, departments.Get(i)->Name + QStringLiteral(" (") + QString::number(hosts.size()) +
                                   QLatin1Char(')'),
                         {}, i, -1});
        for (const QString &name : hosts)
            nodes.push_back({false, name, name, i, parent});
    }
    return nodes;
}

// Tests install a function here; when none is installed EnsureLocalInventory uses collectLive.
TJoin<QString()> LocalCollector{"InventoryWindowModel::LocalCollector", TJoinBy::Tests};

QString EnsureLocalInventory()
{
    // The cached name counts only while a record of that host is in the list; after a delete or a
    // failed merge the inventory is collected again.
    if (!g_localHost.isEmpty() && InventoryDataUnit::InventoryDatas().FindByHostName(g_localHost))
        return g_localHost;
    const auto collect = LocalCollector.Function();
    g_localHost = collect ? collect() : collectLive();
    return g_localHost;
}

void ForgetLocalInventory()
{
    g_localHost.clear();
    // InventoryCollectUnit's inventory is freed only when no function is installed, since only
    // then did collectLive make it.
    if (!LocalCollector)
        InventoryCollectUnit::FreeLocalInventory();
}

QString LocalHostName() { return g_localHost; }

TJoin<void(TInventoryData *record)> InventoryArrived{"InventoryWindowModel::InventoryArrived", TJoinBy::Owner,
                                                     "TInventoryWindow"};

void ReceivedInventoryMerged(TInventoryData *record)
{
    AssertMainThread();
    if (record)
        InventoryArrived(record);
    // Inside a question some dialog asks, whoever asked may hold records: the
    // next inventory lets them go instead. The inventory window is itself a
    // dialog, and holds only the record it shows.
    const int mainLevel = InventoryArrived ? 2 : 1;
    if (QThread::currentThread()->loopLevel() <= mainLevel)
        InventoryDataUnit::LetRecordsGo();
}

// ------------------------------------------------------------------ search

bool FieldMatches(const QString &field, const TInventoryOptions &options)
{
    // FindTextPos reports a found position as above zero; an empty search text never matches.
    return !options.TextToFind.isEmpty() &&
           FindTextPos(field, options.TextToFind, options.CaseSensitive, options.WholeWordsOnly) > 0;
}

namespace {

// The first field of the record that matches, among those on pages after
// `afterPage`.
TSearchHit matchRecord(const TInventoryData &record, int afterPage, const TInventoryOptions &o)
{
    const TInventory &inv = *record.Inventory;
    TSearchHit hit;
    // afterPage -1 tests every page; with afterPage spMisc only hardware and software are tested.
    // Pages are tested in order, so the hit is on the lowest page that matches.
    const auto tested = [afterPage](int page) { return page > afterPage; };
    if (tested(spGeneral) && ((o.ByHostName && FieldMatches(inv.HostName, o)) ||
                              (o.ByUserName && FieldMatches(inv.UserName, o)))) {
        hit.Page = spGeneral;
        return hit;
    }
    if (tested(spMisc) && o.ByIPAddress) {
        // Each ';'-separated address is tested alone, and one equal to the search text counts even
        // where FieldMatches would refuse it.
        for (const QString &a : inv.IPAddresses.split(QLatin1Char(';'))) {
            if (a == o.TextToFind || FieldMatches(a, o)) {
                hit.Page = spMisc;
                return hit;
            }
        }
    }
    if (tested(spMisc) && o.ByMACAddress && FieldMatches(inv.MACAddresses, o)) {
        hit.Page = spMisc;
        return hit;
    }
    if (tested(spHardware) && o.ByHardwareName) {
        for (const auto &c : inv.DeviceClasses) {
            for (const QString &device : c->Devices) {
                if (FieldMatches(device, o)) {
                    hit.Page = spHardware;
                    hit.Name = device;
                    return hit;
                }
            }
        }
    }
    if (tested(spSoftware) && o.BySoftwareName) {
        for (const TSoftwareRecord &s : inv.Software) {
            if (FieldMatches(s.Name, o)) {
                hit.Page = spSoftware;
                hit.Name = s.Name;
                return hit;
            }
        }
    }
    return hit;
}

} // namespace

TSearchHit SearchWalk(const std::vector<TTreeNode> &nodes, int selected, int shownPage, bool fromFindDialog,
                      const TInventoryOptions &options)
{
    // An empty text would "equal" every computer's missing address.
    if (options.TextToFind.isEmpty())
        return {};
    // A search not started from the find dialog always continues from the selection; with no
    // selection (negative) the walk starts at node 0.
    const bool fromCursor = (options.FromCursor || !fromFindDialog) && selected >= 0;
    const int start = fromCursor ? selected : 0;
    bool first = true;
    for (int i = start; i < int(nodes.size()); ++i) {
        const TTreeNode &node = nodes[size_t(i)];
        if (node.IsDepartment)
            continue;
        // A walk over every computer holds one at a time.
        InventoryDataUnit::LetRecordsGo();
        TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(node.HostName);
        if (!record)
            continue;
        // Only the selected node, and only when it is the first computer visited, skips pages;
        // e.g. selected 4 with shownPage spHardware tests only software on node 4, then every page
        // from node 5 on.
        const int afterPage = first && fromCursor && i == selected ? shownPage : -1;
        first = false;
        TSearchHit hit = matchRecord(*record, afterPage, options);
        if (hit.Page >= 0) {
            hit.Node = i;
            return hit;
        }
    }
    return {};
}

// ----------------------------------------------------------------- actions

bool AnyModified()
{
    for (TInventoryData *d : InventoryDataUnit::InventoryDatas()) {
        if (d->Modified)
            return true;
    }
    return false;
}

bool SaveChanges(bool ask)
{
    Trace("IWM.SCSaveChanges");
    bool asked = false;
    // The question comes only before the first modified record; with none modified nothing is
    // asked and the result is true. A no returns before any save.
    for (TInventoryData *d : InventoryDataUnit::InventoryDatas()) {
        if (!d->Modified)
            continue;
        if (ask && !asked) {
            asked = true;
            if (!AskYesNo(msg("SaveChanges")))
                return false;
        }
        d->Save();
    }
    return true;
}

TInventoryData *AddComputer(const QString &hostName)
{
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    // An existing record is returned as it is, neither changed nor saved.
    if (TInventoryData *existing = datas.FindByHostName(hostName))
        return existing;
    auto inventory = std::make_unique<TInventory>();
    inventory->HostName = hostName;
    TInventoryData *record = datas.AddNew(std::move(inventory));
    if (!record)
        return nullptr;
    // Stamped and given the configured fields, then saved at once so that its file exists for
    // NameList by name.
    record->CollectionTime = Now();
    record->SynchronizeICP();
    record->Save();
    return record;
}

bool DeleteComputer(const QString &hostName)
{
    TInventoryDatas &datas = InventoryDataUnit::InventoryDatas();
    TInventoryData *record = datas.FindByHostName(hostName);
    // With no record in memory the file name comes from the host name; an empty name means no file
    // could be named.
    const QString file = record ? record->FileName() : InventoryDataUnit::HostFileName(hostName);
    // A merge's write under way or still waiting must not bring the file
    // back.
    if (file.isEmpty() || !InventoryDataUnit::RemoveRecordFile(file)) {
        ShowError(Fmt(msg("UnableToDeleteFile"), DisplayFileName(file.isEmpty() ? hostName : file)));
        return false;
    }
    // The record leaves memory only once its file is gone, so a failed delete leaves both.
    if (record)
        datas.Delete(datas.IndexOf(record));
    InventoryMergeUnit::ComputerDeleted(hostName);
    if (hostName == g_localHost)
        ForgetLocalInventory();
    return true;
}

void MoveToDepartment(const QString &hostName, int department)
{
    TDepartments &departments = InventoryConfigUnit::Departments();
    // Removing the host from every department, whatever its case, leaves it in at most one; when
    // Get finds no department for the index, as the header's -1 intends, it stays in none. The
    // settings are saved either way.
    for (TDepartment *d : departments)
        d->Hosts.removeIf([&](const QString &h) { return h.compare(hostName, Qt::CaseInsensitive) == 0; });
    if (TDepartment *target = departments.Get(department)) {
        target->Hosts << hostName;
        SortedTextUnit::SortIgnoringCase(target->Hosts);
    }
    InventoryConfigUnit::SaveInventoryConfig();
}

void ClearHistory(TInventoryData &record)
{
    record.History.Clear();
    record.Modified = true;
}

void AddUser(TInventoryData &record, const QString &name)
{
    auto user = std::make_unique<TICPValues>();
    user->Name = name;
    // The user's fields come from the configured user parameters; owner is set before the list
    // takes the object.
    user->Synchronize(InventoryConfigUnit::UserParameters());
    user->SetOwner(&record);
    record.Users.Add(std::move(user));
    record.Modified = true;
}

bool DeleteUser(TInventoryData &record, int index)
{
    if (index < 0 || index >= record.Users.Count())
        return false;
    record.Users.Delete(index);
    record.Modified = true;
    return true;
}

TICPValues *AddJournalRecord(TInventoryData &record, const TICPEditors &journal)
{
    auto entry = std::make_unique<TICPValues>();
    // Named by today's date in the locale's short form, so two entries made on one day share a
    // name.
    entry->Name = QLocale().toString(Now().date(), QLocale::ShortFormat);
    entry->JournalID = journal.ID;
    entry->Synchronize(journal);
    entry->SetOwner(&record);
    TICPValues *added = record.Records.Add(std::move(entry));
    record.Modified = true;
    return added;
}

void DeleteJournalRecord(TInventoryData &record, TICPValues *journalRecord)
{
    record.Records.Delete(record.Records.IndexOf(journalRecord));
    record.Modified = true;
}

void AddSoftware(TInventoryData &record, const QString &name)
{
    // Only the name is set; the other three fields start empty.
    record.Inventory->Software.push_back({name, {}, {}, {}});
    record.Modified = true;
}

bool DeleteSoftware(TInventoryData &record, int index)
{
    auto &software = record.Inventory->Software;
    if (index < 0 || index >= int(software.size()))
        return false;
    software.erase(software.begin() + index);
    record.Modified = true;
    return true;
}

void AddHardware(TInventoryData &record, TDeviceClass *deviceClass, const QString &name)
{
    // The true argument makes the class entry when the record has none.
    record.Inventory->GetDevicesOfClass(deviceClass, true)->Devices.append(name);
    record.Modified = true;
}

bool DeleteHardware(TInventoryData &record, int classIndex, int device)
{
    auto &classes = record.Inventory->DeviceClasses;
    if (classIndex < 0 || classIndex >= int(classes.size()))
        return false;
    // Device -1 removes the whole entry; removing an entry's last device removes the entry as
    // well.
    if (device >= 0)
        classes[size_t(classIndex)]->Devices.removeAt(device);
    if (device < 0 || classes[size_t(classIndex)]->Devices.isEmpty())
        classes.erase(classes.begin() + classIndex);
    record.Modified = true;
    return true;
}

void DeleteCollection(TInventoryData &record, int collection)
{
    record.History.Delete(collection);
    record.Modified = true;
}

void DeleteEvent(TInventoryData &record, int collection, int event)
{
    if (TInvEvents *events = record.History.Get(collection))
        events->Delete(event);
    // Modified is set even when no collection has that index.
    record.Modified = true;
}

QStringList ImportFolder(const QString &folder)
{
    QStringList merged;
    // Files are merged in case-insensitive name order; unreadable files are skipped, contents are
    // read as UTF-8, and the names returned are the merged records' hosts, which may differ from
    // the file names.
    QStringList files = iniBaseNames(folder);
    SortedTextUnit::SortIgnoringCase(files);
    for (const QString &base : files) {
        QFile f(QDir(folder).filePath(base + QStringLiteral(".ini")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        if (TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(QString::fromUtf8(f.readAll())))
            merged << record->HostName();
    }
    return merged;
}

void PrepareToReport(bool wholeStore, int department)
{
    Trace("IWM.PTRPrepareToReport");
    InventoryDataUnit::LoadInventoryDatas();
    const TDepartments &departments = InventoryConfigUnit::Departments();
    // For -1, Get and FindByHostName both give nullptr, so the comparison selects hosts without a
    // department.
    const TDepartment *scope = departments.Get(department);
    for (TInventoryData *d : InventoryDataUnit::InventoryDatas())
        d->InReport = wholeStore || departments.FindByHostName(d->HostName()) == scope;
}

THistoryFilterTarget HistoryFilterOfEvent(const TInvEvent &event)
{
    THistoryFilterTarget t;
    if (event.SourceType == istHardware) {
        t.Kind = THistoryFilterTarget::tfName;
        // Any source numbered at or below istDiskSpace is a field change; other sources give
        // tfNone.
        t.Name = event.EventType == ietAdded ? event.NewValue : event.OldValue;
    } else if (event.SourceType <= istDiskSpace) {
        t.Kind = THistoryFilterTarget::tfSource;
        t.Source = event.SourceType;
    }
    return t;
}

namespace {
// Maps a field-change source to its history flag in the options; nullptr for any other source.
bool *sourceFlag(int source)
{
    TInventoryOptions &o = InventoryConfigUnit::Options();
    switch (source) {
    case istUserName:
        return &o.HistoryUserName;
    case istWindows:
        return &o.HistoryWindows;
    case istIPAddresses:
        return &o.HistoryIPAddresses;
    case istMACAddresses:
        return &o.HistoryMACAddresses;
    case istDiskSpace:
        return &o.HistoryTotalSpace;
    default:
        return nullptr;
    }
}
} // namespace

bool HistoryFilterSet(const THistoryFilterTarget &target)
{
    switch (target.Kind) {
    case THistoryFilterTarget::tfClass:
        return target.DeviceClass && target.DeviceClass->InHistory;
    case THistoryFilterTarget::tfName:
        return InventoryConfigUnit::IsHardwareException(target.Name);
    case THistoryFilterTarget::tfSource:
        return sourceFlag(target.Source) && *sourceFlag(target.Source);
    default:
        return false;
    }
}

void SetHistoryFilter(const THistoryFilterTarget &target, bool on)
{
    switch (target.Kind) {
    case THistoryFilterTarget::tfClass:
        if (target.DeviceClass)
            target.DeviceClass->InHistory = on;
        break;
    case THistoryFilterTarget::tfName: {
        QStringList &names = InventoryConfigUnit::Options().HWExceptions;
        // The name is removed first so that turning it on never lists it twice; an empty name is
        // only removed.
        names.removeIf([&](const QString &n) { return n.compare(target.Name, Qt::CaseInsensitive) == 0; });
        if (on && !target.Name.isEmpty()) {
            names << target.Name;
            SortedTextUnit::SortIgnoringCase(names);
        }
        break;
    }
    case THistoryFilterTarget::tfSource:
        if (bool *flag = sourceFlag(target.Source))
            *flag = on;
        break;
    default:
        break;
    }
}

bool StoreTypedValue(TICPValue &value, const QString &typed)
{
    // A value without an editor is treated as free text.
    const quint8 type = value.Editor ? value.Editor->Type : quint8(icpString);
    const QString text = typed.trimmed();
    bool ok = false;
    switch (type) {
    case icpString:
        // Free text keeps the typed form, blanks included; numbers are parsed from the trimmed
        // text.
        value.Value = typed;
        return true;
    case icpInteger: {
        // Stored without locale grouping: "  1,234 " in an English locale becomes "1234"; an empty
        // entry stores an empty value and is accepted.
        const int n = QLocale().toInt(text, &ok);
        if (ok || text.isEmpty())
            value.Value = text.isEmpty() ? QString() : QString::number(n);
        return ok || text.isEmpty();
    }
    case icpReal: {
        // The locale form is tried first, then the C form, so in a comma locale both "3,5" and
        // "3.5" read; with Precision 2 either is stored as "3.50", decimals clamped to 0 to 15.
        double d = QLocale().toDouble(text, &ok);
        if (!ok)
            d = QLocale::c().toDouble(text, &ok);
        if (ok || text.isEmpty())
            value.Value = text.isEmpty() ? QString() : QString::number(d, 'f', qBound(0, value.Editor->Precision, 15));
        return ok || text.isEmpty();
    }
    default:
        return false;
    }
}

QStringList UniteNames()
{
    // Every record is loaded first, so the list holds every record's host in list order.
    InventoryDataUnit::LoadInventoryDatas();
    QStringList names;
    for (TInventoryData *d : InventoryDataUnit::InventoryDatas())
        names << d->HostName();
    return names;
}

} // namespace InventoryWindowModel
