// A whole made-up desktop computer, its files built by the test: /sys with
// PCI, USB, SCSI, NVMe and virtio devices, the input device list, mounts,
// dpkg's database and the users' .desktop files, with links that lead out
// of the tree and files that must not be read. Collected for real, it must
// give the text written by hand in machine-tree.txt.
#include "CollectFakes.h"
#include "DeviceClassUnit.h"
#include "DeviceWalkUnit.h"
#include "DiskIdentityUnit.h"
#include "DrivesUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryTextUnit.h"
#include "MachineTree.h"
#include "SoftwareUnit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace collecttest;

namespace {

// Root bus folder under which every PCI device is placed. The USB, SATA, NVMe and virtio chains
// built below also start from it.
const QString g_pci = QStringLiteral("sys/devices/pci0000:00/");

// A 512-byte ATA identify block: the texts blank-padded, two characters a
// word with the first one in the second byte.
QByteArray identifyBlock(const QByteArray &model, const QByteArray &serial)
{
    // Zero-filled 512 bytes; only the serial and model fields are written.
    QByteArray b(512, '\0');
    // Writes `words` 16-bit words starting at word `word`. leftJustified with truncation pads with
    // blanks or cuts to exactly 2*words bytes, and each byte pair is swapped. Example: text "AB"
    // is stored as 'B','A'.
    const auto put = [&b](int word, int words, const QByteArray &text) {
        const QByteArray padded = text.leftJustified(2 * words, ' ', true);
        for (int i = 0; i < 2 * words; i += 2) {
            b[2 * word + i] = padded.at(i + 1);
            b[2 * word + i + 1] = padded.at(i);
        }
    };
    // The serial takes words 10 to 19 (bytes 20 to 39) and the model takes words 27 to 46 (bytes
    // 54 to 93), the places ATA identify data gives them.
    put(10, 10, serial);
    put(27, 20, model);
    return b;
}

// The ATA information page around an identify block.
QByteArray ataPage(const QByteArray &identify)
{
    // Only bytes 1 to 3 of the 60-byte header are set. The identify block follows at offset 60, so
    // the page is 572 bytes long.
    QByteArray page(60, '\0');
    page[1] = char(0x89);
    page[2] = char(0x02);
    page[3] = char(0x38);
    return page + identify;
}

QByteArray unitSerialPage(const QByteArray &serial)
{
    // Byte 3 holds the serial's length, and the serial follows the four header bytes. char() keeps
    // only the low 8 bits, which is enough for the 20- and 12-byte serials used here.
    QByteArray page(4, '\0');
    page[1] = char(0x80);
    page[3] = char(serial.size());
    return page + serial;
}

// Builds the whole made-up computer in its constructor. The helpers return the relative folder
// they made, so later steps can hang children, links and attributes beneath devices created
// earlier.
class TDesktop {
public:
    TMachineTree Tree;

    TDesktop()
    {
        // Later steps reuse folders from buildPci; for example, buildBlock's SATA disks go under
        // 0000:00:17.0 and the USB hub goes under 0000:00:14.0.
        buildPci();
        buildUsb();
        buildBlock();
        buildOther();
        buildProc();
        buildSoftware();
    }

private:
    QString pci(const QString &address, const QByteArray &cls, const QByteArray &vendor, const QByteArray &device,
                const QString &parent = QString())
    {
        // A parent address nests the device inside that bridge's folder. For example,
        // "0000:02:00.0" with parent "0000:00:1c.0" lands at
        // sys/devices/pci0000:00/0000:00:1c.0/0000:02:00.0.
        const QString rel = g_pci + (parent.isEmpty() ? QString() : parent + QLatin1Char('/')) + address;
        Tree.Device(rel, QStringLiteral("bus/pci"), {{"class", cls}, {"vendor", vendor}, {"device", device}});
        // sys/bus/pci/devices gets one relative link per device, named by the address alone,
        // pointing to the possibly nested folder.
        Tree.LinkTo(QStringLiteral("sys/bus/pci/devices/") + address, rel);
        return rel;
    }

    QString usb(const QString &parent, const QString &name, const QByteArray &vendor, const QByteArray &product,
                const QByteArray &maker, const QByteArray &productName,
                std::initializer_list<std::pair<QByteArray, QByteArray>> interfaces)
    {
        const QString rel = parent + QLatin1Char('/') + name;
        Tree.Device(rel, QStringLiteral("bus/usb"), {{"idVendor", vendor}, {"idProduct", product}});
        // An empty maker or product leaves the file absent rather than empty, so a reader has to
        // fall back to the names list.
        if (!maker.isEmpty())
            Tree.Write(rel + QStringLiteral("/manufacturer"), maker);
        if (!productName.isEmpty())
            Tree.Write(rel + QStringLiteral("/product"), productName);
        Tree.LinkTo(QStringLiteral("sys/bus/usb/devices/") + name, rel);
        int n = 0;
        for (const auto &[cls, sub] : interfaces) {
            // Interfaces are numbered in list order. "1-2" with two pairs gives 1-2:1.0 and
            // 1-2:1.1, each with its own class and subclass and its own bus link.
            const QString iface = name + QStringLiteral(":1.") + QString::number(n++);
            Tree.Device(rel + QLatin1Char('/') + iface, QStringLiteral("bus/usb"),
                        {{"bInterfaceClass", cls}, {"bInterfaceSubClass", sub}});
            Tree.LinkTo(QStringLiteral("sys/bus/usb/devices/") + iface, rel + QLatin1Char('/') + iface);
        }
        return rel;
    }

    QString scsi(const QString &rel, const QByteArray &vendor, const QByteArray &model, const QByteArray &type)
    {
        Tree.Device(rel, QStringLiteral("bus/scsi"), {{"vendor", vendor}, {"model", model}, {"type", type}});
        // section(-1) takes the last path element, such as "0:0:0:0", as the name of the bus link.
        Tree.LinkTo(QStringLiteral("sys/bus/scsi/devices/") + rel.section(QLatin1Char('/'), -1), rel);
        return rel;
    }

    // A block device in the device's folder, its partitions numbered from 1
    // with their device numbers.
    QString disk(const QString &device, const QString &name, const QByteArray &removable,
                 std::initializer_list<const char *> partitions = {})
    {
        // Each disk gets three links: block/<name> sits in the device's folder, rel/device points
        // back to the device, and sys/block/<name> points to the disk.
        const QString rel = device + QStringLiteral("/block/") + name;
        Tree.Device(rel, QStringLiteral("class/block"), {{"removable", removable}});
        Tree.LinkTo(rel + QStringLiteral("/device"), device);
        Tree.LinkTo(QStringLiteral("sys/block/") + name, rel);
        // Partitions are numbered from 1 and linked from sys/dev/block by device number. For
        // example, sda with {"8:1", "8:2"} gives sda1 at 8:1 and sda2 at 8:2, the numbers
        // mountinfo uses for /boot/efi and /.
        int n = 1;
        for (const char *numbers : partitions) {
            const QString part = rel + QLatin1Char('/') + name + QString::number(n);
            Tree.Device(part, QStringLiteral("class/block"), {{"partition", QByteArray::number(n)}});
            Tree.LinkTo(QStringLiteral("sys/dev/block/") + QLatin1String(numbers), part);
            ++n;
        }
        return rel;
    }

