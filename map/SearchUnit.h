#pragma once
// Finding devices by address or by text. A search starts on the current map
// and follows the maps its devices open, breadth first: a device inside a
// building's map is shown by the device of the current map that opens the
// building. Addresses are compared by the name cache.
#include <QString>
#include <QStringList>

class TDevice;
class TDevices;

namespace SearchUnit {

enum TSearchMode {
    // The main or an extra address (devices that take their state from
    // bound devices have none).
    smAddress = 0,
    smName = 1,     // the whole name, letter case ignored
    smNamePart = 2, // part of the name, letter case ignored
    smHintPart = 3, // part of the hint, letter case ignored
};

// The first matching device of the list. With selectAll every matching
// device is selected and the walk goes on. By address, devices are first
// matched by their main address, then by their extra addresses.
TDevice *FindInList(const TDevices &devices, int mode, const QString &text, bool selectAll);

// Searches the maps reached from the current map's devices, not the current
// map itself. found is the first matching device, leading the device of the
// current map whose map leads to it. With selectAll the leading device of
// every map holding a match is selected and the search goes on.
void SearchInMaps(const QString &text, int mode, bool selectAll, TDevice *&found, TDevice *&leading);

// The find command: by address, whole name, part of the name and part of
// the hint in turn, on the current map and then through its maps. Every
// match on the current map and every device leading to a match is selected;
// the result is the first of them in that order.
TDevice *SearchDevice(const QString &text);

// Lookups by address; they select nothing.
// The device of the current map with this main or extra address.
TDevice *GetDeviceByAddress(const QString &address);
// That, else the current map's device leading to a map with such a device.
TDevice *GetLocalDeviceByAddress(const QString &address);
// That, else the device with this address in a map reached from the current one.
TDevice *GetRemoteDeviceByAddress(const QString &address);
// The local device of address1, else of address2. index is the extra
// address that was found (-1 when the main address or the way to another
// map was).
TDevice *GetLocalDeviceByAddress2(const QString &address1, const QString &address2, int &index);
// The first device found for the entries of the list in order (trimmed;
// empty and repeated entries skipped): local devices, or only devices of
// the current map.
TDevice *FindDeviceByAddresses(const QStringList &list, bool local);
TDevice *GetLocalDeviceByAddresses(const QStringList &list);
TDevice *GetDeviceByAddresses(const QStringList &list);

// A computer named by another unit (the share watcher's client): the first
// device of the open maps, in their order, whose main address the name cache
// finds equal to it, or whose name it is, letter case ignored.
TDevice *FindComputer(const QString &computer);

} // namespace SearchUnit
