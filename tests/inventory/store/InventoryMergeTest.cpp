// Merging received inventories into the store: the change events, the
// change mail, the records and files the merge leaves, and the services on
// whole records (collection control, uniting).
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryMergeUnit.h"
#include "StoreTestUtil.h"
#include "../collect/LoopbackReceiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace storetest;
using namespace InventoryMergeUnit;

namespace {

// Bytes in a GiB. Drive sizes in the tests are whole multiples, so the shown totals have no
// fractions.
constexpr quint64 GiB = 1024ULL * 1024 * 1024;

void addDevice(TInventory &inv, const char *classKey, const QString &name)
{
    // true creates the class when the inventory has none of it yet. The device goes to the end of
    // that class's list.
    inv.GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QLatin1String(classKey)), true)->Devices.append(name);
}

// One workstation as a collection finds it.
std::unique_ptr<TInventory> workstation(const char *host = "WS-1")
{
    // Every call builds an equal inventory: memory first, then Net, so DeviceClasses[0] is Memory
    // and DeviceClasses[1] is Net. One fixed drive of 500 GiB, a 2400 processor, and bash and mc.
    // Tests change a copy and compare it with another.
    auto inv = std::make_unique<TInventory>();
    inv->UserName = QStringLiteral("kim");
    inv->HostName = QLatin1String(host);
    inv->IPAddresses = QStringLiteral("10.0.0.5; 10.0.1.5");
    inv->MACAddresses = QStringLiteral("00-1b-21-0a-33-4c");
    inv->WindowsName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    addDevice(*inv, "Memory", QStringLiteral("8192 Mb"));
    addDevice(*inv, "Net", QStringLiteral("Intel Corporation I219-LM"));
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
    inv->Software.push_back({QStringLiteral("bash"), QStringLiteral("5.2"), {}, {}});
    inv->Software.push_back({QStringLiteral("mc"), {}, {}, {}});
    return inv;
}

// A plain copy of one event's fields, so whole lists compare with == and print on failure.
struct Event {
    quint8 Type;
    quint8 Source;
    QString Class;
    QString Old;
    QString New;
    bool operator==(const Event &) const = default;
};

// Google Test calls this to print an Event when an expectation fails, as type/source/class "old"
// -> "new".
void PrintTo(const Event &e, std::ostream *os)
{
    *os << int(e.Type) << '/' << int(e.Source) << '/' << e.Class.toStdString() << " \"" << e.Old.toStdString()
        << "\" -> \"" << e.New.toStdString() << '"';
}

// The events of one collection, in the order the collection holds them.
std::vector<Event> eventsOf(const TInvEvents &collection)
{
    std::vector<Event> events;
    for (const TInvEvent *e : collection)
        events.push_back({e->EventType, e->SourceType, e->HardwareClass, e->OldValue, e->NewValue});
    return events;
}

class InventoryMergeTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ErrorsUnit::Init();
        ASSERT_TRUE(initConfig());
        // Mails are collected in mails instead of sent. TearDown installs an empty sender again.
        ChangeMailSender.Install([this](const TChangeMail &mail) { mails.push_back(mail); });
    }
    void TearDown() override
    {
        ChangeMailSender.Install({});
        ErrorsUnit::Destroy();
        StoreTest::TearDown();
    }
    TInventoryDatas &datas() { return InventoryDataUnit::InventoryDatas(); }
    TInventoryOptions &options() { return InventoryConfigUnit::Options(); }

    std::vector<TChangeMail> mails;
};

