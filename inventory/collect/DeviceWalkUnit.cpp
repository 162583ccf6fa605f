#include "DeviceWalkUnit.h"

#include "DeviceClassUnit.h"
#include "DiskIdentityUnit.h"
#include "InventoryRecordUnit.h"
#include "SysDevicesUnit.h"
#include "SysFilesUnit.h"

#include <QRegularExpression>

#include <map>

using namespace SysDevicesUnit;
using namespace SysFilesUnit;

namespace {

// More than any computer has; a tree that lists more is not to be trusted
// into an inventory text.
constexpr int kMaxDevices = 2000;

// Classes whose devices come from their own readers.
const char *const g_ownReaders[] = {"Processor", "LocalPrinter", "NetPrinter", "Memory", "BIOS", "SoundCard"};

// Devices found, per class, one per physical device (the first name seen
// for it).
class TFound {
public:
    void Add(const char *classKey, const QString &device, const QString &name)
    {
        if (name.isEmpty() || count_ >= kMaxDevices)
            return;
        if (byClass_[QLatin1String(classKey)].emplace(device, name).second)
            ++count_;
    }

    void AppendTo(TInventory &inventory) const
    {
        for (const auto &[key, devices] : byClass_) {
            TDeviceClass *c = DeviceClassUnit::FindDeviceClassByKey(key);
            if (!c || !c->Collect || isOwnReaders(key))
                continue;
            QStringList names;
            for (const auto &entry : devices)
                names << entry.second;
            names.sort();
            inventory.GetDevicesOfClass(c, true)->Devices << names;
        }
    }

private:
    static bool isOwnReaders(const QString &key)
    {
        for (const char *k : g_ownReaders) {
            if (key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    std::map<QString, std::map<QString, QString>> byClass_;
    int count_ = 0;
};

// One entry of the kernel's input device list.
struct TInputDevice {
    QString Name;
    QString Sysfs;
    QStringList Handlers;
    quint64 Events = 0;
};

std::vector<TInputDevice> inputDevices(const QString &root)
{
    // Blocks of "X: ..." lines parted by an empty line.
    std::vector<TInputDevice> list;
    const QString text = QString::fromUtf8(ReadHead(RootPath(root, QStringLiteral("proc/bus/input/devices")), 1 << 20));
    TInputDevice current;
    bool any = false;
    const auto flush = [&] {
        if (any)
            list.push_back(current);
        current = {};
        any = false;
    };
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        any = true;
        const QString value = line.mid(3);
        if (line.startsWith(QLatin1String("N: Name="))) {
            QString name = line.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                name = name.mid(1, name.size() - 2);
            current.Name = CleanName(name);
        } else if (line.startsWith(QLatin1String("S: Sysfs="))) {
            current.Sysfs = line.mid(9).trimmed();
        } else if (line.startsWith(QLatin1String("H: Handlers="))) {
            current.Handlers = line.mid(12).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        } else if (line.startsWith(QLatin1String("B: EV="))) {
            current.Events = line.mid(6).trimmed().toULongLong(nullptr, 16);
        }
    }
    flush();
    return list;
}

// The physical device an input device belongs to: its folder without the
// input part, and for a USB device without the interface, so that a
// keyboard with two interfaces is one keyboard.
QString inputOwner(const QString &sysfs)
{
    static const QRegularExpression usbInterface(QStringLiteral("^\\d+-[\\d.]+:\\d+\\.\\d+$"));
    QStringList parts = sysfs.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype input = parts.indexOf(QStringLiteral("input"));
    if (input >= 0)
        parts = parts.mid(0, input);
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (usbInterface.match(parts[i]).hasMatch()) {
            parts = parts.mid(0, i);
            break;
        }
    }
    return parts.join(QLatin1Char('/'));
}

void scanInput(TFound &found, const QString &root)
{
    static const QRegularExpression mouseHandler(QStringLiteral("^mouse\\d+$"));
    constexpr quint64 evKey = 1u << 1, evRepeat = 1u << 20;
    for (const TInputDevice &d : inputDevices(root)) {
        const QString sysfs = d.Sysfs;
        if (sysfs.startsWith(QLatin1String("/devices/virtual/"))
            && !sysfs.startsWith(QLatin1String("/devices/virtual/misc/uhid/")))
            continue;
        const QString owner = inputOwner(sysfs);
        // Power buttons and media keys report keys too, but never repeat them.
        if (d.Handlers.contains(QLatin1String("kbd")) && (d.Events & evKey) && (d.Events & evRepeat))
            found.Add("Keyboard", owner, d.Name);
        for (const QString &h : d.Handlers) {
            if (mouseHandler.match(h).hasMatch()) {
                found.Add("Mouse", owner, d.Name);
                break;
            }
        }
    }
}

const char *pciClass(quint32 code)
{
    switch (code >> 8) {
    case 0x0100:
    case 0x0104:
    case 0x0107:
    case 0x0108:
    case 0x0180:
        return "SCSIAdapter";
    case 0x0C00:
        return "1394";
    case 0x0607:
        return "PCMCIA";
    case 0x0702:
        return "MultiPortSerial";
    case 0x0703:
        return "Modem";
    default:
        return (code >> 16) == 0x04 ? "MEDIA" : nullptr;
    }
}

void scanPci(TFound &found, TDeviceNamer &namer)
{
    const QString &root = namer.Root();
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/bus/pci/devices")))) {
        const QString folder = namer.Resolve(QStringLiteral("sys/bus/pci/devices/") + entry);
        if (folder.isEmpty() || namer.IsVirtual(folder) || !namer.IsPci(folder))
            continue;
        bool ok = false;
        const quint32 code = Attribute(folder, QStringLiteral("class")).toUInt(&ok, 16);
        if (const char *c = ok ? pciClass(code) : nullptr)
            found.Add(c, folder, namer.NameOf(folder));
    }
}

const char *usbInterfaceClass(int cls, int subClass)
{
    switch (cls) {
    case 0x01:
        return "MEDIA";
    case 0x02:
        return subClass == 0x02 ? "Modem" : nullptr;
    case 0x03:
        return "HIDClass";
    case 0x06:
    case 0x0E:
        return "Image";
    case 0x0B:
        return "SmartCardReader";
    case 0xFE:
        return subClass == 0x02 ? "Infrared" : nullptr;
    default:
        return nullptr;
    }
}

void scanUsb(TFound &found, TDeviceNamer &namer)
{
    const QString &root = namer.Root();
    const QString bus = QStringLiteral("sys/bus/usb/devices/");
    const QStringList entries = SortedEntries(RootPath(root, bus));
    for (const QString &entry : entries) {
        // "1-2" is a device, "1-2:1.0" one of its interfaces.
        if (entry.contains(QLatin1Char(':')))
            continue;
        const QString folder = namer.Resolve(bus + entry);
        if (folder.isEmpty() || namer.IsVirtual(folder) || !namer.IsUsbDevice(folder))
            continue;
        QString name;
        for (const QString &sub : SortedEntries(folder)) {
            if (!sub.startsWith(entry + QLatin1Char(':')))
                continue;
            const QString iface = folder + QLatin1Char('/') + sub;
            bool okClass = false, okSub = false;
            const int cls = Attribute(iface, QStringLiteral("bInterfaceClass")).toInt(&okClass, 16);
            const int subClass = Attribute(iface, QStringLiteral("bInterfaceSubClass")).toInt(&okSub, 16);
            const char *c = okClass ? usbInterfaceClass(cls, okSub ? subClass : -1) : nullptr;
            if (!c)
                continue;
            if (name.isEmpty())
                name = namer.NameOf(folder);
            found.Add(c, folder, name);
        }
    }
}

// HID devices on other buses (I2C touchpads, Bluetooth); those on USB were
// counted by their interfaces.
void scanHid(TFound &found, TDeviceNamer &namer)
{
    const QString &root = namer.Root();
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/bus/hid/devices")))) {
        const QString folder = namer.Resolve(QStringLiteral("sys/bus/hid/devices/") + entry);
        if (folder.isEmpty() || namer.IsVirtual(folder))
            continue;
        const QString physical = namer.PhysicalDevice(folder);
        if (!physical.isEmpty() && namer.IsUsbDevice(physical))
            continue;
        const QString uevent = QString::fromUtf8(BinaryAttribute(folder, QStringLiteral("uevent")));
        for (const QString &line : uevent.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("HID_NAME=")))
                found.Add("HIDClass", folder, CleanName(line.mid(9)));
        }
    }
}

