/*
 * Exercises the per-computer store: each host's TInventoryData is loaded from or saved to a CRLF
 * settings file Inventory/<host>.ini. A file is read either alone through LoadInventoryData or
 * into the shared InventoryDatas() list through FindByHostName, AddNew and LoadInventoryDatas.
 * SetUp builds the first run's definitions before anything else because value sections refer to
 * definition IDs; values for unknown IDs and records of unknown journals are dropped. The helpers
 * write host files, build a [General] block and list saved section headers in file order. Options,
 * device-class flags, the error list and the record list are shared state, so several tests put
 * back or clear what they change.
 */
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryTextUnit.h"
#include "MyIniFileUnit.h"
#include "StoreTestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>

using namespace storetest;
using namespace InventoryDataUnit;

namespace {

// Every test starts from the first run's definitions, because value sections name editor IDs that
// must exist for the values to be kept.
class InventoryDataTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The first run's definitions: computer parameters 3-7, user
        // parameters 8 (entries 9-14) and 15-21, journal "Repair" 22 with
        // fields 23 and 24.
        ASSERT_TRUE(initConfig());
    }

    bool putStoreFile(const QString &host, const QByteArray &bytes) const
    {
        // Per-computer files live in the Inventory folder under the host's name with ".ini".
        return putFile(QStringLiteral("Inventory/") + host + QStringLiteral(".ini"), bytes);
    }

    // A store file of the given sections after a [General] naming the host.
    QByteArray storeFile(const char *host, const char *rest = "") const
    {
        // Only rest goes through crlf; the host name is appended as raw bytes, so a test can put
        // any byte in it.
        return crlf("[General]\n HostName=") + host + "\r\n" + crlf(rest);
    }

    // The section headers of a saved file that begin so, in file order.
    QStringList savedSections(const QString &host, const QString &prefix = QStringLiteral("[")) const
    {
        QStringList names;
        // Splitting on '\n' leaves the '\r' of each CRLF line, which trimmed() removes before the
        // prefix test.
        for (const QByteArray &line : fileBytes(QStringLiteral("Inventory/") + host + QStringLiteral(".ini")).split('\n')) {
            const QString header = QString::fromUtf8(line.trimmed());
            // The '[' test is on the untrimmed line, so only headers that start a line count.
            if (line.startsWith('[') && header.startsWith(prefix))
                names.append(header);
        }
        return names;
    }

    static TInventoryDatas &datas() { return InventoryDatas(); }
};

// Returns the list's pointer to the new values so the caller can fill them after ownership has
// passed to the list; user values take the default -1, journal records pass their journal's ID.
TICPValues *addValues(TICPListOfValues &list, const QString &name, int journalID = -1)
{
    auto values = std::make_unique<TICPValues>();
    values->Name = name;
    values->JournalID = journalID;
    return list.Add(std::move(values));
}

// EditorID ties the value to its definition; a value whose ID has no definition is dropped when a
// file is loaded.
void addValue(TICPValues &values, int editorID, const QString &text)
{
    auto v = std::make_unique<TICPValue>();
    v->EditorID = editorID;
    v->Value = text;
    values.Add(std::move(v));
}

TEST_F(InventoryDataTest, FixtureLoadsAndSavesUnchanged)
{
    // LoadInventoryData reads one host file directly into an owned record, outside the shared
    // list.
    const QByteArray original = testutil::readBytes(fixture(QStringLiteral("WS-17.ini")));
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-17"), original));
    std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-17"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->HostName(), QStringLiteral("WS-17"));
    EXPECT_EQ(record->Inventory->UserName, QString::fromUtf8("Kim Bergström"));
    EXPECT_EQ(record->CollectionTime, QDateTime(QDate(2024, 3, 5), QTime(14, 22, 1)));
    EXPECT_EQ(record->ComputerValues.Count(), 5);
    ASSERT_EQ(record->Users.Count(), 1);
    // Multi-line values come back joined with CRLF.
    EXPECT_EQ(record->Users.Get(0)->Get(1)->Value, QStringLiteral("kim@example.org\r\nk.bergstrom@example.org"));
    // GetAsStr renders through the definition: a stored list-entry ID shows as the entry's text,
    // and a stored date shows in short form.
    EXPECT_EQ(record->Users.Get(0)->Get(0)->GetAsStr(), QStringLiteral("Administrator"));
    EXPECT_EQ(record->ComputerValues.Get(0)->GetAsStr(), QStringLiteral("6/30/21"));
    // Every loaded value points back at the record that holds it.
    EXPECT_EQ(record->Users.Get(0)->Get(0)->Owner, record.get());
    ASSERT_EQ(record->Records.Count(), 1);
    EXPECT_EQ(record->Records.Get(0)->Get(1)->GetAsStr(), QStringLiteral("12.50"));
    ASSERT_EQ(record->History.Count(), 1);
    EXPECT_EQ(record->History.Get(0)->Count(), 3);
    EXPECT_EQ(record->History.Get(0)->Get(1)->HardwareClass, QStringLiteral("Net"));
    EXPECT_FALSE(record->Modified);

    record->Modified = true;
    // Save clears Modified and must reproduce the fixture byte for byte.
    ASSERT_TRUE(record->Save());
    EXPECT_FALSE(record->Modified);
    EXPECT_EQ(fileBytes(QStringLiteral("Inventory/WS-17.ini")).toStdString(), original.toStdString());
}

TEST_F(InventoryDataTest, RecordBuiltInMemorySavesAsTheFixture)
{
    TInventoryData record;
    TInventory &inv = *record.Inventory;
    inv.UserName = QString::fromUtf8("Kim Bergström");
    inv.HostName = QStringLiteral("WS-17");
    inv.IPAddresses = QStringLiteral("192.168.10.17");
    inv.MACAddresses = QStringLiteral("00-1b-21-0a-33-4c");
    inv.WindowsName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    // With true, GetDevicesOfClass yields a device list even for a class the inventory lacks yet,
    // so a device can be appended.
    const auto device = [&inv](const char *classKey, const char *name) {
        inv.GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QLatin1String(classKey)), true)
            ->Devices.append(QLatin1String(name));
    };
    device("Memory", "8192 Mb");
    device("DiskDrive", "Samsung SSD 860 EVO 500GB (Serial: S3Z9NB0K123456A)");
    device("Net", "Intel Corporation Ethernet Connection I219-LM");
    TDriveRecord c;
    c.Letter = QLatin1Char('C');
    c.DriveType = DriveFixed;
    // Sizes are 64-bit unsigned: 500107862016 does not fit in 32 bits.
    c.Size = 500107862016ULL;
    c.Free = 312345600000ULL;
    c.FileSystem = QStringLiteral("ext4");
    inv.Drives.push_back(c);
    // Software entries have four fields; only the first two are set here.
    inv.Software.push_back({QStringLiteral("bash"), QStringLiteral("5.2.15-2+b2"), {}, {}});
    inv.Software.push_back({QStringLiteral("mc"), {}, {}, {}});
    inv.AdditionalNames = {QStringLiteral("Room")};
    inv.AdditionalValues = {QStringLiteral("214")};
    inv.HasDisplaySettings = true;
    inv.Width = 1920;
    inv.Height = 1080;
    inv.BitsPerPixel = 32;
    inv.Frequency = 60;
    inv.HasProcessor = inv.ShowName = inv.ShowSpeed = true;
    inv.Name = QStringLiteral("Intel(R) Core(TM) i5-6500 CPU @ 3.20GHz");
    inv.Speed = 3192;
    inv.Count = 4;

    record.CollectionTime = QDateTime(QDate(2024, 3, 5), QTime(14, 22, 1));
    // Editor IDs follow SetUp's first-run numbering: 3, 5 and 6 are computer parameters.
    addValue(record.ComputerValues, 3, QStringLiteral("2021-06-30"));
    addValue(record.ComputerValues, 5, QStringLiteral("SN-4471"));
    addValue(record.ComputerValues, 6, QStringLiteral("849.90"));
    TICPValues *kim = addValues(record.Users, QStringLiteral("kim"));
    // 13 lies in editor 8's entry range 9-14, so the value is a list-entry ID and is saved as one.
    addValue(*kim, 8, QStringLiteral("13"));
    // Joined with LF here, yet the saved file equals the fixture, whose load gives the same lines
    // joined with CRLF.
    addValue(*kim, 15, QStringLiteral("kim@example.org\nk.bergstrom@example.org"));
    addValue(*kim, 17, QStringLiteral("+46 8 555 0123"));
    addValue(*kim, 19, QStringLiteral("1990-02-14"));
    // Journal 22's fields are 23 and 24.
    TICPValues *repair = addValues(record.Records, QStringLiteral("Fan replaced"), 22);
    addValue(*repair, 23, QStringLiteral("CPU fan was noisy"));
    addValue(*repair, 24, QStringLiteral("12.50"));
    // Matches the values to the definitions so this record holds one value per definition like a
    // loaded one, five computer values in all.
    record.SynchronizeICP();

    auto changes = std::make_unique<TInvEvents>();
    changes->Time = QDateTime(QDate(2024, 3, 5), QTime(14, 22, 1));
    // ietChanged carries an old and a new value, ietAdded only the new one plus the device class,
    // ietRemoved only the old one.
    changes->AddNew(ietChanged, istIPAddresses, QStringLiteral("192.168.10.9"), QStringLiteral("192.168.10.17"), {});
    changes->AddNew(ietAdded, istHardware, {}, QStringLiteral("Intel Corporation Ethernet Connection I219-LM"),
                    QStringLiteral("Net"));
    changes->AddNew(ietRemoved, istSoftware, QStringLiteral("nano"), {}, {});
    record.History.Add(std::move(changes));

    ASSERT_TRUE(record.Save());
    EXPECT_EQ(fileBytes(QStringLiteral("Inventory/WS-17.ini")).toStdString(), testutil::readBytes(fixture(QStringLiteral("WS-17.ini"))).toStdString());
}