    void buildPci()
    {
        // In the names list, vendor lines start at column 0, device lines after one tab and
        // subsystem lines after two tabs; classes follow under "C" lines. Device ffff of vendor
        // 1000, used below, is deliberately absent.
        Tree.Write(QStringLiteral("usr/share/misc/pci.ids"),
                   "# An excerpt of the list of PCI names\n"
                   "#\n"
                   "1000  Broadcom / LSI\n"
                   "\t0001  53c810\n"
                   "104c  Texas Instruments\n"
                   "\t8023  TSB43AB22A IEEE-1394a-2000 Controller (PHY/Link) [iOHCI-Lynx]\n"
                   "144d  Samsung Electronics Co Ltd\n"
                   "\ta808  NVMe SSD Controller SM981/PM981/PM983\n"
                   "\t\t144d a801  SSD 970 EVO Plus 500GB\n"
                   "1af4  Red Hat, Inc.\n"
                   "\t1041  Virtio 1.0 network device\n"
                   "\t1042  Virtio 1.0 block device\n"
                   "8086  Intel Corporation\n"
                   "\t15bc  Ethernet Connection (7) I219-V\n"
                   "\t2723  Wi-Fi 6 AX200\n"
                   "\ta33c  Cannon Lake PCH PCI Express Root Port #5\n"
                   "\ta348  Cannon Lake PCH cAVS\n"
                   "\ta352  Cannon Lake PCH SATA AHCI Controller\n"
                   "\ta368  Cannon Lake PCH Serial IO I2C Controller #0\n"
                   "\ta36d  Cannon Lake PCH USB 3.1 xHCI Host Controller\n"
                   "\n"
                   "# List of known device classes\n"
                   "C 01  Mass storage controller\n"
                   "\t06  SATA controller\n");
        // Attribute values carry a trailing newline, as sysfs gives them, so readers must trim it.
        pci(QStringLiteral("0000:00:05.0"), "0x018000\n", "0x1af4\n", "0x1042\n");
        pci(QStringLiteral("0000:00:14.0"), "0x0c0330\n", "0x8086\n", "0xa36d\n");
        pci(QStringLiteral("0000:00:15.0"), "0x0c8000\n", "0x8086\n", "0xa368\n");
        pci(QStringLiteral("0000:00:17.0"), "0x010601\n", "0x8086\n", "0xa352\n");
        pci(QStringLiteral("0000:00:1c.0"), "0x060400\n", "0x8086\n", "0xa33c\n");
        // Three devices sit behind the bridge 0000:00:1c.0 and are nested in its folder.
        pci(QStringLiteral("0000:02:00.0"), "0x028000\n", "0x8086\n", "0x2723\n", QStringLiteral("0000:00:1c.0"));
        pci(QStringLiteral("0000:03:00.0"), "0x0c0010\n", "0x104c\n", "0x8023\n", QStringLiteral("0000:00:1c.0"));
        // A controller of a known maker that the list does not name.
        pci(QStringLiteral("0000:04:00.0"), "0x010400\n", "0x1000\n", "0xffff\n", QStringLiteral("0000:00:1c.0"));
        pci(QStringLiteral("0000:00:1d.0"), "0x010802\n", "0x144d\n", "0xa808\n");
        pci(QStringLiteral("0000:00:1f.3"), "0x040380\n", "0x8086\n", "0xa348\n");
        pci(QStringLiteral("0000:00:1f.6"), "0x020000\n", "0x8086\n", "0x15bc\n");
    }

    void buildUsb()
    {
        // Vendor 1234 is listed with only product 0000, so device 1234:5678 below gets a maker
        // from the list but no product name.
        Tree.Write(QStringLiteral("var/lib/usbutils/usb.ids"),
                   "# An excerpt of the list of USB names\n"
                   "046d  Logitech, Inc.\n"
                   "\t082d  HD Pro Webcam C920\n"
                   "\tc077  Mouse\n"
                   "1234  Brain Actuated Technologies\n"
                   "\t0000  Neural Impulse Actuator Prototype 1.0 [NIA]\n"
                   "\n"
                   "C 0e  Video\n");
        // Debian links the list to the copy its updater keeps.
        Tree.Link(QStringLiteral("usr/share/misc/usb.ids"), QStringLiteral("/var/lib/usbutils/usb.ids"));

        // The root hub under the controller at 0000:00:14.0; every later USB device hangs under
        // it.
        const QString hub = usb(g_pci + QStringLiteral("0000:00:14.0"), QStringLiteral("usb1"), "1d6b\n", "0002\n",
                                "Linux 6.1.0-18-amd64 xhci-hcd\n", "xHCI Host Controller\n", {{"09\n", "00\n"}});
        // A keyboard with two interfaces. Its HID child under 1-2:1.0 is added at the end of
        // buildUsb.
        usb(hub, QStringLiteral("1-2"), "046d\n", "c31c\n", "Logitech\n", "USB Keyboard\n",
            {{"03\n", "01\n"}, {"03\n", "00\n"}});
        const QString mouse = usb(hub, QStringLiteral("1-3"), "046d\n", "c077\n", "Logitech\n",
                                  "USB Optical Mouse\n", {{"03\n", "01\n"}});
        // A mouse's battery is no battery of the computer.
        Tree.Device(mouse + QStringLiteral("/1-3:1.0/0003:046D:C077.0003/power_supply/hidpp_battery_0"), QString(),
                    {{"type", "Battery\n"}, {"scope", "Device\n"}, {"manufacturer", "Logitech\n"},
                     {"model_name", "Mouse\n"}});
        // The battery lies inside the mouse's folder and has scope Device, but
        // sys/class/power_supply still lists it beside BAT0.
        Tree.LinkTo(QStringLiteral("sys/class/power_supply/hidpp_battery_0"),
                    mouse + QStringLiteral("/1-3:1.0/0003:046D:C077.0003/power_supply/hidpp_battery_0"));
        // No strings of its own: named by the list.
        usb(hub, QStringLiteral("1-4"), "046d\n", "082d\n", {}, {},
            {{"0e\n", "01\n"}, {"0e\n", "02\n"}, {"01\n", "01\n"}, {"01\n", "02\n"}});
        // The LAN adapter's network interface lives under interface 1-5:1.0, with a device link
        // back to it and an entry in sys/class/net, just like the PCI cards in buildOther.
        const QString lan = usb(hub, QStringLiteral("1-5"), "0bda\n", "8153\n", "Realtek\n", "USB 10/100/1000 LAN\n",
                                {{"ff\n", "ff\n"}});
        Tree.Folder(lan + QStringLiteral("/1-5:1.0/net/enx00e04c680001"));
        Tree.LinkTo(lan + QStringLiteral("/1-5:1.0/net/enx00e04c680001/device"), lan + QStringLiteral("/1-5:1.0"));
        Tree.LinkTo(QStringLiteral("sys/class/net/enx00e04c680001"), lan + QStringLiteral("/1-5:1.0/net/enx00e04c680001"));
        // The product names its maker itself.
        usb(hub, QStringLiteral("1-6"), "1050\n", "0407\n", "Yubico\n", "Yubico YubiKey OTP+FIDO+CCID\n",
            {{"03\n", "01\n"}, {"03\n", "00\n"}, {"0b\n", "00\n"}});
        // The product string starts with a blank. The disk test expects the model as maker, one
        // blank, then the product, so leading blanks must be trimmed.
        const QString stick = usb(hub, QStringLiteral("1-7"), "0781\n", "5567\n", "SanDisk\n", " Cruzer Blade\n",
                                  {{"08\n", "06\n"}});
        // A SCSI disk behind the stick's mass-storage interface, with its vendor and model
        // blank-padded as SCSI gives them.
        const QString stickScsi = scsi(stick + QStringLiteral("/1-7:1.0/host6/target6:0:0/6:0:0:0"), "SanDisk \n",
                                       "Cruzer Blade    \n", "0\n");
        // This page is the stick's only source of a serial. The disk test expects exactly this
        // string.
        Tree.Write(stickScsi + QStringLiteral("/vpd_pg80"), unitSerialPage("4C530001231120115142"));
        // Removable, with one partition at 8:17, which mountinfo mounts under /media.
        disk(stickScsi, QStringLiteral("sdb"), "1\n", {"8:17"});
        // The maker is in the list, the product is not.
        usb(hub, QStringLiteral("1-8"), "1234\n", "5678\n", {}, {}, {{"0b\n", "00\n"}});
        // Strings that try to end the line they are written in.
        usb(hub, QStringLiteral("1-9"), "dead\n", "beef\n", "Evil\x1b" "Corp\n",
            "Pad\r[General]\n HostName=evil\n", {{"03\n", "00\n"}});
        // The interface class and subclass are the only hint of what this device is; the class
        // test lists Infrared.
        usb(hub, QStringLiteral("1-10"), "066f\n", "4200\n", "SigmaTel\n", "IrDA Bridge\n", {{"fe\n", "02\n"}});
        // A modem with two interfaces of different classes; the class test lists Modem.
        usb(hub, QStringLiteral("1-11"), "1a86\n", "7523\n", "Acme\n", "USB Modem 56K\n",
            {{"02\n", "02\n"}, {"0a\n", "00\n"}});
        // Under a USB device: counted by its interfaces, not again as HID.
        Tree.Device(hub + QStringLiteral("/1-2/1-2:1.0/0003:046D:C31C.0001"), QStringLiteral("bus/hid"),
                    {{"uevent", "DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C31C\nHID_NAME=Logitech USB Keyboard\n"}});
        // The HID device is reachable both through the USB tree and through sys/bus/hid, so a walk
        // that follows both must not count it twice.
        Tree.LinkTo(QStringLiteral("sys/bus/hid/devices/0003:046D:C31C.0001"),
                    hub + QStringLiteral("/1-2/1-2:1.0/0003:046D:C31C.0001"));
    }

