/*
 * Holds the main thread's list of loaded inventory records and keeps two name indexes in step with
 * it. One is a map from each case-folded name to the first record carrying it. The other is a
 * process-wide count of resident names, which other threads query under a mutex. Add, Take, Clear
 * and NameChanged update both indexes. FindByHostName returns a resident record, adopts a record
 * another thread read ahead if its file has not changed, or loads one from disk. All the list's
 * orders run through one exchange sort over precomputed keys, and ReportedDevices lists each
 * device class's devices for reports.
 */
#include "InventoryDataUnit.h"
#include "InventoryStoreInternal.h"

#include "DebugUnit.h"
#include "DeviceClassUnit.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyStrUnit.h"
#include "SysUnit.h"

#include <QDateTime>
#include <algorithm>
#include <mutex>
#include <vector>

namespace {

TMainThreadOnly<TInventoryDatas> g_datas;

// The exchange sort over positions i < j that every order of the list uses,
// swapping whenever before(key i, key j) holds; its handling of ties is the
// order people have seen. Keys are worked out once, so each step compares
// values, not records.
template <class Key, class Before>
void exchangeSort(TInventoryDatas &list, std::vector<Key> keys, Before before)
{
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (before(keys[size_t(i)], keys[size_t(j)])) {
                // Keys are swapped along with the records, so keys[i] always belongs to record i.
                std::swap(keys[size_t(i)], keys[size_t(j)]);
                list.Exchange(i, j);
            }
        }
    }
}

// The folded names of the records in memory, as the main thread last said,
// for threads that read records ahead of it.
// Kept by the list's index as records come and go, one name at a time: a
// store of thousands of records in memory costs no rebuild per record.
std::mutex g_residentLock;
// Maps a case-folded host name to the number of records in the list that carry it. The entry is
// removed when the count reaches zero.
QHash<QString, int> g_resident;

void residentAdded(const QString &key)
{
    std::lock_guard guard(g_residentLock);
    ++g_resident[key];
}

void residentGone(const QString &key)
{
    std::lock_guard guard(g_residentLock);
    const auto it = g_resident.find(key);
    // A name with no entry is ignored, so an extra residentGone cannot push a count below zero.
    if (it != g_resident.end() && --it.value() <= 0)
        g_resident.erase(it);
}

} // namespace

namespace StoreInternal {

bool seemsResident(const QString &hostName)
{
    // The name is folded before the lock is taken, so the locked part is only the lookup.
    const QString key = hostName.toCaseFolded();
    std::lock_guard guard(g_residentLock);
    return g_resident.contains(key);
}

} // namespace StoreInternal

// ------------------------------------------------------------------- record

TInventoryData::TInventoryData()
    : Inventory(std::make_unique<TInventory>())
{
}

QString TInventoryData::FileName() const
{
    return InventoryDataUnit::HostFileName(HostName());
}

void TInventoryData::AssignInventory(std::unique_ptr<TInventory> inventory)
{
    // A null inventory leaves the current one in place.
    if (inventory)
        Inventory = std::move(inventory);
}

bool TInventoryData::Save()
{
    Trace("IDU.TID.Save");
    Modified = false;
    QString text;
    Inventory->SaveToText(text);
    const std::unique_ptr<TRecordFileImage> image = MakeFileImage(text);
    // False when MakeFileImage gives nothing or the write fails.
    return image && InventoryDataUnit::WriteRecordFile(*image);
}

QString TInventoryData::GetDisplaySettingsAsStr() const
{
    const TInventory &inv = *Inventory;
    if (!inv.HasDisplaySettings)
        return Msg(QStringLiteral("Skipped"));
    // Three kinds of result: the "Skipped" text when display settings were not collected, empty
    // when all four values are zero, and otherwise a line such as "1920x1080, 60 Hz, True Color
    // (32 bit)".
    if (inv.Width == 0 && inv.Height == 0 && inv.BitsPerPixel == 0 && inv.Frequency == 0)
        return QString();
    const qint32 bits = inv.BitsPerPixel;
    QString s = QString::number(inv.Width) + QLatin1Char('x') + QString::number(inv.Height) + QLatin1Char(',');
    if (inv.Frequency >= 1)
        s += QLatin1Char(' ') + QString::number(inv.Frequency) + QStringLiteral(" Hz,");
    if (bits >= 16 && bits <= 31)
        s += QStringLiteral(" High Color");
    else if (bits == 32)
        s += QStringLiteral(" True Color");
    else if (bits >= 1 && bits <= 15)
        s += QLatin1Char(' ') + QString::number(1 << bits) + QStringLiteral(" Colors");
    return s + QStringLiteral(" (") + QString::number(bits) + QStringLiteral(" bit)");
}

