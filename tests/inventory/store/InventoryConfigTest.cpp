/*
 * Checks that the inventory settings file is read, written and kept consistent. Each test either
 * places an Inventory.ini with putFile or leaves none, then builds the process-wide settings with
 * initConfig. It works through the shared accessors Options(), ComputerParameters(),
 * UserParameters(), Journals() and Departments(), then saves with SaveInventoryConfig and compares
 * the bytes or reloads them. Because the settings are global, a test that loads twice calls
 * Destroy in between, and restart chains save, Destroy and initConfig in that order to see exactly
 * what the next run would read. allIDs flattens every stored ID so the ID tests can look for
 * maxima and repeats.
 */
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "ICPValuesUnit.h"
#include "InventoryDatabaseUnit.h"
#include "StoreTestUtil.h"

#include <QDir>
#include <QFile>
#include <algorithm>

#include <sys/stat.h>

using namespace storetest;
using namespace InventoryConfigUnit;

namespace {

// Fixture on top of StoreTest, whose putFile, fileBytes, fixture and path helpers place and
// inspect files in the program folder; it adds only the two helpers below.
class InventoryConfigTest : public StoreTest {
protected:
    // Every ID the definitions hold.
    static std::vector<int> allIDs()
    {
        // Duplicates are kept, so a caller that sorts the vector can find a repeated ID with
        // adjacent_find.
        std::vector<int> ids;
        // Pushes each definition's ID followed by the IDs of its list entries, so the order
        // mirrors the groups as they are held.
        const auto add = [&ids](const TICPEditors &group) {
            for (const TICPEditor *e : group) {
                ids.push_back(e->ID);
                for (const TListRecord *r : e->List)
                    ids.push_back(r->ID);
            }
        };
        // The two parameter groups' own IDs are not collected, only their definitions'; journals,
        // by contrast, contribute their own ID before their fields.
        add(ComputerParameters());
        add(UserParameters());
        for (const TICPEditors *j : Journals()) {
            ids.push_back(j->ID);
            add(*j);
        }
        return ids;
    }

    // Saves the settings and reads them back as the next run would.
    void restart()
    {
        ASSERT_TRUE(SaveInventoryConfig());
        // Drops the in-memory settings so the following initConfig can get them back only from the
        // saved file.
        Destroy();
        ASSERT_TRUE(initConfig());
    }
};

TEST_F(InventoryConfigTest, FreshStartWritesTheDefaults)
{
    // No Inventory.ini has been put, so initConfig starts from the built-in defaults.
    ASSERT_TRUE(initConfig());
    ASSERT_TRUE(SaveInventoryConfig());
    // Compared as std::string so a mismatch prints both files in full rather than a byte-array
    // summary.
    EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")).toStdString(), testutil::readBytes(fixture(QStringLiteral("Inventory-fresh.ini"))).toStdString());

    // The first run's IDs, in creation order: the two groups, then each
    // definition with its list entries right after it.
    EXPECT_EQ(ComputerParameters().ID, 1);
    EXPECT_EQ(UserParameters().ID, 2);
    EXPECT_EQ(ComputerParameters().Name, QStringLiteral("Computer Properties"));
    EXPECT_EQ(UserParameters().Name, QStringLiteral("User Properties"));
}

TEST_F(InventoryConfigTest, FileIsReadableByItsOwnerOnly)
{
    // It holds the enciphered database password; a file another user could
    // read, or one made readable by hand, is written owner-only either way.
    const mode_t before = ::umask(022);
    ASSERT_TRUE(initConfig());
    // The first pass checks a newly created file; the second loosens it to 0644 by hand, and the
    // save must bring it back to 0600.
    for (bool loosened : {false, true}) {
        SCOPED_TRACE(loosened);
        if (loosened)
            ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("Inventory.ini"))).constData(), 0644), 0);
        ASSERT_TRUE(SaveInventoryConfig());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("Inventory.ini"))).constData(), &st), 0);
        // Masking with 0777 drops the file-type bits of st_mode and keeps only the permission
        // bits.
        EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
    }
    ::umask(before);
}