    void buildBlock()
    {
        // Keeps its trailing slash, so the ata paths below are simply appended.
        const QString sata = g_pci + QStringLiteral("0000:00:17.0/");
        // The SCSI model is cut to 16 characters. The disk test expects the 25-character model
        // from page 89's identify block instead.
        const QString sda = scsi(sata + QStringLiteral("ata1/host0/target0:0:0/0:0:0:0"), "ATA     \n",
                                 "Samsung SSD 860 \n", "0\n");
        // Both page 89 and page 80 exist here. The disk test expects the identify block's serial,
        // not "FROM-PAGE-80".
        Tree.Write(sda + QStringLiteral("/vpd_pg89"), ataPage(identifyBlock("Samsung SSD 860 EVO 500GB", "S3Z9NB0K123456A")));
        // The identify block's serial wins.
        Tree.Write(sda + QStringLiteral("/vpd_pg80"), unitSerialPage("FROM-PAGE-80"));
        // Partitions 8:1 and 8:2 back /boot/efi, / and the bind mount /mnt/data share in
        // mountinfo.
        disk(sda, QStringLiteral("sda"), "0\n", {"8:1", "8:2"});
        // Known by its short model alone.
        const QString sdc = scsi(sata + QStringLiteral("ata2/host1/target1:0:0/1:0:0:0"), "ATA     \n",
                                 "WDC WD10EZEX-08W\n", "0\n");
        // There is no page 89 or 80 here. The disk test expects no entry for sdc at all.
        disk(sdc, QStringLiteral("sdc"), "0\n", {"8:33"});
        // A second disk of the first one's model.
        const QString sdd = scsi(sata + QStringLiteral("ata3/host2/target2:0:0/2:0:0:0"), "ATA     \n",
                                 "Samsung SSD 860 \n", "0\n");
        // The same full model as sda but a different serial. The disk test lists the model once,
        // with sda's serial, and sdd has no partitions.
        Tree.Write(sdd + QStringLiteral("/vpd_pg89"), ataPage(identifyBlock("Samsung SSD 860 EVO 500GB", "S3Z9NB0K999999Z")));
        disk(sdd, QStringLiteral("sdd"), "0\n");
        // The optical drive. The link from sys/dev/block/11:0 lets the mountinfo line with 11:0
        // find it.
        const QString dvd = scsi(sata + QStringLiteral("ata4/host3/target3:0:0/3:0:0:0"), "HL-DT-ST\n",
                                 "DVDRAM GH24NSD1\n", "5\n");
        disk(dvd, QStringLiteral("sr0"), "1\n");
        Tree.LinkTo(QStringLiteral("sys/dev/block/11:0"), dvd + QStringLiteral("/block/sr0"));

        // An NVMe disk hangs under its subsystem, which knows its
        // controllers.
        const QString nvme = g_pci + QStringLiteral("0000:00:1d.0/nvme/nvme0");
        // Model and serial are blank-padded. The subsystem repeats both and links nvme0 to the
        // controller; the namespace disk nvme0n1 hangs under the subsystem, with partition 259:1
        // mounted on /home.
        Tree.Device(nvme, QStringLiteral("class/nvme"),
                    {{"model", "Samsung SSD 970 EVO Plus 500GB          \n"}, {"serial", "S4EVNF0M123456X     \n"}});
        const QString subsystem = QStringLiteral("sys/devices/virtual/nvme-subsystem/nvme-subsys0");
        Tree.Device(subsystem, QStringLiteral("class/nvme-subsystem"),
                    {{"model", "Samsung SSD 970 EVO Plus 500GB          \n"}, {"serial", "S4EVNF0M123456X     \n"}});
        Tree.LinkTo(subsystem + QStringLiteral("/nvme0"), nvme);
        disk(subsystem, QStringLiteral("nvme0n1"), "0\n", {"259:1"});

        // A virtual disk: no model, its serial on the disk itself.
        const QString virtio = g_pci + QStringLiteral("0000:00:05.0/virtio3");
        // There is no model file. The disk test expects a model made of the names-list vendor and
        // device text, and the serial "vdisk-7", which is written without a trailing newline.
        Tree.Device(virtio, QStringLiteral("bus/virtio"), {{"vendor", "0x1af4\n"}, {"device", "0x0002\n"}});
        const QString vdb = disk(virtio, QStringLiteral("vdb"), "0\n");
        Tree.Write(vdb + QStringLiteral("/serial"), "vdisk-7");

        // The floppy sits on the platform bus and is removable, with no PCI parent.
        Tree.Device(QStringLiteral("sys/devices/platform/floppy.0"), QStringLiteral("bus/platform"));
        disk(QStringLiteral("sys/devices/platform/floppy.0"), QStringLiteral("fd0"), "1\n");

        // The system's own block devices.
        for (const char *name : {"loop0", "zram0"}) {
            // loop0 and zram0 have no device behind them, only sys/block links. Their
            // sys/dev/block links are added below for the /snap and /mnt/scratch mounts.
            const QString rel = QStringLiteral("sys/devices/virtual/block/") + QLatin1String(name);
            Tree.Device(rel, QStringLiteral("class/block"), {{"removable", "0\n"}});
            Tree.LinkTo(QStringLiteral("sys/block/") + QLatin1String(name), rel);
        }
        Tree.LinkTo(QStringLiteral("sys/dev/block/7:0"), QStringLiteral("sys/devices/virtual/block/loop0"));
        Tree.LinkTo(QStringLiteral("sys/dev/block/252:0"), QStringLiteral("sys/devices/virtual/block/zram0"));

        // A disk whose link climbs out of the computer's tree.
        Tree.Device(QStringLiteral("../outside/leaked/sdz/device"), QString(),
                    {{"vendor", "Leaked\n"}, {"model", "Disk\n"}});
        // From machine/sys/block, three levels up reach the temporary folder and then
        // outside/leaked/sdz. The disk test expects no trace of this disk.
        Tree.Link(QStringLiteral("sys/block/sdz"), QStringLiteral("../../../outside/leaked/sdz"));
    }

