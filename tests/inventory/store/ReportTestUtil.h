/*
 * Builds the shared fixture for the report and export tests on top of StoreTest's program folder:
 * two inventory records, two departments and copied templates. The free helpers locate report
 * fixtures, append devices, set a field by its editor caption and look up a journal id.
 * ReportTest::SetUp uses them only after reading the settings, because the captions and journals
 * they search come from that configuration. The plain workstation WS-1 carries devices, a drive, a
 * user, a journal record and history, while ws-0 carries markup, quotes and placeholder-like
 * texts. TearDown undoes the UI host and error list before StoreTest clears the records.
 */
#pragma once
// Two computers for the report and export tests: a plain workstation with a
// department, history, values, a user and a journal record, and a computer
// whose every text is hostile (markup, quotes, its own placeholders). The
// golden files in tests/fixtures/inventory/reports/expected/ were written by
// hand from these values.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "ScriptedUiHost.h"
#include "StoreTestUtil.h"
#include "UiHost.h"

#include <QDir>
#include <QFile>

namespace reporttest {

// Bytes in one gibibyte; the workstation's drive C is 500 GiB (536870912000 bytes) with 100 GiB
// free.
constexpr quint64 GiB = 1024ULL * 1024 * 1024;

// Paths are relative to the inventory/reports fixture folder. expected reads a golden from its
// expected subfolder as raw bytes, so line ends take part in comparisons.
inline QString reportFixture(const QString &rel)
{
    return testutil::fixture(QStringLiteral("inventory/reports/") + rel);
}
inline QByteArray expected(const QString &rel) { return testutil::readBytes(reportFixture(QStringLiteral("expected/") + rel)); }

// Appends a device name to the list the inventory keeps for the class found by key, such as
// "Memory" or "Net".
inline void addDevice(TInventory &inv, const char *classKey, const QString &name)
{
    inv.GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QLatin1String(classKey)), true)->Devices.append(name);
}

// Sets the first value whose editor caption matches, skipping values without an editor. An unknown
// caption adds a non-fatal failure, and the test goes on.
inline void setValue(TICPValues &values, const char *caption, const QString &value)
{
    for (TICPValue *v : values)
        if (v->Editor && v->Editor->Caption == QLatin1String(caption)) {
            v->Value = value;
            return;
        }
    ADD_FAILURE() << "no field " << caption;
}

// Returns the id of the first journal with this name, or -1 when no journal of that name is
// configured.
inline int journalID(const char *name)
{
    for (const TICPEditors *j : InventoryConfigUnit::Journals())
        if (j->Name == QLatin1String(name))
            return j->ID;
    return -1;
}

