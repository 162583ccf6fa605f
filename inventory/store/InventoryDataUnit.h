#pragma once
// The inventory store: every inventoried computer as one record in memory
// and one settings-text file, "Inventory/<HostName>.ini" in the program
// folder. A record holds the latest snapshot, when it was collected, the
// user-defined values of the computer, its users and journal records, and
// the history of changes. The global list fills lazily: a computer's file is
// read the first time its host name is asked for, and a scan of the folder
// loads every file not yet in memory; records no longer needed leave it
// again (LetRecordsGo), so that memory does not grow with the store. Host
// names name computers on a
// network, where letter case does not count, and departments match them
// ignoring case: so does the store (SameHostName). "pc1" and "PC1" are one
// computer with one file, whose name is the one it was first stored under;
// a second file whose name differs only in case is not read.
//
// Host names come from other computers, so a name becomes a file name only
// when it is a plain name (IsPlainHostFileName). A file that exists but does
// not load is never written over nor moved: no record of that host is made
// until the administrator repairs, moves or deletes it. Nothing is written
// that the reader would refuse: the newest collection of a file's history is
// cut first, and only then older ones go, oldest first, so that the whole
// file stays within what the reader takes.
//
// Everything here belongs to the main thread, and needs the device-class
// table and the inventory settings (InventoryConfigUnit::Init), but for the
// writes of record files and the reading ahead of stored records, which any
// thread may do.
#include "ICPValuesUnit.h"
#include "InventoryHistory.h"
#include "InventoryRecordUnit.h"
#include "Join.h"
#include "OwnedList.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TMyIniFile;
struct TRecordFileImage;
struct TStoredRecord;
class TDeviceClassIndex;

class TInventoryData {
public:
    // An empty snapshot, no values, no history.
    TInventoryData();
    TInventoryData(const TInventoryData &) = delete;
    TInventoryData &operator=(const TInventoryData &) = delete;

    // Local time of the last collection; invalid when not known.
    QDateTime CollectionTime;
    // The latest snapshot; never null.
    std::unique_ptr<TInventory> Inventory;
    // The computer parameters' values.
    TICPValues ComputerValues;
    // One set of values per user, named after the user.
    TICPListOfValues Users;
    // One set of values per journal record, with its title and journal.
    TICPListOfValues Records;
    // Newest first.
    TInvHistory History;
    // A user-defined value was edited since the last save or load.
    bool Modified = false;
    // Marked as part of the current report's scope.
    bool InReport = false;
    // The snapshot taken last could not be stored: the record leaves memory
    // as soon as nothing holds it, and is read again from its file.
    bool Unstored = false;
    // What the record takes in memory, estimated, and when it was last
    // asked for (InventoryDataUnit::LetRecordsGo).
    qint64 MemoryBytes = 0;
    quint64 LastUse = 0;

    const QString &HostName() const { return Inventory->HostName; }
    // "<program folder>/Inventory/<HostName>.ini"; empty when the host name
    // cannot be a file name.
    QString FileName() const;
    // Takes the snapshot in place of the old one (a null one is ignored).
    void AssignInventory(std::unique_ptr<TInventory> inventory);
    // Writes the record's file whole: the snapshot's inventory text, then the
    // collection time, values, users, journal records and the history (only
    // what passes the history filter when "ForHistoryStoring" is on).
    // Clears Modified. False, with an entry in the error list, when the host
    // name cannot be a file name, the inventory is read-only or the file
    // could not be written; the old file then stays as it was.
    bool Save();
    // What Save would write, as a copy another thread can write
    // (InventoryDataUnit::WriteRecordFile), the snapshot's inventory text
    // given. The history is shortened first as Save shortens it. nullptr,
    // reported, when the record cannot be saved at all.
    // textBytes: the text's length in UTF-8 when known, else -1.
    std::unique_ptr<TRecordFileImage> MakeFileImage(const QString &inventoryText, qint64 textBytes = -1);
    // Cuts the newest collection to half of `bytes` (as BoundCollection
    // does), then drops the oldest collections one by one, until the history
    // written takes at most `bytes` bytes (and at most
    // InventoryDataUnit::MaxHistoryBytes). True when anything went.
    bool BoundHistory(qint64 bytes);
    // Reads all but the inventory sections from a loaded file, in two
    // parts: what any thread may do, then what needs the main thread's
    // definitions and class table.
    void ReadICP(TMyIniFile &ini);
    void FinishLoad();
    // Aligns the values with the current definitions and prunes the history.
    void SynchronizeICP();
    // What differs between the stored snapshot and the new one becomes one
    // collection at the head of the history (none when nothing differs),
    // mailed when the settings ask for it (InventoryMergeUnit.cpp).
    void Compare(const TInventory &newInventory);
    // Computer parameters whose caption names an additional value of the
    // snapshot (letter case ignored) take that value.
    void AssignAdditionalInfoFromInventory();
    // "1024x768, 60 Hz, True Color (32 bit)"; "Skipped" when not collected.
    QString GetDisplaySettingsAsStr() const;
    // The collection time as the system shows dates and times; empty when not
    // known.
    QString GetUpdatingTimeToDisplay() const;
};