TEST_F(InventoryConfigTest, FilesRoundTripByteForByte)
{
    // Both the defaults-only fixture and the one using every section must come back unchanged
    // after a load and a save with no edits between.
    for (const char *name : {"Inventory-fresh.ini", "Inventory-full.ini"}) {
        SCOPED_TRACE(name);
        const QByteArray original = testutil::readBytes(fixture(QLatin1String(name)));
        // An empty read would mean the fixture was not found, and the comparison below would then
        // prove nothing.
        ASSERT_FALSE(original.isEmpty());
        ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), original));
        ASSERT_TRUE(initConfig());
        ASSERT_TRUE(SaveInventoryConfig());
        EXPECT_EQ(fileBytes(QStringLiteral("Inventory.ini")).toStdString(), original.toStdString());
        // Clears the global settings so the second fixture is read on its own and not on top of
        // the first.
        Destroy();
    }
}

TEST_F(InventoryConfigTest, FullFileIsReadIntoTheOptions)
{
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), testutil::readBytes(fixture(QStringLiteral("Inventory-full.ini")))));
    ASSERT_TRUE(initConfig());
    const TInventoryOptions &o = Options();
    EXPECT_EQ(o.Port, 9998);
    EXPECT_EQ(o.TimeOut, 5000);
    // The modifier flags scShift and scCtrl are ORed onto the key code, so one TShortCut value
    // holds the whole combination.
    EXPECT_EQ(o.HotKey, TShortCut(scShift | scCtrl | 0x7A));
    EXPECT_EQ(o.Addresses, (QStringList{QStringLiteral("monitor1"), QStringLiteral("10.0.0.5:9998")}));
    EXPECT_TRUE(o.Filters.ScanDesktop);
    EXPECT_FALSE(o.Filters.HDSerials);
    // Device-class flags are global state in DeviceClassUnit, set from the file's per-class keys
    // rather than kept in Options().
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClass(QStringLiteral("TapeDrive"))->Collect);
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory"))->Expand);
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClass(QStringLiteral("Mouse"))->InHistory);
    EXPECT_FALSE(DeviceClassUnit::FindDeviceClass(QStringLiteral("Keyboard"))->InComputerReport);
    // Keyboard is off in the computer report yet on in the history: each flag is read
    // independently.
    EXPECT_TRUE(DeviceClassUnit::FindDeviceClass(QStringLiteral("Keyboard"))->InHistory);
    EXPECT_TRUE(o.Window.Maximized);
    EXPECT_EQ(o.ICPTabIndex, 2);
    EXPECT_EQ(o.HistoryFiltersTabIndex, 2);
    // ASSERT rather than EXPECT because Get(0) below would index past the list if it were shorter.
    ASSERT_EQ(Departments().Count(), 3);
    EXPECT_FALSE(Departments().Get(0)->Expanded);
    EXPECT_EQ(Journals().Count(), 1);
    EXPECT_FALSE(Journals().Get(0)->Opened);
    // A journal-only or partial file adds no default definitions.
    EXPECT_EQ(ComputerParameters().Count(), 8);
    EXPECT_EQ(UserParameters().Count(), 2);
    // Index 6 is the seventh computer parameter; its multi-line file filter comes back with CRLF
    // between the entries.
    EXPECT_EQ(ComputerParameters().Get(6)->Filter, QStringLiteral("PDF Files (*.pdf)\r\nAll Files (*.*)"));
}

TEST_F(InventoryConfigTest, KeysWrittenOnlyWhenTheyDifferFromTheDefault)
{
    ASSERT_TRUE(initConfig());
    // Both values differ from the defaults, so both keys must appear, indented by one space on
    // CRLF lines as the file writes them.
    Options().Port = 9998;
    Options().TimeOut = 3000;
    ASSERT_TRUE(SaveInventoryConfig());
    QByteArray saved = fileBytes(QStringLiteral("Inventory.ini"));
    EXPECT_TRUE(saved.contains("\r\n Port=9998\r\n"));
    EXPECT_TRUE(saved.contains("\r\n TimeOut=3000\r\n"));

    // Setting Port to 9997 and TimeOut to -1 removes both keys, which shows these are the values
    // an absent key reads as.
    Options().Port = 9997;
    Options().TimeOut = -1;
    ASSERT_TRUE(SaveInventoryConfig());
    saved = fileBytes(QStringLiteral("Inventory.ini"));
    EXPECT_FALSE(saved.contains("Port="));
    EXPECT_FALSE(saved.contains("TimeOut="));
    // Options never moved off their defaults produce no key, and a section left with no key, such
    // as [Window], is not written at all.
    EXPECT_FALSE(saved.contains("PossibleProcessorError="));
    EXPECT_FALSE(saved.contains("[Window]"));
}

