// The collection's steps over a made-up computer: its system answers faked,
// its files a fixture tree, and the readers of processor, devices, drives,
// disks and software replaced by recording ones.
#include "CollectFakes.h"
#include "DeviceClassUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryTextUnit.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace collecttest;
using namespace InventoryCollectUnit;

namespace {

// Runs the collection over a made-up computer. A TCollectContext joins three things: the fixture's
// file tree as root, TFakeSources for the system's answers, and readers that return fixed
// processor, device, drive, disk and software data while counting their calls. Collect returns an
// owned TInventory. The tests render it with SaveToText and compare the result against a fixture
// file or against substrings, and often check that ParseInventoryText reads the text back whole. A
// TStatusRecorder captures the "Collecting: …" lines, and so shows which steps ran. Device class
// Collect flags, the global InventoryFilters and the local inventory are process-wide, so the
// fixture resets them before and after every test.
QByteArray render(const TInventory &inv)
{
    QString text;
    inv.SaveToText(text);
    return text.toUtf8();
}

void addDevices(TInventory &inv, const char *key, const QStringList &names)
{
    TDeviceClass *c = DeviceClassUnit::FindDeviceClass(QLatin1String(key));
    ASSERT_NE(c, nullptr) << key;
    // The walk honours the classes' flags itself.
    if (c->Collect)
        inv.GetDevicesOfClass(c, true)->Devices << names;
}

// Returns the devices of the first entry whose class has this key. The list is empty when the
// class was switched off or gained no devices.
QStringList devicesOf(const TInventory &inv, const char *key)
{
    for (const auto &e : inv.DeviceClasses) {
        if (e->DeviceClass && e->DeviceClass->Key == QLatin1String(key))
            return e->Devices;
    }
    return {};
}

// Counts calls per reader. The three flags keep the arguments of the latest software call, which
// shows which software sources were asked for.
struct TCalls {
    int Processor = 0;
    int Devices = 0;
    int Drives = 0;
    int Serials = 0;
    int Software = 0;
    bool Packages = false, StartMenu = false, Desktop = false;
};

// Readers that give the fixture computer's processor, devices, drives, disk
// identities and software, and count their calls.
TCollectReaders recordingReaders(TCalls &calls, QStringList disks, THDSerials serials)
{
    TCollectReaders r;
    // The readers hold calls by reference, so calls must outlive every use of the returned
    // readers; in the fixture it is the member calls_.
    r.CollectProcessor = [&calls](TInventory &inv, const QString &) {
        ++calls.Processor;
        inv.HasProcessor = true;
        inv.Name = QStringLiteral("Intel(R) Core(TM) i7-6700 CPU @ 3.40GHz");
        inv.ShowName = true;
        inv.Speed = 3400;
        inv.ShowSpeed = true;
        inv.Count = 8;
    };
    // Disks are captured by value, so each collection gets its own list.
    r.ScanDevices = [&calls, disks](TInventory &inv, const QString &) {
        ++calls.Devices;
        addDevices(inv, "Keyboard", {QStringLiteral("AT Translated Set 2 keyboard")});
        addDevices(inv, "DiskDrive", disks);
        addDevices(inv, "Net", {QStringLiteral("Intel Corporation Ethernet Connection (2) I219-V")});
    };
    r.GetDrives = [&calls](std::vector<TDriveRecord> &drives, const QString &) {
        ++calls.Drives;
        drives.push_back({QLatin1Char('C'), DriveFixed, 125829120000ull, 483183820800ull, false,
                          QStringLiteral("ext4"), 0x800001});
        drives.push_back({QLatin1Char('D'), DriveCDROM, 0, 0, false, {}, 0});
    };
    // The serials are returned by value on every call, so a reader called repeatedly gives the
    // same identities each time.
    r.GetHDSerials = [&calls, serials](const QString &) {
        ++calls.Serials;
        return serials;
    };
    r.CollectSoftware = [&calls](std::vector<TSoftwareRecord> &software, bool packages, bool startMenu,
                                 bool desktop, const QString &) {
        ++calls.Software;
        calls.Packages = packages;
        calls.StartMenu = startMenu;
        calls.Desktop = desktop;
        software.push_back({QStringLiteral("dpkg"), QStringLiteral("1.21.22"), QStringLiteral("Dpkg Developers"), {}});
    };
    return r;
}

// The middle entry is a floppy, which the collection moves to the FloppyDisk class. The first
// matches the single identity from oneSerial.
const QStringList g_disks{QStringLiteral("Samsung SSD 860 EVO 500GB"), QStringLiteral("Floppy disk drive"),
                          QStringLiteral("WDC WD10EZEX-08WN4A0")};

THDSerials oneSerial()
{
    THDSerials s;
    s.Models << QStringLiteral("Samsung SSD 860 EVO 500GB");
    s.Serials << QStringLiteral("S3Z9NB0K123456A");
    return s;
}

// Adds the "Collecting: " prefix that every status caption carries, for comparison with what
// TStatusRecorder saw.
QStringList captions(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *c : list)
        out << QStringLiteral("Collecting: ") + QLatin1String(c);
    return out;
}