TEST_F(InventoryMergeTest, ChangesBecomeEventsInTheirOrder)
{
    struct Row {
        const char *Name;
        std::function<void(TInventory &)> Change;
        std::vector<Event> Expected;
    };
    const QString proc = QStringLiteral("Processor");
    // Each row changes one copy of the workstation. Letter case counts for MAC addresses but not
    // for the user name or devices. Totals are shown with two decimals, so 1 MiB on 500 GiB gives
    // no event. Compressed and substituted drives are left out of the total. A speed difference of
    // 15 gives nothing, 20 gives a removal and an addition. Software compares by exact name only,
    // so "Bash" is new beside "bash", and a new version is no change.
    const std::vector<Row> rows = {
        {"nothing", [](TInventory &) {}, {}},
        {"user name in other letter case", [](TInventory &i) { i.UserName = QStringLiteral("KIM"); }, {}},
        {"user name",
         [](TInventory &i) { i.UserName = QStringLiteral("lee"); },
         {{ietChanged, istUserName, {}, QStringLiteral("kim"), QStringLiteral("lee")}}},
        {"MAC addresses in other letter case",
         [](TInventory &i) { i.MACAddresses = QStringLiteral("00-1B-21-0A-33-4C"); },
         {{ietChanged, istMACAddresses, {}, QStringLiteral("00-1b-21-0a-33-4c"), QStringLiteral("00-1B-21-0A-33-4C")}}},
        {"IP addresses, then Windows",
         [](TInventory &i) {
             i.IPAddresses = QStringLiteral("10.0.0.6");
             i.WindowsName = QStringLiteral("Debian GNU/Linux 13 (trixie)");
             i.WindowsSP = QStringLiteral("SP9");
         },
         {{ietChanged, istIPAddresses, {}, QStringLiteral("10.0.0.5; 10.0.1.5"), QStringLiteral("10.0.0.6")},
          {ietChanged, istWindows, {}, QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
           QStringLiteral("Debian GNU/Linux 13 (trixie)")}}},
        {"disk total below the second decimal", [](TInventory &i) { i.Drives[0].Size += 1024 * 1024; }, {}},
        {"disk total",
         [](TInventory &i) { i.Drives[0].Size += 10 * GiB; },
         {{ietChanged, istDiskSpace, {}, QStringLiteral("500.00 Gb"), QStringLiteral("510.00 Gb")}}},
        {"disk total with a compressed drive",
         [](TInventory &i) {
             i.Drives[0].Size += 10 * GiB;
             i.Drives[0].Compressed = true;
         },
         {}},
        {"a substituted drive", [](TInventory &i) {
             TDriveRecord s = i.Drives[0];
             s.Letter = QLatin1Char('D');
             s.DriveType = DriveSubst;
             i.Drives.push_back(s);
         }, {}},
        {"processor within the tolerance", [](TInventory &i) { i.Speed = 2415; }, {}},
        {"processor speed",
         [](TInventory &i) { i.Speed = 2420; },
         {{ietRemoved, istHardware, proc, QStringLiteral("Core i5 2400"), {}},
          {ietAdded, istHardware, proc, {}, QStringLiteral("Core i5 2420")}}},
        {"processor count",
         [](TInventory &i) { i.Count = 2; },
         {{ietRemoved, istHardware, proc, QStringLiteral("Core i5 2400"), {}},
          {ietAdded, istHardware, proc, {}, QStringLiteral("2x Core i5 2400")}}},
        {"a device in other letter case", [](TInventory &i) {
             i.DeviceClasses[1]->Devices[0] = QStringLiteral("INTEL CORPORATION I219-LM");
         }, {}},
        {"devices removed and added",
         [](TInventory &i) {
             i.DeviceClasses[0]->Devices = {QStringLiteral("16384 Mb")};
             addDevice(i, "Net", QStringLiteral("Realtek RTL8111"));
         },
         {{ietRemoved, istHardware, QStringLiteral("Memory"), QStringLiteral("8192 Mb"), {}},
          {ietAdded, istHardware, QStringLiteral("Memory"), {}, QStringLiteral("16384 Mb")},
          {ietAdded, istHardware, QStringLiteral("Net"), {}, QStringLiteral("Realtek RTL8111")}}},
        {"a whole class gone",
         [](TInventory &i) { i.DeviceClasses.erase(i.DeviceClasses.begin() + 1); },
         {{ietRemoved, istHardware, QStringLiteral("Net"), QStringLiteral("Intel Corporation I219-LM"), {}}}},
        {"software by name only",
         [](TInventory &i) {
             i.Software[0].Version = QStringLiteral("5.3");
             i.Software[1].Name = QStringLiteral("vim");
             i.Software.push_back({QStringLiteral("Bash"), {}, {}, {}});
         },
         {{ietRemoved, istSoftware, {}, QStringLiteral("mc"), {}},
          {ietAdded, istSoftware, {}, {}, QStringLiteral("vim")},
          {ietAdded, istSoftware, {}, {}, QStringLiteral("Bash")}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh record per row starts with no history. Compare records at most one collection of
        // events, stamped with the test clock.
        TInventoryData record;
        record.AssignInventory(workstation());
        auto changed = workstation();
        row.Change(*changed);
        record.Compare(*changed);
        if (row.Expected.empty()) {
            EXPECT_EQ(record.History.Count(), 0);
            continue;
        }
        ASSERT_EQ(record.History.Count(), 1);
        EXPECT_EQ(eventsOf(*record.History.Get(0)), row.Expected);
        EXPECT_EQ(record.History.Get(0)->Time, clock.Time);
    }
}

TEST_F(InventoryMergeTest, EqualDevicesCountOneByOne)
{
    // Two equal old devices and one new that differs only in letter case:
    // exactly one removal, of the second old device.
    TInventoryData record;
    record.AssignInventory(workstation());
    addDevice(*record.Inventory, "Net", QStringLiteral("Intel Corporation I219-LM"));
    auto changed = workstation();
    changed->DeviceClasses[1]->Devices = {QStringLiteral("intel corporation i219-lm")};
    record.Compare(*changed);
    ASSERT_EQ(record.History.Count(), 1);
    EXPECT_EQ(eventsOf(*record.History.Get(0)),
              (std::vector<Event>{{ietRemoved, istHardware, QStringLiteral("Net"),
                                   QStringLiteral("Intel Corporation I219-LM"), {}}}));
}

// A peer may send a computer with tens of thousands of programs and
// devices, as text: sent twice, the second merge finishes (it used to take
// minutes on the main thread) and records nothing, and one change among
// them is found.
TEST_F(InventoryMergeTest, HugeComputerSentTwiceChangesNothing)
{
    // 80000 programs and 80000 devices, written to text as a peer would send them.
    constexpr int kEntries = 80000;
    const auto huge = [](const QString &extra) {
        auto inv = workstation("HUGE");
        for (int i = 0; i < kEntries; ++i) {
            inv->Software.push_back({QStringLiteral("package-%1").arg(i), QStringLiteral("1.%1").arg(i % 97), {}, {}});
            addDevice(*inv, "DiskDrive", QStringLiteral("Disk %1 of a hostile peer").arg(i));
        }
        if (!extra.isEmpty())
            inv->Software.push_back({extra, {}, {}, {}});
        QString text;
        inv->SaveToText(text);
        return text;
    };
    const QString text = huge(QString());
    TInventoryData *record = ProcessInventoryStr(text);
    ASSERT_TRUE(record);
    // bash and mc come from workstation(), hence the extra 2.
    ASSERT_EQ(record->Inventory->Software.size(), size_t(kEntries) + 2);
    // The stored file's bytes after the first merge. An unchanged second merge must leave them
    // byte for byte.
    const QByteArray stored = testutil::readBytes(storePath(QStringLiteral("HUGE")));

    // The same text returns the same record, records no history and rewrites nothing.
    EXPECT_EQ(ProcessInventoryStr(text), record);
    EXPECT_EQ(record->History.Count(), 0);
    EXPECT_EQ(testutil::readBytes(storePath(QStringLiteral("HUGE"))), stored);

    // One program more among 160000 entries gives exactly one added event.
    EXPECT_EQ(ProcessInventoryStr(huge(QStringLiteral("one more"))), record);
    ASSERT_EQ(record->History.Count(), 1);
    EXPECT_EQ(eventsOf(*record->History.Get(0)),
              (std::vector<Event>{{ietAdded, istSoftware, {}, {}, QStringLiteral("one more")}}));
}

TEST_F(InventoryMergeTest, FirstAndSecondMerge)
{
    // The first computer parameter is captioned "Room". The text's "ROOM" still fills it, so names
    // match regardless of letter case. "Rack" has no parameter and is not kept.
    InventoryConfigUnit::ComputerParameters().Get(0)->Caption = QStringLiteral("Room");
    const int roomID = InventoryConfigUnit::ComputerParameters().Get(0)->ID;
    auto first = workstation();
    first->AdditionalNames = {QStringLiteral("ROOM"), QStringLiteral("Rack")};
    first->AdditionalValues = {QStringLiteral("214"), QStringLiteral("B2")};
    TInventoryData *record = ProcessInventory(std::move(first));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->History.Count(), 0);
    EXPECT_EQ(record->CollectionTime, clock.Time);
    ASSERT_TRUE(record->ComputerValues.FindByEditorID(roomID));
    EXPECT_EQ(record->ComputerValues.FindByEditorID(roomID)->Value, QStringLiteral("214"));
    const QByteArray firstFile = testutil::readBytes(storePath(QStringLiteral("WS-1")));
    // The store file holds the collection time as the clock gave it.
    EXPECT_TRUE(firstFile.contains("DateTime=2024-05-06 07:08:09"));

    // The same again an hour later: no collection, no mail, a new time.
    options().Accept = options().SendEMail = true;
    clock.Time = clock.Time.addSecs(3600);
    // Identical content returns the same record. Only the collection time and the file's time move
    // on.
    EXPECT_EQ(ProcessInventory(workstation()), record);
    EXPECT_EQ(record->History.Count(), 0);
    EXPECT_TRUE(mails.empty());
    EXPECT_TRUE(testutil::readBytes(storePath(QStringLiteral("WS-1"))).contains("DateTime=2024-05-06 08:08:09"));

    // A change: one collection, stored, mailed, and read back by a fresh load.
    auto changed = workstation();
    changed->UserName = QStringLiteral("lee");
    EXPECT_EQ(ProcessInventory(std::move(changed)), record);
    ASSERT_EQ(record->History.Count(), 1);
    EXPECT_EQ(mails.size(), 1u);
    // After Clear, FindByHostName returns a record read from the store file. The change, its event
    // and the parameter value must all survive the round trip.
    datas().Clear();
    TInventoryData *loaded = datas().FindByHostName(QStringLiteral("WS-1"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Inventory->UserName, QStringLiteral("lee"));
    ASSERT_EQ(loaded->History.Count(), 1);
    EXPECT_EQ(eventsOf(*loaded->History.Get(0)),
              (std::vector<Event>{{ietChanged, istUserName, {}, QStringLiteral("kim"), QStringLiteral("lee")}}));
    // The value stays although this text has no additional values.
    EXPECT_EQ(loaded->ComputerValues.FindByEditorID(roomID)->Value, QStringLiteral("214"));
}

TEST_F(InventoryMergeTest, TheMergePrunesTheHistoryAsALoadWould)
{
    ProcessInventory(workstation());
    TInventoryData *record = datas().Get(0);
    // Twelve old collections, then the merge adds one: thirteen in all.
    for (int i = 0; i < 12; ++i) {
        auto c = std::make_unique<TInvEvents>();
        c->AddNew(ietChanged, istUserName, QStringLiteral("a"), QStringLiteral("b"), {});
        record->History.Add(std::move(c));
    }
    auto changed = workstation();
    changed->UserName = QStringLiteral("lee");
    ProcessInventory(std::move(changed));
    // Pruned to 10, with the newest first and Truncated set, as a load would leave it.
    EXPECT_EQ(record->History.Count(), 10);
    EXPECT_EQ(record->History.Get(0)->Get(0)->NewValue, QStringLiteral("lee"));
    EXPECT_TRUE(record->History.Truncated);
}

TEST_F(InventoryMergeTest, TextsThatNameNoStorableComputerAreRefused)
{
    struct Row {
        const char *Text;
        bool Error;
    };
    // Texts with no usable host name are refused quietly. Error says a host name was given but
    // cannot be a store file name, and that refusal is reported.
    const Row rows[] = {
        {"", false},
        {"[Other]\r\n HostName=WS-9\r\n", false},
        {"[General]\r\n UserName=kim\r\n", false},
        {"[General]\r\n HostName=\r\n", false},
        {"[General]\r\n HostName=..\r\n", true},
        {"[General]\r\n HostName=a/../../x\r\n", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.Text);
        // A fresh error list per row, so each row's check sees only its own errors.
        ErrorsUnit::Init();
        EXPECT_EQ(ProcessInventoryStr(QString::fromLatin1(row.Text)), nullptr);
        EXPECT_EQ(ErrorList().isEmpty(), !row.Error);
    }
    EXPECT_EQ(datas().Count(), 0);
    // No refused text left a record or a file: the store folder is absent or empty.
    EXPECT_FALSE(QDir(path(QStringLiteral("Inventory"))).exists() &&
                 !QDir(path(QStringLiteral("Inventory"))).isEmpty());

    TInventoryData *record = ProcessInventoryStr(QStringLiteral("[General]\r\n HostName=WS-9\r\n UserName=kim\r\n"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Inventory->UserName, QStringLiteral("kim"));
    EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-9"))));
}

TEST_F(InventoryMergeTest, ChangeMail)
{
    options().Emails = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    // Merges the base, then the change, then removes the record and its file. The next row's first
    // merge is then new again and records nothing.
    const auto mergeChange = [this] {
        ProcessInventory(workstation());
        auto changed = workstation();
        changed->UserName = QStringLiteral("lee");
        changed->Software.push_back({QStringLiteral("<b>nmap</b>"), {}, {}, {}});
        changed->DeviceClasses[0]->Devices = {QStringLiteral("16384 Mb")};
        ProcessInventory(std::move(changed));
        datas().Clear();
        QFile::remove(storePath(QStringLiteral("WS-1")));
    };
    // What the history filters show.
    enum Shown { All, Nothing, UserNameOnly };
    struct Row {
        bool Accept, SendEMail, ForEmail;
        Shown Filter;
        bool Mailed;
    };
    // Filter sets what the history filters show: everything, nothing, or only the user name.
    // ForEmail applies the filters to the mail: with nothing shown no mail goes, yet one shown
    // event is enough.
    const Row rows[] = {
        {false, true, false, All, false}, // not accepting: never
        {true, false, false, All, false},
        {true, true, false, Nothing, true},
        {true, true, true, Nothing, false},
        // One event passes: the mail holds them all.
        {true, true, true, UserNameOnly, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.Accept << row.SendEMail << row.ForEmail << row.Filter);
        options().Accept = row.Accept;
        options().SendEMail = row.SendEMail;
        options().ForEmailNotification = row.ForEmail;
        options().HistoryUserName = row.Filter != Nothing;
        options().HistorySoftware = row.Filter == All;
        DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"))->InHistory = row.Filter == All;
        mails.clear();
        mergeChange();
        EXPECT_EQ(mails.size(), row.Mailed ? 1u : 0u);
    }
    DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"))->InHistory = true;

    // Only the last row mailed, so mails holds that row's mail.
    ASSERT_EQ(mails.size(), 1u);
    const TChangeMail &mail = mails.front();
    EXPECT_EQ(mail.Subject, QStringLiteral("Inventory of WS-1"));
    EXPECT_EQ(mail.Recipients, options().Emails);
    // Every event, filtered or not; values as they are, never markup.
    EXPECT_EQ(mail.Body, QStringLiteral("\r\n"
                                        "===================== WS-1 =====================\r\n"
                                        "\r\n"
                                        "[*] Changed: \"kim\" <=> \"lee\" (User name)\r\n"
                                        "[-] Removed: 8192 Mb (Memory)\r\n"
                                        "[+] Added: 16384 Mb (Memory)\r\n"
                                        "[+] Added: <b>nmap</b> (Software)"));
}

TEST_F(InventoryMergeTest, CollectionControlLists)
{
    // Stores a record for host with the given addresses and collection time, then saves it. An
    // invalid time stands for never collected.
    const auto stored = [this](const char *host, const QString &ips, const QDateTime &time) {
        auto inv = workstation(host);
        inv->IPAddresses = ips;
        TInventoryData *r = datas().AddNew(std::move(inv));
        r->CollectionTime = time;
        ASSERT_TRUE(r->Save());
    };
    const QDateTime now = clock.Time;
    stored("WS-A", QStringLiteral("10.0.0.1"), now.addSecs(-qint64(6.9 * 86400)));
    stored("WS-B", QStringLiteral("10.0.0.2; 10.0.0.3"), now.addDays(-7));
    stored("WS-C", QStringLiteral("10.0.0.4"), QDateTime());
    stored("WS-D", QStringLiteral("10.0.0.5"), now.addDays(-30));
    // Clearing makes the lists below read the records back from their files.
    datas().Clear();

    std::vector<QString> texts;
    // 7 days or more since collection: 6.9 days is left out and exactly 7 is in. Older entries
    // come after newer ones, and a record with no time comes last, without days.
    for (const TCollectedLine &l : CollectedComputers(7))
        texts.push_back(l.Text);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("WS-B: 7 days"), QStringLiteral("WS-D: 30 days"),
                                           QStringLiteral("WS-C")}));

    // A device counts as collected when its address matches any of a record's addresses or its
    // host name. A device with no address is left out, so only the unknown one remains.
    const std::vector<TMapComputer> devices = {
        {QStringLiteral("Second address of B"), QStringLiteral("10.0.0.3")},
        {QStringLiteral("By host name"), QStringLiteral("WS-D")},
        {QStringLiteral("Unknown"), QStringLiteral("10.0.0.9")},
        {QStringLiteral("No address"), QString()},
    };
    const auto same = [](const QString &a, const QString &b) { return a == b; };
    EXPECT_EQ(UncollectedComputers(devices, same), QStringList{QStringLiteral("Unknown")});
}

