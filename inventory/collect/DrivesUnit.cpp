/*
 * Turns the kernel's mount table into inventory drive records. ParseMountInfo splits each
 * mountinfo line into a TMount, MountDriveType assigns each mount a drive type from its file
 * system, its source and the disk's removable flag under /sys, and GetDrives keeps the typed
 * mounts, orders them, cuts them to the letters C to Z and measures fixed and RAM drives through
 * the sources. A fixed drive whose device numbers match a drive appended earlier in the same call
 * is marked substituted.
 */
#include "DrivesUnit.h"

#include "CollectSourcesUnit.h"
#include "SysDevicesUnit.h"
#include "SysFilesUnit.h"

#include <algorithm>

using namespace SysFilesUnit;

namespace {

// A computer with containers has thousands of mounts; more than this is
// not a mount table.
constexpr qint64 kMaxMountInfoBytes = 4 * 1024 * 1024;
// 'C' + 23 is 'Z', so a candidate's index in the sorted list is its letter's offset from C.
constexpr int kLetters = 24; // C to Z

// The kernel writes blanks, tabs, line ends and backslashes of names as
// three octal digits after a backslash; the bytes are UTF-8.
QString decodeEscapes(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&field](qsizetype k) { return field.at(k) >= '0' && field.at(k) <= '7'; };
        // Only a backslash followed by three octal digits counts as an escape: "\040" gives 0*64 +
        // 4*8 + 0 = 32, a blank, and the three digits are skipped. Any other backslash is copied
        // unchanged. Bytes are collected first and decoded as UTF-8 only at the end, so the
        // escaped bytes of one multi-byte character join up.
        if (field.at(i) == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3) | (field.at(i + 3) - '0'));
            i += 3;
            continue;
        }
        out += field.at(i);
    }
    return QString::fromUtf8(out);
}

bool isNetworkFileSystem(const QString &type)
{
    static const char *const network[] = {"nfs", "nfs4", "cifs", "smb3", "9p", "ceph", "glusterfs", "afs",
                                          "fuse.sshfs"};
    for (const char *n : network) {
        if (type == QLatin1String(n))
            return true;
    }
    return false;
}

// The sort rank of a drive type: fixed and RAM share rank 0, removable is 1, CD ROM is 2, and
// network or anything else is 3.
int group(qint32 type)
{
    switch (type) {
    case DriveFixed:
    case DriveRam:
        return 0;
    case DriveRemovable:
        return 1;
    case DriveCDROM:
        return 2;
    default:
        return 3;
    }
}

struct TCandidate {
    DrivesUnit::TMount Mount;
    qint32 Type = 0;
};

} // namespace