class CollectDriver : public ::testing::Test {
protected:
    // Puts back every piece of shared state the tests change: all classes collected, default
    // filters, and no local inventory.
    void SetUp() override
    {
        for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
            DeviceClassUnit::DeviceClassAt(i)->Collect = true;
        InventoryFilters() = TInventoryFilters();
        FreeLocalInventory();
    }
    // Also cleaning up on exit keeps class flags that a test switched off from leaking into later
    // tests.
    void TearDown() override { SetUp(); }

    // Builds a fresh context on each call, with the readers bound to calls_, so the counts add up
    // across calls until calls_ is reset.
    std::unique_ptr<TInventory> collect(const TInventoryFilters &filters, QStringList disks = g_disks,
                                        THDSerials serials = oneSerial())
    {
        TCollectContext context;
        context.Root = DesktopRoot();
        context.Sources = &sources_;
        context.Readers = recordingReaders(calls_, std::move(disks), std::move(serials));
        return Collect(context, filters);
    }
    // Static, so the lambdas in the table of cases can call it without capturing the fixture.
    static void setCollect(const char *key, bool on)
    {
        TDeviceClass *c = DeviceClassUnit::FindDeviceClass(QLatin1String(key));
        ASSERT_NE(c, nullptr) << key;
        c->Collect = on;
    }

    TFakeSources sources_;
    TCalls calls_;
};

TEST_F(CollectDriver, FixtureComputerGivesItsWholeTextStepByStep)
{
    TStatusRecorder status;
    // With default filters every step runs, and the captions come in this order. The software
    // reader is asked for packages only, because both shortcut scans are off by default.
    const auto inv = collect(TInventoryFilters());
    EXPECT_EQ(render(*inv), testutil::readBytes(testutil::fixture(
                                QStringLiteral("inventory/collect/sysroot-desktop.txt"))));
    EXPECT_EQ(status.Lines,
              captions({"User name", "User full name", "Network initialization", "Computer name", "IP address",
                        "MAC address", "Windows", "Processor", "Memory", "BIOS", "Devices", "Network cards",
                        "Drives", "Printers", "Display adapters and monitors", "Video memory size",
                        "Display settings", "Hard drives serial numbers", "Sound cards", "Software"}));
    EXPECT_TRUE(calls_.Packages);
    EXPECT_FALSE(calls_.StartMenu);
    EXPECT_FALSE(calls_.Desktop);
}