QString TInventoryData::GetUpdatingTimeToDisplay() const
{
    if (!CollectionTime.isValid())
        return QString();
    return FormatDateTimeQuoted(true, QStringLiteral("c"), CollectionTime);
}

// --------------------------------------------------------------------- list

TInventoryData *TInventoryDatas::FindByHostName(const QString &hostName)
{
    return FindByHostName(hostName, nullptr);
}

TInventoryData *TInventoryDatas::InMemory(const QString &hostName) const
{
    // byName_ holds only the first record of each folded name. SameHostName then decides whether
    // it really matches, so a hit on the folded key can still give null.
    TInventoryData *d = byName_.value(hostName.toCaseFolded());
    return d && InventoryDataUnit::SameHostName(d->HostName(), hostName) ? d : nullptr;
}

void TInventoryDatas::indexName(TInventoryData *record)
{
    const QString key = record->HostName().toCaseFolded();
    keyOf_.insert(record, key);
    residentAdded(key);
    // first is a reference into the map. A new key receives this record; an existing key keeps its
    // first record and adds one to the shared count.
    TInventoryData *&first = byName_[key];
    if (first)
        ++sharedNames_;
    else
        first = record;
}

void TInventoryDatas::unindexName(const TInventoryData *record)
{
    const auto it = keyOf_.find(record);
    if (it == keyOf_.end())
        return;
    const QString key = it.value();
    keyOf_.erase(it);
    residentGone(key);
    const auto named = byName_.find(key);
    // A record that was not the map's entry for its key only lowers the shared count.
    if (named == byName_.end() || named.value() != record) {
        if (sharedNames_ > 0)
            --sharedNames_;
        return;
    }
    byName_.erase(named);
    // With no shared names left, no other record has this key, so the scan is skipped.
    if (sharedNames_ == 0)
        return;
    // The next record of that name in list order takes its place.
    for (TInventoryData *d : *this) {
        if (d != record && keyOf_.value(d) == key) {
            byName_.insert(key, d);
            --sharedNames_;
            return;
        }
    }
}

void TInventoryDatas::NameChanged(TInventoryData *record)
{
    // Call this after the host name changes, so the record is filed under its new folded key.
    unindexName(record);
    indexName(record);
}

TInventoryData *TInventoryDatas::Add(std::unique_ptr<TInventoryData> record)
{
    // Only a record the base list accepted is indexed.
    TInventoryData *added = TOwnedList<TInventoryData>::Add(std::move(record));
    if (added)
        indexName(added);
    return added;
}

std::unique_ptr<TInventoryData> TInventoryDatas::Take(int index)
{
    std::unique_ptr<TInventoryData> record = TOwnedList<TInventoryData>::Take(index);
    if (record)
        unindexName(record.get());
    return record;
}

TInventoryData *TInventoryDatas::FindByHostName(const QString &hostName, const std::shared_ptr<TStoredRecord> &stored)
{
    // Three sources in order: the record already in memory, a record another thread read ahead, or
    // a load from disk. The last two are added to the list.
    if (TInventoryData *d = InMemory(hostName)) {
        touch(d);
        return d;
    }
    std::unique_ptr<TInventoryData> record;
    if (stored && stored->Record && stored->HostName == hostName) {
        bool unchanged;
        {
            std::lock_guard placing(g_placeLock);
            const TFileState state = fileStates().value(stored->Path);
            // The read-ahead copy is used only if the file's Placed mark still equals the one it
            // was read with and Made is not past Finished. The check runs under g_placeLock.
            unchanged = state.Placed == stored->Placed && state.Made <= state.Finished;
        }
        if (unchanged) {
            // Moves the record out of the shared read-ahead holder, so it can be adopted only
            // once.
            record = std::move(stored->Record);
            record->FinishLoad();
            touch(record.get());
        }
    }
    if (!record)
        record = InventoryDataUnit::LoadInventoryData(hostName);
    return Add(std::move(record));
}