TEST_F(InventoryConfigTest, SectionsReadOnlyWhenPresent)
{
    // [Config] present: no address is made up, and an absent list stays
    // empty; [HistoryFilters] present without the exceptions: none.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), crlf("[Config]\n Send=1\n[HistoryFilters]\n TabIndex=3\n"
                                                               "[ICPJournal0]\n ID=5\n Name=Only\n")));
    ASSERT_TRUE(initConfig());
    EXPECT_TRUE(Options().Addresses.isEmpty());
    EXPECT_TRUE(Options().Emails.isEmpty());
    EXPECT_TRUE(Options().HWExceptions.isEmpty());
    EXPECT_EQ(Options().HistoryFiltersTabIndex, 3);
    // A file holding a journal section gets no default parameter definitions, even with no
    // parameter sections in it.
    EXPECT_EQ(ComputerParameters().Count(), 0);
    EXPECT_EQ(UserParameters().Count(), 0);
    ASSERT_EQ(Journals().Count(), 1);
    // A journal without an Icon key reads as -1.
    EXPECT_EQ(Journals().Get(0)->Icon, -1);
    Destroy();

    // Without [Config] this computer is the send-to address and a
    // placeholder the recipient; without [HistoryFilters] the three known
    // flash disks are exceptions, sorted.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), crlf("[Search]\n TextToFind=x\n")));
    ASSERT_TRUE(initConfig());
    // LocalHost and PlaceholderEmail are used only when [Config] is absent altogether; a present
    // [Config] without these lists leaves them empty.
    EXPECT_EQ(Options().Addresses, QStringList{QLatin1String(LocalHost)});
    EXPECT_EQ(Options().Emails, QStringList{QLatin1String(PlaceholderEmail)});
    // The defaults are sorted, so first() is the one that sorts lowest.
    EXPECT_EQ(Options().HWExceptions.first(), QStringLiteral("FieTian FlashDisk USB Device"));
    EXPECT_EQ(Options().TextToFind, QStringLiteral("x"));
    // With neither definitions nor journals in the file, the five default computer parameters are
    // made, as on a fresh start.
    EXPECT_EQ(ComputerParameters().Count(), 5);
}

TEST_F(InventoryConfigTest, OptionsSurviveARestart)
{
    ASSERT_TRUE(initConfig());
    Options().HistoryFiltersTabIndex = 2;
    // Given out of order and in mixed case to check the sort that happens across the save and
    // reload.
    Options().HWExceptions = {QStringLiteral("b device"), QStringLiteral("A device")};
    restart();
    EXPECT_EQ(Options().HistoryFiltersTabIndex, 2);
    // Sorted ignoring letter case: "A device" comes before "b device".
    EXPECT_EQ(Options().HWExceptions, (QStringList{QStringLiteral("A device"), QStringLiteral("b device")}));
    // The match ignores case but takes the whole name, so a longer name with the same start is no
    // exception.
    EXPECT_TRUE(IsHardwareException(QStringLiteral("B DEVICE")));
    EXPECT_FALSE(IsHardwareException(QStringLiteral("B DEVICE 2")));
}