// Each filter and class switched off alone: what leaves the text, and which
// step no longer runs.
TEST_F(CollectDriver, EachFilterAndClassLeavesOutItsPart)
{
    // Present substrings must appear in the text and Absent ones must not. The captions in
    // CaptionsAbsent must not be shown. Check, when set, tests the reader call counts.
    struct TCase {
        const char *Name;
        std::function<void(TInventoryFilters &)> Set;
        std::vector<const char *> Present;
        std::vector<const char *> Absent;
        std::vector<const char *> CaptionsAbsent;
        std::function<void(const TCalls &)> Check;
    };
    // Builds a setter that clears one filter through its pointer-to-member.
    const auto off = [](bool TInventoryFilters::*flag) {
        return [flag](TInventoryFilters &f) { f.*flag = false; };
    };
    // Changes the global class table rather than the filters; SetUp at the start of the next case
    // undoes it.
    const auto classOff = [](std::vector<const char *> keys) {
        return [keys](TInventoryFilters &) {
            for (const char *k : keys)
                setCollect(k, false);
        };
    };
    const TCase cases[] = {
        {"UserName", off(&TInventoryFilters::UserName), {"\r\n UserName=Skipped\r\n"}, {"Bergstr"},
         {"User name", "User full name"}, {}},
        {"IPAddresses", off(&TInventoryFilters::IPAddresses), {"\r\n IPAddresses=Skipped\r\n"}, {"192.168"},
         {"IP address"}, {}},
        {"MACAddresses", off(&TInventoryFilters::MACAddresses), {"\r\n MACAddresses=Skipped\r\n"}, {"00-0c-29"},
         {"MAC address"}, {}},
        {"WindowsVersion", off(&TInventoryFilters::WindowsVersion),
         {"\r\n WindowsName=Skipped\r\n WindowsSP=Skipped\r\n"}, {"Debian"}, {"Windows"}, {}},
        {"LocalDiskDrives", off(&TInventoryFilters::LocalDiskDrives), {}, {"[Drive"}, {"Drives"},
         [](const TCalls &c) { EXPECT_EQ(c.Drives, 0); }},
        {"Software", off(&TInventoryFilters::Software), {}, {"[SW"}, {"Software"},
         [](const TCalls &c) { EXPECT_EQ(c.Software, 0); }},
        {"DisplaySettings", off(&TInventoryFilters::DisplaySettings), {}, {"[DisplaySettings]"},
         {"Display settings"}, {}},
        {"VideoMemory", off(&TInventoryFilters::VideoMemory), {"590]\r\n"}, {"8192Mb"}, {"Video memory size"}, {}},
        {"HDSerials", off(&TInventoryFilters::HDSerials), {"Name=Samsung SSD 860 EVO 500GB\r\n", "WDC"},
         {"(Serial:"}, {"Hard drives serial numbers"}, [](const TCalls &c) { EXPECT_EQ(c.Serials, 0); }},
        {"HDWithoutSerials", off(&TInventoryFilters::HDWithoutSerials), {"(Serial: S3Z9NB0K123456A)"}, {"WDC"}, {},
         {}},
        {"class Processor", classOff({"Processor"}), {}, {"Class=Processor", "[Processor]"}, {"Processor"},
         [](const TCalls &c) { EXPECT_EQ(c.Processor, 0); }},
        {"class Memory", classOff({"Memory"}), {}, {"Class=Memory"}, {"Memory"}, {}},
        {"class BIOS", classOff({"BIOS"}), {}, {"Class=BIOS"}, {"BIOS"}, {}},
        // A display class switched off gains no memory entry either.
        {"class Display", classOff({"Display"}), {"Class=Monitor"}, {"Class=Display", "8192Mb"},
         {"Video memory size"}, {}},
        {"class Monitor", classOff({"Monitor"}), {"Class=Display"}, {"Class=Monitor"}, {}, {}},
        {"classes Display and Monitor", classOff({"Display", "Monitor"}), {}, {"Class=Display", "Class=Monitor"},
         {"Display adapters and monitors"}, {}},
        {"class FloppyDisk", classOff({"FloppyDisk"}), {"WDC"}, {"Floppy"}, {}, {}},
        {"class DiskDrive", classOff({"DiskDrive"}), {}, {"Class=DiskDrive", "Floppy"},
         {"Hard drives serial numbers"}, [](const TCalls &c) { EXPECT_EQ(c.Serials, 0); }},
        {"class Net", classOff({"Net"}), {"Class=NetPrinter"}, {"Class=Net\r\n"}, {"Network cards"}, {}},
        {"class SoundCard", classOff({"SoundCard"}), {}, {"Class=SoundCard"}, {"Sound cards"}, {}},
        {"class LocalPrinter", classOff({"LocalPrinter"}), {"Front-Desk"}, {"Office-Laser"}, {}, {}},
        {"classes LocalPrinter and NetPrinter", classOff({"LocalPrinter", "NetPrinter"}), {},
         {"Office-Laser", "Front-Desk"}, {"Printers"}, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from all classes on and zeroed counts, so only this case's single
        // change is in effect.
        SetUp();
        calls_ = {};
        TInventoryFilters filters;
        c.Set(filters);
        // Created inside the loop, so each case records only its own captions, and the handler is
        // removed when the iteration ends.
        TStatusRecorder status;
        const QByteArray text = render(*collect(filters));
        for (const char *p : c.Present)
            EXPECT_TRUE(text.contains(p)) << p;
        for (const char *a : c.Absent)
            EXPECT_FALSE(text.contains(a)) << a;
        for (const char *caption : c.CaptionsAbsent)
            EXPECT_FALSE(status.Lines.contains(QStringLiteral("Collecting: ") + QLatin1String(caption))) << caption;
        if (c.Check)
            c.Check(calls_);
        // Whatever is left out, the text still reads back whole.
        const auto parsed = InventoryTextUnit::ParseInventoryText(text);
        ASSERT_TRUE(parsed.Inventory);
        // Rendering the parsed inventory again must give the same bytes, which shows that nothing
        // in the text is lost when read back.
        EXPECT_EQ(render(*parsed.Inventory), text);
    }
}

// With package software off but a shortcut scan on, the software step still runs once, asking only
// for the desktop.
TEST_F(CollectDriver, ShortcutScansAloneStillRunTheSoftwareStep)
{
    TInventoryFilters filters;
    filters.Software = false;
    filters.ScanDesktop = true;
    collect(filters);
    EXPECT_EQ(calls_.Software, 1);
    EXPECT_FALSE(calls_.Packages);
    EXPECT_FALSE(calls_.StartMenu);
    EXPECT_TRUE(calls_.Desktop);
}

// With every filter and class off, the host name still comes out, cut at the first dot:
// "ws-17.example.lan" becomes "ws-17". The extra values from the fixture tree also remain.
// "Owner==Kim" is name "Owner" with value "=Kim", split at the first ':' as in the ExtraValues
// test. Only three captions are shown.
TEST_F(CollectDriver, EverythingOffLeavesTheNameSkippedTextsAndExtraValues)
{
    TInventoryFilters filters;
    for (bool TInventoryFilters::*flag :
         {&TInventoryFilters::UserName, &TInventoryFilters::WindowsVersion, &TInventoryFilters::IPAddresses,
          &TInventoryFilters::MACAddresses, &TInventoryFilters::LocalDiskDrives, &TInventoryFilters::Software,
          &TInventoryFilters::HDSerials, &TInventoryFilters::DisplaySettings, &TInventoryFilters::VideoMemory,
          &TInventoryFilters::HDWithoutSerials})
        filters.*flag = false;
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i)
        DeviceClassUnit::DeviceClassAt(i)->Collect = false;
    TStatusRecorder status;
    const auto inv = collect(filters);
    EXPECT_EQ(render(*inv), QByteArray("[General]\r\n"
                                       " UserName=Skipped\r\n"
                                       " HostName=ws-17\r\n"
                                       " IPAddresses=Skipped\r\n"
                                       " MACAddresses=Skipped\r\n"
                                       " WindowsName=Skipped\r\n"
                                       " WindowsSP=Skipped\r\n"
                                       "[Additional]\r\n"
                                       " Room=214\r\n"
                                       " Owner==Kim\r\n"
                                       " Tab=x\r\n"
                                       " Asset=A=1;2\r\n"));
    EXPECT_FALSE(inv->HasDisplaySettings);
    EXPECT_FALSE(inv->HasProcessor);
    EXPECT_TRUE(inv->Drives.empty());
    EXPECT_TRUE(inv->Software.empty());
    EXPECT_EQ(calls_.Processor + calls_.Drives + calls_.Serials + calls_.Software, 0);
    EXPECT_EQ(status.Lines, captions({"Network initialization", "Computer name", "Devices"}));
}

