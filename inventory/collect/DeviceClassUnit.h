#pragma once
// The device classes hardware is grouped by. One program-wide table in
// registration order: its order is the order of classes in an inventory, the
// store's history and every report, and inventories point at its records, so
// records live until ClearDeviceClasses. The table belongs to the main thread.
#include <QString>

#include <vector>

struct TDeviceClass {
    // Position in the table when registered (0 for the first).
    int Index = 0;
    // The name written to inventory text as "Class" and matched against the
    // system's class names.
    QString Key;
    // Further class names in one text ("Enum1394, SBP2"), matched as a
    // substring ignoring case; may be empty.
    QString Alias;
    // Translated display name.
    QString Caption;
    // The first system class GUID learned for the class, and further ones,
    // each followed by ", ".
    QString GUIDName;
    QString GUIDAlias;
    int ImageIndex = 0;
    // Collect the class; changed by the inventory settings ([Filters]).
    bool Collect = true;
    // Tree node shown expanded ([Expand]).
    bool Expand = true;
    // Changes of the class are shown and stored in the history
    // ([HistoryFilters]).
    bool InHistory = true;
    // The class appears in the computer report ([ComputerReport]).
    bool InComputerReport = true;
};

// What a reader on another thread needs of the table: each record with the
// key and alias it is found by, copied on the main thread. Records live until
// ClearDeviceClasses, and keys and aliases never change once registered.
class TDeviceClassIndex {
public:
    int Count() const { return int(entries_.size()); }
    TDeviceClass *At(int index) const { return entries_[size_t(index)].Record; }
    const QString &Key(int index) const { return entries_[size_t(index)].Key; }
    // As DeviceClassUnit::FindDeviceClass.
    TDeviceClass *Find(const QString &name) const;

private:
    friend TDeviceClassIndex CurrentDeviceClassIndex();
    struct TEntry {
        TDeviceClass *Record;
        QString Key;
        QString Alias;
    };
    std::vector<TEntry> entries_;
};

// The table as it stands; main thread.
TDeviceClassIndex CurrentDeviceClassIndex();

namespace DeviceClassUnit {

// Not update: appends a record with the next index, empty GUIDs and every
// flag on, and returns it. Update: only renews the caption of the record
// FindDeviceClass gives for the key (after a language change) and returns
// it, or nullptr when there is none.
TDeviceClass *RegisterDeviceClass(const QString &key, const QString &caption, int imageIndex,
                                  const QString &alias, bool update);
// Registers the standard classes, captions from the language table; with
// reregister set only the captions are renewed, so indices, flags and
// learned GUIDs stay.
void RegisterDeviceClasses(bool reregister);
// Frees every record; inventories that still point at them must be gone.
void ClearDeviceClasses();

int DeviceClassCount();
// nullptr outside the table.
TDeviceClass *DeviceClassAt(int index);

// The first record, in table order, whose key equals the name ignoring case
// or whose non-empty alias contains it ignoring case; nullptr otherwise, and
// for an empty name (every alias "contains" the empty text).
TDeviceClass *FindDeviceClass(const QString &name);
// The same over the learned GUIDs: GUIDName equal ignoring case, GUIDAlias
// containing it ignoring case; nullptr for an empty GUID.
TDeviceClass *FindDeviceClassByGUID(const QString &guid);
// The record of exactly this key, ignoring case; aliases do not count.
TDeviceClass *FindDeviceClassByKey(const QString &key);

} // namespace DeviceClassUnit
