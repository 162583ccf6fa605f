// The parts the readers of /sys, mounts, disks and software are made of:
// walking links inside a tree, reading users' folders, the name lists, the
// identify block, mountinfo lines, dpkg's database and .desktop files.
#include "CollectFakes.h"
#include "DiskIdentityUnit.h"
#include "DrivesUnit.h"
#include "MachineTree.h"
#include "SoftwareUnit.h"
#include "SysDevicesUnit.h"
#include "SysFilesUnit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace collecttest;
using namespace SysFilesUnit;

namespace {

// Builds a tree with one real device folder and links of every sort: relative, absolute, climbing
// far above the root, two pointing at each other, and one at the folder beside the root.
// ResolveInside must follow each link as if the tree's root were "/" and give the full path. It
// gives an empty string when the result is missing, loops, or falls outside the Within folder.
TEST(TreeReaders, LinksAreResolvedAsIfTheRootWereTheWholeSystem)
{
    TMachineTree t;
    t.Folder(QStringLiteral("sys/devices/pci0000:00/0000:00:02.0/block/sda"));
    // LinkTo makes the link relative, so it works wherever the tree sits. The absolute link below
    // must reach the same folder by reading its leading "/" as the tree's root.
    t.LinkTo(QStringLiteral("sys/block/sda"), QStringLiteral("sys/devices/pci0000:00/0000:00:02.0/block/sda"));
    t.Link(QStringLiteral("sys/block/abs"), QStringLiteral("/sys/devices/pci0000:00/0000:00:02.0/block/sda"));
    // The target is read from sys/block, the folder holding the link. "sda" leads through the
    // first link into .../block/sda, then each ".." climbs one level, ending in the 0000:00:02.0
    // folder.
    t.Link(QStringLiteral("sys/block/sda-up"), QStringLiteral("sda/../.."));
    // Eight ".." from sys/block climb past the root. With an empty Within the result is the root's
    // etc; with Within "sys" the same etc lies outside sys and is refused.
    t.Link(QStringLiteral("sys/block/climb"), QStringLiteral("../../../../../../../../etc"));
    t.Folder(QStringLiteral("etc"));
    // loop-a and loop-b point at each other. The expected empty result shows the resolver gives up
    // instead of following them forever.
    t.Link(QStringLiteral("sys/block/loop-a"), QStringLiteral("loop-b"));
    t.Link(QStringLiteral("sys/block/loop-b"), QStringLiteral("loop-a"));
    t.Link(QStringLiteral("sys/block/outside"), t.Outside());
    const QString sda = t.Path(QStringLiteral("sys/devices/pci0000:00/0000:00:02.0/block/sda"));
    // Within is a folder relative to the root that the result must lie in, and an empty Within
    // allows the whole tree. An empty Expected means failure, as in the last case: sda resolves
    // fine, but not inside sys/class.
    const struct {
        const char *Path;
        const char *Within;
        QString Expected;
    } cases[] = {
        {"sys/block/sda", "sys/devices", sda},
        {"sys/block/abs", "sys/devices", sda},
        // ".." after a link climbs from where the link led.
        {"sys/block/sda/..", "sys", t.Path(QStringLiteral("sys/devices/pci0000:00/0000:00:02.0/block"))},
        {"sys/block/sda-up", "sys/devices", t.Path(QStringLiteral("sys/devices/pci0000:00/0000:00:02.0"))},
        // Never above the root: the climb ends in the root's own etc.
        {"sys/block/climb", "", t.Path(QStringLiteral("etc"))},
        {"sys/block/climb", "sys", QString()},
        {"sys/block/loop-a", "", QString()},
        {"sys/block/missing", "", QString()},
        // A link to the real folder beside the root is read inside the root.
        {"sys/block/outside", "", QString()},
        {"sys/block/sda", "sys/class", QString()},
    };
    // Each case passes the link's full path under the tree, so ResolveInside must strip the root
    // itself before resolving.
    for (const auto &c : cases)
        EXPECT_EQ(ResolveInside(t.Root(), t.Path(QLatin1String(c.Path)), QLatin1String(c.Within)), c.Expected)
            << c.Path << " within " << c.Within;
    // A starting path that is not under the root at all is refused outright.
    EXPECT_EQ(ResolveInside(t.Root(), t.Outside(), QString()), QString());
}

// ReadValue gives the first line without its newline and follows a link unless told not to.
// ReadHead gives raw bytes. A pipe or a folder must read as empty.
TEST(TreeReaders, FilesAreReadOnlyWhenTheyAreFiles)
{
    TMachineTree t;
    t.Write(QStringLiteral("a/value"), "42\nsecond line\n");
    t.Link(QStringLiteral("a/link"), t.Path(QStringLiteral("a/value")));
    t.Fifo(QStringLiteral("a/pipe"));
    t.Folder(QStringLiteral("a/folder"));
    EXPECT_EQ(ReadValue(t.Path(QStringLiteral("a/value"))), QStringLiteral("42"));
    EXPECT_EQ(ReadValue(t.Path(QStringLiteral("a/link"))), QStringLiteral("42"));
    // With TLinks::NoFollow a link is refused even though it leads to a regular file inside the
    // tree.
    EXPECT_EQ(ReadValue(t.Path(QStringLiteral("a/link")), TLinks::NoFollow), QString());
    // The second argument caps the byte count, newline included: the first 4 bytes of "42\nsecond
    // line\n" are "42\ns".
    EXPECT_EQ(ReadHead(t.Path(QStringLiteral("a/value")), 4), QByteArray("42\ns"));
    // Both reads are timed. Opening a fifo that no one writes to must come back empty well within
    // 5000 ms instead of waiting for a writer.
    QElapsedTimer timer;
    timer.start();
    // Nobody ever writes into the pipe.
    EXPECT_TRUE(ReadHead(t.Path(QStringLiteral("a/pipe"))).isEmpty());
    EXPECT_TRUE(ReadHead(t.Path(QStringLiteral("a/folder"))).isEmpty());
    EXPECT_LT(timer.elapsed(), 5000);
}

// ReadTreeFiles walks home/kim/apps and hands each matching file's name and bytes to the visitor.
// Text files, the 101-byte file, the fifo, both links and the linked user folder are all left out.
// Only the regular .desktop files of at most 100 bytes come through, subfolders included.
TEST(TreeReaders, UsersFoldersAreWalkedWithoutFollowingLinks)
{
    TMachineTree t;
    const QString apps = QStringLiteral("home/kim/apps/");
    t.Write(apps + QStringLiteral("b.desktop"), "b");
    t.Write(apps + QStringLiteral("a.desktop"), "a");
    t.Write(apps + QStringLiteral("notes.txt"), "n");
    // One byte over the 100-byte size limit passed below, so this file is skipped although its
    // suffix matches.
    t.Write(apps + QStringLiteral("big.desktop"), QByteArray(101, 'x'));
    t.Write(apps + QStringLiteral("sub/c.desktop"), "c");
    t.Write(apps + QStringLiteral("sub/deeper/d.desktop"), "d");
    t.Fifo(apps + QStringLiteral("pipe.desktop"));
    t.WriteOutside(QStringLiteral("secret.desktop"), "secret");
    // A link to a real file beside the root. It is never followed, so its text must not show up
    // among the results.
    t.Link(apps + QStringLiteral("link.desktop"), t.Outside() + QStringLiteral("/secret.desktop"));
    t.Link(apps + QStringLiteral("linked"), t.Outside());
    // home/max is a link to kim's folder, so the third call below must find nothing through it.
    t.Link(QStringLiteral("home/max"), t.Path(QStringLiteral("home/kim")));
    QStringList seen;
    // The visitor gets the bare file name, not its path, which is why c.desktop and d.desktop
    // appear without their sub folders.
    const auto visit = [&seen](const QString &name, const QByteArray &bytes) {
        seen << name + QLatin1Char('=') + QString::fromUtf8(bytes);
    };
    const QString home = t.Path(QStringLiteral("home"));
    // The arguments are: the start folder, the path parts below it, the suffix, a flag, the byte
    // limit per file, and the count limit. b.desktop was written before a.desktop, yet the
    // expected order puts a first.
    ReadTreeFiles(home, {QStringLiteral("kim"), QStringLiteral("apps")}, QStringLiteral(".desktop"), true, 100, 100,
                  visit);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a.desktop=a"), QStringLiteral("b.desktop=b"),
                                 QStringLiteral("c.desktop=c"), QStringLiteral("d.desktop=d")}));
    seen.clear();
    // A count limit of 1 stops after the first file in order, which is a.desktop.
    ReadTreeFiles(home, {QStringLiteral("kim"), QStringLiteral("apps")}, QStringLiteral(".desktop"), false, 100, 1,
                  visit);
    EXPECT_EQ(seen, QStringList{QStringLiteral("a.desktop=a")});
    seen.clear();
    // The user's folder itself is a link.
    ReadTreeFiles(home, {QStringLiteral("max"), QStringLiteral("apps")}, QStringLiteral(".desktop"), true, 100, 100,
                  visit);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(TreeReaders, OutsideNamesAreCleanedAndCut)
{
    EXPECT_EQ(CleanName(QStringLiteral("  A\tB\r\n[General]  ")), QStringLiteral("A?B??[General]"));
    EXPECT_EQ(CleanName(QString(300, QLatin1Char('x'))).size(), MaxNameLength);
    // 255 'x' plus " y" is 257 characters, over the cap. The expected value shows that neither the
    // 'y' nor a trailing space survives the cut.
    EXPECT_EQ(CleanName(QString(255, QLatin1Char('x')) + QStringLiteral(" y")), QString(255, QLatin1Char('x')));
}