TEST_F(InventoryMergeTest, UnitingKeepsTheOldValuesUnderTheNewName)
{
    auto oldInv = workstation("OLD-NAME");
    // The old name gets one stored user value and one change event. The new name arrives a day
    // later.
    TInventoryData *oldRecord = ProcessInventory(std::move(oldInv));
    ASSERT_TRUE(oldRecord);
    auto userValues = std::make_unique<TICPValues>();
    userValues->Name = QStringLiteral("kim");
    oldRecord->Users.Add(std::move(userValues));
    auto changed = workstation("OLD-NAME");
    changed->UserName = QStringLiteral("lee");
    ProcessInventory(std::move(changed));
    clock.Time = clock.Time.addDays(1);
    ProcessInventory(workstation("NEW-NAME"));

    // The older record is proposed for uniting into the newer name.
    const TUniteProposal proposal = ProposeUnite(QStringLiteral("NEW-NAME"));
    EXPECT_EQ(proposal.OldName, QStringLiteral("OLD-NAME"));
    EXPECT_EQ(proposal.NewName, QStringLiteral("NEW-NAME"));

    // The united record cannot be written: nothing changes.
    ASSERT_TRUE(QFile::rename(storePath(QStringLiteral("NEW-NAME")), path(QStringLiteral("aside"))));
    ASSERT_TRUE(QDir().mkpath(storePath(QStringLiteral("NEW-NAME"))));
    EXPECT_FALSE(UniteRecords(proposal.OldName, proposal.NewName));
    EXPECT_EQ(datas().Count(), 2);
    EXPECT_EQ(oldRecord->HostName(), QStringLiteral("OLD-NAME"));
    EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("OLD-NAME"))));
    ASSERT_TRUE(QDir().rmdir(storePath(QStringLiteral("NEW-NAME"))));
    // The real file goes back before the real uniting.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("aside")), storePath(QStringLiteral("NEW-NAME"))));

    // The old file is gone. A fresh load finds one record under the new name, with the old
    // record's user values and history.
    ASSERT_TRUE(UniteRecords(proposal.OldName, proposal.NewName));
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("OLD-NAME"))));
    datas().Clear();
    InventoryDataUnit::LoadInventoryDatas();
    ASSERT_EQ(datas().Count(), 1);
    TInventoryData *united = datas().Get(0);
    EXPECT_EQ(united->HostName(), QStringLiteral("NEW-NAME"));
    // kim is the user name both inventories carry after the change to lee was merged.
    EXPECT_EQ(united->Inventory->UserName, QStringLiteral("kim"));
    ASSERT_EQ(united->Users.Count(), 1);
    EXPECT_EQ(united->Users.Get(0)->Name, QStringLiteral("kim"));
    EXPECT_EQ(united->History.Count(), 1);
}

} // namespace