TEST_F(InventoryDataTest, HostNamesThatCannotBeFileNamesAreRefused)
{
    struct Row {
        QString name;
        bool plain;
    };
    // Length counts UTF-8 bytes: 251 single-byte letters plus ".ini" make 255 bytes and pass, 252
    // fail, and 250 letters with one two-byte letter make 252 and fail. Separators, "." and "..",
    // control characters, NUL and the empty name are refused too.
    const Row rows[] = {
        {QStringLiteral("WS-17"), true},
        {QString::fromUtf8("ÄÖ-1"), true},
        {QStringLiteral("pc.example.org"), true},
        {QStringLiteral("x").repeated(251), true},
        {QStringLiteral("x").repeated(252), false},
        // 250 bytes and one two-byte letter.
        {QStringLiteral("x").repeated(250) + QString::fromUtf8("Ä"), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("."), false},
        {QString(), false},
        {QStringLiteral("x\x01"), false},
        {QStringLiteral("x\ny"), false},
        {QString(QChar(0)) + QStringLiteral("x"), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        // IsPlainHostFileName and HostFileName agree: a refused name gives an empty path.
        EXPECT_EQ(IsPlainHostFileName(r.name), r.plain);
        EXPECT_EQ(HostFileName(r.name).isEmpty(), !r.plain);
        if (r.plain) {
            // An accepted name maps straight to the store path, with no escaping.
            EXPECT_EQ(HostFileName(r.name), storePath(r.name));
            continue;
        }
        // Nothing is read, made or written under such a name.
        EXPECT_EQ(LoadInventoryData(r.name), nullptr);
        // Each entry point checks the name itself: loading, adding through the list and saving a
        // record all refuse it.
        auto inv = std::make_unique<TInventory>();
        inv->HostName = r.name;
        EXPECT_EQ(datas().AddNew(std::move(inv)), nullptr);
        // AddNew records why it refused.
        EXPECT_TRUE(LastError().contains(QStringLiteral("cannot be used as a computer name")));
        TInventoryData record;
        record.Inventory->HostName = r.name;
        EXPECT_FALSE(record.Save());
    }
    // No refused name left a record in the list.
    EXPECT_EQ(datas().Count(), 0);
    // Nothing was written anywhere in the program folder.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.ini"))));
    // The Inventory folder stays empty, and "../x" wrote no x.ini one level up.
    EXPECT_TRUE(QDir(path(QStringLiteral("Inventory"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A file that exists but does not load holds what the administrator typed
// and the history: it is never written over nor moved, and its computer's
// inventories are refused, named once, until the file is dealt with.
TEST_F(InventoryDataTest, FileThatFailsToLoadIsKeptAndItsComputerRefused)
{
    // No [General] HostName: the file holds something, but no computer.
    const QByteArray damaged = crlf("[General]\n UserName=kim\n[ICPComputer0]\n EditorID=5\n Value=precious\n");
    // Each case pairs the file's own spelling with the name the computer sends; the second differs
    // only in letter case, and the third is at the length limit.
    const struct {
        const char *Name;
        QString FileHost;
        QString SentHost;
    } cases[] = {
        {"same name", QStringLiteral("WS-9"), QStringLiteral("WS-9")},
        {"other letter case", QStringLiteral("ws-8"), QStringLiteral("WS-8")},
        // Too long to be set aside under a longer name.
        {"longest name", QStringLiteral("y").repeated(251), QStringLiteral("y").repeated(251)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(putStoreFile(c.FileHost, damaged));
        // Lookup does not load the file and returns null.
        EXPECT_EQ(datas().FindByHostName(c.SentHost), nullptr);
        // A full folder scan leaves it out as well.
        LoadInventoryDatas();
        EXPECT_EQ(datas().Count(), 0);

        // The error list is reset so the count below covers only these three attempts.
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto inv = std::make_unique<TInventory>();
            inv->HostName = c.SentHost;
            // Each attempt is refused.
            EXPECT_EQ(datas().AddNew(std::move(inv)), nullptr);
            // Another entry between the attempts: the list itself drops
            // only repeats that follow each other.
            AddError(QStringLiteral("something else"));
        }
        // Named once, however often the computer sends.
        ASSERT_EQ(ErrorList().filter(QStringLiteral("cannot be read")).size(), 1);
        // The refusals are remembered apart from the error list, so after this reset the next
        // AddNew is refused without a new message.
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        {
            auto inv = std::make_unique<TInventory>();
            inv->HostName = c.SentHost;
            // Same file as already named: refused, and nothing is added to the fresh list.
            EXPECT_EQ(datas().AddNew(std::move(inv)), nullptr);
            // A changed file is named again.
            ASSERT_TRUE(putStoreFile(c.FileHost, damaged + "x"));
            auto again = std::make_unique<TInventory>();
            again->HostName = c.SentHost;
            // The changed file is named, and this call's message is the single one counted below.
            EXPECT_EQ(datas().AddNew(std::move(again)), nullptr);
            EXPECT_EQ(ErrorList().filter(QStringLiteral("cannot be read")).size(), 1);
            // Puts the original bytes back for the checks below.
            ASSERT_TRUE(putStoreFile(c.FileHost, damaged));
        }
        // LastError names the file by its own spelling, which may differ in case from the sent
        // name.
        EXPECT_TRUE(LastError().contains(QStringLiteral("cannot be read"))) << LastError().toStdString();
        EXPECT_TRUE(LastError().contains(c.FileHost + QStringLiteral(".ini"))) << LastError().toStdString();
        // Content unchanged: no save replaced it.
        EXPECT_EQ(testutil::readBytes(storePath(c.FileHost)), damaged);
        // Hidden is included so a set-aside copy or a dot-temporary would also be counted; only
        // the original is there.
        EXPECT_EQ(QDir(path(QStringLiteral("Inventory"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // Dealt with, the computer is stored again.
        ASSERT_TRUE(QFile::remove(storePath(c.FileHost)));
        // Once the file is removed, the same computer is accepted and saved.
        auto inv = std::make_unique<TInventory>();
        inv->HostName = c.SentHost;
        TInventoryData *record = datas().AddNew(std::move(inv));
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->Save());
        // Clear and remove so the next case starts with an empty list and an empty folder.
        datas().Clear();
        ASSERT_TRUE(QFile::remove(storePath(c.SentHost)));
    }
}

// The reader takes a file of at most 16 MiB: a history that would make the
// file larger is shortened, oldest first, and a snapshot too large for any
// history is not written at all, the old file staying.
TEST_F(InventoryDataTest, NothingIsWrittenThatCannotBeReadBack)
{
    auto inv = std::make_unique<TInventory>();
    inv->HostName = QStringLiteral("HUGE");
    // 80,000 packages make a large snapshot that still fits on its own.
    for (int i = 0; i < 80000; ++i)
        inv->Software.push_back({QStringLiteral("package-%1").arg(i), QStringLiteral("1.0"), {}, {}});
    TInventoryData *record = datas().AddNew(std::move(inv));
    ASSERT_TRUE(record);
    // Two large swings, each a collection of 80,000 changes.
    for (int n = 0; n < 4; ++n) {
        auto events = std::make_unique<TInvEvents>();
        events->Time = QDateTime(QDate(2026, 1, 1 + n), QTime(12, 0));
        for (int i = 0; i < 80000; ++i)
            events->AddNew(ietRemoved, istSoftware, QStringLiteral("an old package by the name %1").arg(i), {}, {});
        record->History.Add(std::move(events));
    }
    // Save succeeds after dropping collections to fit, and reports the shortening.
    ASSERT_TRUE(record->Save());
    EXPECT_TRUE(LastError().contains(QStringLiteral("shortened"))) << LastError().toStdString();
    const QByteArray bytes = testutil::readBytes(storePath(QStringLiteral("HUGE")));
    // MaxTextSize is the reader's limit; the written file stays within it.
    EXPECT_LE(bytes.size(), InventoryTextUnit::MaxTextSize);
    // Index 0, the first collection added, counts as the newest whatever its Time, and it is kept.
    EXPECT_GT(record->History.Count(), 0);
    // The newest changes stay.
    EXPECT_EQ(record->History.Get(0)->Time, QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    // Clear drops the record, so FindByHostName below loads it from the file just written, showing
    // that it reads back.
    datas().Clear();
    TInventoryData *loaded = datas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(loaded);
    // All 80,000 packages came back.
    EXPECT_EQ(loaded->Inventory->Software.size(), 80000u);
    EXPECT_GT(loaded->History.Count(), 0);

    // A snapshot the reader could never take back: the file stays as it is.
    for (int i = 0; i < 100000; ++i)
        loaded->Inventory->Software.push_back({QStringLiteral("a long package name for the largest computer %1").arg(i),
                                               QStringLiteral("1.0.0-with-a-long-version"),
                                               QStringLiteral("Somebody who makes packages"), {}});
    // The enlarged snapshot cannot fit even with no history, so Save fails.
    EXPECT_FALSE(loaded->Save());
    EXPECT_TRUE(LastError().contains(QStringLiteral("larger than can be read back"))) << LastError().toStdString();
    // The old bytes stay on disk.
    EXPECT_EQ(testutil::readBytes(storePath(QStringLiteral("HUGE"))), bytes);
}

TEST_F(InventoryDataTest, FailedSaveIsReported)
{
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-5"), storeFile("WS-5")));
    // FindByHostName loads the file into the shared list.
    TInventoryData *record = datas().FindByHostName(QStringLiteral("WS-5"));
    ASSERT_TRUE(record);
    // A folder in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QFile::remove(storePath(QStringLiteral("WS-5"))));
    // mkpath on the file's path leaves a directory there.
    ASSERT_TRUE(QDir().mkpath(storePath(QStringLiteral("WS-5"))));
    record->Modified = true;
    EXPECT_FALSE(record->Save());
    // Modified is cleared after a failed save too.
    EXPECT_FALSE(record->Modified);
    // The error names the file.
    EXPECT_TRUE(LastError().contains(QStringLiteral("WS-5.ini")));
    EXPECT_TRUE(QFileInfo(storePath(QStringLiteral("WS-5"))).isDir());
    // The record stays in the list.
    EXPECT_EQ(datas().Count(), 1);
}

TEST_F(InventoryDataTest, FileNameWinsOverTheStoredHostName)
{
    // The file is named PC1 but holds HostName=pc1.
    ASSERT_TRUE(putStoreFile(QStringLiteral("PC1"), storeFile("pc1")));
    TInventoryData *record = datas().FindByHostName(QStringLiteral("PC1"));
    ASSERT_TRUE(record);
    // The record takes its name from the file name, not from the key inside.
    EXPECT_EQ(record->HostName(), QStringLiteral("PC1"));
    // Letter case does not make another computer: pc1 is PC1.
    EXPECT_EQ(datas().FindByHostName(QStringLiteral("pc1")), record);
    // The lookup in another case returned the loaded record rather than loading a second one.
    EXPECT_EQ(datas().Count(), 1);
    EXPECT_EQ(datas().FindByHostName(QStringLiteral("PC1")), record);
}

TEST_F(InventoryDataTest, NamesInAnotherLetterCaseAreOneComputer)
{
    // Asked for in another case, the computer's file is found and its own
    // name kept.
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-17"), storeFile("WS-17")));
    TInventoryData *record = datas().FindByHostName(QStringLiteral("ws-17"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->HostName(), QStringLiteral("WS-17"));
    // FileName keeps the file's own spelling, so later saves go to the same file.
    EXPECT_EQ(record->FileName(), storePath(QStringLiteral("WS-17")));
    auto again = std::make_unique<TInventory>();
    again->HostName = QStringLiteral("Ws-17");
    // A known computer under another letter case is refused as a new one.
    EXPECT_EQ(datas().AddNew(std::move(again)), nullptr);

    // Two files of one computer: the first name in code order is read, the
    // other named in the error list once and left alone.
    datas().Clear();
    // With WS-17.ini still on disk, ws-17.ini is a second file of the same computer.
    ASSERT_TRUE(putStoreFile(QStringLiteral("ws-17"), storeFile("ws-17")));
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-2"), storeFile("WS-2")));
    // Two scans: the second must neither add records nor report again.
    for (int run = 0; run < 2; ++run) {
        LoadInventoryDatas();
        ASSERT_EQ(datas().Count(), 2);
        // 'W' is 0x57 and 'w' is 0x77, so WS-17.ini is the first name and the one read.
        EXPECT_EQ(datas().Get(0)->HostName(), QStringLiteral("WS-17"));
        EXPECT_EQ(datas().Get(1)->HostName(), QStringLiteral("WS-2"));
    }
    // Across both scans, the extra file is named exactly once.
    EXPECT_EQ(ErrorList().filter(QStringLiteral("ws-17.ini")).size(), 1) << ErrorList().join(QLatin1Char('|')).toStdString();
    // The extra file is left on disk.
    EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("ws-17"))));
}

// A folder that bears a computer's file name in another case is no file of
// it: the computer is new and stored.
TEST_F(InventoryDataTest, AFolderByTheNameIsNoComputerFile)
{
    // A directory named WS-30.ini sits in the store folder.
    ASSERT_TRUE(QDir().mkpath(storePath(QStringLiteral("WS-30"))));
    // The folder is passed over, so ws-30 has no record.
    EXPECT_EQ(datas().FindByHostName(QStringLiteral("ws-30")), nullptr);
    auto inv = std::make_unique<TInventory>();
    inv->HostName = QStringLiteral("ws-30");
    // The computer is accepted as new under its own spelling.
    EXPECT_NE(datas().AddNew(std::move(inv)), nullptr);
}

TEST_F(InventoryDataTest, CollectionTimeOfTheFile)
{
    struct Row {
        const char *general, *sections;
        QDateTime time;
    };
    const QDateTime march(QDate(2024, 3, 5), QTime(14, 22, 1));
    const QDateTime older(QDate(2003, 11, 2), QTime(9, 30, 0));
    // Each row gives extra [General] keys, extra sections and the CollectionTime expected. Where
    // the time comes from the clock, the expected value is one fixed instant. Month 13 takes the
    // date from the clock and keeps the time of day; hour 25 takes the time from the clock and
    // keeps the date.
    const Row rows[] = {
        {"", "", QDateTime()},
        {"", "[DateTime]\n DateTime=2024-03-05 14:22:01\n", march},
        // Text that does not convert is the current time.
        {"", "[DateTime]\n DateTime=yesterday\n", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))},
        // A part that is impossible comes from the clock, the rest stays.
        {"", "[DateTime]\n DateTime=2024-13-05 14:22:01\n", QDateTime(QDate(2024, 5, 6), QTime(14, 22, 1))},
        {"", "[DateTime]\n DateTime=2024-03-05 25:22:01\n", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))},
        // Older files kept the time in [General]; it wins...
        {" Time=2003-11-02 09:30:00\n", "[DateTime]\n DateTime=2024-03-05 14:22:01\n", older},
        {" Time=2003-11-02 09:30:00\n", "", older},
        // ...unless it cannot be read.
        {" Time=soon\n", "[DateTime]\n DateTime=2024-03-05 14:22:01\n", march},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.general) + r.sections);
        // storeFile ends with [General], so crlf(r.general) adds the old Time key to that section.
        ASSERT_TRUE(putStoreFile(QStringLiteral("WS-3"), storeFile("WS-3") + crlf(r.general) + crlf(r.sections)));
        std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-3"));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->CollectionTime, r.time);
        ASSERT_TRUE(record->Save());
        // [DateTime] is written only for a valid time; a record with none gets none.
        EXPECT_EQ(savedSections(QStringLiteral("WS-3")).contains(QStringLiteral("[DateTime]")), r.time.isValid());
        // The old key does not survive: the time moves to [DateTime].
        EXPECT_FALSE(fileBytes(QStringLiteral("Inventory/WS-3.ini")).contains(" Time="));
    }
}

TEST_F(InventoryDataTest, UpdateTimeShown)
{
    TInventoryData record;
    // A record with no collection time shows an empty string.
    EXPECT_EQ(record.GetUpdatingTimeToDisplay(), QString());
    record.CollectionTime = QDateTime(QDate(2024, 3, 5), QTime(14, 22, 1));
    EXPECT_TRUE(record.GetUpdatingTimeToDisplay().contains(QStringLiteral("14:22:01")))
        << record.GetUpdatingTimeToDisplay().toStdString();
}

TEST_F(InventoryDataTest, ProcessorOfOlderFilesIsRebuiltFromItsDevices)
{
    struct Row {
        const char *devices;
        const char *name;
        int speed, count;
    };
    // Older files describe a processor only as HW devices. The name's last word is cut off and
    // read as the speed: 2400 gives 2400, "fast" gives 0, and a one-word name stays whole. Count
    // is the number of processor devices, 2 in the second row.
    const Row rows[] = {
        {"[HW0]\n Class=Processor\n Name=Intel Pentium 4 2400\n", "Intel Pentium 4", 2400, 1},
        {"[HW0]\n Class=Processor\n Name=AMD K6 fast\n[HW1]\n Class=Processor\n Name=AMD K6 fast\n", "AMD K6", 0, 2},
        {"[HW0]\n Class=Processor\n Name=Pentium\n", "Pentium", 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.devices);
        ASSERT_TRUE(putStoreFile(QStringLiteral("OLD"), storeFile("OLD", r.devices)));
        std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("OLD"));
        ASSERT_TRUE(record);
        const TInventory &inv = *record->Inventory;
        EXPECT_TRUE(inv.HasProcessor);
        EXPECT_EQ(inv.Name, QLatin1String(r.name));
        EXPECT_EQ(inv.Speed, r.speed);
        // ShowSpeed is on only when a speed was found.
        EXPECT_EQ(inv.ShowSpeed, r.speed > 0);
        EXPECT_TRUE(inv.ShowName);
        // A rebuilt block never shows a serial.
        EXPECT_FALSE(inv.ShowSerial);
        EXPECT_EQ(inv.Count, r.count);
    }
    // A file with a processor block keeps it as written.
    ASSERT_TRUE(putStoreFile(QStringLiteral("NEW"), storeFile("NEW", "[HW0]\n Class=Processor\n Name=Old 100\n"
                                                                      "[Processor]\n Name=New\n Count=8\n")));
    // A [Processor] section wins: name and count come from it, not from the HW device.
    std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("NEW"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Inventory->Name, QStringLiteral("New"));
    EXPECT_EQ(record->Inventory->Count, 8);
}

TEST_F(InventoryDataTest, OwnSectionsAreFoundAmongTheInventorySections)
{
    // Written by hand: any order, any letter case, headers as the settings
    // format reads them.
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-7"),
                             storeFile("WS-7", "[sw0]\n Name=mc\n [ICPComputer1]\n  EditorID=6\n  Value=sub-section\n"
                                               "[ICPComputer0]\n EditorID=5\n Value=first\n"
                                               "[Additional]\n Room=1\n[ ]\n EditorID=7\n"
                                               "\t[ICPComputer1]\n EditorID=6\n Value=second\n"
                                               "[HW0]\n Class=Net\n Name=eth\n"
                                               "[DateTime]\n DateTime=2024-03-05 14:22:01\n")));
    std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-7"));
    ASSERT_TRUE(record);
    // [sw0] in lower case still counts as a software section.
    EXPECT_EQ(record->Inventory->Software.size(), 1u);
    // A header without a name opens nothing: its keys stay where they are.
    EXPECT_EQ(record->Inventory->AdditionalNames, (QStringList{QStringLiteral("Room"), QStringLiteral("EditorID")}));
    // Five values, one per computer definition, whatever the file holds.
    EXPECT_EQ(record->ComputerValues.Count(), 5);
    // [ICPComputer0], though written after the first [ICPComputer1], still gives editor 5's value.
    EXPECT_EQ(record->ComputerValues.FindByEditorID(5)->Value, QStringLiteral("first"));
    // [ICPComputer1] appears twice, first indented with indented keys and then after a tab; the
    // later one's value is kept.
    EXPECT_EQ(record->ComputerValues.FindByEditorID(6)->Value, QStringLiteral("second"));
    EXPECT_EQ(record->CollectionTime, QDateTime(QDate(2024, 3, 5), QTime(14, 22, 1)));
}