// The list uses the id-file layout: a vendor line at column 0, device lines under it indented by
// one tab, subsystem lines by two, and "#" comments. The name is the vendor name, a space, then
// the device name. A device is looked up only under its own vendor. Hex case does not matter, as
// "10DE" shows. The "C 03" class block never counts as a vendor, so 0300:0000 finds nothing.
TEST(TreeReaders, NamesFromTheIdLists)
{
    const QByteArray list = "8086  Intel Corporation\n"
                            "# a comment inside the vendor\n"
                            "\t1234  First Device\n"
                            "\t\t8086 5678  A subsystem\n"
                            "\t5678  Second Device\n"
                            "10de  NVIDIA Corporation\n"
                            "\t5678  Not Intel's\n"
                            "C 03  Display controller\n"
                            "\t00  VGA compatible controller\n";
    const struct {
        const char *Vendor, *Device, *Name;
    } cases[] = {
        {"8086", "1234", "Intel Corporation First Device"},
        {"8086", "5678", "Intel Corporation Second Device"},
        {"8086", "ABCD", ""},
        {"10DE", "5678", "NVIDIA Corporation Not Intel's"},
        {"0300", "0000", ""},
        {"ffff", "0001", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SysDevicesUnit::IdsName(list, QLatin1String(c.Vendor), QLatin1String(c.Device)), QLatin1String(c.Name))
            << c.Vendor << ":" << c.Device;
}

// Whole disks (sd, nvme namespaces, vd, mmcblk) are Disk, sr is CDROM and fd is Floppy. The eMMC
// boot and rpmb areas, along with loop, ram, zram, dm, md and nbd devices, are None.
TEST(TreeReaders, BlockDeviceKinds)
{
    using SysDevicesUnit::TBlockKind;
    const struct {
        const char *Name;
        TBlockKind Kind;
    } cases[] = {{"sda", TBlockKind::Disk},        {"nvme0n1", TBlockKind::Disk},    {"vda", TBlockKind::Disk},
                 {"mmcblk0", TBlockKind::Disk},    {"mmcblk0boot0", TBlockKind::None}, {"mmcblk0rpmb", TBlockKind::None},
                 {"sr0", TBlockKind::CDROM},       {"fd0", TBlockKind::Floppy},      {"loop3", TBlockKind::None},
                 {"ram0", TBlockKind::None},       {"zram0", TBlockKind::None},      {"dm-0", TBlockKind::None},
                 {"md127", TBlockKind::None},      {"nbd0", TBlockKind::None}};
    for (const auto &c : cases)
        EXPECT_EQ(SysDevicesUnit::BlockKind(QLatin1String(c.Name)), c.Kind) << c.Name;
}

// A 512-byte identify block with the texts at their words, swapped.
QByteArray identify(const QByteArray &model, const QByteArray &serial, char pad = ' ')
{
    QByteArray b(512, '\0');
    const QByteArray s = serial.leftJustified(20, pad, true), m = model.leftJustified(40, pad, true);
    // Each 16-bit word stores its two characters in reverse, so a serial starting "WD" puts 'D' at
    // byte 20 and 'W' at byte 21.
    for (int i = 0; i < 20; i += 2) {
        b[20 + i] = s.at(i + 1);
        b[20 + i + 1] = s.at(i);
    }
    for (int i = 0; i < 40; i += 2) {
        b[54 + i] = m.at(i + 1);
        b[54 + i + 1] = m.at(i);
    }
    return b;
}

// ParseIdentify must swap the bytes back and trim the padding, whether the padding is spaces or
// NULs. A block of 511 bytes is refused.
TEST(TreeReaders, IdentifyBlocks)
{
    QString model, serial;
    ASSERT_TRUE(DiskIdentityUnit::ParseIdentify(identify("WDC WD10EZEX-08WN4A0", "WD-WCC6Y0JX1234"), model, serial));
    EXPECT_EQ(model, QStringLiteral("WDC WD10EZEX-08WN4A0"));
    EXPECT_EQ(serial, QStringLiteral("WD-WCC6Y0JX1234"));
    ASSERT_TRUE(DiskIdentityUnit::ParseIdentify(identify("QEMU HARDDISK", "QM00001", '\0'), model, serial));
    EXPECT_EQ(model, QStringLiteral("QEMU HARDDISK"));
    EXPECT_EQ(serial, QStringLiteral("QM00001"));
    EXPECT_FALSE(DiskIdentityUnit::ParseIdentify(identify("X", "Y").left(511), model, serial));

    // A blank model is no disk; a model seen before keeps its first serial.
    THDSerials disks;
    // An empty model fills all 40 bytes with padding. Parsing still succeeds, but AddDisk then
    // drops the disk.
    ASSERT_TRUE(DiskIdentityUnit::ParseIdentify(identify("", "S1"), model, serial));
    DiskIdentityUnit::AddDisk(disks, model, serial);
    DiskIdentityUnit::AddDisk(disks, QStringLiteral("Samsung SSD 860"), QStringLiteral("S2"));
    // This model differs from the one before only in letter case. It counts as the same disk, so
    // S3 is dropped and S2 stays.
    DiskIdentityUnit::AddDisk(disks, QStringLiteral("SAMSUNG SSD 860"), QStringLiteral("S3"));
    EXPECT_EQ(disks.Models, QStringList{QStringLiteral("Samsung SSD 860")});
    EXPECT_EQ(disks.Serials, QStringList{QStringLiteral("S2")});
}

// Each mountinfo line holds ids, major:minor, root, mount point, any number of optional fields,
// "-", then file system, source and options. Lines without the "-" or with a non-numeric device
// number are dropped, and so is the blank line. That leaves 3 of the 5 lines.
TEST(TreeReaders, MountInfoLines)
{
    const QByteArray text = "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
                            "40 1 8:3 / /media/kim/My\\040Disk\\011x\\134y rw shared:3 shared:9 - vfat /dev/sdb1 rw\n"
                            "41 1 0:5 / /no/separator rw ext4 /dev/sda1 rw\n"
                            "42 1 x:y / /bad/numbers rw - ext4 /dev/sda1 rw\n"
                            "43 1 0:33 / /media/k\\303\\266 rw - fuse.sshfs k@h: rw\n"
                            "\n";
    const std::vector<DrivesUnit::TMount> m = DrivesUnit::ParseMountInfo(text);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].Major, 98u);
    EXPECT_EQ(m[0].Root, QStringLiteral("/mnt1"));
    EXPECT_EQ(m[0].MountPoint, QStringLiteral("/mnt2"));
    EXPECT_EQ(m[0].FileSystem, QStringLiteral("ext3"));
    EXPECT_EQ(m[0].Source, QStringLiteral("/dev/root"));
    // Octal escapes are decoded: \040 is a space, \011 a tab and \134 a backslash. Two optional
    // fields before "-" are skipped.
    EXPECT_EQ(m[1].MountPoint, QStringLiteral("/media/kim/My Disk\tx\\y"));
    EXPECT_EQ(m[1].Minor, 3u);
    // "\303\266" decodes to two bytes that are then read as UTF-8, giving one character.
    EXPECT_EQ(m[2].MountPoint, QStringLiteral("/media/k\u00f6"));
}