TEST_F(InventoryConfigTest, DatabasePasswordIsNeverSavedInTheClear)
{
    // Each row pairs a connection string with the text the file must hold right before the
    // ConnectionPassword key.
    const struct {
        const char *Connection;
        const char *Saved;
    } rows[] = {
        {"Driver={PostgreSQL Unicode};Server=db;Uid=inv;Pwd=s3cret;Port=5432",
         "ConnectionString=Driver={PostgreSQL Unicode};Server=db;Uid=inv;Port=5432"},
        {"Provider=MSDASQL.1;Password=s3cret;Data Source=pg", "ConnectionString=Provider=MSDASQL.1;Data Source=pg"},
        {"Server=db;PWD={s3cret;}}x}", "ConnectionString=Server=db"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Connection);
        // initConfig again for every row, since the Destroy at the end of each pass clears the
        // settings.
        ASSERT_TRUE(initConfig());
        Options().ConnectionString = QLatin1String(row.Connection);
        restart();
        const QByteArray file = fileBytes(QStringLiteral("Inventory.ini"));
        // The password appears nowhere in the file in plain form, neither inside the connection
        // string nor under its own key.
        EXPECT_FALSE(file.contains("s3cret"));
        // The password key is dropped whatever its spelling (Pwd, Password, PWD), braced value and
        // all, and the rest of the string keeps its order; ConnectionPassword must follow on the
        // very next line.
        EXPECT_TRUE(file.contains(QByteArray(row.Saved) + "\r\n ConnectionPassword=")) << file.toStdString();
        // Read back, the connection has its password again.
        QString password;
        InventoryDatabaseUnit::WithoutPassword(Options().ConnectionString, password);
        // startsWith rather than equality, because the third row's braced password continues past
        // the text the rows share.
        EXPECT_TRUE(password.startsWith(QStringLiteral("s3cret")));
        Destroy();
    }

    // A file of an older version holds the password in the clear; it works
    // as it is and leaves the file at the next save.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"),
                        crlf("[Export]\n ConnectionString=Driver={PostgreSQL Unicode};Server=db;PWD=old\n")));
    // A connection string with the password inline is used unchanged when read.
    ASSERT_TRUE(initConfig());
    EXPECT_EQ(Options().ConnectionString, QStringLiteral("Driver={PostgreSQL Unicode};Server=db;PWD=old"));
    restart();
    EXPECT_FALSE(fileBytes(QStringLiteral("Inventory.ini")).contains("=old"));
    // After the re-save, the password comes back from its own key and is put back in braces.
    EXPECT_EQ(Options().ConnectionString, QStringLiteral("Driver={PostgreSQL Unicode};Server=db;PWD={old}"));
}

TEST_F(InventoryConfigTest, NewIDsNeverRepeatStoredOnes)
{
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"), testutil::readBytes(fixture(QStringLiteral("Inventory-full.ini")))));
    ASSERT_TRUE(initConfig());
    // The full file's highest ID is 71, on its last user parameter; a list
    // entry (45) and a journal (60) lie above the lower definitions.
    const std::vector<int> stored = allIDs();
    // Confirms the fixture's highest ID before new IDs are checked against it.
    EXPECT_EQ(*std::max_element(stored.begin(), stored.end()), 71);

    // A TICPEditor takes its ID when constructed, so the check needs no Add first.
    auto added = std::make_unique<TICPEditor>();
    EXPECT_GT(added->ID, 71);
    ComputerParameters().Add(std::move(added));
    TListRecords &locations = ComputerParameters().Get(1)->List;
    // AddNew returns the new entry's index, and Get fetches the entry to read the ID it was given.
    EXPECT_GT(locations.Get(locations.AddNew(QStringLiteral("Basement")))->ID, 71);
    auto journal = std::make_unique<TICPEditors>();
    EXPECT_GT(journal->ID, 71);
    // The new journal is given a field, so its field ID also enters the uniqueness check.
    journal->Add(std::make_unique<TICPEditor>());
    Journals().Add(std::move(journal));

    // Across several restarts every ID stays unique.
    for (int round = 0; round < 3; ++round) {
        // Each round saves and reloads, then adds one definition and one list entry, so the
        // counter must survive restarts and keep handing out IDs above everything stored.
        restart();
        ComputerParameters().Add(std::make_unique<TICPEditor>());
        UserParameters().Get(0)->List.AddNew(QStringLiteral("entry"));
        std::vector<int> ids = allIDs();
        // After sorting, equal IDs sit side by side; adjacent_find returning end means none
        // repeat.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "round " << round;
    }
}

TEST_F(InventoryConfigTest, DeletedNewestFieldsIDIsNeverHandedOutAgain)
{
    ASSERT_TRUE(initConfig());
    auto added = std::make_unique<TICPEditor>();
    // Read before the move, since added is empty afterwards.
    const int deletedID = added->ID;
    ComputerParameters().Add(std::move(added));
    // The new field's ID is saved with the settings before the field is deleted.
    restart();
    // Computer files not loaded now still hold values of the field.
    ComputerParameters().Delete(ComputerParameters().Count() - 1);
    restart();
    // Both a newly constructed TICPEditor and the values counter stay above the deleted ID, even
    // after it has left the file.
    EXPECT_GT(TICPEditor().ID, deletedID);
    EXPECT_GT(ICPValuesUnit::LastID(), deletedID);

    // A mark below the stored IDs (a hand-edited file) does not lower them.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"),
                        crlf("[Config]\n LastID=2\n[ICPComputers0]\n ID=40\n Caption=a\n Type=0\n")));
    // Destroy after putFile so the next initConfig reads the hand-edited file instead of keeping
    // the current settings.
    Destroy();
    ASSERT_TRUE(initConfig());
    // The stored LastID of 2 lies below the stored ID 40, and the next ID is still taken above 40.
    EXPECT_GT(TICPEditor().ID, 40);
}