void scanNet(TFound &found, TDeviceNamer &namer)
{
    const QString &root = namer.Root();
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/class/net")))) {
        // Interfaces without a device (loopback, bridges, tunnels) are the
        // system's own.
        const QString device = namer.Resolve(QStringLiteral("sys/class/net/") + entry + QStringLiteral("/device"));
        if (device.isEmpty() || namer.IsVirtual(device))
            continue;
        const QString physical = namer.PhysicalDevice(device);
        if (!physical.isEmpty())
            found.Add("Net", physical, namer.NameOf(physical));
    }
}

void scanBlock(TFound &found, TDeviceNamer &namer)
{
    for (const TBlockDevice &block : namer.BlockDevices()) {
        switch (BlockKind(block.Name)) {
        case TBlockKind::Disk:
            found.Add("DiskDrive", block.Folder, DiskIdentityUnit::IdentifyDisk(namer, block.Folder).Model);
            break;
        case TBlockKind::CDROM: {
            const QString device = namer.ResolvePath(block.Folder + QStringLiteral("/device"));
            if (!device.isEmpty())
                found.Add("CDROM", block.Folder, ScsiName(device));
            break;
        }
        case TBlockKind::Floppy:
            found.Add("FloppyDisk", block.Folder, QStringLiteral("Floppy disk drive"));
            break;
        case TBlockKind::None:
            break;
        }
    }
}