// MountDriveType picks a type from the file system, the source and the device number. Network file
// systems are DriveNetwork, and CD file systems are DriveCDROM even on a loop device. ram and zram
// sources are DriveRam. Block devices marked removable in /sys are DriveRemovable, and other
// device-backed mounts are DriveFixed. Pseudo file systems and a plain loop mount give 0.
TEST(TreeReaders, DriveTypesOfMounts)
{
    TMachineTree t;
    const QString usb = QStringLiteral("sys/devices/pci0000:00/usb1/1-1/host6/block/sdb");
    // The USB disk carries removable=1. Its partition sdb1 carries only partition=1, yet 8:17 is
    // expected to be removable, so the flag is taken from the disk above the partition.
    t.Device(usb, QString(), {{"removable", "1\n"}});
    t.Device(usb + QStringLiteral("/sdb1"), QString(), {{"partition", "1\n"}});
    // sys/dev/block/<major>:<minor> is how a mount's device number reaches its /sys folder.
    t.LinkTo(QStringLiteral("sys/dev/block/8:17"), usb + QStringLiteral("/sdb1"));
    t.LinkTo(QStringLiteral("sys/dev/block/8:16"), usb);
    const struct {
        const char *FileSystem, *Source;
        quint32 Major, Minor;
        qint32 Type;
    } cases[] = {
        {"nfs", "server:/x", 0, 40, DriveNetwork},  {"cifs", "//s/share", 0, 41, DriveNetwork},
        {"9p", "hostshare", 0, 42, DriveNetwork},    {"fuse.sshfs", "k@h:", 0, 43, DriveNetwork},
        {"iso9660", "/dev/loop1", 7, 1, DriveCDROM}, {"udf", "/dev/sr1", 11, 1, DriveCDROM},
        {"ext2", "/dev/ram0", 1, 0, DriveRam},       {"ext4", "/dev/zram1", 252, 1, DriveRam},
        {"vfat", "/dev/sdb1", 8, 17, DriveRemovable}, {"exfat", "/dev/sdb", 8, 16, DriveRemovable},
        {"btrfs", "/dev/sda2", 0, 30, DriveFixed},   {"ext4", "/dev/mapper/vg-root", 254, 0, DriveFixed},
        {"squashfs", "/dev/loop0", 7, 0, 0},         {"tmpfs", "tmpfs", 0, 25, 0},
        {"overlay", "overlay", 0, 60, 0},            {"fuse.portal", "portal", 0, 70, 0},
        {"autofs", "systemd-1", 0, 71, 0},           {"proc", "proc", 0, 21, 0},
    };
    for (const auto &c : cases) {
        DrivesUnit::TMount m;
        m.FileSystem = QLatin1String(c.FileSystem);
        m.Source = QLatin1String(c.Source);
        m.Major = c.Major;
        m.Minor = c.Minor;
        EXPECT_EQ(DrivesUnit::MountDriveType(m, t.Root()), c.Type) << c.FileSystem << " " << c.Source;
    }
}