TEST_F(InventoryConfigTest, ExhaustedCounterHandsOutUnusedIDs)
{
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"),
                        crlf("[ICPComputers0]\n ID=1\n Caption=a\n Type=0\n"
                             "[ICPComputers1]\n ID=3\n Caption=b\n Type=0\n"
                             "[ICPComputers2]\n ID=2147483647\n Caption=c\n Type=0\n")));
    // 2147483647 is the largest int, so no ID above the stored ones can be handed out.
    ASSERT_TRUE(initConfig());
    // As the core joins them.
    ICPValuesUnit::UsedIDsSource.Install(InventoryConfigUnit::UsedIDs);
    // 1 and 3 are taken, and 2 by the user group made at start-up.
    EXPECT_EQ(ICPValuesUnit::NextID(), 4);
    // Uninstalled so later tests in the process do not draw on this source.
    ICPValuesUnit::UsedIDsSource.Uninstall();
}

TEST_F(InventoryConfigTest, JournalIconsOfAnotherVersionAreMapped)
{
    ASSERT_TRUE(putFile(QStringLiteral("Inventory.ini"),
                        crlf("[ICPJournal0]\n ID=1\n Icon=17\n[ICPJournal1]\n ID=2\n Icon=33\n"
                             "[ICPJournal2]\n ID=3\n Icon=35\n[ICPJournal3]\n ID=4\n Icon=40\n")));
    // With true, the icons read are mapped: 17 to 65, 33 to 32 and 35 to 66, while 40 stays.
    ASSERT_TRUE(initConfig(true));
    std::vector<int> icons;
    for (const TICPEditors *j : Journals())
        icons.push_back(j->Icon);
    EXPECT_EQ(icons, (std::vector<int>{65, 32, 66, 40}));
    Destroy();
    // With false the icon is kept as written, 17 staying 17.
    ASSERT_TRUE(initConfig(false));
    EXPECT_EQ(Journals().Get(0)->Icon, 17);
}

TEST_F(InventoryConfigTest, UnreadableFileMakesTheInventoryReadOnly)
{
    // A folder in the file's place cannot be read.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Inventory.ini"))));
    // The read of a directory fails, and initConfig reports it.
    EXPECT_FALSE(initConfig());
    // The failed read switches the program to read-only, and LastError names the file.
    EXPECT_TRUE(ReadOnly());
    EXPECT_TRUE(LastError().contains(QStringLiteral("Inventory.ini")));
    // Saving is refused, so the folder standing in the file's place is left as it is.
    EXPECT_FALSE(SaveInventoryConfig());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Inventory.ini"))).isDir());
    // Defaults are in place for the run.
    EXPECT_EQ(ComputerParameters().Count(), 5);

    // Nor is anything of the store written.
    auto inv = std::make_unique<TInventory>();
    inv->HostName = QStringLiteral("WS-1");
    // AddNew yields no record in read-only mode.
    EXPECT_EQ(InventoryDataUnit::InventoryDatas().AddNew(std::move(inv)), nullptr);
    TInventoryData record;
    record.Inventory->HostName = QStringLiteral("WS-1");
    // A record built by hand cannot be saved either, and no per-computer file appears.
    EXPECT_FALSE(record.Save());
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-1"))));
}

TEST_F(InventoryConfigTest, UndesirableSoftware)
{
    ASSERT_TRUE(initConfig());
    // An empty BadSoftware list marks nothing as bad.
    EXPECT_FALSE(IsSoftwareBad(QStringLiteral("Game Center")));
    // The empty entry checks that it matches nothing, neither the empty name nor any other.
    Options().BadSoftware = {QString(), QStringLiteral("game")};
    struct Row {
        const char *name;
        bool bad;
    };
    // Matching is by substring, ignoring case: "Game Center" and "endgame" hold "game", "Gam" does
    // not.
    for (const Row &r : {Row{"Game Center", true}, Row{"endgame", true}, Row{"Gam", false}, Row{"", false},
                         Row{"bash", false}})
        EXPECT_EQ(IsSoftwareBad(QLatin1String(r.name)), r.bad) << r.name;
}

} // namespace