TEST_F(CollectDriver, FloppiesMoveToTheirClassOrGo)
{
    // Floppies are recognised regardless of case: both "Floppy" and "FLOPPY" move.
    const QStringList disks{QStringLiteral("Floppy disk drive"), QStringLiteral("WDC WD10EZEX-08WN4A0"),
                            QStringLiteral("USB FLOPPY Drive")};
    TInventoryFilters filters;
    // Serials are off, so the disk names stay plain and the results can be compared directly.
    filters.HDSerials = false;
    auto inv = collect(filters, disks);
    EXPECT_EQ(devicesOf(*inv, "DiskDrive"), QStringList{QStringLiteral("WDC WD10EZEX-08WN4A0")});
    // Walked from the last device to the first.
    EXPECT_EQ(devicesOf(*inv, "FloppyDisk"),
              (QStringList{QStringLiteral("USB FLOPPY Drive"), QStringLiteral("Floppy disk drive")}));

    // With the class off, floppies are dropped instead of staying among the hard drives.
    setCollect("FloppyDisk", false);
    inv = collect(filters, disks);
    EXPECT_EQ(devicesOf(*inv, "DiskDrive"), QStringList{QStringLiteral("WDC WD10EZEX-08WN4A0")});
    EXPECT_TRUE(devicesOf(*inv, "FloppyDisk").isEmpty());
}

