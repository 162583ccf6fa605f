/*
 * Per-device tests (matches, extraAddressIndex) run over a device list through walk. FindInList
 * applies them to one list, and SearchInMaps runs FindInList over the maps reached through
 * devices' SubMap, breadth first. The address lookups combine these starting on the current map.
 * Devices are selected only when selectAll is passed. Results point into the maps' own device
 * lists.
 */
#include "SearchUnit.h"

#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"

#include <unordered_set>
#include <vector>

namespace SearchUnit {

namespace {

// An empty text is part of no name or hint.
bool containsText(const QString &where, const QString &text)
{
    return !text.isEmpty() && where.contains(text, Qt::CaseInsensitive);
}

bool matches(const TDevice &device, int mode, const QString &text)
{
    switch (mode) {
    case smAddress:
        // A device without a group, or whose group's PollMode is 1, never matches by main address.
        return device.Group && device.Group->PollMode != 1 && MapHooks::CompareAddresses(device.Address, text);
    case smName:
        return device.Name.compare(text, Qt::CaseInsensitive) == 0;
    case smNamePart:
        return containsText(device.Name, text);
    case smHintPart:
        return containsText(device.Hint, text);
    default:
        return false;
    }
}

// Index of the device's first extra address equal to the text, -1 none.
int extraAddressIndex(const TDevice &device, const QString &text)
{
    // Devices without extra addresses are skipped at once.
    if (!device.HasAddresses())
        return -1;
    for (int i = 0; i < device.Addresses.Count(); ++i) {
        if (MapHooks::CompareAddresses(device.Addresses.Get(i)->Address, text))
            return i;
    }
    return -1;
}

// Walks the list once with the test; the rules of FindInList.
template <class Test>
TDevice *walk(const TDevices &devices, bool selectAll, TDevice *found, Test test)
{
    for (TDevice *device : devices) {
        if (!test(*device))
            continue;
        // found keeps the first match while selectAll goes on walking, and a found passed in from
        // an earlier walk is kept.
        if (!found)
            found = device;
        if (!selectAll)
            return found;
        // With selectAll every match is selected, the first one included.
        device->SetSelected(true);
    }
    return found;
}

} // namespace

TDevice *FindInList(const TDevices &devices, int mode, const QString &text, bool selectAll)
{
    TDevice *found =
        walk(devices, selectAll, nullptr, [mode, &text](const TDevice &d) { return matches(d, mode, text); });
    // Only the address mode runs a second walk, over extra addresses, and it is skipped once a
    // main-address match ends a walk without selectAll. With selectAll that walk also selects
    // devices matched by an extra address, and found stays the earlier main-address match when
    // there is one.
    if (mode != smAddress || (found && !selectAll))
        return found;
    return walk(devices, selectAll, found, [&text](const TDevice &d) { return extraAddressIndex(d, text) >= 0; });
}

void SearchInMaps(const QString &text, int mode, bool selectAll, TDevice *&found, TDevice *&leading)
{
    found = nullptr;
    leading = nullptr;
    const TMap *current = MapsUnit::CurrentMap();
    if (!current)
        return;

    struct TVisit {
        const TMap *Map;
        TDevice *Leading;
    };
    std::vector<TVisit> visits;
    // The current map counts as listed, so that a map leading back to it
    // never has it searched.
    std::unordered_set<int> listed{current->SeqNo};
    const auto listSubMaps = [&](const TMap &map, TDevice *lead) {
        for (TDevice *device : map.Devices) {
            // A negative SubMap opens no map. A map already in listed is skipped, so each map is
            // searched at most once even when maps lead back to one another.
            if (device->SubMap < 0 || listed.count(device->SubMap))
                continue;
            const TMap *sub = MapsUnit::Maps().Find(device->SubMap);
            if (!sub)
                continue;
            listed.insert(sub->SeqNo);
            // The lead is inherited down the levels. If the current map's D opens map A, and A's E
            // opens map B, then B's visit still has D as its lead.
            visits.push_back({sub, lead ? lead : device});
        }
    };
    listSubMaps(*current, nullptr);
    // Breadth first: maps found on the way are appended behind.
    for (size_t i = 0; i < visits.size(); ++i) {
        const TVisit visit = visits[i];
        // Without selectAll here, so each map yields only its first match and its own devices are
        // never selected.
        if (TDevice *match = FindInList(visit.Map->Devices, mode, text, false)) {
            if (!found) {
                found = match;
                leading = visit.Leading;
            }
            if (!selectAll)
                return;
            // Only the current map's leading device is selected, not the matching device itself.
            visit.Leading->SetSelected(true);
        }
        // The sub-maps of a map are queued after it has been searched, behind those already
        // waiting, which keeps the order breadth first.
        listSubMaps(*visit.Map, visit.Leading);
    }
}

TDevice *SearchDevice(const QString &text)
{
    TMap *current = MapsUnit::CurrentMap();
    if (!current)
        return nullptr;
    TDevice *result = nullptr;
    // Runs the modes in enum order, 0 through 3.
    for (int mode = smAddress; mode <= smHintPart; ++mode) {
        TDevice *found = FindInList(current->Devices, mode, text, true);
        // The result is the first non-null in the order: address on the current map, address
        // through the maps, name on the current map, and so on. Later modes still run for their
        // selection.
        if (!result)
            result = found;
        TDevice *inMaps = nullptr;
        TDevice *leading = nullptr;
        // Only the selection and leading are used; inMaps is not read.
        SearchInMaps(text, mode, true, inMaps, leading);
        if (!result)
            result = leading;
    }
    return result;
}

TDevice *GetDeviceByAddress(const QString &address)
{
    const TMap *current = MapsUnit::CurrentMap();
    return current ? FindInList(current->Devices, smAddress, address, false) : nullptr;
}

namespace {

// The device of the current map with this address, else the first found in
// the maps reached from it: that device, or the current map's device that
// leads to it.
TDevice *findOutward(const QString &address, bool leadingDevice)
{
    if (TDevice *device = GetDeviceByAddress(address))
        return device;
    TDevice *found = nullptr;
    TDevice *leading = nullptr;
    SearchInMaps(address, smAddress, false, found, leading);
    // leading is the current map's device that opens the way to the match, and found is the match
    // itself.
    return leadingDevice ? leading : found;
}

} // namespace

TDevice *GetLocalDeviceByAddress(const QString &address) { return findOutward(address, true); }

TDevice *GetRemoteDeviceByAddress(const QString &address) { return findOutward(address, false); }

TDevice *GetLocalDeviceByAddress2(const QString &address1, const QString &address2, int &index)
{
    index = -1;
    // searched follows whichever address produced the device, so index is worked out against that
    // address.
    QString searched = address1;
    TDevice *device = GetLocalDeviceByAddress(address1);
    if (!device) {
        searched = address2;
        device = GetLocalDeviceByAddress(address2);
    }
    // When the main address is not the one searched, index is the matching extra address, or -1
    // when none matches, as for a device leading to another map.
    if (device && !MapHooks::CompareAddresses(device->Address, searched))
        index = extraAddressIndex(*device, searched);
    return device;
}

TDevice *FindDeviceByAddresses(const QStringList &list, bool local)
{
    QStringList tried;
    for (const QString &entry : list) {
        const QString address = entry.trimmed();
        // Repeats are found ignoring case and after trimming: in " A ", "a" the second entry is
        // skipped.
        if (address.isEmpty() || tried.contains(address, Qt::CaseInsensitive))
            continue;
        tried.append(address);
        if (TDevice *device = local ? GetLocalDeviceByAddress(address) : GetDeviceByAddress(address))
            return device;
    }
    return nullptr;
}

TDevice *GetLocalDeviceByAddresses(const QStringList &list) { return FindDeviceByAddresses(list, true); }

TDevice *GetDeviceByAddresses(const QStringList &list) { return FindDeviceByAddresses(list, false); }

TDevice *FindComputer(const QString &computer)
{
    // Walks every open map, not only the current one, and returns the first device that matches by
    // main address or by name.
    for (TMap *map : MapsUnit::Maps())
        for (TDevice *device : map->Devices)
            if (MapHooks::CompareAddresses(device->Address, computer) ||
                device->Name.compare(computer, Qt::CaseInsensitive) == 0)
                return device;
    return nullptr;
}

} // namespace SearchUnit
