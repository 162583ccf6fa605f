/*
 * Names hardware from sysfs under a root. TDeviceNamer resolves paths without leaving root's
 * sys/devices, tells PCI and USB devices apart from their interfaces, and climbs from any device
 * folder to the nearest of them. It names a device from its attributes or from pci.ids or usb.ids.
 * Those lists are loaded on first use per namer and come from a process-wide cache keyed by path,
 * size and modification time. BlockDevices lists sys/block entries that are not virtual, and
 * BlockKind sorts such names by kind.
 */
#include "SysDevicesUnit.h"

#include "SysFilesUnit.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <mutex>

#include <sys/stat.h>

using namespace SysFilesUnit;

namespace {

// The list of PCI names is over a megabyte; a longer file is not it.
constexpr qint64 kMaxIdsBytes = 16 * 1024 * 1024;

// "a/b/c" gives "a/b". PhysicalDevice stops once the parent no longer starts with devices_, which
// ends in a slash.
QString parentOf(const QString &folder)
{
    return folder.section(QLatin1Char('/'), 0, -2);
}

// The lists are read once per process, not once per reader: the device walk,
// the drives and the display adapters each name devices. A list replaced on
// disk (another size or time) is read again.
QByteArray cachedIdsList(const QString &path)
{
    // Size and ModifiedNs start at -1, which no stat result matches.
    struct TEntry {
        QByteArray Bytes;
        qint64 Size = -1;
        qint64 ModifiedNs = -1;
    };
    static std::mutex guard;
    static QHash<QString, TEntry> lists;
    struct stat st {};
    // A missing file gives an empty list and is not cached.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Seconds and nanoseconds as one count, so a replacement within the same second is still
    // noticed.
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        const std::lock_guard<std::mutex> lock(guard);
        const auto found = lists.constFind(path);
        if (found != lists.cend() && found->Size == st.st_size && found->ModifiedNs == modified)
            return found->Bytes;
    }
    // The lock is not held while reading, so other threads are not kept waiting. If two threads
    // read at once, the later insert stands.
    QByteArray bytes = ReadHead(path, kMaxIdsBytes);
    const std::lock_guard<std::mutex> lock(guard);
    lists.insert(path, {bytes, qint64(st.st_size), modified});
    return bytes;
}

} // namespace