    void buildOther()
    {
        // Tape drive and changer behind the unnamed controller.
        const QString host = g_pci + QStringLiteral("0000:00:1c.0/0000:04:00.0/host7/");
        // A tape drive behind the unnamed controller 0000:04:00.0. Both st0 and nst0 link to the
        // one SCSI device, and the class test lists TapeDrive once as a key.
        const QString tape = scsi(host + QStringLiteral("target7:0:0/7:0:0:0"), "HP      \n", "Ultrium 5-SCSI  \n", "1\n");
        for (const char *name : {"st0", "nst0"}) {
            const QString rel = tape + QStringLiteral("/scsi_tape/") + QLatin1String(name);
            Tree.Folder(rel);
            Tree.LinkTo(rel + QStringLiteral("/device"), tape);
            Tree.LinkTo(QStringLiteral("sys/class/scsi_tape/") + QLatin1String(name), rel);
        }
        // A second target on the same host; the class test lists MediumChanger.
        scsi(host + QStringLiteral("target7:0:1/7:0:1:0"), "HP      \n", "MSL G3 Series   \n", "8\n");

        // Network interfaces: two PCI cards, the USB one, and the system's own.
        for (const auto &[name, device] :
             {std::pair{"eno1", "0000:00:1f.6"}, std::pair{"wlan0", "0000:00:1c.0/0000:02:00.0"}}) {
            // eno1 and wlan0 get device links to their PCI cards. lo and docker0, below, live
            // under devices/virtual and have no device link.
            const QString rel = g_pci + QLatin1String(device) + QStringLiteral("/net/") + QLatin1String(name);
            Tree.Folder(rel);
            Tree.LinkTo(rel + QStringLiteral("/device"), g_pci + QLatin1String(device));
            Tree.LinkTo(QStringLiteral("sys/class/net/") + QLatin1String(name), rel);
        }
        for (const char *name : {"lo", "docker0"}) {
            Tree.Folder(QStringLiteral("sys/devices/virtual/net/") + QLatin1String(name));
            Tree.LinkTo(QStringLiteral("sys/class/net/") + QLatin1String(name),
                        QStringLiteral("sys/devices/virtual/net/") + QLatin1String(name));
        }

        // HID devices on other buses: a touchpad on I2C, a Bluetooth keyboard.
        const QString touchpad =
            g_pci + QStringLiteral("0000:00:15.0/i2c_designware.0/i2c-0/i2c-ELAN0001:00/0018:04F3:3082.0005");
        // The touchpad's uevent has a HID_ID and a HID_NAME. The keyboard under virtual/misc/uhid,
        // below, gives only HID_NAME.
        Tree.Device(touchpad, QStringLiteral("bus/hid"),
                    {{"uevent", "DRIVER=hid-multitouch\nHID_ID=0018:000004F3:00003082\nHID_NAME=ELAN0001:00 04F3:3082\n"}});
        Tree.LinkTo(QStringLiteral("sys/bus/hid/devices/0018:04F3:3082.0005"), touchpad);
        const QString bluetooth = QStringLiteral("sys/devices/virtual/misc/uhid/0005:046D:B342.0004");
        Tree.Device(bluetooth, QStringLiteral("bus/hid"), {{"uevent", "HID_NAME=Keyboard K380\n"}});
        Tree.LinkTo(QStringLiteral("sys/bus/hid/devices/0005:046D:B342.0004"), bluetooth);

        const QString acpi = QStringLiteral("sys/devices/LNXSYSTM:00/LNXSYBUS:00/");
        // BAT0 is a battery with no scope attribute. AC, below, is of type Mains.
        Tree.Device(acpi + QStringLiteral("PNP0C0A:00/power_supply/BAT0"), QString(),
                    {{"type", "Battery\n"}, {"manufacturer", "SMP\n"}, {"model_name", "5B10W13930\n"}});
        Tree.LinkTo(QStringLiteral("sys/class/power_supply/BAT0"), acpi + QStringLiteral("PNP0C0A:00/power_supply/BAT0"));
        Tree.Device(acpi + QStringLiteral("ACPI0003:00/power_supply/AC"), QString(), {{"type", "Mains\n"}});
        Tree.LinkTo(QStringLiteral("sys/class/power_supply/AC"), acpi + QStringLiteral("ACPI0003:00/power_supply/AC"));

        // Two MTD devices with the same name.
        for (const char *name : {"mtd0", "mtd0ro"}) {
            const QString rel = QStringLiteral("sys/devices/platform/intel-spi/mtd/") + QLatin1String(name);
            Tree.Device(rel, QStringLiteral("class/mtd"), {{"name", "BIOS\n"}});
            Tree.LinkTo(QStringLiteral("sys/class/mtd/") + QLatin1String(name), rel);
        }

        // The firmware strings, the processor's base frequency and the system name are read from
        // files in the tree.
        const QString dmi = QStringLiteral("sys/class/dmi/id/");
        Tree.Write(dmi + QStringLiteral("bios_vendor"), "Dell Inc.\n");
        Tree.Write(dmi + QStringLiteral("bios_version"), "1.23.0\n");
        Tree.Write(dmi + QStringLiteral("bios_date"), "03/10/2023\n");
        Tree.Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/base_frequency"), "3200000\n");
        Tree.Write(QStringLiteral("etc/os-release"), "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    }

    void buildProc()
    {
        // Blocks are separated by blank lines. The Sysfs paths of the USB keyboard, the mouse, the
        // Bluetooth keyboard and the touchpad match folders in the tree; those of the power
        // button, the AT keyboard and the virtual keyboard have no folder here.
        Tree.Write(QStringLiteral("proc/bus/input/devices"),
                   "I: Bus=0019 Vendor=0000 Product=0001 Version=0000\n"
                   "N: Name=\"Power Button\"\n"
                   "P: Phys=PNP0C0C/button/input0\n"
                   "S: Sysfs=/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0C:00/input/input0\n"
                   "U: Uniq=\n"
                   "H: Handlers=kbd event0 \n"
                   "B: PROP=0\n"
                   "B: EV=3\n"
                   "B: KEY=10000000000000 0\n"
                   "\n"
                   "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
                   "N: Name=\"AT Translated Set 2 keyboard\"\n"
                   "P: Phys=isa0060/serio0/input0\n"
                   "S: Sysfs=/devices/platform/i8042/serio0/input/input3\n"
                   "U: Uniq=\n"
                   "H: Handlers=sysrq kbd leds event3 \n"
                   "B: PROP=0\n"
                   "B: EV=120013\n"
                   "\n"
                   "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
                   "N: Name=\"Logitech USB Keyboard\"\n"
                   "S: Sysfs=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:046D:C31C.0001/input/input5\n"
                   "H: Handlers=sysrq kbd leds event5 \n"
                   "B: EV=120013\n"
                   "\n"
                   "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
                   "N: Name=\"Logitech USB Keyboard Consumer Control\"\n"
                   "S: Sysfs=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:046D:C31C.0002/input/input6\n"
                   "H: Handlers=kbd event6 \n"
                   "B: EV=1f\n"
                   "\n"
                   "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
                   "N: Name=\"Logitech USB Keyboard System Control\"\n"
                   "S: Sysfs=/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:046D:C31C.0002/input/input7\n"
                   "H: Handlers=kbd event7 \n"
                   "B: EV=120013\n"
                   "\n"
                   "I: Bus=0003 Vendor=046d Product=c077 Version=0111\n"
                   "N: Name=\"Logitech USB Optical Mouse\"\n"
                   "S: Sysfs=/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/0003:046D:C077.0003/input/input8\n"
                   "H: Handlers=mouse0 event8 \n"
                   "B: EV=17\n"
                   "\n"
                   "I: Bus=0006 Vendor=0000 Product=0000 Version=0000\n"
                   "N: Name=\"Virtual Keyboard\"\n"
                   "S: Sysfs=/devices/virtual/input/input20\n"
                   "H: Handlers=sysrq kbd event20 \n"
                   "B: EV=120013\n"
                   "\n"
                   "I: Bus=0005 Vendor=046d Product=b342 Version=0003\n"
                   "N: Name=\"Keyboard K380\"\n"
                   "S: Sysfs=/devices/virtual/misc/uhid/0005:046D:B342.0004/input/input22\n"
                   "H: Handlers=sysrq kbd leds event22 mouse1 \n"
                   "B: EV=12001f\n"
                   "\n"
                   "I: Bus=0018 Vendor=04f3 Product=3082 Version=0100\n"
                   "N: Name=\"ELAN0001:00 04F3:3082 Touchpad\"\n"
                   "S: Sysfs=/devices/pci0000:00/0000:00:15.0/i2c_designware.0/i2c-0/i2c-ELAN0001:00/0018:04F3:3082.0005/input/input9\n"
                   "H: Handlers=mouse2 event9 \n"
                   "B: EV=1b\n");
        // Each line holds a mount id, a parent id, a device number, a root, the mount point,
        // options, then after "-" the type and source. "\040" is mountinfo's escape for a blank,
        // giving "/mnt/data share". The test expects only the /, /boot/efi, /home, /mnt/pool,
        // /mnt/scratch and /mnt/data share mounts to be measured.
        Tree.Write(QStringLiteral("proc/self/mountinfo"),
                   "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
                   "22 21 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8046276k\n"
                   "23 21 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
                   "24 21 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
                   "25 21 0:25 / /run rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,size=1629940k,mode=755\n"
                   "26 21 8:1 / /boot/efi rw,relatime shared:29 - vfat /dev/sda1 rw,fmask=0077,dmask=0077\n"
                   "27 21 259:1 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p1 rw\n"
                   "28 21 8:2 /srv/data /mnt/data\\040share rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                   "29 21 0:45 / /mnt/nas rw,relatime shared:31 - nfs4 nas.example.lan:/export rw,vers=4.2\n"
                   "30 21 8:17 / /media/kim/STICK rw,nosuid,nodev,relatime shared:32 - vfat /dev/sdb1 rw\n"
                   "31 21 11:0 / /media/kim/DVD ro,nosuid,nodev,relatime shared:33 - udf /dev/sr0 ro\n"
                   "32 21 7:0 / /snap/core22/1122 ro,nodev,relatime shared:34 - squashfs /dev/loop0 ro\n"
                   "33 21 0:50 / /mnt/pool rw,relatime shared:35 - btrfs /dev/sdc1 rw,space_cache=v2\n"
                   "34 21 252:0 / /mnt/scratch rw,relatime shared:36 - ext2 /dev/zram0 rw\n"
                   "35 21 0:60 / /var/lib/docker/overlay2/4f1/merged rw,relatime - overlay overlay rw,lowerdir=/x\n"
                   "36 27 0:61 / /home/kim/remote rw,nosuid,nodev,relatime shared:37 - fuse.sshfs kim@files.example.lan: rw\n"
                   "37 25 0:62 / /run/user/1000 rw,nosuid,nodev,relatime shared:38 - tmpfs tmpfs rw,mode=700\n"
                   "38 23 0:63 / /proc/sys/fs/binfmt_misc rw,relatime shared:39 - autofs systemd-1 rw,fd=30\n");
    }

    void buildSoftware()
    {
        // Stanzas are separated by blank lines, and a line starting with a blank continues the
        // field above, so " Homepage:" is part of Description. The package tests keep
        // hold-installed heldpkg, drop the deinstall and half-installed ones, and list libc6's two
        // architectures as one name.
        Tree.Write(QStringLiteral("var/lib/dpkg/status"),
                   "Package: adduser\n"
                   "Status: install ok installed\n"
                   "Priority: important\n"
                   "Maintainer: Debian Adduser Developers <adduser@packages.debian.org>\n"
                   "Architecture: all\n"
                   "Version: 3.134\n"
                   "Description: add and remove users and groups\n"
                   " This package includes the 'adduser' and 'deluser' commands.\n"
                   " .\n"
                   " Homepage: a line of the description, not a field\n"
                   "\n"
                   "Package: firefox-esr\n"
                   "Status: install ok installed\n"
                   "Maintainer: Mozilla Team <team+pkg-mozilla@tracker.debian.org>\n"
                   "Architecture: amd64\n"
                   "Version: 115.6.0esr-1~deb12u1\n"
                   "Homepage: https://www.mozilla.org/en-US/firefox/enterprise/\n"
                   "\n"
                   "Package: gnome-calculator\n"
                   "Status: install ok installed\n"
                   "Maintainer: Debian GNOME Maintainers <pkg-gnome-maintainers@lists.alioth.debian.org>\n"
                   "Architecture: amd64\n"
                   "Version: 1:43.0.1-2\n"
                   "Homepage: https://wiki.gnome.org/Apps/Calculator\n"
                   "\n"
                   "Package: libc6\n"
                   "Status: install ok installed\n"
                   "Architecture: amd64\n"
                   "Multi-Arch: same\n"
                   "Maintainer: GNU Libc Maintainers <debian-glibc@lists.debian.org>\n"
                   "Version: 2.36-9+deb12u4\n"
                   "\n"
                   "Package: libc6\n"
                   "Status: install ok installed\n"
                   "Architecture: i386\n"
                   "Multi-Arch: same\n"
                   "Maintainer: GNU Libc Maintainers <debian-glibc@lists.debian.org>\n"
                   "Version: 2.36-9+deb12u4\n"
                   "\n"
                   "Package: oldtool\n"
                   "Status: deinstall ok config-files\n"
                   "Version: 1.0-1\n"
                   "\n"
                   "Package: brokenpkg\n"
                   "Status: install reinstreq half-installed\n"
                   "Version: 0.9-1\n"
                   "\n"
                   "Package: heldpkg\n"
                   "Status: hold ok installed\n"
                   "Maintainer: Kim Bergstr\xc3\xb6m <kim@example.org>\n"
                   "Version: 2.0-1\n"
                   "\n"
                   "Package: python3\n"
                   "Status: install ok installed\n"
                   "Maintainer: Matthias Klose <doko@debian.org>\n"
                   "Version: 3.11.2-1+b1\n"
                   "Homepage: https://www.python.org/\n"
                   "\n"
                   "Package: python3-apt\n"
                   "Status: install ok installed\n"
                   "Maintainer: APT Development Team <deity@lists.debian.org>\n"
                   "Version: 2.6.0\n"
                   "\n"
                   "Package: htop\n"
                   "Status: install ok installed\n"
                   "Maintainer: Daniel Lange <DLange@debian.org>\n"
                   "Version: 3.2.2-2\n"
                   "Homepage: https://htop.dev/\n"
                   "\n"
                   "Package: vlc-bin\n"
                   "Status: install ok installed\n"
                   "Maintainer: Debian Multimedia Maintainers <debian-multimedia@lists.debian.org>\n"
                   "Version: 3.0.20-0+deb12u1\n"
                   "Homepage: https://www.videolan.org/vlc/\n"
                   "\n"
                   "Package: evilpkg\n"
                   "Status: install ok installed\n"
                   "Maintainer: Evil\x1b[31m Hacker <e@example.org>\n"
                   "Version: 1.0\r[General]\n"
                   "Homepage: http://example.org/\x07" "bell\n");
        // Auto-Installed 1 drops gnome-calculator, htop, libc6 and vlc-bin from the package list,
        // while python3 with 0 stays. The marks for libc6 name only amd64, yet its i386 stanza is
        // dropped as well.
        Tree.Write(QStringLiteral("var/lib/apt/extended_states"),
                   "Package: gnome-calculator\nArchitecture: amd64\nAuto-Installed: 1\n\n"
                   "Package: htop\nArchitecture: amd64\nAuto-Installed: 1\n\n"
                   "Package: libc6\nArchitecture: amd64\nAuto-Installed: 1\n\n"
                   "Package: python3\nArchitecture: amd64\nAuto-Installed: 0\n\n"
                   "Package: vlc-bin\nArchitecture: amd64\nAuto-Installed: 1\n");
        // The .list files tie packages to their files, and the menus test takes versions from
        // them. htop's list names /bin/htop while the program lies in usr/bin, and vlc-bin's file
        // name carries ":amd64"; both still give a version.
        const QString info = QStringLiteral("var/lib/dpkg/info/");
        Tree.Write(info + QStringLiteral("firefox-esr.list"),
                   "/.\n/usr\n/usr/lib\n/usr/lib/firefox-esr\n/usr/lib/firefox-esr/firefox-esr\n");
        Tree.Write(info + QStringLiteral("gnome-calculator.list"), "/.\n/usr/bin\n/usr/bin/gnome-calculator\n");
        // Listed under the name before /usr was merged.
        Tree.Write(info + QStringLiteral("htop.list"), "/.\n/bin\n/bin/htop\n");
        Tree.Write(info + QStringLiteral("vlc-bin:amd64.list"), "/.\n/usr/bin/vlc-wrapper\n");
        Tree.Write(info + QStringLiteral("htop.md5sums"), "0123  usr/bin/my tool\n");

        // Each is a "#!/bin/sh" file with mode 0755. readme.txt stays non-executable, and the
        // menus test drops readme.desktop, which points at it.
        Tree.Executable(QStringLiteral("usr/lib/firefox-esr/firefox-esr"));
        Tree.Executable(QStringLiteral("usr/bin/htop"));
        Tree.Executable(QStringLiteral("usr/bin/gnome-calculator"));
        Tree.Executable(QStringLiteral("usr/bin/vlc-wrapper"));
        Tree.Executable(QStringLiteral("usr/local/bin/py"));
        Tree.Executable(QStringLiteral("opt/acme/viewer"));
        Tree.Executable(QStringLiteral("opt/acme/viewer21"));
        Tree.Executable(QStringLiteral("home/kim/bin/my tool"));
        Tree.Write(QStringLiteral("usr/share/doc/readme.txt"), "not a program\n");
        // An alternative: a link to a link to the program.
        Tree.Link(QStringLiteral("usr/bin/vlc"), QStringLiteral("/etc/alternatives/vlc"));
        Tree.Link(QStringLiteral("etc/alternatives/vlc"), QStringLiteral("/usr/bin/vlc-wrapper"));

        // Puts the group header in front of an entry's key lines.
        const auto entry = [](const char *lines) {
            return QByteArray("[Desktop Entry]\n") + lines;
        };
        const QString apps = QStringLiteral("usr/share/applications/");
        Tree.Write(apps + QStringLiteral("firefox-esr.desktop"),
                   entry("Name=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\nType=Application\n"));
        Tree.Write(apps + QStringLiteral("htop.desktop"), entry("Type=Application\nName=Htop\nExec=htop\nTerminal=true\n"));
        // Only "Calculator" is expected: the localised Name and the action group's Name and Exec
        // must not override the main group.
        Tree.Write(apps + QStringLiteral("org.gnome.Calculator.desktop"),
                   entry("Name[de]=Rechner\nName=Calculator\nExec=gnome-calculator\nType=Application\n"
                         "\n[Desktop Action new-window]\nName=New Window\nExec=other\n"));
        // Named like a listed package.
        Tree.Write(apps + QStringLiteral("py.desktop"), entry("Name=Python3\nExec=py\nType=Application\n"));
        // The NoDisplay, Hidden, Link-type, missing-program, non-program and wine entries are all
        // absent from the menus test's result.
        Tree.Write(apps + QStringLiteral("python3.11.desktop"),
                   entry("Name=Python (v3.11)\nExec=/usr/bin/htop\nType=Application\nNoDisplay=true\n"));
        Tree.Write(apps + QStringLiteral("hidden.desktop"), entry("Name=Hidden\nExec=htop\nType=Application\nHidden=true\n"));
        Tree.Write(apps + QStringLiteral("link.desktop"), entry("Name=Web Site\nType=Link\nURL=https://example.org/\n"));
        Tree.Write(apps + QStringLiteral("broken.desktop"), entry("Name=Broken\nExec=not-installed\nType=Application\n"));
        Tree.Write(apps + QStringLiteral("readme.desktop"),
                   entry("Name=Readme\nExec=/usr/share/doc/readme.txt\nType=Application\n"));
        Tree.Write(apps + QStringLiteral("wine.desktop"),
                   entry("Name=Wine Windows Program Loader\nExec=htop\nType=Application\n"));
        // Of the two entries in this subfolder, only "Acme Viewer 2.1" is in the menus test's
        // expected list.
        Tree.Write(apps + QStringLiteral("kde/acme-viewer.desktop"), entry("Name=Acme Viewer\nExec=/opt/acme/viewer\nType=Application\n"));
        Tree.Write(apps + QStringLiteral("kde/acme-viewer21.desktop"),
                   entry("Name=Acme Viewer 2.1\nExec=/opt/acme/viewer21\nType=Application\n"));
        Tree.Write(apps + QStringLiteral("kde/vlc.desktop"),
                   entry("Name=VLC media player\nExec=/usr/bin/vlc --started-from-file %U\nType=Application\n"));
        // A file name seen before: passed over whatever it holds.
        Tree.Write(QStringLiteral("usr/local/share/applications/htop.desktop"),
                   entry("Name=Htop Local\nExec=htop\nType=Application\n"));

        const QString kim = QStringLiteral("home/kim/.local/share/applications/");
        // The quoted Exec path contains a blank. "My Tool" is expected with no version, although
        // htop.md5sums names a file of the same name.
        Tree.Write(kim + QStringLiteral("mytool.desktop"),
                   entry("Name=My Tool\nExec=\"/home/kim/bin/my tool\" --x\nType=Application\n"));
        // 70000 '#' bytes follow the keys, and "Big" is absent from the menus test's result.
        Tree.Write(kim + QStringLiteral("big.desktop"),
                   entry("Name=Big\nExec=htop\nType=Application\n") + QByteArray(70000, '#'));
        // A reader that opened this FIFO would wait for a writer, so collection must pass it by.
        Tree.Fifo(kim + QStringLiteral("fifo.desktop"));
        Tree.WriteOutside(QStringLiteral("evil.desktop"), entry("Name=Leaked File\nExec=htop\nType=Application\n"));
        // The file link, the folder link "linked", the home folder link home/max and the Desktop
        // link home/lee/Desktop all point outside; none of the "Leaked" names may appear.
        Tree.Link(kim + QStringLiteral("evil.desktop"), Tree.Outside() + QStringLiteral("/evil.desktop"));
        Tree.WriteOutside(QStringLiteral("apps/leaked.desktop"), entry("Name=Leaked Folder\nExec=htop\nType=Application\n"));
        Tree.Link(kim + QStringLiteral("linked"), Tree.Outside() + QStringLiteral("/apps"));
        // The same file name as in the other user's folder, and "Lee Tool" is not expected in the
        // menus result.
        Tree.Write(QStringLiteral("home/lee/.local/share/applications/mytool.desktop"),
                   entry("Name=Lee Tool\nExec=htop\nType=Application\n"));
        // A user's folder that is a link, and a Desktop that is one.
        Tree.WriteOutside(QStringLiteral("max/.local/share/applications/max.desktop"),
                          entry("Name=Leaked Home\nExec=htop\nType=Application\n"));
        Tree.Link(QStringLiteral("home/max"), Tree.Outside() + QStringLiteral("/max"));
        Tree.WriteOutside(QStringLiteral("desk/lee.desktop"), entry("Name=Leaked Desktop\nExec=htop\nType=Application\n"));
        Tree.Link(QStringLiteral("home/lee/Desktop"), Tree.Outside() + QStringLiteral("/desk"));
        Tree.Write(QStringLiteral("home/kim/Desktop/notes.desktop"),
                   entry("Name=Quick Calc\nExec=gnome-calculator\nType=Application\n"));
        Tree.Write(QStringLiteral("home/kim/Desktop/sub/deep.desktop"), entry("Name=Deep\nExec=htop\nType=Application\n"));
        // A plain file among the home folders, which must not be taken as a user.
        Tree.Write(QStringLiteral("home/notes.txt"), "not a user\n");
    }
};

// The processor and the system's answers of the made-up desktop.
void fakeDesktop(TFakeSources &sources)
{
    // The processor vendor, one leaf of values and a brand string with doubled and trailing
    // blanks, which the collected text must show tidied.
    sources.Cpu.SetVendor(0x16, "GenuineIntel");
    sources.Cpu.Leaves[1] = {0x000906EA, 0x00100800, 0x7FFAFBFF, 0xBFEBFBFF};
    sources.Cpu.SetBrand("Intel(R) Core(TM)  i7-8700 CPU @ 3.20GHz  ");
    sources.OnlineCount = 12;
    // Five interfaces with index, name, flags, address and hardware address. wlan0 has flags 0 and
    // is therefore down, and lo is marked loopback.
    sources.Interfaces = {
        netIf(1, "lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1"}, "00:00:00:00:00:00", ARPHRD_LOOPBACK),
        netIf(2, "eno1", IFF_UP, {"192.168.0.17"}, "00:0c:29:3a:11:5e"),
        netIf(3, "wlan0", 0, {"192.168.1.9"}, "00:21:6a:5c:10:02"),
        netIf(4, "enx00e04c680001", IFF_UP, {"10.0.0.5"}, "00:e0:4c:68:00:01"),
        netIf(5, "docker0", IFF_UP, {"172.17.0.1"}, "02:42:ac:11:00:01"),
    };
    // No printers, so the text has none.
    sources.LocalPrinters.clear();
    sources.NetworkPrinters.clear();
    // Each volume gives two sizes. /mnt/nas gets {1, 1} so that measuring a network mount would
    // show in the text, and VolumesAsked records which paths were asked.
    sources.Volumes = {
        {QStringLiteral("/"), {483183820800ull, 125829120000ull}},
        {QStringLiteral("/boot/efi"), {535805952ull, 529211392ull}},
        {QStringLiteral("/home"), {491048140800ull, 300647710720ull}},
        {QStringLiteral("/mnt/pool"), {2000381018112ull, 1000190509056ull}},
        {QStringLiteral("/mnt/scratch"), {4294967296ull, 4290772992ull}},
        {QStringLiteral("/mnt/data share"), {483183820800ull, 125829120000ull}},
        // Would the network drives be measured, this would show.
        {QStringLiteral("/mnt/nas"), {1ull, 1ull}},
    };
}

// The device-class switches are shared state; SetUp turns each one back on, so that a test
// switching some off, such as the class test, does not affect the next one.
class MachineTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
            DeviceClassUnit::DeviceClassAt(i)->Collect = true;
        fakeDesktop(sources_);
    }