TEST_F(InventoryDataTest, NumberedRunsStopAtTheFirstGap)
{
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-4"),
                             storeFile("WS-4", "[ICPUser0]\n Name=a\n[ICPUser1]\n Name=b\n[ICPUser3]\n Name=d\n"
                                               "[ICPUser0_0]\n EditorID=17\n Value=1\n[ICPUser0_2]\n EditorID=18\n Value=x\n"
                                               "[History0]\n Time=2024-01-01 00:00:00\n[History2]\n Time=2024-01-02 00:00:00\n"
                                               "[ICPRecord1]\n Name=r\n JournalID=22\n")));
    std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-4"));
    ASSERT_TRUE(record);
    // Users 0 and 1 are read; [ICPUser3] lies past the gap at 2 and is ignored.
    ASSERT_EQ(record->Users.Count(), 2);
    EXPECT_EQ(record->Users.Get(1)->Name, QStringLiteral("b"));
    // Only the first value was read; the others are the empty ones of the
    // definitions.
    const TICPValues &a = *record->Users.Get(0);
    // ICPUser0_0 is read; ICPUser0_2, past the missing ICPUser0_1, is not.
    EXPECT_EQ(a.FindByEditorID(17)->Value, QStringLiteral("1"));
    EXPECT_EQ(a.FindByEditorID(18)->Value, QString());
    // History0 is read, History2 is not.
    EXPECT_EQ(record->History.Count(), 1);
    // There is no ICPRecord0, so ICPRecord1 is never reached.
    EXPECT_EQ(record->Records.Count(), 0);
}

