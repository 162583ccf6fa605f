#pragma once
// The hardware readers the collection calls besides the device walk: memory,
// BIOS, display adapters with their monitors and video memory, sound cards
// and printers. Each reads the system's files under a root folder and adds
// nothing when they are missing.
#include <QByteArray>
#include <QString>
#include <QStringList>

class ICollectSources;

namespace HardwareReadersUnit {

// Megabytes of the given bytes, rounded up to the next whole megabyte.
quint64 GetMemoryMB(quint64 bytes);

// "name version date" from the firmware's identification (a blank before
// version and date even when one of them is empty, none at the end); empty
// when the firmware names nothing.
QString GetBIOS(const QString &root);

// The name of a PCI device from the pci.ids list ("Vendor Device"), else
// "PCI device vvvv:dddd". vendor and device are the four hexadecimal digits.
QString PciDeviceName(const QString &root, const QString &vendor, const QString &device);

// The monitor's name in an EDID block (the display-name descriptor), else
// its maker's code with the product code ("DEL4099"); empty for a block that
// is no EDID.
QString EdidMonitorName(const QByteArray &edid);

// Both lists are cleared; every graphics card adds its name to display, and
// every monitor connected to it its name to monitors.
void GetDisplayDevices(QStringList &display, QStringList &monitors, const QString &root);
// With withSize, the entry of the first card that reports its video memory
// (found by name, else the first entry) gets ", <n>Mb" or ", <n>Kb".
void AddVideoMemory(QStringList &display, bool withSize, const QString &root);

// The short name of every sound card, at most 31 characters each.
QStringList GetSoundCards(const QString &root);

void GetPrinters(QStringList &local, QStringList &network, ICollectSources &sources);

} // namespace HardwareReadersUnit
