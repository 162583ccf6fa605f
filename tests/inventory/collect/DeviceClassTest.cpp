#include "DeviceClassUnit.h"

#include <gtest/gtest.h>

using namespace DeviceClassUnit;

namespace {

// Tests that change records start from, and leave behind, a freshly
// registered standard table.
class DeviceClassTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }
    void TearDown() override { fresh(); }
    static void fresh()
    {
        ClearDeviceClasses();
        RegisterDeviceClasses(false);
    }
    static TDeviceClass *byKey(const char *key)
    {
        for (int i = 0; i < DeviceClassCount(); ++i) {
            if (DeviceClassAt(i)->Key == QLatin1String(key))
                return DeviceClassAt(i);
        }
        return nullptr;
    }
};

} // namespace

TEST_F(DeviceClassTest, StandardTableInRegistrationOrder)
{
    struct Row {
        const char *key;
        int image;
        const char *alias;
        const char *caption;
    };
    const Row rows[] = {
        {"Processor", 0, "", "Processors"},
        {"Memory", 1, "", "Memory"},
        {"BIOS", 30, "", "BIOS"},
        {"Monitor", 2, "", "Monitors"},
        {"Display", 3, "", "Display adapters"},
        {"Keyboard", 27, "", "Keyboards"},
        {"Mouse", 28, "", "Mice and other pointing devices"},
        {"FloppyDisk", 4, "", "Floppy disk drives"},
        {"CDROM", 5, "", "CD-ROM drives"},
        {"DiskDrive", 6, "", "Disk drives"},
        {"TapeDrive", 7, "", "Tape drives"},
        {"Net", 8, "", "Network adapters"},
        {"Modem", 9, "", "Modems"},
        {"SoundCard", 10, "", "Sound cards"},
        {"MEDIA", 10, "", "Sound, video and game controllers"},
        {"SCSIAdapter", 11, "", "SCSI and RAID controllers"},
        {"1394", 3, "Enum1394, SBP2", "IEEE 1394 Devices"},
        {"MultiPortSerial", 3, "", "Multi-port serial adapters"},
        {"MultiFunction", 33, "", "Multifunction adapters"},
        {"PCMCIA", 12, "", "PCMCIA adapters"},
        {"MTD", 12, "", "Memory technology devices"},
        {"SmartCardReader", 13, "", "Smart card readers"},
        {"Infrared", 14, "", "Infrared devices"},
        {"Battery", 15, "", "Batteries"},
        {"HIDClass", 16, "HID", "Human interface devices"},
        {"MediumChanger", 17, "", "Medium changers"},
        {"Image", 18, "", "Imaging devices"},
        {"LocalPrinter", 19, "", "Local printers"},
        {"NetPrinter", 29, "", "Network printers"},
    };
    ASSERT_EQ(DeviceClassCount(), int(std::size(rows)));
    for (int i = 0; i < DeviceClassCount(); ++i) {
        const TDeviceClass *c = DeviceClassAt(i);
        const Row &r = rows[i];
        EXPECT_EQ(c->Index, i);
        EXPECT_EQ(c->Key, QLatin1String(r.key));
        EXPECT_EQ(c->ImageIndex, r.image) << r.key;
        EXPECT_EQ(c->Alias, QLatin1String(r.alias)) << r.key;
        EXPECT_EQ(c->Caption, QString::fromUtf8(r.caption)) << r.key;
        EXPECT_TRUE(c->GUIDName.isEmpty() && c->GUIDAlias.isEmpty()) << r.key;
        EXPECT_TRUE(c->Collect && c->Expand && c->InHistory && c->InComputerReport) << r.key;
    }
    EXPECT_EQ(DeviceClassAt(-1), nullptr);
    EXPECT_EQ(DeviceClassAt(DeviceClassCount()), nullptr);
}

TEST_F(DeviceClassTest, FindDeviceClassByKeyOrAlias)
{
    struct Row {
        const char *name;
        const char *expected; // nullptr: none
    };
    const Row rows[] = {
        {"sbp2", "1394"},         {"SBP2", "1394"},           {"enum1394", "1394"},
        {"m1394, s", "1394"},     {"1394", "1394"},           {"hid", "HIDClass"},
        {"HIDCLASS", "HIDClass"}, {"processor", "Processor"}, {"localprinter", "LocalPrinter"},
        {"", nullptr},            {"Proc", nullptr},          {"Printer", nullptr},
        {"HIDClass2", nullptr},   {" Net", nullptr},          {"Enum1394, SBP2, X", nullptr},
    };
    for (const Row &r : rows) {
        const TDeviceClass *c = FindDeviceClass(QString::fromLatin1(r.name));
        if (!r.expected) {
            EXPECT_EQ(c, nullptr) << r.name;
            continue;
        }
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->Key, QLatin1String(r.expected)) << r.name;
    }
}