// GetDrives reads proc/self/mountinfo under the root and gives each mount a letter from C. The
// second mount of device 8:1 becomes a substitute, while the two mounts numbered 0:0 stay separate
// fixed drives. The substitute is listed last, after the three fixed drives.
TEST(TreeReaders, SubstitutedOnlyWhenBothSerialsAreKnown)
{
    TMachineTree t;
    // Two mounts of one file system (the second of a folder in it), and two
    // of file systems whose device number the kernel gives as 0:0.
    t.Write(QStringLiteral("proc/self/mountinfo"),
            "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "2 1 8:1 /srv /srv rw - ext4 /dev/sda1 rw\n"
            "3 1 0:0 / /a rw - btrfs /dev/sdc1 rw\n"
            "4 1 0:0 / /b rw - btrfs /dev/sdd1 rw\n");
    TFakeSources sources;
    std::vector<TDriveRecord> drives;
    DrivesUnit::GetDrives(drives, t.Root(), sources);
    ASSERT_EQ(drives.size(), 4u);
    QString letters;
    QList<qint32> types;
    for (const TDriveRecord &d : drives) {
        letters += d.Letter;
        types << d.DriveType;
    }
    EXPECT_EQ(letters, QStringLiteral("CDEF"));
    EXPECT_EQ(types, (QList<qint32>{DriveFixed, DriveFixed, DriveFixed, DriveSubst}));
    // The volume serial packs major and minor as (major << 20) | minor. For device 8:1 that is 8 ×
    // 1048576 + 1 = 8388609.
    EXPECT_EQ(drives[3].VolumeSerial, (8u << 20) | 1u);
    // Not measured: no sizes.
    EXPECT_EQ(drives[0].Size, 0u);
}