namespace {

// This computer's inventory goes to each collecting computer once, in order;
// one that refuses does not stop the others.
TEST_F(InventoryMergeTest, SendsThisComputerToEachCollector)
{
    loopbacktest::TReceiver first, second;
    quint16 closed = 0;
    // Port 0 gives a free port. The listener is closed at once, so the port refuses, and it stands
    // between the two receivers.
    close(loopbacktest::listenOn(0, 1, &closed));
    QString text;
    QString sent;
    // SaveToSentText gives the form the receivers must get, which is compared with the bytes they
    // received.
    workstation()->SaveToText(text);
    workstation()->SaveToSentText(sent);
    SendInventory(text, {first.Address(), QStringLiteral("127.0.0.1:%1").arg(closed), second.Address()});
    EXPECT_EQ(first.Received(), sent.toUtf8());
    EXPECT_EQ(second.Received(), sent.toUtf8());
    // Waits for the sends to end, so both receivers have their text and every error is queued.
    StopSending();
    // Errors of other threads reach the list through the event loop.
    const auto errorsName = [](quint16 port) {
        // Lets the queued errors from the sending threads reach the list before it is read.
        QCoreApplication::processEvents();
        return ErrorList().join(QLatin1Char('\n')).contains(QStringLiteral(":%1").arg(port));
    };
    EXPECT_TRUE(errorsName(closed)) << ErrorList().join(QLatin1Char('\n')).toStdString();

    // A text that names no computer sends nothing, so nothing fails.
    ErrorsUnit::Init();
    // Even a refusing port gets nothing and so reports no error. Sending stores no record.
    SendInventory(QStringLiteral("[General]\r\n UserName=kim\r\n"), {QStringLiteral("127.0.0.1:%1").arg(closed)});
    StopSending();
    EXPECT_FALSE(errorsName(closed));
    EXPECT_EQ(datas().Count(), 0);
}

} // namespace