class TInventoryDatas : public TOwnedList<TInventoryData> {
public:
    // The first record, in list order, of that host name (letter case
    // ignored); when none, the host's file is loaded and the record
    // appended. nullptr when there is no such record and no file that loads.
    TInventoryData *FindByHostName(const QString &hostName);
    // The same, taking a record that does not stay in memory from what
    // another thread read of its file (InventoryDataUnit::ReadStoredRecord)
    // when the file has not changed since; else as above.
    TInventoryData *FindByHostName(const QString &hostName, const std::shared_ptr<TStoredRecord> &stored);
    // Appends a new record holding the snapshot, for a host the list does not
    // hold. A file of that host (in any letter case) that exists now did not
    // load: it is left as it is, and nullptr returned, the file named in the
    // error list (once for as long as it stays as it is). nullptr, with an
    // entry in the error list, also when the host name cannot be a file name
    // or the inventory is read-only.
    TInventoryData *AddNew(std::unique_ptr<TInventory> inventory);
    // The record of that host name in memory (letter case ignored), without
    // loading anything; nullptr when none. Takes the same time however many
    // records are in memory.
    TInventoryData *InMemory(const QString &hostName) const;
    // To be called when a record's host name changed (its snapshot was
    // exchanged with another record's).
    void NameChanged(TInventoryData *record);

    // The list's own, keeping the index of host names.
    TInventoryData *Add(std::unique_ptr<TInventoryData> record);
    std::unique_ptr<TInventoryData> Take(int index);
    void Delete(int index) { Take(index); }

    // Frees every record.
    void Clear();

    // Descending host names (the locale's order, letter case counting).
    void SortByName();
    // Newest collection first.
    void SortByTime();
    // Fastest processor first; computers without a known speed last.
    void SortByProcessorSpeed();

private:
    // The list's own that would pass the index of host names by.
    using TOwnedList::Insert;
    using TOwnedList::TakeAll;

    void indexName(TInventoryData *record);
    void unindexName(const TInventoryData *record);
    // Per folded host name the first record in memory of that name, and
    // each record's key.
    QHash<QString, TInventoryData *> byName_;
    QHash<const TInventoryData *, QString> keyOf_;
    // Records whose name another record in memory has too (files of one
    // name in two letter cases).
    int sharedNames_ = 0;
};

// A record's file as Save writes it, made on the main thread.
struct TRecordFileImage {
    QString Path;
    QString HostName;
    QString InventoryText;
    QDateTime CollectionTime;
    TICPValues ComputerValues;
    TICPListOfValues Users;
    TICPListOfValues Records;
    // Only what is stored (the storing filter applied).
    TInvHistory History;
    // Later images of one file are written over earlier ones, never the
    // reverse.
    quint64 Generation = 0;
};