TEST_F(InventoryDataTest, NumberedSectionsSortAsTheSettingsFormatSorts)
{
    TInventoryData record;
    record.Inventory->HostName = QStringLiteral("WS-11");
    // Eleven users give the numbers 0 to 10, so 1 and 10 share a prefix.
    for (int i = 0; i < 11; ++i)
        addValue(*addValues(record.Users, QStringLiteral("user") + QString::number(i)), 17, QStringLiteral("phone"));
    ASSERT_TRUE(record.Save());
    // Letter case ignored, "_" after the digits.
    EXPECT_EQ(savedSections(QStringLiteral("WS-11"), QStringLiteral("[ICPUser1")), (QStringList{QStringLiteral("[ICPUser1]"), QStringLiteral("[ICPUser10]"),
                                  QStringLiteral("[ICPUser10_0]"), QStringLiteral("[ICPUser1_0]")}));

    // And they read back in their numbers' order.
    InventoryDatas().Clear();
    // Reloaded from the saved file.
    TInventoryData *back = datas().FindByHostName(QStringLiteral("WS-11"));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Users.Count(), 11);
    // Read back by number, 0 to 10, not in file order, where 10 follows 1.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(back->Users.Get(i)->Name, QStringLiteral("user") + QString::number(i));
}

TEST_F(InventoryDataTest, RecordsOfMissingJournalsAndValuesOfRemovedFieldsGo)
{
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-6"),
                             storeFile("WS-6", "[ICPRecord0]\n Name=kept\n JournalID=22\n"
                                               "[ICPRecord1]\n Name=orphan\n JournalID=999\n"
                                               "[ICPComputer0]\n EditorID=5\n Value=SN-1\n"
                                               "[ICPComputer1]\n EditorID=6\n Value=10\n")));
    // The "Serial Number" field is removed from the definitions.
    TICPEditors &computer = InventoryConfigUnit::ComputerParameters();
    // IndexOf turns the definition found by ID 5 into the index Delete takes.
    computer.Delete(computer.IndexOf(computer.FindByID(5)));
    std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-6"));
    ASSERT_TRUE(record);
    // The record of journal 999, which does not exist, is dropped on load.
    ASSERT_EQ(record->Records.Count(), 1);
    EXPECT_EQ(record->Records.Get(0)->Name, QStringLiteral("kept"));
    // The value of deleted editor 5 is gone; editor 6's is kept.
    EXPECT_EQ(record->ComputerValues.FindByEditorID(5), nullptr);
    EXPECT_EQ(record->ComputerValues.FindByEditorID(6)->Value, QStringLiteral("10"));
    ASSERT_TRUE(record->Save());
    const QByteArray saved = fileBytes(QStringLiteral("Inventory/WS-6.ini"));
    // Neither the orphan record nor the dropped value reaches the saved file.
    EXPECT_FALSE(saved.contains("orphan"));
    EXPECT_FALSE(saved.contains("SN-1"));
}