// Thirty network mounts, each on its own device 0:100 to 0:129. Only 24 get drives, since C
// through Z is 24 letters.
TEST(TreeReaders, AtMostTwentyFourLetters)
{
    TMachineTree t;
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += QByteArray::number(i + 1) + " 1 0:" + QByteArray::number(100 + i) + " / /net/" +
                 QByteArray::number(100 + i) + " rw - nfs4 s:/e" + QByteArray::number(i) + " rw\n";
    t.Write(QStringLiteral("proc/self/mountinfo"), lines);
    TFakeSources sources;
    std::vector<TDriveRecord> drives;
    DrivesUnit::GetDrives(drives, t.Root(), sources);
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.front().Letter, QLatin1Char('C'));
    EXPECT_EQ(drives.back().Letter, QLatin1Char('Z'));
    // None of these network drives made the sources object ask for a volume.
    EXPECT_TRUE(sources.VolumesAsked.isEmpty());
}

// Stanzas are split by blank lines, CRLF or LF, and field names match in any case. Only "install
// ok installed" stanzas with a Package line are kept. The address in angle brackets is cut from
// Maintainer and the rest trimmed, but a Maintainer that is only an address is kept whole.
TEST(TreeReaders, MaintainersWithoutTheirAddresses)
{
    const QByteArray status = "Package: a\r\nStatus: install ok installed\r\nMaintainer: Kim Lee <kim@example.org>\r\n"
                              "Version: 1\r\n\r\n"
                              "Package: b\nStatus: install ok installed\nMaintainer: plain@example.org\n\n"
                              "Package: c\nstatus: install ok installed\nMAINTAINER: Team < team@x >  \nversion: 2\n\n"
                              "Package: d\nStatus: install ok not-installed\n\n"
                              "Status: install ok installed\nVersion: 3\n";
    const std::vector<TSoftwareRecord> list = SoftwareUnit::ParseDpkgStatus(status);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Developer, QStringLiteral("Kim Lee"));
    EXPECT_EQ(list[0].Version, QStringLiteral("1"));
    EXPECT_EQ(list[1].Developer, QStringLiteral("plain@example.org"));
    EXPECT_EQ(list[2].Name, QStringLiteral("c"));
    EXPECT_EQ(list[2].Developer, QStringLiteral("Team"));
    EXPECT_EQ(list[2].Version, QStringLiteral("2"));
    // Only stanzas whose Auto-Installed value is 1 land in the set.
    EXPECT_EQ(SoftwareUnit::ParseAutoInstalled("Package: x\nAuto-Installed: 1\n\nPackage: y\nAuto-Installed: 0\n"),
              QSet<QString>{QStringLiteral("x")});
}

