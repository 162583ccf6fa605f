// The readers of memory, firmware, graphics cards, monitors, sound cards and
// the display mode, over fixture trees.
#include "CollectFakes.h"
#include "HardwareReadersUnit.h"
#include "SystemInfoUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace collecttest;
using namespace HardwareReadersUnit;

namespace {

// A tree of its own: files given as relative name and content.
class TTree {
public:
    QString Root() const { return dir_.path(); }
    void Write(const QString &rel, const QByteArray &bytes)
    {
        ASSERT_TRUE(testutil::writeBytes(dir_.path() + QLatin1Char('/') + rel, bytes)) << qPrintable(rel);
    }

private:
    QTemporaryDir dir_;
};

// A 128-byte EDID block of the maker and product, with the given
// descriptors (18 bytes each) from byte 54.
QByteArray edid(const char *maker, int product, const QList<QByteArray> &descriptors)
{
    QByteArray b(128, '\0');
    b.replace(0, 8, QByteArray("\x00\xff\xff\xff\xff\xff\xff\x00", 8));
    const int m = ((maker[0] - 64) << 10) | ((maker[1] - 64) << 5) | (maker[2] - 64);
    b[8] = char(m >> 8);
    b[9] = char(m & 0xff);
    b[10] = char(product & 0xff);
    b[11] = char(product >> 8);
    for (int i = 0; i < descriptors.size(); ++i)
        b.replace(54 + 18 * i, 18, descriptors[i].leftJustified(18, '\0', true));
    return b;
}

QByteArray textDescriptor(quint8 tag, const QByteArray &text)
{
    return QByteArray(3, '\0') + char(tag) + '\0' + (text + '\n').leftJustified(13, ' ', true);
}

TEST(HardwareReaders, MemoryRoundsUpToWholeMegabytes)
{
    constexpr quint64 mb = 1024 * 1024;
    const struct {
        quint64 Bytes;
        quint64 MB;
    } cases[] = {{0, 0}, {1, 1}, {mb, 1}, {mb + 1, 2}, {512 * mb, 512}, {16487342080ull, 15724}};
    for (const auto &c : cases)
        EXPECT_EQ(GetMemoryMB(c.Bytes), c.MB) << c.Bytes;
}

TEST(HardwareReaders, FirmwareText)
{
    const struct {
        const char *Name;
        const char *Vendor;  // nullptr: no file
        const char *Version;
        const char *Date;
        const char *Expected;
    } cases[] = {
        {"all three", "American Megatrends Inc.\n", "F12\n", "08/14/2019\n", "American Megatrends Inc. F12 08/14/2019"},
        {"no version: two blanks", "SeaBIOS", "", "04/01/2014", "SeaBIOS  04/01/2014"},
        {"no date: nothing at the end", "SeaBIOS", "1.16.2", nullptr, "SeaBIOS 1.16.2"},
        {"no vendor", nullptr, "1.16.2", "04/01/2014", "1.16.2 04/01/2014"},
        {"control characters", "Ven\x01" "dor", "1\t2", "x", "Ven?dor 1?2 x"},
        {"none", nullptr, nullptr, nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TTree tree;
        const QString dmi = QStringLiteral("sys/class/dmi/id/");
        if (c.Vendor)
            tree.Write(dmi + QStringLiteral("bios_vendor"), c.Vendor);
        if (c.Version)
            tree.Write(dmi + QStringLiteral("bios_version"), c.Version);
        if (c.Date)
            tree.Write(dmi + QStringLiteral("bios_date"), c.Date);
        EXPECT_EQ(GetBIOS(tree.Root()), QString::fromUtf8(c.Expected));
    }
}

TEST(HardwareReaders, PciNamesFromTheList)
{
    const QString root = DesktopRoot();
    EXPECT_EQ(PciDeviceName(root, QStringLiteral("8086"), QStringLiteral("1912")),
              QStringLiteral("Intel Corporation HD Graphics 530"));
    EXPECT_EQ(PciDeviceName(root, QStringLiteral("1002"), QStringLiteral("67DF")),
              QStringLiteral("Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/"
                             "580X/590]"));
    // A subsystem line is no device of the vendor; a class is no vendor.
    EXPECT_EQ(PciDeviceName(root, QStringLiteral("1002"), QStringLiteral("0b37")),
              QStringLiteral("PCI device 1002:0b37"));
    EXPECT_EQ(PciDeviceName(root, QStringLiteral("8086"), QStringLiteral("abcd")),
              QStringLiteral("PCI device 8086:abcd"));
    EXPECT_EQ(PciDeviceName(root, QStringLiteral("0300"), QStringLiteral("0000")),
              QStringLiteral("PCI device 0300:0000"));
    TTree none;
    EXPECT_EQ(PciDeviceName(none.Root(), QStringLiteral("8086"), QStringLiteral("1912")),
              QStringLiteral("PCI device 8086:1912"));
}

// The list is read once for all readers of a process, yet a list replaced
// since (an update of the package) is read again.
TEST(HardwareReaders, PciNamesFollowAReplacedList)
{
    TTree tree;
    const QString list = QStringLiteral("usr/share/misc/pci.ids");
    tree.Write(list, "8086  Intel Corporation\n\t1912  HD Graphics 530\n");
    EXPECT_EQ(PciDeviceName(tree.Root(), QStringLiteral("8086"), QStringLiteral("1912")),
              QStringLiteral("Intel Corporation HD Graphics 530"));
    EXPECT_EQ(PciDeviceName(tree.Root(), QStringLiteral("8086"), QStringLiteral("1912")),
              QStringLiteral("Intel Corporation HD Graphics 530"));
    tree.Write(list, "8086  Intel Corporation\n\t1912  HD Graphics 530 (rev 2)\n");
    EXPECT_EQ(PciDeviceName(tree.Root(), QStringLiteral("8086"), QStringLiteral("1912")),
              QStringLiteral("Intel Corporation HD Graphics 530 (rev 2)"));
}

TEST(HardwareReaders, MonitorNameFromEdid)
{
    const QByteArray timing = QByteArray::fromHex("023a801871382d40582c45000f282100001e");
    const QByteArray serial = textDescriptor(0xFF, "ABC123");
    EXPECT_EQ(EdidMonitorName(edid("DEL", 0xA0B4, {timing, serial, textDescriptor(0xFC, "DELL U2412M")})),
              QStringLiteral("DELL U2412M"));
    // Without a name descriptor: the maker's letters and the product code.
    EXPECT_EQ(EdidMonitorName(edid("GSM", 0x5B08, {timing, serial, textDescriptor(0xFE, "LG ULTRAWIDE")})),
              QStringLiteral("GSM5B08"));
    // A name of blanks counts as none.
    EXPECT_EQ(EdidMonitorName(edid("AUO", 0x1, {textDescriptor(0xFC, "   ")})), QStringLiteral("AUO0001"));
    EXPECT_EQ(EdidMonitorName(edid("SAM", 0x0F00, {textDescriptor(0xFC, "S24\x07X")})), QStringLiteral("S24?X"));
    // Not an EDID block.
    EXPECT_EQ(EdidMonitorName(QByteArray()), QString());
    EXPECT_EQ(EdidMonitorName(edid("DEL", 1, {}).left(127)), QString());
    QByteArray badHeader = edid("DEL", 1, {});
    badHeader[1] = 0;
    EXPECT_EQ(EdidMonitorName(badHeader), QString());
}

TEST(HardwareReaders, CardsMonitorsAndVideoMemory)
{
    QStringList display, monitors;
    GetDisplayDevices(display, monitors, DesktopRoot());
    EXPECT_EQ(display, (QStringList{QStringLiteral("Intel Corporation HD Graphics 530"),
                                    QStringLiteral("Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX "
                                                   "470/480/570/570X/580/580X/590]")}));
    EXPECT_EQ(monitors,
              (QStringList{QStringLiteral("DELL U2412M"), QStringLiteral("Generic monitor"), QStringLiteral("GSM5B08")}));

    // Cards in number order; a card that is no PCI device has no name.
    TTree tree;
    for (const char *card : {"card10", "card2"}) {
        tree.Write(QStringLiteral("sys/class/drm/%1/device/vendor").arg(QLatin1String(card)), "0x1234\n");
        tree.Write(QStringLiteral("sys/class/drm/%1/device/device").arg(QLatin1String(card)),
                   card == QLatin1String("card2") ? "0x1111\n" : "0x2222\n");
    }
    tree.Write(QStringLiteral("sys/class/drm/card3/device/uevent"), "DRIVER=vgem\n");
    tree.Write(QStringLiteral("sys/class/drm/card10/device/mem_info_vram_total"), "268435456\n");
    GetDisplayDevices(display, monitors, tree.Root());
    EXPECT_EQ(display, (QStringList{QStringLiteral("PCI device 1234:1111"), QStringLiteral("PCI device 1234:2222")}));
    EXPECT_TRUE(monitors.isEmpty());

    // The memory goes to the entry of its card, found by name, else the first.
    QStringList withSize = display;
    AddVideoMemory(withSize, true, tree.Root());
    EXPECT_EQ(withSize, (QStringList{QStringLiteral("PCI device 1234:1111"), QStringLiteral("PCI device 1234:2222, 256Mb")}));
    QStringList other{QStringLiteral("Some card"), QStringLiteral("Another")};
    AddVideoMemory(other, true, tree.Root());
    EXPECT_EQ(other, (QStringList{QStringLiteral("Some card, 256Mb"), QStringLiteral("Another")}));
    QStringList withoutSize = display;
    AddVideoMemory(withoutSize, false, tree.Root());
    EXPECT_EQ(withoutSize, display);

    // Not a whole number of megabytes: kilobytes.
    tree.Write(QStringLiteral("sys/class/drm/card10/device/mem_info_vram_total"), "268436480\n");
    QStringList kb = display;
    AddVideoMemory(kb, true, tree.Root());
    EXPECT_EQ(kb.last(), QStringLiteral("PCI device 1234:2222, 262145Kb"));
}

TEST(HardwareReaders, SoundCardsByTheirShortNames)
{
    EXPECT_EQ(GetSoundCards(DesktopRoot()), (QStringList{QStringLiteral("HDA Intel PCH"), QStringLiteral("HDA NVidia"),
                                                         QStringLiteral("USB Audio Device With A Rather")}));
    TTree none;
    EXPECT_TRUE(GetSoundCards(none.Root()).isEmpty());
    TTree empty;
    empty.Write(QStringLiteral("proc/asound/cards"), "--- no soundcards ---\n");
    EXPECT_TRUE(GetSoundCards(empty.Root()).isEmpty());
}

TEST(HardwareReaders, DisplayModeFromScreenElseFrameBuffer)
{
    TFakeSources s;
    TScreenMode m = SystemInfoUnit::GetDisplaySettings(s, DesktopRoot());
    EXPECT_EQ(std::tie(m.Width, m.Height, m.BitsPerPixel, m.Frequency), std::make_tuple(2560, 1440, 32, 60));
    s.HasScreen = false;
    m = SystemInfoUnit::GetDisplaySettings(s, DesktopRoot());
    EXPECT_EQ(std::tie(m.Width, m.Height, m.BitsPerPixel, m.Frequency), std::make_tuple(1920, 1080, 32, 0));
    TTree none;
    m = SystemInfoUnit::GetDisplaySettings(s, none.Root());
    EXPECT_EQ(std::tie(m.Width, m.Height, m.BitsPerPixel, m.Frequency), std::make_tuple(0, 0, 0, 0));
    // The tests' offscreen platform shows a made-up screen: not taken.
    TScreenMode live;
    EXPECT_FALSE(CollectSourcesUnit::LiveSources().PrimaryScreen(live));
}

TEST(HardwareReaders, SystemNameFromOsRelease)
{
    QString name, servicePack = QStringLiteral("x");
    SystemInfoUnit::CollectWindows(name, servicePack, DesktopRoot());
    EXPECT_EQ(name, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(servicePack, QString());
}

} // namespace