TEST_F(InventoryDataTest, HistoryBeyondTheLimitIsDroppedOnLoad)
{
    // Twelve collections, n from 0 to 11, with day 20 − n, so History0 is the newest; each holds
    // one event whose NewValue is "p" followed by n.
    QByteArray sections;
    for (int n = 0; n < 12; ++n)
        sections += "[History" + QByteArray::number(n) + "]\n Time=2024-01-" + QByteArray::number(20 - n) +
                    " 00:00:00\n[History" + QByteArray::number(n) + "_0]\n EventType=0\n SourceType=6\n NewValue=p" +
                    QByteArray::number(n) + "\n";
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-12"), storeFile("WS-12", sections.constData())));
    std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-12"));
    ASSERT_TRUE(record);
    // Ten are kept on load, two are dropped, and Truncated is set.
    ASSERT_EQ(record->History.Count(), 10);
    EXPECT_TRUE(record->History.Truncated);
    // The newest stay.
    EXPECT_EQ(record->History.Get(0)->Get(0)->NewValue, QStringLiteral("p0"));
    // The tenth one kept has n = 9, so its day is 20 − 9 = 11.
    EXPECT_EQ(record->History.Get(9)->Time, QDateTime(QDate(2024, 1, 11), QTime(0, 0)));

    // Pruning again drops nothing more.
    EXPECT_FALSE(record->History.DeleteOld());
    InventoryConfigUnit::Options().NumberOfEventsToRemember = 4;
    // The limit is NumberOfEventsToRemember: lowered to 4, six collections go.
    EXPECT_TRUE(record->History.DeleteOld());
    EXPECT_EQ(record->History.Count(), 4);
}