TEST(TreeReaders, SoftwareListHasALimit)
{
    QByteArray status;
    // The loop runs MaxSoftware + 1 times, one stanza more than the limit, and the extra one must
    // be dropped.
    for (int i = 0; i <= SoftwareUnit::MaxSoftware; ++i)
        status += "Package: p" + QByteArray::number(i) + "\nStatus: install ok installed\nVersion: 1\n\n";
    EXPECT_EQ(SoftwareUnit::ParseDpkgStatus(status).size(), size_t(SoftwareUnit::MaxSoftware));
}

// Only the [Desktop Entry] group counts, whether other groups come before or after it. Type must
// be Application and an unlocalized Name must be present. Exec gives the program: its first word,
// or the whole quoted path. NoDisplay=true, Hidden=true or a missing Exec rejects the entry.
TEST(TreeReaders, DesktopEntries)
{
    const struct {
        const char *Text;
        const char *Name;   // nullptr: no program
        const char *Program;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Editor\nExec=gedit %U\n", "Editor", "gedit"},
        {"[Desktop Entry]\nName[fr]=Editeur\nName = Editor\nType=Application\nExec=  /usr/bin/gedit\n", "Editor",
         "/usr/bin/gedit"},
        {"[Desktop Entry]\nType=Application\nName=Spaced\nExec=\"/opt/My App/run\" --x\n", "Spaced", "/opt/My App/run"},
        {"# comment\n[Desktop Entry]\r\nType=Application\r\nName=Crlf\r\nExec=run\r\n", "Crlf", "run"},
        {"[Desktop Action x]\nName=Action\nExec=a\n[Desktop Entry]\nType=Application\nName=Main\nExec=m\n", "Main", "m"},
        {"[Desktop Entry]\nType=Application\nName=Menu\nExec=m\n[Desktop Action x]\nName=Later\nExec=l\n", "Menu", "m"},
        {"[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org/\n", nullptr, nullptr},
        {"[Desktop Entry]\nName=No Type\nExec=x\n", nullptr, nullptr},
        {"[Desktop Entry]\nType=Application\nName=Hidden\nExec=x\nNoDisplay=true\n", nullptr, nullptr},
        {"[Desktop Entry]\nType=Application\nName=Deleted\nExec=x\nHidden=true\n", nullptr, nullptr},
        {"[Desktop Entry]\nType=Application\nName=Shown\nExec=x\nNoDisplay=false\n", "Shown", "x"},
        {"[Desktop Entry]\nType=Application\nName=No Command\n", nullptr, nullptr},
        {"[Desktop Entry]\nType=Application\nName[de]=Nur Deutsch\nExec=x\n", nullptr, nullptr},
        {"Type=Application\nName=No Group\nExec=x\n", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        QString name, program;
        const bool ok = SoftwareUnit::ParseDesktopEntry(c.Text, name, program);
        // For rejected entries only the return value is checked, since name and program are then
        // not expected to hold anything.
        EXPECT_EQ(ok, c.Name != nullptr) << c.Text;
        if (ok && c.Name) {
            EXPECT_EQ(name, QLatin1String(c.Name));
            EXPECT_EQ(program, QLatin1String(c.Program));
        }
    }
}

// AddSoftware compares names ignoring case. When one name begins with the other, only the longer
// stays, in the earlier entry's place. Names that only end alike, such as "Viewer" and "Acme
// Viewer", are both kept.
TEST(TreeReaders, TheLongerOfTwoNamesThatBeginAlikeStays)
{
    // Only the name is set; the other three fields stay empty.
    const auto record = [](const char *name) { return TSoftwareRecord{QLatin1String(name), {}, {}, {}}; };
    const auto names = [](const std::vector<TSoftwareRecord> &list) {
        QStringList n;
        for (const TSoftwareRecord &r : list)
            n << r.Name;
        return n;
    };
    const struct {
        std::vector<const char *> Added;
        QStringList Expected;
    } cases[] = {
        {{"Zed", "Acme Viewer", "Acme Viewer 2.1"}, {QStringLiteral("Zed"), QStringLiteral("Acme Viewer 2.1")}},
        {{"Zed", "Acme Viewer 2.1", "Acme Viewer"}, {QStringLiteral("Zed"), QStringLiteral("Acme Viewer 2.1")}},
        {{"acme viewer", "ACME Viewer Pro", "Other"}, {QStringLiteral("ACME Viewer Pro"), QStringLiteral("Other")}},
        {{"Same", "Same"}, {QStringLiteral("Same")}},
        {{"Viewer", "Acme Viewer"}, {QStringLiteral("Viewer"), QStringLiteral("Acme Viewer")}},
    };
    for (const auto &c : cases) {
        std::vector<TSoftwareRecord> list;
        for (const char *n : c.Added)
            SoftwareUnit::AddSoftware(list, record(n));
        // The first added name is printed to tell the cases apart on failure.
        EXPECT_EQ(names(list), c.Expected) << c.Added.front();
    }
}

} // namespace
