#pragma once
// The device walk: the hardware of the computer, class by class, from /sys
// and the kernel's list of input devices under a root folder. Only devices
// that are present and that hardware stands behind are listed, each
// physical device once per class, every class's list sorted so that it
// does not change from one collection to the next. Processors, memory,
// firmware, graphics cards, monitors, sound cards and printers have their
// own readers.
#include <QString>

class TInventory;

namespace DeviceWalkUnit {

// Appends the devices found to the inventory's classes, honouring each
// class's collect flag.
void ScanDevices(TInventory &inventory, const QString &root);

} // namespace DeviceWalkUnit