// The collection a save brings takes at most half of what a history may
// hold, cut to fit; the oldest collections go until the rest fits beside
// it. An event whose value alone is larger keeps the start of its values.
TEST_F(InventoryDataTest, TheNewestCollectionTakesHalfTheHistoryAndTheOldestMakeRoom)
{
    // 1,000 ASCII characters, so 1,000 UTF-8 bytes.
    const QString kilobyte(1000, QLatin1Char('v'));
    // Every event of a collection gets the same old and new value.
    const auto collection = [](int events, const QString &oldValue, const QString &newValue) {
        auto c = std::make_unique<TInvEvents>();
        for (int i = 0; i < events; ++i)
            c->AddNew(ietChanged, istSoftware, oldValue, newValue, {});
        return c;
    };
    // Each older collection holds 1,000 events with a kilobyte old value and a short new value,
    // about a megabyte. The newest has a kilobyte new value: 500 events fit whole; 4,000 events,
    // about eight megabytes, are cut and leave room for one older collection; a single
    // three-million-character old value is cut to its start.
    const struct {
        const char *Name;
        int Older;         // older collections of 1,000 events of a kilobyte
        int NewestEvents;  // the newest collection's events
        QString OldValue;  // of each of its events
        int Collections;   // kept
    } cases[] = {
        {"all fit", 2, 500, kilobyte, 3},
        {"a newest collection of megabytes", 3, 4000, kilobyte, 2},
        {"one value of megabytes", 3, 1, QString(3'000'000, QLatin1Char('x')), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TInventoryData record;
        // Added first, so it sits at index 0 as the newest.
        record.History.Add(collection(c.NewestEvents, c.OldValue, kilobyte));
        for (int i = 0; i < c.Older; ++i)
            record.History.Add(collection(1000, kilobyte, QString::number(i)));
        // In these cases BoundHistory returns true exactly when a collection was dropped.
        EXPECT_EQ(record.BoundHistory(MaxHistoryBytes), c.Collections < c.Older + 1);
        ASSERT_EQ(record.History.Count(), c.Collections);
        const TInvEvents &newest = *record.History.Get(0);
        ASSERT_GT(newest.Count(), 0);
        qint64 newestBytes = 0;
        // Sizes count UTF-8 bytes of the old and the new value.
        for (const TInvEvent *e : newest)
            newestBytes += Utf8Length(e->OldValue) + Utf8Length(e->NewValue);
        EXPECT_LE(newestBytes, MaxCollectionBytes);
        // A cut value is a non-empty prefix of the original.
        EXPECT_TRUE(c.OldValue.startsWith(newest.Get(0)->OldValue));
        EXPECT_GT(newest.Get(0)->OldValue.size(), 0);
        // The new value stays whole; in the third case only the old value is cut.
        EXPECT_EQ(newest.Get(0)->NewValue, kilobyte);
        // The newest of the older collections stay.
        EXPECT_EQ(record.History.Get(1)->Get(0)->NewValue, QStringLiteral("0"));
    }

    // A file with little room left: the newest keeps the start of its
    // values; with none left, no history stays.
    for (const qint64 room : {1000, 200}) {
        SCOPED_TRACE(room);
        TInventoryData record;
        record.History.Add(collection(1, kilobyte, kilobyte));
        record.History.Add(collection(1, kilobyte, kilobyte));
        // Both rooms force a drop: with 1,000 bytes the newest stays, its first event cut to fit
        // half the room, 500 bytes; with 200 bytes no collection stays.
        EXPECT_TRUE(record.BoundHistory(room));
        ASSERT_EQ(record.History.Count(), room == 1000 ? 1 : 0);
        if (room == 1000)
            EXPECT_LE(Utf8Length(record.History.Get(0)->Get(0)->OldValue) +
                          Utf8Length(record.History.Get(0)->Get(0)->NewValue),
                      room / 2);
    }
}

TEST_F(InventoryDataTest, StoredHistoryFilterLeavesNoGaps)
{
    TInventoryData record;
    record.Inventory->HostName = QStringLiteral("WS-2");
    // Hardware events get the class "Mouse", the others no class.
    const auto collection = [&record](int day, std::initializer_list<std::pair<quint8, const char *>> events) {
        auto c = std::make_unique<TInvEvents>();
        c->Time = QDateTime(QDate(2024, 2, day), QTime(8, 0));
        for (const auto &[source, value] : events)
            c->AddNew(ietAdded, source, {}, QLatin1String(value), source == istHardware ? QStringLiteral("Mouse") : QString());
        record.History.Add(std::move(c));
    };
    // Added newest first: software plus disk space, then disk space alone, then a mouse plus
    // software.
    collection(3, {{istSoftware, "newest"}, {istDiskSpace, "12 Gb"}});
    collection(2, {{istDiskSpace, "hidden"}});
    collection(1, {{istHardware, "Old mouse"}, {istSoftware, "oldest"}});

    TInventoryOptions &o = InventoryConfigUnit::Options();
    // Disk-space events and, below, Mouse devices are left out of what is stored, so the middle
    // collection has nothing left and the oldest keeps only its software event.
    o.HistoryTotalSpace = false;
    o.ForHistoryStoring = true;
    DeviceClassUnit::FindDeviceClass(QStringLiteral("Mouse"))->InHistory = false;
    ASSERT_TRUE(record.Save());
    // The Mouse flag is global, so it is put back for later tests.
    DeviceClassUnit::FindDeviceClass(QStringLiteral("Mouse"))->InHistory = true;

    const QByteArray saved = fileBytes(QStringLiteral("Inventory/WS-2.ini"));
    // The two kept collections are renumbered 0 and 1 with no gap, each with its one event as _0.
    EXPECT_EQ(savedSections(QStringLiteral("WS-2"), QStringLiteral("[History")), (QStringList{QStringLiteral("[History0]"), QStringLiteral("[History0_0]"),
                                    QStringLiteral("[History1]"), QStringLiteral("[History1_0]")}));
    // History1 is the oldest collection, whose Time is written as it stands.
    EXPECT_TRUE(saved.contains("Time=2024-02-01 08:00:00"));
    EXPECT_TRUE(saved.contains("NewValue=oldest"));
    EXPECT_FALSE(saved.contains("hidden"));
    EXPECT_FALSE(saved.contains("Old mouse"));
    // Memory keeps everything.
    EXPECT_EQ(record.History.Count(), 3);

    // Without the option every collection and event is written.
    o.ForHistoryStoring = false;
    // All three are written; History2_1 is the oldest collection's second event.
    ASSERT_TRUE(record.Save());
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory/WS-2.ini")).contains("[History2_1]"));
}

TEST_F(InventoryDataTest, HistoryFilter)
{
    TInventoryOptions &o = InventoryConfigUnit::Options();
    // "game" matches "Game Hub" in the rows below.
    o.BadSoftware = {QStringLiteral("game")};
    struct Row {
        const char *what;
        quint8 type, source;
        const char *hardwareClass, *oldValue, *newValue;
        std::function<void()> set;
        bool passes;
    };
    // "hid" finds a class by alias, while "Toaster" is no class. Names in the hardware exceptions
    // are matched ignoring case, on the new value of an addition and the old value of a removal.
    // HistoryInstallations blocks additions only. OnlyUndesirableSoftware passes only names
    // matching BadSoftware, added or removed, and source 7 passes nothing.
    const Row rows[] = {
        {"user name", ietChanged, istUserName, "", "a", "b", [] {}, true},
        {"user name off", ietChanged, istUserName, "", "a", "b", [&o] { o.HistoryUserName = false; }, false},
        {"windows off", ietChanged, istWindows, "", "a", "b", [&o] { o.HistoryWindows = false; }, false},
        {"ip", ietChanged, istIPAddresses, "", "a", "b", [] {}, true},
        {"mac off", ietChanged, istMACAddresses, "", "a", "b", [&o] { o.HistoryMACAddresses = false; }, false},
        {"space", ietChanged, istDiskSpace, "", "1", "2", [] {}, true},
        {"hardware", ietAdded, istHardware, "Mouse", "", "USB mouse", [] {}, true},
        {"class by alias", ietAdded, istHardware, "hid", "", "USB keyboard", [] {}, true},
        {"unknown class", ietAdded, istHardware, "Toaster", "", "x", [] {}, false},
        {"excepted name", ietAdded, istHardware, "DiskDrive", "", "oti flash disk usb device", [] {}, false},
        {"excepted old name", ietRemoved, istHardware, "DiskDrive", "OTi Flash Disk USB Device", "", [] {}, false},
        {"software", ietAdded, istSoftware, "", "", "mc", [] {}, true},
        {"software off", ietAdded, istSoftware, "", "", "mc", [&o] { o.HistorySoftware = false; }, false},
        {"installations off", ietAdded, istSoftware, "", "", "mc", [&o] { o.HistoryInstallations = false; }, false},
        {"removal, installations off", ietRemoved, istSoftware, "", "mc", "", [&o] { o.HistoryInstallations = false; }, true},
        {"uninstallations off", ietRemoved, istSoftware, "", "mc", "", [&o] { o.HistoryUninstallations = false; }, false},
        {"only bad, good one", ietAdded, istSoftware, "", "", "mc", [&o] { o.OnlyUndesirableSoftware = true; }, false},
        {"only bad, bad one", ietAdded, istSoftware, "", "", "Game Hub", [&o] { o.OnlyUndesirableSoftware = true; }, true},
        {"only bad, bad removed", ietRemoved, istSoftware, "", "Game Hub", "", [&o] { o.OnlyUndesirableSoftware = true; }, true},
        {"unknown source", ietAdded, 7, "", "", "x", [] {}, false},
    };
    // Copy taken after BadSoftware is set, restored before each row and at the end, so one row's
    // switch reaches neither the next row nor later tests.
    const TInventoryOptions saved = o;
    for (const Row &r : rows) {
        o = saved;
        r.set();
        TInvEvents events;
        events.AddNew(r.type, r.source, QLatin1String(r.oldValue), QLatin1String(r.newValue),
                      QLatin1String(r.hardwareClass));
        // With one event, the collection's result and that event's CanDisplay flag agree.
        EXPECT_EQ(events.UpdateCanDisplay(), r.passes) << r.what;
        EXPECT_EQ(events.Get(0)->CanDisplay, r.passes) << r.what;
    }
    o = saved;
}

TEST_F(InventoryDataTest, DisplaySettingsText)
{
    struct Row {
        bool present;
        int width, height, bits, frequency;
        const char *text;
    };
    // No settings gives "Skipped" and a zero width gives empty text. Frequency 0 drops the Hz part
    // while 1 is printed. 32 bits is True Color, 16 and 24 High Color, 8 is 256 Colors and 1 is 2
    // Colors; any other depth shows only its bit count.
    const Row rows[] = {
        {false, 1024, 768, 32, 60, "Skipped"},
        {true, 0, 0, 0, 0, ""},
        {true, 1024, 768, 32, 60, "1024x768, 60 Hz, True Color (32 bit)"},
        {true, 1024, 768, 32, 0, "1024x768, True Color (32 bit)"},
        {true, 800, 600, 16, 75, "800x600, 75 Hz, High Color (16 bit)"},
        {true, 800, 600, 24, 1, "800x600, 1 Hz, High Color (24 bit)"},
        {true, 640, 480, 8, 60, "640x480, 60 Hz, 256 Colors (8 bit)"},
        {true, 640, 480, 1, 60, "640x480, 60 Hz, 2 Colors (1 bit)"},
        {true, 640, 480, 0, 60, "640x480, 60 Hz, (0 bit)"},
        {true, 640, 480, 48, 60, "640x480, 60 Hz, (48 bit)"},
    };
    for (const Row &r : rows) {
        TInventoryData record;
        TInventory &inv = *record.Inventory;
        inv.HasDisplaySettings = r.present;
        inv.Width = r.width;
        inv.Height = r.height;
        inv.BitsPerPixel = r.bits;
        inv.Frequency = r.frequency;
        EXPECT_EQ(record.GetDisplaySettingsAsStr(), QLatin1String(r.text)) << r.text;
    }
}

TEST_F(InventoryDataTest, FolderScanLoadsWhatIsNotInMemoryInNameOrder)
{
    for (const char *host : {"beta", "Alpha", "gamma", "ALPHA2"})
        ASSERT_TRUE(putStoreFile(QLatin1String(host), storeFile(host)));
    // Only ".ini" exactly; folders and other files are not computers.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory/upper.INI"), storeFile("upper")));
    ASSERT_TRUE(putFile(QStringLiteral("Inventory/note.txt"), storeFile("note")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Inventory/folder.ini"))));
    // broken.ini has no HostName and is skipped.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory/broken.ini"), "[General]\r\n"));

    // gamma is loaded before the scan and keeps its place at the front.
    ASSERT_TRUE(datas().FindByHostName(QStringLiteral("gamma")));
    // The scan appends the rest ordered by name, ignoring case: Alpha, then ALPHA2, which it
    // prefixes, then beta.
    LoadInventoryDatas();
    QStringList hosts;
    for (const TInventoryData *d : datas())
        hosts.append(d->HostName());
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("gamma"), QStringLiteral("Alpha"), QStringLiteral("ALPHA2"),
                                  QStringLiteral("beta")}));

    // Again: only what appeared since.
    ASSERT_TRUE(putStoreFile(QStringLiteral("delta"), storeFile("delta")));
    // A second scan adds only delta, appended after the others rather than sorted among them.
    LoadInventoryDatas();
    ASSERT_EQ(datas().Count(), 5);
    EXPECT_EQ(datas().Get(4)->HostName(), QStringLiteral("delta"));
}