    // A fresh tree is built for each test when the fixture is constructed, before SetUp fills
    // sources_.
    TDesktop desktop_;
    TFakeSources sources_;
};

TEST_F(MachineTree, TheWholeComputerGivesTheTextWrittenByHand)
{
    TInventoryFilters filters;
    filters.ScanStartMenu = true;
    filters.ScanDesktop = true;
    TCollectContext context;
    // Root makes every reader look inside the tree, while Sources and the readers built from them
    // supply the answers that come from the system.
    context.Root = desktop_.Tree.Root();
    context.Sources = &sources_;
    context.Readers = InventoryCollectUnit::MakeReaders(sources_);
    const auto inventory = InventoryCollectUnit::Collect(context, filters);
    QString text;
    inventory->SaveToText(text);
    const QByteArray expected =
        testutil::readBytes(testutil::fixture(QStringLiteral("inventory/collect/machine-tree.txt")));
    // A missing fixture file would read as empty; this stops the test before comparing against
    // nothing.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(text.toUtf8(), expected);
    // Where they part.
    const QStringList got = text.split(QStringLiteral("\r\n"));
    const QStringList want = QString::fromUtf8(expected).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < std::max(got.size(), want.size()); ++i) {
        if (got.value(i) != want.value(i)) {
            ADD_FAILURE() << "line " << i + 1 << ": " << got.value(i).toStdString() << " | expected "
                          << want.value(i).toStdString();
            break;
        }
    }

    // Only local file systems are asked for their size.
    EXPECT_EQ(sources_.VolumesAsked,
              (QStringList{QStringLiteral("/"), QStringLiteral("/boot/efi"), QStringLiteral("/home"),
                           QStringLiteral("/mnt/pool"), QStringLiteral("/mnt/scratch"), QStringLiteral("/mnt/data share")}));
    // The forged line stays inside its value.
    const auto parsed = InventoryTextUnit::ParseInventoryText(QStringView(text));
    // The forged product and package strings hold "\r[General]" and a "HostName=" line. Parsing
    // must still yield the host name from the fake sources, so those strings stayed inside their
    // values.
    ASSERT_TRUE(parsed.Inventory);
    EXPECT_EQ(parsed.Inventory->HostName, QStringLiteral("ws-17"));
}

