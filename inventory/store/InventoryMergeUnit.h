#pragma once
// Every inventory that reaches the store passes through here: received from
// a collecting agent, imported from a file, or collected on this computer.
// The merge finds or makes the computer's record, records what changed as
// one collection at the head of its history, mails the changes when asked
// to, takes the new snapshot and saves the record's file. Also the services
// of the inventory window that work on whole records: which computers are
// due a collection, and uniting the record of a renamed computer with its
// old one.
//
// Everything here belongs to the main thread but the sender's own thread and
// the merging thread, which reads and compares received texts and writes
// their records' files, so that a computer of tens of thousands of programs
// holds the windows, the probes and the message socket for no more than
// the short step that puts the result in place.
#include "DeviceClassUnit.h"
#include "Join.h"
#include "InventoryDataUnit.h"
#include "ReceiveBuffer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace InventoryMergeUnit {

// The inventory a text describes, or nullptr when it names no computer, is
// too large, lists too many entries of one kind, or names one whose host
// name cannot be a file name of the store (the last two go to the error
// list; source, such as " from 10.0.0.5", says where the text came from).
std::unique_ptr<TInventory> GetInventoryFromStr(const QString &text, const QString &source = QString());
// GetInventoryFromStr, then ProcessInventory; nullptr when the text gives no
// inventory or the store refused it.
TInventoryData *ProcessInventoryStr(const QString &text);

// A text received from another computer (peer: its address), merged as
// ProcessInventoryStr merges it, but decoded, read, compared and written on
// the merging thread. Texts wait per sending address and are taken one at a
// time, first from the address served the fewest bytes; of several waiting
// texts of one computer only the newest is merged. What waits takes at most
// MaxPendingBytes, counted by the memory each text holds, but for one text
// per address up to twice that: beyond it the address holding the most gives
// up its oldest text, or the newcomer is refused when its own address holds
// the most (either named in the error list). A text
// that is not whole (InventoryTextUnit::IsWholeText) is dropped and named,
// as is a new computer beyond MaxReceivedComputers or beyond its address's
// share (MaxNewComputersPerDay, MaxComputersPerAddress). done runs on the
// main thread once the record is in place (its file may still be on its
// way), with nullptr when nothing was stored.
using TMergedHandler = std::function<void(TInventoryData *record)>;
// text: as the access server read it, decoded there by the program's rule
// for outside bytes.
void MergeReceivedBytes(std::shared_ptr<const TReceiveBuffer> text, const QString &peer, TMergedHandler done = {});
// Whether a text from the address should be read now: false while more
// waits to be merged than the store takes from it, so that the receiver
// holds its sender back instead of reading a text only to have it refused.
// Main thread.
bool MayReceiveFrom(const QString &address);
// Received texts handed over and not yet in place, and record files not yet
// written.
int PendingMerges();
// How long a stop goes on merging what was received: well within the time a
// service manager waits for a stop.
constexpr int StopBudgetMs = 40000;
// Ends the merging thread. Texts received are merged first, for at most
// budgetMs; each one left then is named on standard error (and in the error
// list while the program is not closing). Files on their way are written.
// Returns how many texts were not merged. Main thread.
int StopMerging(int budgetMs = StopBudgetMs);
// Computers the store takes from other computers: a peer that invents host
// names cannot fill the disk with records.
constexpr int MaxReceivedComputers = 20000;
// New computers one sending address may add in any 24 hours, and in all
// (kept in "Inventory/NewComputers.txt" across restarts, a computer deleted
// since no longer counting): one peer inventing names cannot lock the
// computers of other addresses out.
constexpr int MaxNewComputersPerDay = 1000;
constexpr int MaxComputersPerAddress = MaxReceivedComputers / 2;
// The store's last places go only to new computers of addresses that added
// fewer than FewComputers: addresses inventing names cannot take the room of
// a real computer for good. When room runs out, the addresses that added the
// most are named.
constexpr int ReservedComputers = 1000;
constexpr int FewComputers = 10;
// A computer deleted from the store no longer counts for the address that
// added it. Main thread.
void ComputerDeleted(const QString &hostName);
// Received inventories waiting to be merged, in bytes of memory.
constexpr qsizetype MaxPendingBytes = 64 * 1024 * 1024;

