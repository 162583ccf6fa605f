#include "DiskIdentityUnit.h"

#include "SysFilesUnit.h"

using namespace SysDevicesUnit;
using SysFilesUnit::CleanName;

namespace {

constexpr int kIdentifySize = 512;
// The ATA information page: a 4-byte header, the ATA layer's fields, and
// the identify block from byte 60.
constexpr int kIdentifyOffset = 60;

// Words of an identify block as text: the first byte of each word is the
// second character. Some disks pad with NUL in place of blanks.
QString identifyText(const QByteArray &block, int firstWord, int words)
{
    QByteArray text;
    for (int w = firstWord; w < firstWord + words; ++w) {
        text += block.at(2 * w + 1);
        text += block.at(2 * w);
    }
    text.replace('\0', ' ');
    return CleanName(QString::fromLatin1(text));
}

// The page's text from byte 4, as long as its header says.
QString unitSerial(const QByteArray &page)
{
    if (page.size() < 4 || quint8(page.at(1)) != 0x80)
        return {};
    const int length = (quint8(page.at(2)) << 8) | quint8(page.at(3));
    QByteArray text = page.mid(4, length);
    text.replace('\0', ' ');
    return CleanName(QString::fromLatin1(text));
}

} // namespace

namespace DiskIdentityUnit {

bool ParseIdentify(const QByteArray &block, QString &model, QString &serial)
{
    model.clear();
    serial.clear();
    if (block.size() < kIdentifySize)
        return false;
    serial = identifyText(block, 10, 10);
    model = identifyText(block, 27, 20);
    return true;
}

TDiskIdentity IdentifyDisk(TDeviceNamer &namer, const QString &diskFolder)
{
    TDiskIdentity id;
    const QString device = namer.ResolvePath(diskFolder + QStringLiteral("/device"));
    if (!device.isEmpty()) {
        const QByteArray ata = BinaryAttribute(device, QStringLiteral("vpd_pg89"));
        if (ata.size() >= kIdentifyOffset + kIdentifySize && quint8(ata.at(1)) == 0x89)
            ParseIdentify(ata.mid(kIdentifyOffset, kIdentifySize), id.Model, id.Serial);
        if (id.Model.isEmpty())
            id.Model = ScsiName(device);
        if (id.Serial.isEmpty())
            id.Serial = unitSerial(BinaryAttribute(device, QStringLiteral("vpd_pg80")));
        if (id.Serial.isEmpty())
            id.Serial = CleanName(Attribute(device, QStringLiteral("serial")));
    }
    if (id.Model.isEmpty()) {
        const QString physical = namer.PhysicalDevice(device.isEmpty() ? diskFolder : device);
        if (!physical.isEmpty())
            id.Model = namer.NameOf(physical);
    }
    // Virtual disks keep it on the disk itself.
    if (id.Serial.isEmpty())
        id.Serial = CleanName(Attribute(diskFolder, QStringLiteral("serial")));
    return id;
}

void AddDisk(THDSerials &disks, const QString &model, const QString &serial)
{
    if (model.isEmpty())
        return;
    for (const QString &m : disks.Models) {
        if (m.compare(model, Qt::CaseInsensitive) == 0)
            return;
    }
    disks.Models << model;
    disks.Serials << serial;
}

THDSerials GetHDSerials(const QString &root)
{
    THDSerials disks;
    TDeviceNamer namer(root);
    for (const TBlockDevice &block : namer.BlockDevices()) {
        if (BlockKind(block.Name) != TBlockKind::Disk)
            continue;
        const TDiskIdentity id = IdentifyDisk(namer, block.Folder);
        // A disk without a serial stays as the walk named it.
        if (!id.Serial.isEmpty())
            AddDisk(disks, id.Model, id.Serial);
    }
    return disks;
}

} // namespace DiskIdentityUnit