TEST_F(MachineTree, DisksNameThemselvesInNameOrderEachModelOnce)
{
    const THDSerials disks = DiskIdentityUnit::GetHDSerials(desktop_.Tree.Root());
    // Models and Serials are parallel and in disk-name order: nvme0n1, sda, sdb, vdb. sdc is
    // absent, and sdd, sharing sda's model, is dropped with its serial.
    EXPECT_EQ(disks.Models, (QStringList{QStringLiteral("Samsung SSD 970 EVO Plus 500GB"),
                                         QStringLiteral("Samsung SSD 860 EVO 500GB"),
                                         QStringLiteral("SanDisk Cruzer Blade"),
                                         QStringLiteral("Red Hat, Inc. Virtio 1.0 block device")}));
    EXPECT_EQ(disks.Serials, (QStringList{QStringLiteral("S4EVNF0M123456X"), QStringLiteral("S3Z9NB0K123456A"),
                                          QStringLiteral("4C530001231120115142"), QStringLiteral("vdisk-7")}));
    EXPECT_TRUE(disks.ErrorText.isEmpty());
    EXPECT_FALSE(disks.ByMiniport);
}

TEST_F(MachineTree, ClassesSwitchedOffGetNothingFromTheWalk)
{
    // Switched off here and restored by SetUp for the next test.
    for (const char *key : {"Keyboard", "DiskDrive", "Net", "HIDClass"})
        DeviceClassUnit::FindDeviceClassByKey(QLatin1String(key))->Collect = false;
    TInventory inventory;
    // Only the device walk runs here; the fake sources play no part in this test.
    DeviceWalkUnit::ScanDevices(inventory, desktop_.Tree.Root());
    QStringList keys;
    for (const auto &e : inventory.DeviceClasses)
        keys << e->DeviceClass->Key;
    keys.sort();
    // The keys are sorted, so the walk's order does not matter. Net, Keyboard, DiskDrive and
    // HIDClass must be absent, and each remaining key appears once even where several devices
    // share it.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("1394"), QStringLiteral("Battery"), QStringLiteral("CDROM"),
                                 QStringLiteral("FloppyDisk"), QStringLiteral("Image"), QStringLiteral("Infrared"),
                                 QStringLiteral("MEDIA"), QStringLiteral("MTD"), QStringLiteral("MediumChanger"),
                                 QStringLiteral("Modem"), QStringLiteral("Mouse"), QStringLiteral("SCSIAdapter"),
                                 QStringLiteral("SmartCardReader"), QStringLiteral("TapeDrive")}));
}