namespace DrivesUnit {

std::vector<TMount> ParseMountInfo(const QByteArray &text)
{
    std::vector<TMount> mounts;
    for (const QByteArray &line : text.split('\n')) {
        QList<QByteArray> f = line.split(' ');
        f.removeAll(QByteArray());
        // id, parent, major:minor, root, mount point, options, optional
        // fields, "-", type, source, options of the file system.
        qsizetype dash = -1;
        // The number of optional fields varies, so the "-" separator is searched for from index 6
        // on. A line needs two fields after it, the type and the source.
        for (qsizetype i = 6; i < f.size() && dash < 0; ++i) {
            if (f[i] == "-")
                dash = i;
        }
        if (dash < 0 || dash + 2 >= f.size())
            continue;
        const QList<QByteArray> device = f[2].split(':');
        bool okMajor = false, okMinor = false;
        TMount m;
        if (device.size() == 2) {
            m.Major = device[0].toUInt(&okMajor);
            m.Minor = device[1].toUInt(&okMinor);
        }
        // A line whose third field is not two decimal numbers joined by a colon is dropped, just
        // like a line with no separator.
        if (!okMajor || !okMinor)
            continue;
        m.Root = decodeEscapes(f[3]);
        m.MountPoint = decodeEscapes(f[4]);
        m.FileSystem = decodeEscapes(f[dash + 1]);
        m.Source = decodeEscapes(f[dash + 2]);
        mounts.push_back(m);
    }
    return mounts;
}

qint32 MountDriveType(const TMount &mount, const QString &root)
{
    const QString &type = mount.FileSystem;
    const QString &source = mount.Source;
    if (isNetworkFileSystem(type))
        return DriveNetwork;
    // The order of these tests decides the result. A network type wins first, then optical media,
    // then RAM devices. Only after that are sources outside /dev and squashfs images turned away.
    if (source.startsWith(QLatin1String("/dev/sr")) || type == QLatin1String("iso9660") || type == QLatin1String("udf"))
        return DriveCDROM;
    if (source.startsWith(QLatin1String("/dev/ram")) || source.startsWith(QLatin1String("/dev/zram")))
        return DriveRam;
    // Package images are mounted from loop devices.
    if (!source.startsWith(QLatin1String("/dev/")) || type == QLatin1String("squashfs"))
        return 0;
    // Some file systems spanning several disks (btrfs) name no disk of
    // their own.
    if (mount.Major == 0)
        return DriveFixed;
    SysDevicesUnit::TDeviceNamer namer(root);
    // The /sys link of the block device resolves to its folder. A partition folder, one that holds
    // a "partition" file, is cut back to its parent, the whole disk, whose "removable" flag is
    // then read.
    QString disk = namer.Resolve(QStringLiteral("sys/dev/block/%1:%2").arg(mount.Major).arg(mount.Minor));
    if (!disk.isEmpty() && Exists(disk + QStringLiteral("/partition")))
        disk = disk.section(QLatin1Char('/'), 0, -2);
    if (!disk.isEmpty() && SysDevicesUnit::Attribute(disk, QStringLiteral("removable")) == QLatin1String("1"))
        return DriveRemovable;
    return DriveFixed;
}

void GetDrives(std::vector<TDriveRecord> &drives, const QString &root, ICollectSources &sources)
{
    std::vector<TCandidate> candidates;
    for (const TMount &m :
         ParseMountInfo(ReadHead(RootPath(root, QStringLiteral("proc/self/mountinfo")), kMaxMountInfoBytes))) {
        const qint32 type = MountDriveType(m, root);
        if (type != 0)
            candidates.push_back({m, type});
    }
    // Within a group, file systems mounted at their own root come before bind mounts, and mount
    // points then compare as strings, so "/" precedes "/home". The sort is stable, so ties keep
    // mountinfo order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const TCandidate &a, const TCandidate &b) {
        const bool aBind = a.Mount.Root != QLatin1String("/"), bBind = b.Mount.Root != QLatin1String("/");
        if (group(a.Type) != group(b.Type))
            return group(a.Type) < group(b.Type);
        if (aBind != bBind)
            return !aBind;
        return a.Mount.MountPoint < b.Mount.MountPoint;
    });
    // Candidates are cut only after sorting, so network drives are the first to lose their
    // letters.
    if (candidates.size() > size_t(kLetters))
        candidates.resize(size_t(kLetters));

    // first marks where this call's records begin; only those records are checked for a shared
    // serial.
    const size_t first = drives.size();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const TCandidate &c = candidates[i];
        TDriveRecord d;
        d.Letter = QLatin1Char(char('C' + i));
        d.DriveType = c.Type;
        // Size and free space keep the record's defaults when the sources cannot measure the mount
        // point.
        if (c.Type == DriveFixed || c.Type == DriveRam) {
            quint64 size = 0, free = 0;
            if (sources.VolumeSpace(c.Mount.MountPoint, size, free)) {
                d.Size = size;
                d.Free = free;
            }
        }
        if (c.Type == DriveFixed) {
            d.FileSystem = CleanName(c.Mount.FileSystem);
            // The major number goes above bit 20 and the minor number below it, so device 8:1
            // gives 8 << 20 | 1 = 8388609. A bind mount shares its disk's numbers and sorts after
            // the disk's own mount, so it is the one marked substituted.
            d.VolumeSerial = (c.Mount.Major << 20) | c.Mount.Minor;
            // Only two serials both known can say that two drives are one.
            for (size_t k = first; k < drives.size() && d.VolumeSerial != 0; ++k) {
                if (drives[k].VolumeSerial == d.VolumeSerial) {
                    d.DriveType = DriveSubst;
                    break;
                }
            }
        }
        drives.push_back(d);
    }
}

} // namespace DrivesUnit