TEST_F(CollectDriver, DiskIdentitiesReplaceOrJoinTheListedDisks)
{
    const QString a = QStringLiteral("Samsung SSD 860 EVO 500GB"), b = QStringLiteral("WDC WD10EZEX-08WN4A0"),
                  c = QStringLiteral("QEMU HARDDISK");
    // The identities get serials "SN1", "SN2", … in list order, so model a becomes "a (Serial:
    // SN1)".
    const auto serials = [](QStringList models, bool byMiniport, QString error = {}) {
        THDSerials s;
        s.Models = models;
        for (qsizetype i = 0; i < models.size(); ++i)
            s.Serials << QStringLiteral("SN%1").arg(i + 1);
        s.ByMiniport = byMiniport;
        s.ErrorText = error;
        return s;
    };
    const QString aSerial = a + QStringLiteral(" (Serial: SN1)"), bSerial = b + QStringLiteral(" (Serial: SN2)");
    struct TCase {
        const char *Name;
        QStringList Disks;
        THDSerials Serials;
        bool WithoutSerials;
        QStringList Expected;
    };
    // Identified disks take their serial and the identity's own spelling of the name: an
    // upper-cased listing becomes aSerial. Unidentified disks stay only when HDWithoutSerials is
    // on and the identities did not come through a controller (ByMiniport). Identities that match
    // no listed disk are appended at the end. When nothing was identified, the listed names are
    // kept.
    const TCase cases[] = {
        {"fewer identified: the third keeps its name", {a, b, c}, serials({a, b}, false), true, {aSerial, bSerial, c}},
        {"without HDWithoutSerials only the identified", {a, b, c}, serials({a, b}, false), false, {aSerial, bSerial}},
        {"identified behind a controller", {a, b, c}, serials({a, b}, true), true, {aSerial, bSerial}},
        {"as many identified as listed", {a, b}, serials({a, b}, false), true, {aSerial, bSerial}},
        {"a name matches ignoring case", {a.toUpper(), c}, serials({a}, false), true, {aSerial, c}},
        {"an unlisted disk is appended", {c, b}, serials({a}, false), true, {c, b, aSerial}},
        {"nothing identified", {a, b}, serials({}, false, QStringLiteral("no answer")), true, {a, b}},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Name);
        TInventoryFilters filters;
        filters.HDWithoutSerials = t.WithoutSerials;
        TStatusRecorder status;
        const auto inv = collect(filters, t.Disks, t.Serials);
        EXPECT_EQ(devicesOf(*inv, "DiskDrive"), t.Expected);
        // An error is shown only when nothing answered.
        EXPECT_EQ(status.Lines.contains(QStringLiteral("Collecting:   no answer")), !t.Serials.ErrorText.isEmpty());
    }
}

