/*
 * Sets up a test fixture shared by both export tests. It fills the global configuration and
 * inventory store with two classes, one department, one computer, one user and one journal field,
 * then adds two computers. Helpers that look up device classes or keep editor pointers depend on
 * SetUp having run in order: classes are registered before device() and definitions are made
 * before value(). TearDown clears the computers and puts the class registration back, so global
 * state does not leak into later tests.
 */
#pragma once
// The store that both exports are tested with: two computers with a little
// of everything the fifteen tables hold, over a class table of two classes
// and one definition of each kind.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryExportUnit.h"
#include "StoreTestUtil.h"

namespace storetest {

constexpr quint64 GiB = 1024ULL * 1024 * 1024;

class ExportStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp returns from SetUp early, so a failed initConfig leaves the rest of
        // the store unbuilt.
        StoreTest::SetUp();
        ErrorsUnit::Init();
        ASSERT_TRUE(initConfig());
        // Clearing first leaves exactly the two classes registered below.
        DeviceClassUnit::ClearDeviceClasses();
        DeviceClassUnit::RegisterDeviceClass(QStringLiteral("Memory"), QStringLiteral("Memory"), 1, {}, false);
        DeviceClassUnit::RegisterDeviceClass(QStringLiteral("Net"), QStringLiteral("Network adapters"), 2, {}, false);
        TInventoryOptions &o = InventoryConfigUnit::Options();
        o.DateTimeFormat = 1;
        o.SQLFileName = path(QStringLiteral("Export.sql"));

        auto lab = std::make_unique<TDepartment>();
        lab->Name = QStringLiteral("Lab");
        lab->Hosts << QStringLiteral("ws-1");
        InventoryConfigUnit::Departments().Clear();
        InventoryConfigUnit::Departments().Add(std::move(lab));
        // define clears its group first, so each parameter group ends up holding only the one
        // definition.
        room_ = define(InventoryConfigUnit::ComputerParameters(), 3, "Room");
        phone_ = define(InventoryConfigUnit::UserParameters(), 5, "Phone");
        InventoryConfigUnit::Journals().Clear();
        auto repairs = std::make_unique<TICPEditors>();
        repairs->ID = 7;
        repairs->Name = QStringLiteral("Repairs");
        // No clearing here because the journal is new. The pointer kept in note_ stays valid after
        // the journal is moved into Journals, since moving a unique_ptr does not move the object.
        note_ = define(*repairs, 8, "Note", false);
        InventoryConfigUnit::Journals().Add(std::move(repairs));

        TInventoryData *ws1 = addComputer("WS-1");
        TInventory &a = *ws1->Inventory;
        a.UserName = QStringLiteral("kim");
        a.IPAddresses = QStringLiteral("10.0.0.5");
        a.MACAddresses = QStringLiteral("00-1b-21-0a-33-4c");
        a.WindowsName = QStringLiteral("Debian 12");
        device(a, "Memory", "512 Mb");
        device(a, "Net", "Intel I219");
        TDriveRecord c;
        c.Letter = QLatin1Char('C');
        c.DriveType = DriveFixed;
        c.Size = 500 * GiB;
        c.Free = 100 * GiB;
        a.Drives.push_back(c);
        // A processor block whose speed is not known.
        a.HasProcessor = a.ShowName = true;
        a.Name = QStringLiteral("Core");
        a.Speed = 2400;
        a.Count = 2;
        // This software name holds a single quote, the room value holds CRLF line breaks, and the
        // journal note holds a tab.
        a.Software.push_back({QStringLiteral("O'K tool"), QStringLiteral("1.0"), QStringLiteral("Dev"), {}});
        ws1->CollectionTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        value(ws1->ComputerValues, room_, "A\r\nB\r\nC");
        auto changes = std::make_unique<TInvEvents>();
        changes->Time = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
        changes->AddNew(ietRemoved, istHardware, QStringLiteral("Old NIC"), {}, QStringLiteral("net"));
        changes->AddNew(ietChanged, istIPAddresses, QStringLiteral("10.0.0.4"), QStringLiteral("10.0.0.5"), {});
        ws1->History.Add(std::move(changes));
        ws1->Users.Add(values("kim"));
        TICPValues *swap = ws1->Records.Add(values("Disk swap"));
        // The ID matches repairs->ID set above, which ties this record to the Repairs journal.
        swap->JournalID = 7;
        value(*swap, note_, "Tab\there");

        // Nothing known but a memory device whose name is no number.
        TInventoryData *ws2 = addComputer("WS-2");
        device(*ws2->Inventory, "Memory", "0); DROP TABLE COMPUTERS; -- Mb");
        value(*ws2->Users.Add(values("lee")), phone_, "555-1234");
    }
    void TearDown() override
    {
        InventoryDataUnit::InventoryDatas().Clear();
        DeviceClassUnit::ClearDeviceClasses();
        // This must come after ClearDeviceClasses, so later tests see a full class registration
        // again.
        DeviceClassUnit::RegisterDeviceClasses(false);
        ErrorsUnit::Destroy();
        StoreTest::TearDown();
    }

    // The returned pointer is owned by the group and stays valid until that group is cleared.
    static TICPEditor *define(TICPEditors &group, int id, const char *caption, bool clear = true)
    {
        if (clear)
            group.Clear();
        auto e = std::make_unique<TICPEditor>();
        e->ID = id;
        e->Caption = QLatin1String(caption);
        return group.Add(std::move(e));
    }
    static std::unique_ptr<TICPValues> values(const char *name)
    {
        auto v = std::make_unique<TICPValues>();
        v->Name = QLatin1String(name);
        return v;
    }
    static void value(TICPValues &values, TICPEditor *editor, const char *text)
    {
        auto v = std::make_unique<TICPValue>();
        v->Editor = editor;
        // The value gets both the editor pointer and its ID, so it needs no Synchronize to be
        // matched to its definition.
        v->EditorID = editor->ID;
        v->Value = QLatin1String(text);
        values.Add(std::move(v));
    }
    static void device(TInventory &inv, const char *classKey, const char *name)
    {
        // FindDeviceClass looks up by key, so only "Memory" and "Net", registered in SetUp, can be
        // used here.
        inv.GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QLatin1String(classKey)), true)
            ->Devices.append(QLatin1String(name));
    }
    TInventoryData *addComputer(const char *host)
    {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QLatin1String(host);
        // Ownership passes to the global store. The returned pointer is valid until TearDown
        // clears it.
        return InventoryDataUnit::InventoryDatas().AddNew(std::move(inv));
    }

    // These point into the configuration groups filled in SetUp and are not owned by the fixture.
    TICPEditor *room_ = nullptr;
    TICPEditor *phone_ = nullptr;
    TICPEditor *note_ = nullptr;
};

} // namespace storetest
