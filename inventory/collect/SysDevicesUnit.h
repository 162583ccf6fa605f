#pragma once
// The devices of /sys under a root folder and their names. Every device is
// reached through the links of /sys without leaving /sys/devices, and named
// after its own strings or the lists of PCI and USB names that Debian's
// pci.ids and usb.ids packages install.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace SysDevicesUnit {

// "0x8086" from a sysfs attribute as "8086".
QString HexId(const QString &value);

// The name of an entry of a pci.ids or usb.ids text: "Vendor Device", else
// empty. vendor and device are hexadecimal digits in any letter case.
QString IdsName(const QByteArray &list, const QString &vendor, const QString &device);
// The list of that name ("pci.ids", "usb.ids") under root, where Debian's
// packages put it; empty when it is not installed.
QByteArray LoadIdsList(const QString &root, const QString &fileName);

// A block device of /sys/block.
struct TBlockDevice {
    QString Name;
    // Its folder in /sys/devices.
    QString Folder;
};

enum class TBlockKind {
    None,
    Disk,
    CDROM,
    Floppy,
};
// What the block device of that name is for the inventory: loop, RAM,
// compressed-RAM, mapper, RAID and network block devices and the boot and
// replay-protected areas of memory cards are none of the three.
TBlockKind BlockKind(const QString &name);

// Names a computer's devices; reads each name list once, when it is first
// needed.
class TDeviceNamer {
public:
    explicit TDeviceNamer(const QString &root);
    const QString &Root() const { return root_; }

    // The folder in /sys/devices the name under root leads to ("sys/block/sda",
    // "sys/class/net/eth0/device"); empty when it leads elsewhere or nowhere.
    QString Resolve(const QString &relative) const;
    // The same for a name that starts with a folder Resolve gave.
    QString ResolvePath(const QString &path) const;
    // Devices of the system's own making (loop devices, bridges, the
    // loopback interface), which no hardware stands behind; Bluetooth input
    // devices and NVMe disks are made there too but are hardware.
    bool IsVirtual(const QString &folder) const;
    // The first PCI function or USB device at or above the folder; empty
    // when there is none.
    QString PhysicalDevice(const QString &folder) const;
    bool IsPci(const QString &folder) const;
    bool IsUsbDevice(const QString &folder) const;
    // The name of a PCI function or USB device folder: a PCI function by
    // the list ("PCI device vvvv:dddd" when not in it), a USB device by its
    // own strings (the maker left out when the product begins with it), else
    // by the list, else "USB device vvvv:pppp".
    QString NameOf(const QString &folder);
    QString PciName(const QString &vendor, const QString &device);

    // The entries of /sys/block whose folders are real devices, in name order.
    std::vector<TBlockDevice> BlockDevices() const;

private:
    QString root_;
    QString devices_;
    std::optional<QByteArray> pciIds_;
    std::optional<QByteArray> usbIds_;
};

// An attribute of a device folder, first line, trimmed; the attribute is
// never followed when it is a link.
QString Attribute(const QString &folder, const QString &name);
// At most maxBytes of a binary attribute.
QByteArray BinaryAttribute(const QString &folder, const QString &name, qint64 maxBytes = 4096);

// A SCSI device's vendor and model ("HL-DT-ST DVDRAM GH24NSD1"); the vendor
// is left out when it is "ATA", which every disk behind the ATA layer gives;
// empty without a model.
QString ScsiName(const QString &folder);

} // namespace SysDevicesUnit