TEST(ExtraValues, SplitAtTheFirstColonOrEqualsSign)
{
    const struct {
        const char *Line;
        const char *Name;  // nullptr: no value
        const char *Value;
    } cases[] = {
        {"Room = 214", "Room", "214"},
        {"Owner:=Kim", "Owner", "=Kim"},
        {"Asset=A:1", "Asset", "A:1"},
        {"no separator here", nullptr, nullptr},
        {"Empty =", nullptr, nullptr},
        {" = no name", nullptr, nullptr},
        {"\tTab\t = x\x01", "Tab", "x"},
        // It would be written as a section header.
        {"[General] = evil", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Line);
        QStringList names, values;
        // A line is split at its first ':' or '=', and name and value are trimmed of whitespace
        // and control characters, as "\tTab\t = x\x01" gives "Tab" and "x". A line with no
        // separator, or with an empty name or value after trimming, adds nothing.
        ParseExtraValues(QString::fromUtf8(c.Line), names, values);
        if (!c.Name) {
            EXPECT_TRUE(names.isEmpty());
            EXPECT_TRUE(values.isEmpty());
            continue;
        }
        EXPECT_EQ(names, QStringList{QString::fromUtf8(c.Name)});
        EXPECT_EQ(values, QStringList{QString::fromUtf8(c.Value)});
    }
    // Names are not made unique; any line end separates.
    QStringList names, values;
    // Each of "\r", "\n" and "\r\n" ends a line, and a repeated name is kept as a separate entry.
    ParseExtraValues(QStringLiteral("A=1\rA=2\nB=3\r\n"), names, values);
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(values, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

// This computer, collected for real.
TEST_F(CollectDriver, LocalCollectionHappensOnceAndNeverInsideItself)
{
    EXPECT_EQ(LocalInventory(), nullptr);
    int nested = 0;
    // The handler runs during the collection and calls CollectInventory again. The nested call has
    // to return without starting a second collection while IsCollecting is true.
    ServiceUnit::WaitStatusHandler.Install([&nested](const QString &) {
        // The status line serves events: a refresh may ask again meanwhile.
        EXPECT_TRUE(IsCollecting());
        CollectInventory();
        ++nested;
    });
    CollectInventory();
    ServiceUnit::WaitStatusHandler.Install(nullptr);
    EXPECT_GT(nested, 0);
    EXPECT_FALSE(IsCollecting());
    TInventory *first = LocalInventory();
    ASSERT_NE(first, nullptr);

    char host[256] = {};
    // The buffer is zeroed and only size - 1 bytes are offered, so the name stays NUL-terminated
    // even if gethostname truncates it.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // HostName keeps only the part before the first dot.
    EXPECT_EQ(first->HostName, QString::fromLocal8Bit(host).section(QLatin1Char('.'), 0, 0));
    EXPECT_FALSE(first->WindowsName.isEmpty());
    QString text;
    first->SaveToText(text);
    EXPECT_TRUE(InventoryTextUnit::ParseInventoryText(QStringView(text)).Inventory);

    // A second call keeps the inventory already collected: the pointer stays the same, until
    // FreeLocalInventory drops it.
    CollectInventory();
    EXPECT_EQ(LocalInventory(), first);
    FreeLocalInventory();
    EXPECT_EQ(LocalInventory(), nullptr);
}

} // namespace