TEST_F(DeviceClassTest, EveryKeyFindsItsOwnRecord)
{
    // Inventory text names a class by its key and the reader finds it again
    // by that key: no earlier alias may capture another class's key.
    for (int i = 0; i < DeviceClassCount(); ++i) {
        const TDeviceClass *c = DeviceClassAt(i);
        EXPECT_EQ(FindDeviceClass(c->Key), c) << c->Key.toStdString();
        EXPECT_EQ(FindDeviceClass(c->Key.toUpper()), c) << c->Key.toStdString();
    }
}

TEST_F(DeviceClassTest, ReregisterRenewsOnlyCaptions)
{
    TDeviceClass *net = byKey("Net");
    ASSERT_NE(net, nullptr);
    net->Collect = false;
    net->InHistory = false;
    net->GUIDName = QStringLiteral("{4d36e972-e325-11ce-bfc1-08002be10318}");
    net->Caption = QStringLiteral("stale");
    const int count = DeviceClassCount();

    RegisterDeviceClasses(true);

    EXPECT_EQ(DeviceClassCount(), count);
    EXPECT_EQ(byKey("Net"), net);
    EXPECT_EQ(net->Caption, QStringLiteral("Network adapters"));
    EXPECT_EQ(net->Index, 11);
    EXPECT_FALSE(net->Collect);
    EXPECT_FALSE(net->InHistory);
    EXPECT_EQ(net->GUIDName, QStringLiteral("{4d36e972-e325-11ce-bfc1-08002be10318}"));

    EXPECT_EQ(RegisterDeviceClass(QStringLiteral("NoSuchClass"), QStringLiteral("x"), 1, {}, true),
              nullptr);
    EXPECT_EQ(DeviceClassCount(), count);
}

TEST_F(DeviceClassTest, RegisterAppendsWithNextIndex)
{
    TDeviceClass *c = RegisterDeviceClass(QStringLiteral("Scanner"), QStringLiteral("Scanners"), 40,
                                          QStringLiteral("Sane"), false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Index, 29);
    EXPECT_EQ(DeviceClassAt(29), c);
    EXPECT_TRUE(c->Collect && c->Expand && c->InHistory && c->InComputerReport);
    EXPECT_EQ(FindDeviceClass(QStringLiteral("sane")), c);
}

TEST_F(DeviceClassTest, FindDeviceClassByGUID)
{
    // Nothing learned yet: no GUID finds anything.
    EXPECT_EQ(FindDeviceClassByGUID(QStringLiteral("{4D36E972-E325-11CE-BFC1-08002BE10318}")), nullptr);

    TDeviceClass *net = byKey("Net");
    TDeviceClass *mouse = byKey("Mouse");
    net->GUIDName = QStringLiteral("{4D36E972-E325-11CE-BFC1-08002BE10318}");
    // A second GUID for the class, as learning appends it.
    net->GUIDAlias = QStringLiteral("{AD498944-762F-11D0-8DCB-00C04FC3358C}, ");
    mouse->GUIDName = QStringLiteral("{4D36E96F-E325-11CE-BFC1-08002BE10318}");

    struct Row {
        const char *guid;
        TDeviceClass *expected;
    };
    const Row rows[] = {
        {"{4d36e972-e325-11ce-bfc1-08002be10318}", net},
        {"{AD498944-762F-11D0-8DCB-00C04FC3358C}", net},
        {"{ad498944-762f-11d0-8dcb-00c04fc3358c}", net},
        {"{4D36E96F-E325-11CE-BFC1-08002BE10318}", mouse},
        // GUIDName is compared whole, not as a part.
        {"{4D36E96F", nullptr},
        {"", nullptr},
        {"{00000000-0000-0000-0000-000000000000}", nullptr},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FindDeviceClassByGUID(QString::fromLatin1(r.guid)), r.expected) << r.guid;
}