// What a comparison needs of the main thread's state, copied there.
struct TCompareContext {
    TDeviceClassIndex Classes;
    int ProcessorTolerance = 20;
    // The translated unit of disk sizes.
    QString Gb;
};
TCompareContext CurrentCompareContext();
// The changes from o to n, as TInventoryData::Compare records them; an
// empty collection when nothing changed. Any thread.
std::unique_ptr<TInvEvents> CompareInventories(const TInventory &o, const TInventory &n,
                                               const TCompareContext &context);
// The merge. nullptr when the store cannot hold the record (a host name
// that cannot be a file name, a read-only inventory, an unreadable file that
// could not be moved aside; each reported in the error list).
TInventoryData *ProcessInventory(std::unique_ptr<TInventory> inventory);

// Some entry is named exactly so.
bool FindSoftware(const std::vector<TSoftwareRecord> &software, const QString &name);

// One change mail: one copy of Body per recipient.
struct TChangeMail {
    QString Subject;
    QStringList Recipients;
    QString Body;
};
// The mail of a collection of changes of the host.
TChangeMail MakeChangeMail(const TInvEvents &events, const QString &hostName);
// Who sends change mails: the core's wiring installs the program's mail
// sender; without one the mails are dropped.
extern TJoin<void(const TChangeMail &mail)> ChangeMailSender;

// Called after each merge when the web site is kept up to date (the record
// was new when isNew); the core's wiring installs the text export.
extern TJoin<void(const QString &folder, bool isNew, TInventoryData &record)> WebSiteExporter;

// A received inventory took the place of a snapshot that edits not saved
// were typed into (the record was Modified): that snapshot is handed over
// here rather than let go, so that the user chooses which of the two the
// record keeps; the record is then no longer Modified, its file holding what
// arrived. The inventory window installs it for as long as it is open (no
// record holds edits not saved without it); without it the old snapshot
// goes.
extern TJoin<void(TInventoryData *record, std::unique_ptr<TInventory> edited)> EditedSnapshotReplaced;

// ------------------------------------------------------ collection control

// A line of the list of computers not collected for some days.
struct TCollectedLine {
    QString HostName;
    // Whole days since the collection; -1 when it was never collected.
    int Days = -1;
    // "<host>: <days> days", or the host alone when never collected.
    QString Text;
};
// Every stored computer collected at least `days` days ago, fewest days
// first, those never collected last. Loads every record.
std::vector<TCollectedLine> CollectedComputers(int days);

// A device of the open map that could have an inventory.
struct TMapComputer {
    // The caption shown in the list.
    QString Caption;
    QString Address;
};
// Whether a map address and one of a record's IP addresses name one host.
using TAddressCompare = std::function<bool(const QString &mapAddress, const QString &recordAddress)>;
// The captions of the devices with an address that no stored record names,
// neither as its host name nor among its ";"-separated IP addresses. Loads
// every record.
QStringList UncollectedComputers(const std::vector<TMapComputer> &devices, const TAddressCompare &sameHost);

// ------------------------------------------------------------------ uniting

// What the unite dialog proposes for the shown record: {old, new}.
struct TUniteProposal {
    QString OldName;
    QString NewName;
};
// A is the shown record, B the last other record with exactly A's IP
// addresses (else the first record of the list); the older of the two by
// collection time is proposed as old. Loads every record.
TUniteProposal ProposeUnite(const QString &shownHostName);
// Hands the old computer's own values, users, journal records and history to
// the new computer: the record of oldName takes the snapshot of newName and
// is saved under the new name before the old computer's file is deleted and
// the other record goes. False, with nothing changed, when either record is
// missing, both are one, or the united record cannot be saved (reported in
// the error list).
bool UniteRecords(const QString &oldName, const QString &newName);

// --------------------------------------------------- sending this computer

// Sends an inventory text to collecting computers, each address once in
// order, on a thread of its own; a text that gives no inventory sends
// nothing. Failures go to the error list.
void SendInventory(const QString &text, const QStringList &addresses);
// Ends sends still running (each at its next wait) and waits for them.
void StopSending();

} // namespace InventoryMergeUnit