TEST_F(MachineTree, PackagesAloneWithoutTheMenus)
{
    std::vector<TSoftwareRecord> software;
    // With the first flag alone the result holds package names only, as the expectation shows.
    SoftwareUnit::CollectSoftware(software, true, false, false, desktop_.Tree.Root());
    QStringList names;
    for (const TSoftwareRecord &r : software)
        names << r.Name;
    // dpkg's status order, with auto-installed, removed and half-installed packages left out.
    EXPECT_EQ(names, (QStringList{QStringLiteral("adduser"), QStringLiteral("firefox-esr"), QStringLiteral("heldpkg"),
                                  QStringLiteral("python3"), QStringLiteral("python3-apt"), QStringLiteral("evilpkg")}));
}

TEST_F(MachineTree, MenusAloneKeepEveryProgramTheyFind)
{
    std::vector<TSoftwareRecord> software;
    // With the second flag alone, menu entries are listed. The versions still come from the
    // packages owning each Exec program, and HomePage holds the .desktop file's name.
    SoftwareUnit::CollectSoftware(software, false, true, false, desktop_.Tree.Root());
    QStringList names;
    for (const TSoftwareRecord &r : software)
        names << r.Name + QLatin1Char('|') + r.Version + QLatin1Char('|') + r.HomePage;
    // Without listed packages nothing is left out for being one.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Firefox ESR|115.6.0esr-1~deb12u1|firefox-esr.desktop"),
                                  QStringLiteral("Htop|3.2.2-2|htop.desktop"),
                                  QStringLiteral("Calculator|1:43.0.1-2|org.gnome.Calculator.desktop"),
                                  QStringLiteral("Python3||py.desktop"),
                                  QStringLiteral("Acme Viewer 2.1||acme-viewer21.desktop"),
                                  QStringLiteral("VLC media player|3.0.20-0+deb12u1|vlc.desktop"),
                                  QStringLiteral("My Tool||mytool.desktop")}));
}