TEST_F(InventoryDataTest, SortsOfTheList)
{
    struct Computer {
        const char *host;
        QDateTime time;
        int speed; // -1: no processor block
    };
    // A speed of -1 means no processor block.
    const Computer computers[] = {
        {"b", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), 2400},
        {"a", QDateTime(), -1},
        {"c", QDateTime(QDate(2024, 1, 3), QTime(0, 0)), 0},
        {"d", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 3000},
        {"e", QDateTime(), 800},
    };
    for (const Computer &c : computers) {
        auto record = std::make_unique<TInventoryData>();
        record->Inventory->HostName = QLatin1String(c.host);
        record->CollectionTime = c.time;
        record->Inventory->HasProcessor = c.speed >= 0;
        // The speed is clamped to 0 where there is no processor.
        record->Inventory->Speed = std::max(c.speed, 0);
        record->Inventory->ShowSpeed = c.speed > 0;
        datas().Add(std::move(record));
    }
    const auto order = [this] {
        QString s;
        for (const TInventoryData *d : datas())
            s += d->HostName();
        return s;
    };
    datas().SortByName();
    // SortByName leaves the names in descending order, e down to a.
    EXPECT_EQ(order(), QStringLiteral("edcba"));
    // Newest first: c, b, d.
    datas().SortByTime();
    // Records without a time, last, in the order the exchanges leave them.
    EXPECT_EQ(order(), QStringLiteral("cbdea"));
    datas().SortByProcessorSpeed();
    // Fastest first: d at 3000, b at 2400 and e at 800, then c with a processor of speed 0, and a,
    // with no processor, last.
    EXPECT_EQ(order(), QStringLiteral("dbeca"));
}

TEST_F(InventoryDataTest, ExchangeSortKeepsItsTieOrder)
{
    // Equal keys: a pass moves each larger key forward over the ties it
    // passes, so ties do not keep their order.
    const char *hosts[] = {"t1", "t2", "n", "t3"};
    const QDateTime times[] = {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                               QDateTime(QDate(2024, 1, 5), QTime(0, 0)), QDateTime(QDate(2024, 1, 1), QTime(0, 0))};
    for (int i = 0; i < 4; ++i) {
        auto record = std::make_unique<TInventoryData>();
        record->Inventory->HostName = QLatin1String(hosts[i]);
        record->CollectionTime = times[i];
        datas().Add(std::move(record));
    }
    // A stable sort would give n, t1, t2, t3, so replacing this exchange sort with one changes the
    // result below.
    datas().SortByTime();
    QStringList order;
    for (const TInventoryData *d : datas())
        order.append(d->HostName());
    // The first pass swaps t1 and n; no later key is newer than what it meets.
    EXPECT_EQ(order, (QStringList{QStringLiteral("n"), QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("t3")}));
}

TEST_F(InventoryDataTest, InventoryTextSurvivesTheStore)
{
    // The inventory sections of a per-computer file give back the text the
    // collecting computer sent. (A text with processor devices but no
    // [Processor] block reads as an older file, whose block is rebuilt.)
    for (const char *name : {"full.txt", "empty.txt"}) {
        SCOPED_TRACE(name);
        // Collected-text fixtures, one full and one empty.
        const QByteArray bytes = testutil::readBytes(testutil::fixture(QStringLiteral("inventory/collect/") + QLatin1String(name)));
        InventoryTextUnit::TParseResult parsed = InventoryTextUnit::ParseInventoryText(bytes);
        ASSERT_TRUE(parsed.Inventory);
        QString sent;
        // Reference text written from the parsed inventory before it is stored.
        parsed.Inventory->SaveToText(sent);
        // Read before AddNew takes the inventory away from parsed.
        const QString host = parsed.Inventory->HostName;

        TInventoryData *record = datas().AddNew(std::move(parsed.Inventory));
        ASSERT_TRUE(record);
        ASSERT_TRUE(record->Save());
        // Clear so FindByHostName loads from the saved file.
        datas().Clear();
        TInventoryData *back = datas().FindByHostName(host);
        ASSERT_TRUE(back);
        QString stored;
        back->Inventory->SaveToText(stored);
        // Text from the reloaded record must equal what was parsed.
        EXPECT_EQ(stored, sent);
    }
}

} // namespace