void scanScsi(TFound &found, TDeviceNamer &namer)
{
    const QString &root = namer.Root();
    static const QRegularExpression tape(QStringLiteral("^st\\d+$"));
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/class/scsi_tape")))) {
        if (!tape.match(entry).hasMatch())
            continue;
        const QString device = namer.Resolve(QStringLiteral("sys/class/scsi_tape/") + entry + QStringLiteral("/device"));
        if (!device.isEmpty() && !namer.IsVirtual(device))
            found.Add("TapeDrive", device, ScsiName(device));
    }
    constexpr int mediumChanger = 8;
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/bus/scsi/devices")))) {
        const QString device = namer.Resolve(QStringLiteral("sys/bus/scsi/devices/") + entry);
        if (device.isEmpty() || namer.IsVirtual(device))
            continue;
        bool ok = false;
        if (Attribute(device, QStringLiteral("type")).toInt(&ok) == mediumChanger && ok)
            found.Add("MediumChanger", device, ScsiName(device));
    }
}

void scanPowerAndFlash(TFound &found, TDeviceNamer &namer)
{
    const QString &root = namer.Root();
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/class/power_supply")))) {
        const QString folder = namer.Resolve(QStringLiteral("sys/class/power_supply/") + entry);
        if (folder.isEmpty() || namer.IsVirtual(folder))
            continue;
        // Batteries of mice and keyboards say their scope is "Device".
        if (Attribute(folder, QStringLiteral("type")) != QLatin1String("Battery")
            || Attribute(folder, QStringLiteral("scope")) == QLatin1String("Device"))
            continue;
        const QString maker = CleanName(Attribute(folder, QStringLiteral("manufacturer")));
        const QString model = CleanName(Attribute(folder, QStringLiteral("model_name")));
        found.Add("Battery", folder, CleanName(maker + QLatin1Char(' ') + model));
    }
    static const QRegularExpression mtd(QStringLiteral("^mtd\\d+$"));
    for (const QString &entry : SortedEntries(RootPath(root, QStringLiteral("sys/class/mtd")))) {
        if (!mtd.match(entry).hasMatch())
            continue;
        const QString folder = namer.Resolve(QStringLiteral("sys/class/mtd/") + entry);
        if (!folder.isEmpty() && !namer.IsVirtual(folder))
            found.Add("MTD", folder, CleanName(Attribute(folder, QStringLiteral("name"))));
    }
}

} // namespace

namespace DeviceWalkUnit {

void ScanDevices(TInventory &inventory, const QString &root)
{
    TDeviceNamer namer(root);
    TFound found;
    scanInput(found, root);
    scanUsb(found, namer);
    scanHid(found, namer);
    scanBlock(found, namer);
    scanScsi(found, namer);
    scanNet(found, namer);
    scanPci(found, namer);
    scanPowerAndFlash(found, namer);
    found.AppendTo(inventory);
}

} // namespace DeviceWalkUnit
