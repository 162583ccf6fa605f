#pragma once
// What the inventory window shows and does, without the widgets: the list of
// computers in the chosen order, the tree of departments and computers, the
// walk that finds a computer by the find settings, and the actions that
// change the store (add, delete, move to a department, clear a history,
// import, save, report scope). The window keeps only the widgets' state.
//
// Everything here belongs to the main thread.
#include "Join.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace InventoryWindowModel {

enum TSortKind { skByName = 0, skByTime = 1, skByProcessorSpeed = 2 };

// The host names to show. By name: the base names of the store folder's
// "*.ini" files and the hosts of the records in memory (one whose file is
// still on its way among them) sorted ignoring case, nothing loaded (so a
// file that would not load is listed too). By time or speed: every record
// loaded and sorted.
QStringList NameList(TSortKind sort);

// One line of the computer tree in display order.
struct TTreeNode {
    // A department's branch; else a computer.
    bool IsDepartment = false;
    // Department: "<name> (<n>)"; computer: its host name.
    QString Text;
    QString HostName;
    // The department's index, or the computer's department; -1 when none.
    int Department = -1;
    // Index of the department node above a computer; -1 at the root.
    int Parent = -1;
};
// Computers without a department first, in name-list order, then each
// department with its computers (a host listed twice belongs to the first).
std::vector<TTreeNode> BuildTree(const QStringList &names, const TDepartments &departments);

// The local inventory is collected and merged when it is missing: the live
// collection, unless a test installs a stand-in here. The function gives the
// host name of this computer's record (empty on failure).
extern TJoin<QString()> LocalCollector;
// The host name of this computer's record, collecting it first when needed.
QString EnsureLocalInventory();
// Forgets the local record so that the next EnsureLocalInventory collects.
void ForgetLocalInventory();
// The host name EnsureLocalInventory gave last; empty when none.
QString LocalHostName();

// A received inventory is in place (record: its computer's record, nullptr
// when nothing was stored): the open window shows what arrived, then the
// records no longer needed leave memory (InventoryDataUnit::LetRecordsGo).
// The core's wiring calls it after every received inventory.
void ReceivedInventoryMerged(TInventoryData *record);
// What the open window does with an arrived record; the window installs
// it for as long as it is open.
extern TJoin<void(TInventoryData *record)> InventoryArrived;

// ------------------------------------------------------------------ search

// Pages of the window a search hit is shown on.
enum TSearchPage { spGeneral = 0, spMisc = 1, spHardware = 2, spSoftware = 3 };

struct TSearchHit {
    // -1: nothing found.
    int Node = -1;
    int Page = -1;
    // The device or software name that matched (else empty).
    QString Name;
};
// The search text occurs in the field under the case and whole-word options.
bool FieldMatches(const QString &field, const TInventoryOptions &options);
// The walk over the tree nodes in display order, from `selected` when
// "FromCursor" is on or the search was not started by the find dialog, else
// from the first node, to the last node. Departments and hosts without a
// record are passed over. On the first computer of a walk from the selected
// node, only fields on pages after `shownPage` are tested, so that a search
// repeated on one computer goes on past the page of its last hit.
TSearchHit SearchWalk(const std::vector<TTreeNode> &nodes, int selected, int shownPage, bool fromFindDialog,
                      const TInventoryOptions &options);

// ----------------------------------------------------------------- actions

bool AnyModified();
// Saves every modified record in list order; with ask, the first one asks
// "SaveChanges" and a no saves nothing. False when refused.
bool SaveChanges(bool ask);
// A record holding only the host name, collected now, appended and saved;
// the existing record when there is one. nullptr when the name cannot be
// stored.
TInventoryData *AddComputer(const QString &hostName);
// Deletes the record's file and the record. False, with "UnableToDeleteFile"
// shown, when the file stays.
bool DeleteComputer(const QString &hostName);
// Moves the host to the department (-1: to none) and saves the settings.
void MoveToDepartment(const QString &hostName, int department);
// Empties the record's history and marks it modified.
void ClearHistory(TInventoryData &record);

// The record's edits by hand; each marks the record modified. Indexes out
// of range change nothing (false).
// A user of that name, with the user parameters.
void AddUser(TInventoryData &record, const QString &name);
bool DeleteUser(TInventoryData &record, int index);
// A record of the journal named by today's date; the record added.
TICPValues *AddJournalRecord(TInventoryData &record, const TICPEditors &journal);
void DeleteJournalRecord(TInventoryData &record, TICPValues *journalRecord);
void AddSoftware(TInventoryData &record, const QString &name);
bool DeleteSoftware(TInventoryData &record, int index);
// A device of the class, the class entry made when it has none yet.
void AddHardware(TInventoryData &record, TDeviceClass *deviceClass, const QString &name);
// A device of the class entry at classIndex, or the whole entry (device
// -1); an entry left without devices goes too.
bool DeleteHardware(TInventoryData &record, int classIndex, int device);
// A collection of the history, or one event of a collection.
void DeleteCollection(TInventoryData &record, int collection);
void DeleteEvent(TInventoryData &record, int collection, int event);
// Merges every "*.ini" of the folder; the host names merged.
QStringList ImportFolder(const QString &folder);
// Loads every record and marks the report's scope: every record when
// wholeStore, else the records of the department (-1: those of none).
void PrepareToReport(bool wholeStore, int department);
// What "Add to / Remove from history filters" works on: a device class (its
// history flag), a device name (the hardware exceptions) or the kind of a
// change of the snapshot's fields (user name, system, addresses, space).
struct THistoryFilterTarget {
    enum TKind { tfNone, tfClass, tfName, tfSource } Kind = tfNone;
    TDeviceClass *DeviceClass = nullptr;
    QString Name;
    int Source = -1;
};
// The target of a hardware event is its device name (the new value of an
// addition, else the old one); of a field change, its kind; of software
// changes, nothing.
THistoryFilterTarget HistoryFilterOfEvent(const TInvEvent &event);
// The class flag or source flag is on, or the name is listed.
bool HistoryFilterSet(const THistoryFilterTarget &target);
// Sets or clears the flag, or adds or removes the name.
void SetHistoryFilter(const THistoryFilterTarget &target, bool on);

// A value typed into the window in the form its kind is stored in: free text
// as it is, whole numbers, and real numbers in the locale's or the stored
// form (kept with "." and the field's decimals). False, with the value
// unchanged, for a number that does not read, and for the kinds that are not
// typed (lists, dates, texts of several lines, files, pictures).
bool StoreTypedValue(TICPValue &value, const QString &typed);

// The names to choose from when uniting, in list order (every record loaded).
QStringList UniteNames();

} // namespace InventoryWindowModel