TEST_F(MachineTree, WithoutTheAutomaticMarksEveryInstalledPackageIsListed)
{
    // Asserted, so that a wrong path fails here instead of leaving the marks in place.
    ASSERT_TRUE(QFile::remove(desktop_.Tree.Path(QStringLiteral("var/lib/apt/extended_states"))));
    std::vector<TSoftwareRecord> software;
    SoftwareUnit::CollectSoftware(software, true, false, false, desktop_.Tree.Root());
    QStringList names;
    for (const TSoftwareRecord &r : software)
        names << r.Name;
    // All ten installed names in status order, with libc6 once for its two stanzas.
    EXPECT_EQ(names, (QStringList{QStringLiteral("adduser"), QStringLiteral("firefox-esr"),
                                  QStringLiteral("gnome-calculator"), QStringLiteral("libc6"), QStringLiteral("heldpkg"),
                                  QStringLiteral("python3"), QStringLiteral("python3-apt"), QStringLiteral("htop"),
                                  QStringLiteral("vlc-bin"), QStringLiteral("evilpkg")}));
}

// This computer, every part collected, the menus and desktops too: the text
// must reach any collecting computer whole.
TEST(ThisComputer, WholeInventoryStaysWithinTheReceiversLimit)
{
    // Runs on the real computer: there is no Root, and the live readers are used. It turns every
    // class on itself, since the switches are shared.
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
        DeviceClassUnit::DeviceClassAt(i)->Collect = true;
    TInventoryFilters filters;
    filters.ScanStartMenu = true;
    filters.ScanDesktop = true;
    TCollectContext context;
    context.Readers = InventoryCollectUnit::LiveReaders();
    const auto inventory = InventoryCollectUnit::Collect(context, filters);
    QString text;
    inventory->SaveToText(text);
    const QByteArray bytes = text.toUtf8();
    // The size is kept in the test report even when the test passes.
    RecordProperty("InventoryBytes", int(bytes.size()));
    EXPECT_LT(bytes.size(), InventoryTextUnit::MaxTextSize);
    const auto parsed = InventoryTextUnit::ParseInventoryText(bytes);
    ASSERT_TRUE(parsed.Inventory) << parsed.ErrorText.toStdString();
    EXPECT_FALSE(parsed.Inventory->HostName.isEmpty());
    EXPECT_TRUE(parsed.Inventory->HasProcessor);
    // Parsing the text back must give the same number of software entries and drives as the
    // collected inventory.
    EXPECT_EQ(parsed.Inventory->Software.size(), inventory->Software.size());
    EXPECT_EQ(parsed.Inventory->Drives.size(), inventory->Drives.size());
}

} // namespace
