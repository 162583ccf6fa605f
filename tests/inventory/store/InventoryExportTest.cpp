// The inventory as SQL rows: the SQL file against hand-written files, the
// value rules, and the same rows written into databases over ODBC.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryExportUnit.h"
#include "StoreTestUtil.h"

using namespace storetest;
using namespace InventoryExportUnit;

namespace {

constexpr quint64 GiB = 1024ULL * 1024 * 1024;

// Two computers with a little of everything the tables hold, over a class
// table of two classes and one definition of each kind.
class InventoryExportTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ErrorsUnit::Init();
        ASSERT_TRUE(initConfig());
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
        room_ = define(InventoryConfigUnit::ComputerParameters(), 3, "Room");
        phone_ = define(InventoryConfigUnit::UserParameters(), 5, "Phone");
        InventoryConfigUnit::Journals().Clear();
        auto repairs = std::make_unique<TICPEditors>();
        repairs->ID = 7;
        repairs->Name = QStringLiteral("Repairs");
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
        DeviceClassUnit::RegisterDeviceClasses(false);
        ErrorsUnit::Destroy();
        StoreTest::TearDown();
    }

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
        v->EditorID = editor->ID;
        v->Value = QLatin1String(text);
        values.Add(std::move(v));
    }
    static void device(TInventory &inv, const char *classKey, const char *name)
    {
        inv.GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QLatin1String(classKey)), true)
            ->Devices.append(QLatin1String(name));
    }
    TInventoryData *addComputer(const char *host)
    {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QLatin1String(host);
        return InventoryDataUnit::InventoryDatas().AddNew(std::move(inv));
    }

    TICPEditor *room_ = nullptr;
    TICPEditor *phone_ = nullptr;
    TICPEditor *note_ = nullptr;
};

TEST_F(InventoryExportTest, SQLFileAsWrittenByHand)
{
    const QString script = QStringLiteral("DROP TABLE A;\r\nCREATE TABLE A (ID INTEGER);\r\n");
    ASSERT_TRUE(putFile(QStringLiteral("Templates/SQL.sql"), script.toUtf8()));
    struct Row {
        int Separator;
        const char *Custom;
        const char *Golden;
    };
    const Row rows[] = {
        {0, "GO", "Export-semicolon.sql"},
        {1, ";", "Export-semicolon.sql"},
        {1, "GO", "Export-GO.sql"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Golden);
        InventoryConfigUnit::Options().CommandsSeparator = row.Separator;
        InventoryConfigUnit::Options().CustomCommandsSeparator = QLatin1String(row.Custom);
        QString error;
        ASSERT_TRUE(ExportToSQLFile(error)) << error.toStdString();
        EXPECT_EQ(fileBytes(QStringLiteral("Export.sql")).toStdString(),
                  testutil::readBytes(fixture(QLatin1String(row.Golden))).toStdString());
    }
}

TEST_F(InventoryExportTest, MemorySizeIsANumberOrNothing)
{
    const struct {
        const char *Name;
        bool Number;
        qint64 Size;
    } rows[] = {
        {"512 Mb", true, 512},   {"16384 Mb", true, 16384}, {"abc", false, 0},     {" Mb", false, 0},
        {"Mb", false, 0},        {"", false, 0},            {"-1 Mb", false, 0},   {"1e3 Mb", false, 0},
        {"0); DROP TABLE COMPUTERS; -- Mb", false, 0},      {"99999999999999999999 Mb", false, 0},
    };
    for (const auto &row : rows) {
        qint64 size = -7;
        EXPECT_EQ(MemorySize(QLatin1String(row.Name), size), row.Number) << row.Name;
        if (row.Number) {
            EXPECT_EQ(size, row.Size) << row.Name;
        }
    }
}

TEST_F(InventoryExportTest, HistoryFilterAndDatabaseValues)
{
    // With the export filter on, only what passes goes out.
    InventoryConfigUnit::Options().ForExportToSQLFile = true;
    InventoryConfigUnit::Options().HistoryIPAddresses = false;
    std::vector<TExportRow> history;
    ForEachRow(5, TExportTarget::SQLFile, [&](const TExportRow &r) { history.push_back(r); });
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0][3].Str, QStringLiteral("Hardware"));

    // The database takes 0 for no department, the speed even when hidden
    // and 0 for a memory size that is no number.
    std::vector<TExportRow> computers;
    ForEachRow(1, TExportTarget::Database, [&](const TExportRow &r) { computers.push_back(r); });
    ASSERT_EQ(computers.size(), 2u);
    EXPECT_EQ(computers[0][10].Kind, TExportValue::Integer);
    EXPECT_EQ(computers[0][10].Int, 2400);
    EXPECT_EQ(computers[1][1].Kind, TExportValue::Integer);
    EXPECT_EQ(computers[1][1].Int, 0);
    EXPECT_EQ(computers[1][11].Kind, TExportValue::Integer);
    EXPECT_EQ(computers[1][11].Int, 0);
    EXPECT_EQ(computers[1][12].Kind, TExportValue::Null);
}

TEST_F(InventoryExportTest, MissingTemplateWritesNothing)
{
    QString error;
    EXPECT_FALSE(ExportToSQLFile(error));
    EXPECT_TRUE(error.contains(QStringLiteral("SQL.sql"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Export.sql"))));
}

} // namespace