namespace InventoryDataUnit {

// The length of the text in UTF-8; any thread.
qint64 Utf8Length(QStringView text);

// A record's history takes at most this much of its file, in bytes: the
// changes of a computer whose inventory swings between two large sets would
// otherwise grow the file with every collection.
constexpr qint64 MaxHistoryBytes = 4 * 1024 * 1024;
// One collection takes at most half of what the history may: however much
// one send changed (a peer sending under the computer's name), the next
// collections still find room, the oldest ones making it.
constexpr qint64 MaxCollectionBytes = MaxHistoryBytes / 2;
// Cuts the collection to at most `bytes` bytes of a record's file: its last
// events go; when not even its first one fits whole, that one keeps as much
// of its values as fits. True when anything was cut. Any thread.
bool BoundCollection(TInvEvents &collection, qint64 bytes);

// Writes the file from any thread; false, reported in the error list, when
// it would be larger than the reader takes or could not be written (the old
// file then stays). An image older than the last one written for the file
// is skipped (true).
bool WriteRecordFile(const TRecordFileImage &image);
// The "*.ini" files of the store's folder: listed once, then counted as
// records are written and forgotten and the folder is scanned. Any thread.
int StoredFileCount();
// Deletes the record's file for good: a write under way or still waiting
// does not bring it back. False when the file stays.
bool RemoveRecordFile(const QString &path);
// Called by a write whose bytes are on disk and not yet in place; tests
// hold the write there.
extern TJoin<void(const QString &path)> RecordFileWriting;

// The program-wide store; empty until records are loaded or added.
TInventoryDatas &InventoryDatas();

// Records stay in memory only while they are needed: LetRecordsGo deletes
// records from the list, least recently asked for first, until those it may
// let go take at most the budget by estimate; FindByHostName and
// LoadInventoryDatas read them again from their files. It never lets go the
// record the window shows, a record with edits not saved, one whose file is
// still on its way, or any record while a walk over the whole store runs
// (TKeepAllRecords). A record whose snapshot could not be stored goes
// whatever the budget. So apart from those, the records in memory take at
// most the budget, however many computers the store holds; every other
// record costs nothing until it is asked for. Main thread, called where no
// caller holds a record: after each received inventory is in place, and by
// the window between its actions.
constexpr qint64 DefaultMemoryBudget = 64 * 1024 * 1024;
qint64 MemoryBudget();
// Tests show the letting go with small records.
void SetMemoryBudget(qint64 bytes);
// How many records went.
int LetRecordsGo();
// What the records in memory take, by the estimate LetRecordsGo uses.
qint64 RecordsInMemoryBytes();
// The record the window shows stays in memory (nullptr: none).
void SetShownRecord(const TInventoryData *record);
// While one lives, no record is let go: a walk over the whole store that
// lets the event loop run between its steps (the database export) keeps
// the records it counted on.
class TKeepAllRecords {
public:
    TKeepAllRecords();
    ~TKeepAllRecords();
    TKeepAllRecords(const TKeepAllRecords &) = delete;
    TKeepAllRecords &operator=(const TKeepAllRecords &) = delete;
};

// "<program folder>/Inventory/".
QString InventoryFolder();
// A host name that can be a file name of the store's folder as it stands:
// not empty, no "/", "\", NUL or other control character below 32, not "."
// or "..", at most 251 bytes of UTF-8 (so that the name with ".ini" fits a
// file name).
bool IsPlainHostFileName(const QString &hostName);
// The host's file in the store's folder; empty when the name is not plain.
QString HostFileName(const QString &hostName);
// The device classes of a snapshot with their devices, as every report and
// export lists them: in the snapshot's order, the processor first as the
// device of the "Processor" class when older agents sent it only as the
// [Processor] block (today's collector lists it both ways). The snapshot
// itself, and so its file, is left as it came.
struct TReportedDevices {
    TDeviceClass *DeviceClass;
    QStringList Devices;
};
std::vector<TReportedDevices> ReportedDevices(const TInventory &inv);
// The devices of one class in that list; empty when it has none.
QStringList ReportedDevicesOf(const TInventory &inv, const TDeviceClass *deviceClass);

// The host's file read and parsed on any thread, so that the first merge of
// a computer after a start costs the main thread no reading; the main thread
// takes it through FindByHostName. nullptr when the record is in memory
// already (as far as this thread can tell), or when the host has no file of
// its exact name that reads; the main thread then reads as it always does.
// classes: a copy of the class table (CurrentDeviceClassIndex).
std::shared_ptr<TStoredRecord> ReadStoredRecord(const QString &hostName, const TDeviceClassIndex &classes);
// The size and modification time of a file as one text, to tell whether it
// changed; empty when there is no such file. Any thread.
QString FileStamp(const QString &path);

// Whether two host names are of one computer: equal ignoring letter case.
bool SameHostName(const QString &a, const QString &b);
// A record read from the host's file (found ignoring letter case, the file's
// own name then being the record's host name); nullptr when the name is not
// plain or the file is missing, cannot be read or names no computer.
std::unique_ptr<TInventoryData> LoadInventoryData(const QString &hostName);
// Appends a record for every "*.ini" file of the store's folder whose host
// is not in memory yet, in the order of their names (letter case ignored).
void LoadInventoryDatas();
// A run that stops writes its last files after it gave up its message
// socket, and with it the single running copy: a run starting then would
// read records the stopping one is still writing, and its first merge of
// such a computer would write over what the other run wrote last, values
// typed there among it. So a stopping run claims the store's folder before
// it gives its socket up (ClaimStoreForStop) and keeps the claim until its
// last file is in place (ReleaseStore, or its end); a starting run waits
// for no such claim to be held before it reads the store (at most waitMs,
// saying so on the standard error; one still held then is named in the
// error list and the run goes on). Runs side by side, where settings allow
// them, hold no claim while they run. A folder that does not exist yet is
// left alone.
bool WaitForStoppingRun(int waitMs = 120000);
void ClaimStoreForStop();
void ReleaseStore();
// The file whose lock is the claim.
QString StoreClaimFileName();
// Removes what saves of the store's files left behind when the program was
// killed while writing: ".<name>.ini.new" files no writer holds and
// "<name>.ini.XXXXXX" files, each only when last written before `before`
// (the program's start). Nothing else in the folder is touched. Returns how
// many went.
int RemoveStaleTemporaries(const QDateTime &before);

} // namespace InventoryDataUnit