TInventoryData *TInventoryDatas::AddNew(std::unique_ptr<TInventory> inventory)
{
    if (!inventory)
        return nullptr;
    const QString hostName = inventory->HostName;
    const QString path = InventoryDataUnit::HostFileName(hostName);
    // An empty path means the name cannot become a file name; the reason is reported.
    if (path.isEmpty()) {
        reportInvalidName(hostName);
        return nullptr;
    }
    // The refusals below return null without creating anything. A read-only run or a name already
    // in memory is refused quietly. A file on disk that is not loaded is reported.
    if (InventoryConfigUnit::ReadOnly())
        return nullptr;
    if (InMemory(hostName))
        return nullptr;
    const QString existing = existingHostFile(hostName, path);
    if (!existing.isEmpty()) {
        reportUnloadedFile(hostName, existing);
        return nullptr;
    }
    auto record = std::make_unique<TInventoryData>();
    record->AssignInventory(std::move(inventory));
    touch(record.get());
    return Add(std::move(record));
}

void TInventoryDatas::Clear()
{
    TOwnedList<TInventoryData>::Clear();
    // The base Clear frees the records, and the indexes are then emptied to match.
    byName_.clear();
    keyOf_.clear();
    sharedNames_ = 0;
    // Threads reading records ahead read every one again.
    std::lock_guard guard(g_residentLock);
    g_resident.clear();
}

void TInventoryDatas::SortByName()
{
    // Ranks stand for the locale's comparison: equal names share one.
    const int n = Count();
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    const auto less = [this](int a, int b) {
        return QString::localeAwareCompare(Get(a)->HostName(), Get(b)->HostName()) < 0;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<int> rank(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const bool tie = k > 0 && !less(order[size_t(k - 1)], order[size_t(k)]);
        // Equal names share the rank of the first in their run: sorted names x, y, y, z get ranks
        // 0, 1, 1, 3.
        rank[size_t(order[size_t(k)])] = tie ? rank[size_t(order[size_t(k - 1)])] : k;
    }
    // With a < b as the predicate, the exchange sort moves the larger key first, so ranks 0, 1, 2
    // end up in the order 2, 1, 0.
    exchangeSort(*this, std::move(rank), [](int a, int b) { return a < b; });
}

void TInventoryDatas::SortByTime()
{
    // An unknown time is day zero of the old day count, before any real one.
    const qint64 unknown = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).toMSecsSinceEpoch();
    std::vector<qint64> keys;
    keys.reserve(size_t(Count()));
    for (const TInventoryData *d : *this)
        keys.push_back(d->CollectionTime.isValid() ? d->CollectionTime.toMSecsSinceEpoch() : unknown);
    exchangeSort(*this, std::move(keys), [](qint64 a, qint64 b) { return a < b; });
}

void TInventoryDatas::SortByProcessorSpeed()
{
    // -1 for a speed not known.
    std::vector<qint64> keys;
    keys.reserve(size_t(Count()));
    for (const TInventoryData *d : *this) {
        const TInventory &inv = *d->Inventory;
        keys.push_back(inv.HasProcessor && inv.ShowSpeed ? qint64(inv.Speed) : -1);
    }
    exchangeSort(*this, std::move(keys), [](qint64 a, qint64 b) {
        // Known speeds end up largest first, as with the other orders. An unknown speed (-1) moves
        // behind every known one, and two unknown speeds are never swapped.
        return (a >= 0 && b >= 0 && a < b) || (a < 0 && b >= 0);
    });
}

namespace InventoryDataUnit {

TInventoryDatas &InventoryDatas()
{
    return g_datas.Get();
}

std::vector<TReportedDevices> ReportedDevices(const TInventory &inv)
{
    std::vector<TReportedDevices> out;
    TDeviceClass *processor = DeviceClassUnit::FindDeviceClass(QStringLiteral("Processor"));
    // The processor is listed from its text only when the inventory holds no device entry of the
    // Processor class, so it is not reported twice. Empty text adds nothing.
    if (processor && inv.HasProcessor && !const_cast<TInventory &>(inv).GetDevicesOfClass(processor, false)) {
        const QString text = inv.GetProcessorText();
        if (!text.isEmpty())
            out.push_back({processor, QStringList{text}});
    }
    for (const auto &entry : inv.DeviceClasses)
        if (entry->DeviceClass)
            out.push_back({entry->DeviceClass, entry->Devices});
    return out;
}

QStringList ReportedDevicesOf(const TInventory &inv, const TDeviceClass *deviceClass)
{
    // Returns the devices of the first matching class; a class that is not reported gives an empty
    // list.
    for (const TReportedDevices &d : ReportedDevices(inv))
        if (d.DeviceClass == deviceClass)
            return d.Devices;
    return {};
}

} // namespace InventoryDataUnit