// A scan of many files reads ahead of the records it makes: every file still
// lands in name order with its own text, and whatever does not load leaves
// no gap and no record.
TEST_F(InventoryDataTest, FolderScanOfManyFilesKeepsEachFileInOrder)
{
    QStringList expected;
    for (int i = 0; i < 120; ++i) {
        // Hosts ws1000 to ws1119.
        const QByteArray host = QByteArray("ws") + QByteArray::number(1000 + i);
        const QString name = QString::fromLatin1(host);
        // Numbers 7 and 63 get a file with no HostName, and 64 a directory in the file's place.
        if (i == 7 || i == 63) {
            // No computer in it, and a folder in a file's place.
            ASSERT_TRUE(putStoreFile(name, crlf("[General]\n UserName=nobody\n")));
            continue;
        }
        if (i == 64) {
            ASSERT_TRUE(QDir().mkpath(storePath(name)));
            continue;
        }
        // The last one in the legacy code page, the rest in UTF-8.
        const QByteArray user = i == 119 ? QByteArray("Ren\xE9 ") : QByteArray("Ren\xC3\xA9 ");
        // [DateTime] comes before [General]; section order in the file does not matter.
        ASSERT_TRUE(putStoreFile(name, crlf("[DateTime]\n DateTime=2024-03-05 14:22:01\n[General]\n HostName=") +
                                           host + "\r\n UserName=" + user + host + "\r\n"));
        // ws1030 is left out here and put at the front below, since it is loaded before the scan.
        if (i != 30)
            expected.append(name);
    }
    // One is in memory already and stays first.
    ASSERT_TRUE(datas().FindByHostName(QStringLiteral("ws1030")));
    expected.prepend(QStringLiteral("ws1030"));

    LoadInventoryDatas();
    QStringList hosts;
    for (const TInventoryData *d : datas()) {
        hosts.append(d->HostName());
        // Both encodings of the user name must read as the same text.
        EXPECT_EQ(d->Inventory->UserName, QString::fromUtf8("René ") + d->HostName());
        EXPECT_EQ(d->CollectionTime, QDateTime(QDate(2024, 3, 5), QTime(14, 22, 1))) << d->HostName().toStdString();
    }
    // 117 records: ws1030 first, then the other 116 loadable files in name order.
    EXPECT_EQ(hosts, expected);
}

// What saves cut short by a kill leave beside the store's files goes at the
// next start; everything else in the folder stays, and so do files written
// since the start and a file a live writer holds.
TEST_F(InventoryDataTest, StaleTemporariesOfKilledSavesAreRemoved)
{
    const QDateTime start = QDateTime::currentDateTime();
    // An hour before the start marks a file as left over; a minute after marks it as written
    // since.
    const QDateTime earlier = start.addSecs(-3600);
    // Removed are old ".<name>.ini.new" files and old "<name>.ini.<suffix>" files with a suffix
    // such as aB3xY7. Kept are newer files and names such as .bak, toolong7, .newer or a .txt
    // base.
    struct File {
        const char *Name;
        bool Old;
        bool Removed;
    } const files[] = {
        {".WS-9.ini.new", true, true},
        {"WS-9.ini.aB3xY7", true, true},
        {".HOST with blanks.ini.new", true, true},
        {"WS-8.ini.Zz0011", false, false},    // written since the start
        {".WS-7.ini.new", false, false},
        {"WS-1.ini", true, false},            // the store's own files
        {"notes.txt", true, false},
        {"WS-1.ini.bak", true, false},
        {"WS-1.ini.toolong7", true, false},
        {".WS-1.ini.newer", true, false},
        {"WS-1.txt.aB3xY7", true, false},
    };
    for (const File &f : files) {
        const QString rel = QStringLiteral("Inventory/") + QLatin1String(f.Name);
        ASSERT_TRUE(putFile(rel, "x"));
        QFile file(path(rel));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // setFileTime on the open file sets the modification time the cleanup compares with start.
        ASSERT_TRUE(file.setFileTime(f.Old ? earlier : start.addSecs(60), QFileDevice::FileModificationTime));
    }
    // A writer at work holds its file locked, however old it looks.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory/.WS-6.ini.new"), "x"));
    QFile held(path(QStringLiteral("Inventory/.WS-6.ini.new")));
    ASSERT_TRUE(held.open(QIODevice::ReadWrite));
    ASSERT_TRUE(held.setFileTime(earlier, QFileDevice::FileModificationTime));
    // l_start and l_len of zero lock the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_SETLK ties the lock to the open file description, so the cleanup sees it even from
    // this same process, unlike the process-owned record locks.
    ASSERT_EQ(::fcntl(held.handle(), F_OFD_SETLK, &lock), 0);

    // Three are removed: .WS-6.ini.new is old and matches, but it is locked, so it stays.
    EXPECT_EQ(InventoryDataUnit::RemoveStaleTemporaries(start), 3);
    for (const File &f : files) {
        EXPECT_EQ(QFile::exists(path(QStringLiteral("Inventory/") + QLatin1String(f.Name))), !f.Removed) << f.Name;
    }
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Inventory/.WS-6.ini.new"))));
}

// A NUL inside a value (a garbled history entry) is kept where it stands,
// and whatever follows it is still read: the history sections, which sort
// before the devices' in a saved file, once hid every device after a
// second read and save.
TEST_F(InventoryDataTest, ANulInAValueHidesNoSectionAfterIt)
{
    // The inserted literal is 12 bytes: "NewValue=" (9) plus b, NUL and c.
    ASSERT_TRUE(putStoreFile(QStringLiteral("WS-9"),
                             storeFile("WS-9", "[HW0]\n Class=Display\n Name=GP052\n"
                                               "[History0]\n Time=2024-03-05 14:22:01\n"
                                               "[History0_0]\n EventType=2\n SourceType=2\n OldValue=a\n NewValue=b\n")
                                 .replace("NewValue=b", QByteArray("NewValue=b\0c", 12))));
    QByteArray saved[2];
    // Two load-save rounds, the second starting from the file the first wrote.
    for (QByteArray &bytes : saved) {
        std::unique_ptr<TInventoryData> record = LoadInventoryData(QStringLiteral("WS-9"));
        ASSERT_TRUE(record);
        const TDevicesOfDeviceClass *display = record->Inventory->GetDevicesOfClass(
            DeviceClassUnit::FindDeviceClass(QStringLiteral("Display")), false);
        ASSERT_TRUE(display);
        // The Display device, whose section follows the history in the written file, is still
        // read.
        EXPECT_EQ(display->Devices, QStringList{QStringLiteral("GP052")});
        ASSERT_TRUE(record->Save());
        bytes = fileBytes(QStringLiteral("Inventory/WS-9.ini"));
    }
    // The second save repeats the first byte for byte.
    EXPECT_EQ(saved[1].toStdString(), saved[0].toStdString());
    // 15 bytes: a space, the 12 bytes of key and value, and CRLF; the NUL stays in place.
    EXPECT_TRUE(saved[0].contains(QByteArray(" NewValue=b\0c\r\n", 15)));
}