namespace SysDevicesUnit {

QString HexId(const QString &value)
{
    // " 0x8086\n" gives "8086", and "a" gives "000a". Longer values are kept whole.
    QString v = value.trimmed().toLower();
    if (v.startsWith(QLatin1String("0x")))
        v = v.mid(2);
    return v.rightJustified(4, QLatin1Char('0'));
}

QString IdsName(const QByteArray &list, const QString &vendor, const QString &device)
{
    // "vvvv  Vendor" lines, each followed by its "\tdddd  Device" lines and
    // their "\t\t" sub-entries; comments start with "#".
    const QByteArray v = vendor.toLower().toLatin1() + "  ";
    // The two trailing blanks keep "8086" from matching a line for "80861". The single leading tab
    // keeps device lines apart from "\t\t" sub-entries.
    const QByteArray d = '\t' + device.toLower().toLatin1() + "  ";
    qsizetype at = 0;
    // The vendor line is either the list's first line or one following a newline.
    if (!list.startsWith(v)) {
        at = list.indexOf('\n' + v);
        if (at < 0)
            return {};
        ++at;
    }
    qsizetype end = list.indexOf('\n', at);
    if (end < 0)
        end = list.size();
    const QString vendorName = QString::fromUtf8(list.mid(at + v.size(), end - at - v.size())).trimmed();
    qsizetype pos = end + 1;
    while (pos < list.size()) {
        qsizetype lineEnd = list.indexOf('\n', pos);
        if (lineEnd < 0)
            lineEnd = list.size();
        const QByteArrayView line(list.constData() + pos, lineEnd - pos);
        pos = lineEnd + 1;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A line without a tab is the next vendor, which ends this vendor's devices. A vendor
        // found without the device gives an empty text, not the vendor alone.
        if (!line.startsWith('\t'))
            break;
        if (line.startsWith(d))
            return CleanName(vendorName + QLatin1Char(' ')
                             + QString::fromUtf8(line.sliced(d.size()).toByteArray()).trimmed());
    }
    return {};
}

QByteArray LoadIdsList(const QString &root, const QString &fileName)
{
    // usr/share/misc is tried before usr/share/hwdata. A list that resolves outside root, is
    // missing or is empty passes to the next folder.
    for (const QString &folder : {QStringLiteral("usr/share/misc/"), QStringLiteral("usr/share/hwdata/")}) {
        // Debian links usb.ids to the copy its updater keeps in /var/lib.
        const QString path = ResolveInside(root, RootPath(root, folder + fileName), QString());
        if (path.isEmpty())
            continue;
        QByteArray bytes = cachedIdsList(path);
        if (!bytes.isEmpty())
            return bytes;
    }
    return {};
}

TBlockKind BlockKind(const QString &name)
{
    static const QRegularExpression none(
        QStringLiteral("^(loop|ram|zram|dm-|md|nbd)|^mmcblk\\d+(boot\\d+|rpmb)$|rpmb$"));
    static const QRegularExpression cd(QStringLiteral("^sr\\d+$"));
    static const QRegularExpression floppy(QStringLiteral("^fd\\d+$"));
    // CD and floppy names are checked first. "loop3", "dm-0", "md127", "zram0", "mmcblk0boot1" and
    // "mmcblk0rpmb" are None, while "sda", "nvme0n1" and "mmcblk0" are Disk.
    if (cd.match(name).hasMatch())
        return TBlockKind::CDROM;
    if (floppy.match(name).hasMatch())
        return TBlockKind::Floppy;
    if (name.isEmpty() || none.match(name).hasMatch())
        return TBlockKind::None;
    return TBlockKind::Disk;
}

// devices_ ends in a slash and is the prefix every device folder is checked against.
TDeviceNamer::TDeviceNamer(const QString &root)
    : root_(root), devices_(RootPath(root, QStringLiteral("sys/devices/")))
{
}

QString TDeviceNamer::Resolve(const QString &relative) const
{
    return ResolvePath(RootPath(root_, relative));
}

// Resolution stays within root's sys/devices; callers treat an empty result as unresolvable.
QString TDeviceNamer::ResolvePath(const QString &path) const
{
    return ResolveInside(root_, path, QStringLiteral("sys/devices"));
}

bool TDeviceNamer::IsVirtual(const QString &folder) const
{
    // NVMe disks reachable over several paths hang under their subsystem.
    return folder.startsWith(devices_ + QStringLiteral("virtual/"))
           && !folder.startsWith(devices_ + QStringLiteral("virtual/misc/uhid/"))
           && !folder.startsWith(devices_ + QStringLiteral("virtual/nvme-subsystem/"));
}

bool TDeviceNamer::IsPci(const QString &folder) const
{
    // The subsystem link must name pci and both ids must be present.
    return LinkTargetName(folder + QStringLiteral("/subsystem")) == QLatin1String("pci")
           && !Attribute(folder, QStringLiteral("vendor")).isEmpty()
           && !Attribute(folder, QStringLiteral("device")).isEmpty();
}

bool TDeviceNamer::IsUsbDevice(const QString &folder) const
{
    // Interfaces belong to the same bus but carry no identity of their own.
    return LinkTargetName(folder + QStringLiteral("/subsystem")) == QLatin1String("usb")
           && !Attribute(folder, QStringLiteral("idVendor")).isEmpty();
}

QString TDeviceNamer::PhysicalDevice(const QString &folder) const
{
    // The nearest folder, this one included, that is a PCI or USB device. A USB disk thus gives
    // its USB device, not the controller above it. The result is empty when nothing under
    // sys/devices qualifies.
    for (QString f = folder; f.startsWith(devices_); f = parentOf(f)) {
        if (IsPci(f) || IsUsbDevice(f))
            return f;
    }
    return {};
}

QString TDeviceNamer::PciName(const QString &vendor, const QString &device)
{
    // The list is loaded on first need only. Without a matching line the name is built from the
    // ids, as "PCI device 8086:1234".
    if (!pciIds_)
        pciIds_ = LoadIdsList(root_, QStringLiteral("pci.ids"));
    const QString v = vendor.toLower(), d = device.toLower();
    const QString name = IdsName(*pciIds_, v, d);
    return name.isEmpty() ? QStringLiteral("PCI device %1:%2").arg(v, d) : name;
}

QString TDeviceNamer::NameOf(const QString &folder)
{
    if (IsPci(folder))
        return PciName(HexId(Attribute(folder, QStringLiteral("vendor"))),
                       HexId(Attribute(folder, QStringLiteral("device"))));
    if (!IsUsbDevice(folder))
        return {};
    const QString maker = CleanName(Attribute(folder, QStringLiteral("manufacturer")));
    const QString product = CleanName(Attribute(folder, QStringLiteral("product")));
    // A product string is preferred to the list. The maker is put in front unless the product
    // already starts with it: maker "Maker" and product "Mouse" give "Maker Mouse", while product
    // "Maker Mouse" stays as it is.
    if (!product.isEmpty()) {
        if (maker.isEmpty() || product.startsWith(maker, Qt::CaseInsensitive))
            return product;
        return CleanName(maker + QLatin1Char(' ') + product);
    }
    const QString v = HexId(Attribute(folder, QStringLiteral("idVendor")));
    const QString p = HexId(Attribute(folder, QStringLiteral("idProduct")));
    if (!usbIds_)
        usbIds_ = LoadIdsList(root_, QStringLiteral("usb.ids"));
    const QString name = IdsName(*usbIds_, v, p);
    return name.isEmpty() ? QStringLiteral("USB device %1:%2").arg(v, p) : name;
}

std::vector<TBlockDevice> TDeviceNamer::BlockDevices() const
{
    std::vector<TBlockDevice> found;
    // Names come in sorted order. Entries that cannot be resolved, or that lie under virtual, are
    // left out.
    for (const QString &name : SortedEntries(RootPath(root_, QStringLiteral("sys/block")))) {
        const QString folder = Resolve(QStringLiteral("sys/block/") + name);
        if (!folder.isEmpty() && !IsVirtual(folder))
            found.push_back({name, folder});
    }
    return found;
}

QString Attribute(const QString &folder, const QString &name)
{
    // Links are not followed, so an attribute name that is a link yields nothing through it.
    return ReadValue(folder + QLatin1Char('/') + name, TLinks::NoFollow);
}

QByteArray BinaryAttribute(const QString &folder, const QString &name, qint64 maxBytes)
{
    // Raw bytes, at most maxBytes, also read without following links.
    return ReadHead(folder + QLatin1Char('/') + name, maxBytes, TLinks::NoFollow);
}

QString ScsiName(const QString &folder)
{
    const QString vendor = CleanName(Attribute(folder, QStringLiteral("vendor")));
    const QString model = CleanName(Attribute(folder, QStringLiteral("model")));
    // Other buses' devices (virtio) give a vendor number and no model.
    if (model.isEmpty() || vendor.isEmpty() || vendor.compare(QLatin1String("ATA"), Qt::CaseInsensitive) == 0)
        return model;
    return CleanName(vendor + QLatin1Char(' ') + model);
}

} // namespace SysDevicesUnit