class ReportTest : public storetest::StoreTest {
protected:
    // The order matters. StoreTest sets the program folder, initConfig reads the settings holding
    // the fields and journals, templates are copied into that folder, and the records that need
    // all of these are built last.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(initConfig());
        installTemplates();
        SetUiHost(&host);
        ErrorsUnit::Init();
        workstation = addWorkstation();
        hostile = addHostile();
        // Office 2 holds WS-1. The second department names a host that has no record and has an
        // ampersand and angle brackets in its name, so exports show an empty department whose name
        // must be escaped.
        auto office = std::make_unique<TDepartment>();
        office->Name = QStringLiteral("Office 2");
        office->Hosts = {QStringLiteral("WS-1")};
        InventoryConfigUnit::Departments().Add(std::move(office));
        auto lab = std::make_unique<TDepartment>();
        lab->Name = QStringLiteral("Empty & <Lab>");
        lab->Hosts = {QStringLiteral("gone")};
        InventoryConfigUnit::Departments().Add(std::move(lab));
    }
    void TearDown() override
    {
        // Undoes SetUp's error list and UI host before StoreTest clears the records and the
        // configuration.
        ErrorsUnit::Destroy();
        SetUiHost(nullptr);
        StoreTest::TearDown();
    }

    void installTemplates()
    {
        // Copies every file of the fixture Templates folder into the program's Templates folder; a
        // failed copy aborts SetUp.
        QDir().mkpath(path(QStringLiteral("Templates")));
        const QDir src(reportFixture(QStringLiteral("Templates")));
        for (const QString &f : src.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(src.filePath(f), path(QStringLiteral("Templates/") + f)));
    }

    // Wraps an inventory in a record marked for reports and hands it to the global list, which
    // owns it. The returned pointer is used until StoreTest::TearDown clears that list.
    TInventoryData *addRecord(std::unique_ptr<TInventory> inv)
    {
        auto data = std::make_unique<TInventoryData>();
        data->AssignInventory(std::move(inv));
        data->SynchronizeICP();
        data->InReport = true;
        return InventoryDataUnit::InventoryDatas().Add(std::move(data));
    }

    TInventoryData *addWorkstation()
    {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QStringLiteral("WS-1");
        inv->UserName = QStringLiteral("kim");
        inv->IPAddresses = QStringLiteral("10.0.0.5");
        inv->MACAddresses = QStringLiteral("00-1b-21-0a-33-4c");
        inv->WindowsName = QStringLiteral("Debian GNU/Linux 12");
        addDevice(*inv, "Memory", QStringLiteral("8192 Mb"));
        addDevice(*inv, "Net", QStringLiteral("Intel I219-LM"));
        // A single fixed drive C: 500 GiB in size with 100 GiB free.
        TDriveRecord c;
        c.Letter = QLatin1Char('C');
        c.DriveType = DriveFixed;
        c.Size = 500 * GiB;
        c.Free = 100 * GiB;
        inv->Drives.push_back(c);
        inv->HasProcessor = inv->ShowName = inv->ShowSpeed = true;
        inv->Name = QStringLiteral("Core i5");
        inv->Speed = 2400;
        inv->Count = 1;
        inv->HasDisplaySettings = true;
        inv->Width = 1920;
        inv->Height = 1080;
        inv->BitsPerPixel = 32;
        inv->Frequency = 60;
        // The version holds a tab, which the tab export must keep inside its cell; the second
        // package has only a name.
        inv->Software.push_back({QStringLiteral("bash"), QStringLiteral("5.2\tbeta"), QStringLiteral("GNU"), {}});
        inv->Software.push_back({QStringLiteral("mc"), {}, {}, {}});
        TInventoryData *d = addRecord(std::move(inv));
        d->CollectionTime = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));
        setValue(d->ComputerValues, "Acquisition Date", QStringLiteral("2021-06-30"));
        setValue(d->ComputerValues, "Serial Number", QStringLiteral("SN-1"));
        // A value with a blank, angle brackets and an ampersand, which reports must escape.
        setValue(d->ComputerValues, "Additional Information", QStringLiteral("/srv/docs/WS 1 <a>&.pdf"));
        auto user = std::make_unique<TICPValues>();
        user->Name = QStringLiteral("kim");
        d->Users.Add(std::move(user));
        auto record = std::make_unique<TICPValues>();
        record->Name = QStringLiteral("Fan replaced");
        record->JournalID = journalID("Repair");
        d->Records.Add(std::move(record));
        // The second SynchronizeICP follows the new user and record, so that the setValue calls
        // below, which match on editor captions, find their fields.
        d->SynchronizeICP();
        setValue(*d->Users.Get(0), "Phone", QStringLiteral("+46 8 555 0123"));
        // CR LF inside values tests how exports keep a line break within one cell or line.
        setValue(*d->Users.Get(0), "Address", QStringLiteral("Main St 1\r\nStockholm"));
        setValue(*d->Records.Get(0), "Description", QStringLiteral("CPU fan\r\nwas noisy"));
        setValue(*d->Records.Get(0), "Cost", QStringLiteral("12.5"));
        // One history entry at the collection time with three events: a changed IP address, an
        // added network adapter and a removed package.
        auto changes = std::make_unique<TInvEvents>();
        changes->Time = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));
        changes->AddNew(ietChanged, istIPAddresses, QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.5"), {});
        changes->AddNew(ietAdded, istHardware, {}, QStringLiteral("Intel I219-LM"), QStringLiteral("Net"));
        changes->AddNew(ietRemoved, istSoftware, QStringLiteral("nano"), {}, {});
        d->History.Add(std::move(changes));
        return d;
    }

    TInventoryData *addHostile()
    {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QStringLiteral("ws-0");
        inv->UserName = QStringLiteral("<b>Ann & \"Bo\" %USER_NAME%");
        // Names that differ only in case or a trailing blank, a duplicate "mc", a script tag and a
        // placeholder-looking name test sorting, duplicates and escaping.
        for (const char *name : {"Bash", "bash ", "mc", "<script>x</script>", "mc", "%COUNT% & <i>"})
            inv->Software.push_back({QString::fromUtf8(name), {}, {}, {}});
        TInventoryData *d = addRecord(std::move(inv));
        // The user "x%USER%y" looks like it holds a placeholder, which a report must show as text.
        for (const char *name : {"x%USER%y", "ann"}) {
            auto user = std::make_unique<TICPValues>();
            user->Name = QString::fromUtf8(name);
            d->Users.Add(std::move(user));
        }
        d->SynchronizeICP();
        // The serial number looks exactly like a template placeholder; filled reports must leave
        // it as a value.
        setValue(d->ComputerValues, "Serial Number", QStringLiteral("%Serial Number%"));
        return d;
    }

    // The scripted UI host answers questions and records calls; SetUp installs it and TearDown
    // removes it.
    TScriptedUiHost host;
    TInventoryData *workstation = nullptr;
    TInventoryData *hostile = nullptr;
};

} // namespace reporttest
