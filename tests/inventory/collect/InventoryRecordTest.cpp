#include "DeviceClassUnit.h"
#include "InventoryRecordUnit.h"

#include <gtest/gtest.h>

using namespace InventoryRecordUnit;

TEST(InventoryRecordTest, DriveTypeNamesBothWays)
{
    struct Row {
        qint32 code;
        const char *text;
    };
    for (const Row &r : {Row{2, "Removable"}, Row{3, "Fixed"}, Row{4, "Network"}, Row{5, "CD ROM"},
                         Row{6, "Ram"}, Row{10, "Subst"}}) {
        EXPECT_EQ(GetDriveTypeName(r.code), QLatin1String(r.text));
        EXPECT_EQ(GetDriveTypeByName(QLatin1String(r.text)), r.code) << r.text;
    }
    for (qint32 code : {0, 1, 7, 9, 11, -1})
        EXPECT_EQ(GetDriveTypeName(code), QStringLiteral("Unknown")) << code;
    // The reverse lookup is exact.
    for (const char *text : {"cd rom", "CD-ROM", "fixed", "Fixed ", "Unknown", ""})
        EXPECT_EQ(GetDriveTypeByName(QLatin1String(text)), 0) << text;
}

TEST(InventoryRecordTest, ProcessorText)
{
    struct Row {
        bool has, showName, showSpeed, showSerial;
        qint32 count;
        const char *expected;
    };
    const Row rows[] = {
        {true, true, true, true, 2, "2x Intel Pentium 4 2400 (Serial: 0F29-0000)"},
        {true, true, true, false, 1, "Intel Pentium 4 2400"},
        {true, true, false, false, 0, "Intel Pentium 4"},
        {true, false, true, false, 4, "4x 2400"},
        {true, false, false, true, 1, "(Serial: 0F29-0000)"},
        {true, false, false, false, 2, "2x"},
        // Nothing shown: empty even with the block valid.
        {true, false, false, false, 1, ""},
        {false, true, true, true, 2, ""},
    };
    for (const Row &r : rows) {
        TInventory inv;
        inv.HasProcessor = r.has;
        inv.ShowName = r.showName;
        inv.ShowSpeed = r.showSpeed;
        inv.ShowSerial = r.showSerial;
        inv.Count = r.count;
        inv.Name = QStringLiteral("Intel Pentium 4");
        inv.Speed = 2400;
        inv.Serial = QStringLiteral("0F29-0000");
        EXPECT_EQ(inv.GetProcessorText(), QLatin1String(r.expected)) << r.expected;
    }
}

TEST(InventoryRecordTest, DiskTotalsLeaveOutSubstitutedDrives)
{
    TInventory inv;
    EXPECT_EQ(inv.GetDiskTotal(), 0u);
    EXPECT_FALSE(inv.HasCompressedDrive());

    const quint64 tb = 1000204886016ull;
    inv.Drives.push_back({QLatin1Char('C'), DriveFixed, 400000000000ull, tb, false, {}, 1});
    inv.Drives.push_back({QLatin1Char('D'), DriveSubst, 400000000000ull, tb, false, {}, 1});
    inv.Drives.push_back({QLatin1Char('E'), DriveFixed, 5ull << 40, 6ull << 40, false, {}, 2});
    inv.Drives.push_back({QLatin1Char('F'), DriveCDROM, 0, 0, false, {}, 0});
    EXPECT_EQ(inv.GetDiskTotal(), tb + (6ull << 40));
    EXPECT_EQ(inv.GetDiskFree(), 400000000000ull + (5ull << 40));
    EXPECT_FALSE(inv.HasCompressedDrive());

    inv.Drives[1].Compressed = true; // any drive counts, a substituted one too
    EXPECT_TRUE(inv.HasCompressedDrive());
}

TEST(InventoryRecordTest, GetDevicesOfClassByIdentity)
{
    TDeviceClass *net = DeviceClassUnit::FindDeviceClass(QStringLiteral("Net"));
    TDeviceClass *mouse = DeviceClassUnit::FindDeviceClass(QStringLiteral("Mouse"));
    // A record with the same key is still another class.
    TDeviceClass lookalike = *net;

    TInventory inv;
    EXPECT_EQ(inv.GetDevicesOfClass(net, false), nullptr);
    EXPECT_TRUE(inv.DeviceClasses.empty());

    TDevicesOfDeviceClass *nets = inv.GetDevicesOfClass(net, true);
    ASSERT_NE(nets, nullptr);
    EXPECT_EQ(nets->DeviceClass, net);
    nets->Devices << QStringLiteral("eth0");
    EXPECT_EQ(inv.GetDevicesOfClass(net, true), nets);
    EXPECT_EQ(inv.GetDevicesOfClass(net, false), nets);
    EXPECT_EQ(inv.GetDevicesOfClass(&lookalike, false), nullptr);

    TDevicesOfDeviceClass *mice = inv.GetDevicesOfClass(mouse, true);
    ASSERT_EQ(inv.DeviceClasses.size(), 2u);
    EXPECT_EQ(inv.DeviceClasses[0].get(), nets);
    EXPECT_EQ(inv.DeviceClasses[1].get(), mice);
    // Earlier entries stay where they were as the list grows.
    EXPECT_EQ(nets->Devices, QStringList{QStringLiteral("eth0")});
}
