// The maps-server client against real master locations: a folder, and a
// pyftpdlib server on loopback started by the test.
#include "../map/MapModelFixture.h"
#include "Config.h"
#include "FtpPeer.h"
#include "LanguageUnit.h"
#include "MapsServer.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "ScriptedUiHost.h"
#include "SettingsNotice.h"
#include "TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace MapsServerUtils;
using MapsServer::TServerType;

namespace {

const QByteArray kMapV1 = "[Appearance]\r\n"
                          " BackGroundColor=clTeal\r\n"
                          "[Device0]\r\n"
                          " Name=Router\r\n"
                          " Left=40\r\n"
                          " Top=40\r\n"
                          " Group=1\r\n"
                          " ID=1\r\n"
                          " Address=10.0.0.1\r\n"
                          "[MapInfo]\r\n"
                          " Author=Ann\r\n"
                          " ModificationTime=2024-05-06 07:08:09\r\n";

// The same map as another administrator changed it.
const QByteArray kMapV2 = "[Appearance]\r\n"
                          " BackGroundColor=clTeal\r\n"
                          "[Device0]\r\n"
                          " Name=Core router\r\n"
                          " Left=40\r\n"
                          " Top=40\r\n"
                          " Group=1\r\n"
                          " ID=1\r\n"
                          " Address=10.0.0.1\r\n"
                          "[MapInfo]\r\n"
                          " Author=Ann\r\n"
                          " ModificationTime=2024-05-06 09:00:00\r\n";

const QByteArray kLockOfA = " Locked=1\r\n Computer=PC-A\r\n User=alice\r\n IP=10.0.0.1\r\n";

const QDateTime kT0(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);

class TTestIdentity : public MapsServer::IEditorIdentity {
public:
    TEditor Who{QStringLiteral("PC-A"), QStringLiteral("alice"), QStringLiteral("10.0.0.1")};
    TEditor Editor() const override { return Who; }
};

enum class TWhere { Folder, FTP };

std::string whereName(const ::testing::TestParamInfo<TWhere> &info)
{
    return info.param == TWhere::Folder ? "Folder" : "Ftp";
}

class MapsServerTest : public maptest::TMapModelTest {
protected:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        ASSERT_TRUE(work.isValid());
        SetUiHost(&ui);
        MapsServer::Install();
        MapsServer::SetEditorIdentity(&identity);
        MapsServer::TickSource.Install([this] { return ticks; });
        MapsServer::ReloadMap.Install([this](TMap &map) {
            ++reloads;
            map.Reload(true);
        });
        MapsServer::Settings() = MapsServer::TMapsServerSettings();
        MyFile::SetFTPTimeouts({2000, 5, 5});
        ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Maps")));
    }
    void TearDown() override
    {
        MapsServer::WaitForChecks(30000);
        TMapModelTest::TearDown();
        MapsServer::Uninstall();
        MapsServer::SetEditorIdentity(nullptr);
        MapsServer::TickSource.Install({});
        MapsServer::ReloadMap.Install({});
        MapsServer::AskLogin.Install({});
        MapsServer::Settings() = MapsServer::TMapsServerSettings();
        // A server a test switched on is no business of the next test.
        MapsServer::TakeSwitchedOn();
        MyFile::SetFTPTimeouts({});
        MyFile::SetWholeReadLimit(MyFile::DefaultWholeReadLimit);
        SetUiHost(nullptr);
    }

    // Master copies in a folder, or on a fresh FTP server in its "Maps".
    void useMasters(TWhere where, TServerType type = TServerType::Upload)
    {
        if (where == TWhere::FTP) {
            peer = std::make_unique<testutil::TFtpPeer>(QStringLiteral("u1"), QStringLiteral("p1"), logFile());
            if (peer->Port() == 0)
                SKIP_OR_FAIL_IN_CI("pyftpdlib is missing (python3-pyftpdlib)");
            masterDir = peer->Root() + QStringLiteral("/Maps");
            location = QStringLiteral("ftp://u1:p1@127.0.0.1:%1/Maps").arg(peer->Port());
        } else {
            masterDir = work.path() + QStringLiteral("/master");
            location = masterDir;
        }
        ASSERT_TRUE(QDir().mkpath(masterDir));
        MapsServer::Settings().Type = type;
        MapsServer::Settings().Update = location;
        MapsServer::Settings().Upload = location;
    }

    QString logFile() const { return work.path() + QStringLiteral("/ftpd.log"); }
    QString master(const QString &name = QStringLiteral("x")) const
    {
        return masterDir + QLatin1Char('/') + name + QStringLiteral(".map");
    }
    QString local(const QString &name = QStringLiteral("x")) const
    {
        return home.path() + QStringLiteral("/Maps/") + name + QStringLiteral(".map");
    }
    static void put(const QString &file, const QByteArray &bytes, const QDateTime &time)
    {
        ASSERT_TRUE(testutil::writeBytes(file, bytes));
        ASSERT_TRUE(SetFileTime(file, time));
    }
    // The map open and current, as the main window has it.
    static TMap *open(const QString &relative)
    {
        bool isNew = false;
        TMap *map = MapsUnit::Maps().GetMap(relative, isNew, false);
        MapsUnit::SetCurrentMap(map);
        return map;
    }
    static TMapServer &server(TMap *map) { return *dynamic_cast<TMapServer *>(map->MapServer.get()); }
    bool check(TMap *map)
    {
        map->MapServer->CheckMapForUpdate();
        return MapsServer::WaitForChecks(30000);
    }
    QStringList errors() const { return ui.Calls.filter(QStringLiteral("Error: ")); }
    QStringList questions() const { return ui.Calls.filter(QStringLiteral("YesNo: ")); }
    QStringList serverLog() const
    {
        return QString::fromUtf8(testutil::readBytes(logFile())).split(QLatin1Char('\n'));
    }

    QTemporaryDir work;
    TScriptedUiHost ui;
    TTestIdentity identity;
    quint32 ticks = 1000;
    int reloads = 0;
    std::unique_ptr<testutil::TFtpPeer> peer;
    QString masterDir;
    QString location;
};

class MapsServerAt : public MapsServerTest, public ::testing::WithParamInterface<TWhere> {};

} // namespace

// --- map texts and plain rules ---------------------------------------------------

TEST(MapsServerUtils, LockKeysChangeOnlyTheirOwnLines)
{
    const TEditor a{QStringLiteral("PC-A"), QStringLiteral("alice"), QStringLiteral("10.0.0.1")};
    struct Row {
        const char *what;
        QByteArray in;
        QByteArray locked;
        QByteArray unlocked; // Unlock of locked
        QByteArray bare;     // RemoveModifierInfo of locked
    };
    const Row rows[] = {
        {"section in the middle, old keys replaced",
         "[A]\r\n k=1\r\n[MapInfo]\r\n Author=Ann\r\n locked=0\r\n User=bob\r\n[Z]\r\n z=2\r\n",
         "[A]\r\n k=1\r\n[MapInfo]\r\n Author=Ann\r\n" + kLockOfA + "[Z]\r\n z=2\r\n",
         "[A]\r\n k=1\r\n[MapInfo]\r\n Author=Ann\r\n Computer=PC-A\r\n User=alice\r\n IP=10.0.0.1\r\n Locked=0\r\n"
         "[Z]\r\n z=2\r\n",
         "[A]\r\n k=1\r\n[MapInfo]\r\n Author=Ann\r\n[Z]\r\n z=2\r\n"},
        {"last section without a final line end", "[MapInfo]\r\n Author=Ann",
         "[MapInfo]\r\n Author=Ann\r\n" + kLockOfA,
         "[MapInfo]\r\n Author=Ann\r\n Computer=PC-A\r\n User=alice\r\n IP=10.0.0.1\r\n Locked=0\r\n",
         "[MapInfo]\r\n Author=Ann\r\n"},
        {"no section: made at the end", "[A]\r\n k=1\r\n", "[A]\r\n k=1\r\n[MapInfo]\r\n" + kLockOfA,
         "[A]\r\n k=1\r\n[MapInfo]\r\n Computer=PC-A\r\n User=alice\r\n IP=10.0.0.1\r\n Locked=0\r\n",
         "[A]\r\n k=1\r\n[MapInfo]\r\n"},
        {"names ignore letter case", "[mapinfo]\r\n COMPUTER=old\r\n author=x\r\n",
         "[mapinfo]\r\n author=x\r\n" + kLockOfA,
         "[mapinfo]\r\n author=x\r\n Computer=PC-A\r\n User=alice\r\n IP=10.0.0.1\r\n Locked=0\r\n",
         "[mapinfo]\r\n author=x\r\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QByteArray locked = AddModifierInfo(r.in, a);
        EXPECT_EQ(locked, r.locked);
        EXPECT_EQ(AddModifierInfo(locked, a), r.locked) << "locking twice keeps one set of keys";
        EXPECT_EQ(Unlock(locked), r.unlocked);
        EXPECT_EQ(RemoveModifierInfo(locked), r.bare);
        EXPECT_TRUE(ReadLockInfo(locked).Locked);
        EXPECT_FALSE(ReadLockInfo(Unlock(locked)).Locked);
        EXPECT_EQ(ReadLockInfo(Unlock(locked)).Computer, QStringLiteral("PC-A"));
    }
}

TEST(MapsServerUtils, WhoseLockCounts)
{
    const TEditor self{QStringLiteral("PC-A"), QStringLiteral("alice"), QStringLiteral("10.0.0.1")};
    struct Row {
        bool locked;
        const char *computer;
        const char *user;
        bool onlyOther;
        bool byOther;
    };
    const Row rows[] = {
        {false, "PC-B", "bob", false, false},  {true, "PC-B", "bob", true, true},
        {true, "pc-a", "alice", true, false},  {true, "PC-A", "alice", false, true},
        {true, "PC-A", "bob", true, true}, // same host, another person
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.computer) + "/" + r.user);
        TLockInfo lock{r.locked, QString::fromLatin1(r.computer), QString::fromLatin1(r.user), QString()};
        EXPECT_EQ(IsLockedByOther(lock, self, r.onlyOther), r.byOther);
    }
}

TEST(MapsServerUtils, FileTimesCompareAtTwoSeconds)
{
    const QDateTime t(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    struct Row {
        int msA;
        int msB;
        bool equal;
    };
    const Row rows[] = {{0, 1000, true}, {0, 1999, true}, {0, 2000, false}, {1000, 2000, false},
                        {2000, 3999, true}, {0, -1, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.msA) + " " + std::to_string(r.msB));
        EXPECT_EQ(FilesTimesAreEqual(t.addMSecs(r.msA), t.addMSecs(r.msB)), r.equal);
    }
    EXPECT_FALSE(FilesTimesAreEqual(QDateTime(), QDateTime()));
}

TEST_F(MapsServerTest, WhichMapsTakePart)
{
    MapsServer::TMapsServerSettings s;
    s.Type = TServerType::Update;
    s.Update = QStringLiteral("ftp://u1:p1@127.0.0.1:2121/Maps/");
    s.Upload = QStringLiteral("/srv/up");
    struct Row {
        const char *file;
        bool takesPart;
        const char *name;
    };
    const Row rows[] = {
        {"Maps\\Office.map", true, "Office"}, {"maps/Office.MAP", true, "Office"},
        {"Maps\\sub\\x.map", false, ""},      {"Other\\x.map", false, ""},
        {"Maps\\x.txt", false, ""},           {"Mapsx\\x.map", false, ""},
        {"ftp://h/Maps/x.map", false, ""},    {"/elsewhere/Maps/x.map", false, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.file);
        QString local, remote, name;
        EXPECT_EQ(GetLocalAndRemoteMap(s, QString::fromLatin1(r.file), local, remote, true, name), r.takesPart);
        if (!r.takesPart)
            continue;
        EXPECT_EQ(name, QString::fromLatin1(r.name));
        EXPECT_EQ(local, QFileInfo(ExpandProgramPath(QString::fromLatin1(r.file))).absoluteFilePath());
        EXPECT_EQ(remote, QStringLiteral("ftp://u1:p1@127.0.0.1:2121/Maps/Office.map"));
        EXPECT_TRUE(GetLocalAndRemoteMap(s, QString::fromLatin1(r.file), local, remote, false, name));
        EXPECT_EQ(remote, QStringLiteral("/srv/up/Office.map"));
    }
    s.Type = TServerType::None;
    QString local, remote, name;
    EXPECT_FALSE(GetLocalAndRemoteMap(s, QStringLiteral("Maps\\Office.map"), local, remote, true, name));
}

TEST_F(MapsServerTest, SettingsSection)
{
    struct Row {
        const char *text;
        TServerType type;
        bool confirm;
        const char *saved;
    };
    const Row rows[] = {
        {"", TServerType::None, true, "Type=None|Update=/mnt/Maps|Upload=ftp://127.0.0.1/Maps"},
        {"[MapsServer]\n Type=upload\n Update=/a\n Upload=/b\n Confirm=0\n", TServerType::Upload, false,
         "Type=Upload|Update=/a|Upload=/b|Confirm=0"},
        {"[MapsServer]\n Type=UPDATE\n", TServerType::Update, true,
         "Type=Update|Update=/mnt/Maps|Upload=ftp://127.0.0.1/Maps"},
        {"[MapsServer]\n Type=2\n", TServerType::None, true,
         "Type=None|Update=/mnt/Maps|Upload=ftp://127.0.0.1/Maps"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        TMyIniFile in(QStringLiteral("in.ini"));
        in.LoadFromText(QString::fromLatin1("[Config]\n EditMode=1\n") + QString::fromLatin1(r.text));
        Config::LoadFrom(in);
        EXPECT_EQ(MapsServer::Settings().Type, r.type);
        EXPECT_EQ(MapsServer::Settings().Confirm, r.confirm);
        // Shared maps open for viewing.
        EXPECT_EQ(Config::Values().EditMode, r.type == TServerType::None);
        TMyIniFile out(QStringLiteral("out.ini"));
        Config::SaveTo(out);
        QStringList lines;
        for (const TIniEntry &e : out.FindSection(QStringLiteral("MapsServer"))->Entries)
            lines << e.Key + QLatin1Char('=') + e.Value;
        EXPECT_EQ(lines.join(QLatin1Char('|')), QString::fromLatin1(r.saved));
    }
    Config::Destroy();
}

// --- update check ------------------------------------------------------------------

// The options dialog's choice: the type from the two boxes (upload only
// with update), the locations trimmed, the upload location the update
// folder when asked; only a switch from none to a server says so.
TEST_F(MapsServerTest, TheOptionsChoiceSwitchesTheServer)
{
    using MapsServer::TServerType;
    const struct {
        const char *name;
        TServerType before;
        bool update, upload, same;
        TServerType type;
        const char *uploadTo;
        bool switchedOn;
    } rows[] = {
        {"switched on", TServerType::None, true, false, false, TServerType::Update, "ftp://h/up", true},
        {"upload", TServerType::None, true, true, false, TServerType::Upload, "ftp://h/up", true},
        {"upload alone is off", TServerType::None, false, true, false, TServerType::None, "ftp://h/up", false},
        {"stays on", TServerType::Update, true, true, true, TServerType::Upload, "/srv/maps", false},
        {"switched off", TServerType::Upload, false, false, false, TServerType::None, "ftp://h/up", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        MapsServer::Settings() = MapsServer::TMapsServerSettings();
        MapsServer::Settings().Type = r.before;
        MapsServer::TServerChoice choice;
        choice.Update = r.update;
        choice.Upload = r.upload;
        choice.UpdateFolder = QStringLiteral("  /srv/maps ");
        choice.Confirm = false;
        choice.SameFolder = r.same;
        choice.UploadFolder = QStringLiteral(" ftp://h/up");
        EXPECT_EQ(MapsServer::ApplyChoice(choice), r.switchedOn);
        EXPECT_EQ(MapsServer::Settings().Type, r.type);
        EXPECT_EQ(MapsServer::Settings().Update, QStringLiteral("/srv/maps"));
        EXPECT_EQ(MapsServer::Settings().Upload, QLatin1String(r.uploadTo));
        EXPECT_FALSE(MapsServer::Settings().Confirm);
    }
}

// Settings stored with a server just switched on, announced as the options
// dialog announces them: the current map looks for its master once, and
// only for the program's own settings file.
TEST_F(MapsServerTest, StoredSettingsThatSwitchTheServerOnCheckTheMapOnce)
{
    useMasters(TWhere::Folder);
    MapsServer::Settings().Type = TServerType::None;
    put(master(), kMapV2, kT0);
    put(local(), kMapV1, kT0.addSecs(-60));
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_NE(map, nullptr);
    const struct {
        const char *name;
        const char *choices; // the choices made before the notice: '+' server on, '-' off
        TSettingsFile file;
        bool checks;
    } steps[] = {
        {"switched on, another file stored", "+", TSettingsFile::Inventory, false},
        {"then the program's settings", "", TSettingsFile::Program, true},
        {"the same notice again", "", TSettingsFile::Program, false},
        {"kept on", "+", TSettingsFile::Program, false},
        {"off", "-", TSettingsFile::Program, false},
        {"on and off again before storing", "+-", TSettingsFile::Program, false},
        {"on again", "+", TSettingsFile::Program, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        for (const char *c = s.choices; *c; ++c) {
            MapsServer::TServerChoice choice;
            choice.Update = *c == '+';
            choice.UpdateFolder = location;
            choice.SameFolder = true;
            choice.Confirm = false;
            MapsServer::ApplyChoice(choice);
        }
        SettingsNotice::Changed().Publish(s.file);
        // A check runs until its answer is handled here.
        EXPECT_EQ(MapsServer::RunningChecks() > 0, s.checks);
        ASSERT_TRUE(MapsServer::WaitForChecks(30000));
    }
    // The first check took the newer master, unasked.
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(testutil::readBytes(local()), kMapV2);
}

TEST_P(MapsServerAt, OnlyLockKeysDifferingTakesTheMastersTime)
{
    useMasters(GetParam());
    put(master(), AddModifierInfo(kMapV1, {QStringLiteral("PC-B"), QStringLiteral("bob"), QStringLiteral("1")}), kT0);
    put(local(), kMapV1, kT0.addSecs(-3600));
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(check(map));
    EXPECT_TRUE(ui.Calls.isEmpty()) << ui.Calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(FilesTimesAreEqual(LocalFileTime(local()), kT0));
    EXPECT_EQ(testutil::readBytes(local()), kMapV1);
    EXPECT_TRUE(server(map).AlreadyLatest());
}

TEST_P(MapsServerAt, NewerMasterReplacesTheMapAfterABackup)
{
    useMasters(GetParam());
    struct Row {
        const char *what;
        bool confirm;
        bool answer;
        bool asked;
        bool replaced;
    };
    const Row rows[] = {
        {"asked, Yes", true, true, true, true},
        {"asked, No", true, false, true, false},
        {"no question without Confirm and changes", false, false, false, true},
    };
    int second = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, second++));
        ui.Calls.clear();
        ui.Answers = {r.answer};
        reloads = 0;
        MapsServer::Settings().Confirm = r.confirm;
        MapsUnit::Maps().FreeAndClear();
        put(master(), kMapV2, kT0);
        put(local(), kMapV1, kT0.addSecs(-60));
        TMap *map = open(QStringLiteral("Maps\\x.map"));
        ASSERT_TRUE(check(map));
        EXPECT_EQ(questions().size(), r.asked ? 1 : 0);
        if (r.asked) {
            EXPECT_EQ(questions()[0], QStringLiteral("YesNo: The new version of the map 'x' is present on the maps "
                                                     "server.\r\nWould you like to update it?"));
        }
        EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
        const QString backup = home.path() + QStringLiteral("/Maps/Backup/") +
                               clock.Time.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss")) + QStringLiteral("/x.map");
        EXPECT_EQ(testutil::readBytes(local()), r.replaced ? kMapV2 : kMapV1);
        EXPECT_EQ(QFileInfo::exists(backup), r.replaced);
        EXPECT_EQ(reloads, r.replaced ? 1 : 0);
        if (r.replaced) {
            EXPECT_EQ(testutil::readBytes(backup), kMapV1);
            EXPECT_TRUE(FilesTimesAreEqual(LocalFileTime(local()), kT0));
            EXPECT_TRUE(ui.Calls.contains(QStringLiteral("Info: The map was successfully updated from Maps Server!"
                                                         "\r\n\r\nThe backup was automatically created in ") +
                                          backup));
            EXPECT_EQ(map->Devices.FindByID(1)->Name, QStringLiteral("Core router"));
        }
        // A decision was made: editing waits for the next check.
        EXPECT_FALSE(server(map).AlreadyLatest());
        EXPECT_EQ(QDir(home.path() + QStringLiteral("/Maps")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("x.map")});
    }
}

// A master copy far above the limit of a whole read is refused with the
// reason, neither read into memory nor offered, and the local map stays.
TEST_P(MapsServerAt, MasterAboveTheReadLimitIsRefused)
{
    useMasters(GetParam());
    MyFile::SetWholeReadLimit(256 * 1024);
    // Far more than socket buffers hold in flight; sparse, so cheap to make.
    constexpr qint64 size = 64 * 1024 * 1024;
    {
        QFile huge(master());
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(size));
    }
    ASSERT_TRUE(SetFileTime(master(), kT0));
    put(local(), kMapV1, kT0.addSecs(-60));
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    const long peakBefore = testutil::peakMemoryKb();

    ASSERT_TRUE(check(map));
    const QString reason = GetParam() == TWhere::FTP
                               ? QStringLiteral("Unable to read from FTP server: the file is larger than 256 KB")
                               : QStringLiteral("unable to read the map: the file is larger than 256 KB");
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral(
        "Error: Unable to check out the presence of new version of the map on Maps Server!\r\n\r\nReason: ") +
                                       reason + QStringLiteral(".\r\n\r\n")))
        << errors()[0].toStdString();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(testutil::readBytes(local()), kMapV1);
    EXPECT_FALSE(server(map).AlreadyLatest());
    // Nothing near the master's size was taken in.
    EXPECT_LT(testutil::peakMemoryKb() - peakBefore, 32 * 1024);
    if (GetParam() == TWhere::FTP) {
        // The size the server gives is refused before the transfer; where
        // the transfer starts anyway, it is stopped early, not drained.
        static const QRegularExpression retr(QStringLiteral("RETR .*bytes=(\\d+)"));
        QRegularExpressionMatchIterator sent = retr.globalMatch(serverLog().join(QLatin1Char('\n')));
        while (sent.hasNext())
            EXPECT_LT(sent.next().captured(1).toLongLong(), size / 2);
    }

    // Editing needs the master read as well: refused, nothing written.
    ui.Calls.clear();
    EXPECT_FALSE(map->MapServer->LockMapFile());
    ASSERT_FALSE(errors().isEmpty());
    EXPECT_TRUE(errors().last().contains(reason)) << errors().last().toStdString();
    EXPECT_EQ(QFileInfo(master()).size(), size);
    MyFile::SetWholeReadLimit(MyFile::DefaultWholeReadLimit);
}

TEST_P(MapsServerAt, DecliningTheUpdateRefusesEditing)
{
    useMasters(GetParam());
    put(master(), kMapV2, kT0);
    put(local(), kMapV1, kT0.addSecs(-60));
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ui.Answers = {false};
    EXPECT_FALSE(map->MapServer->LockMapFile());
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(testutil::readBytes(master()), kMapV2);
    EXPECT_FALSE(server(map).IsLocked());
}

TEST_P(MapsServerAt, SecondUpdateInOneSecondNeverOverwritesTheBackup)
{
    useMasters(GetParam());
    MapsServer::Settings().Confirm = false;
    put(master(), kMapV2, kT0);
    put(local(), kMapV1, kT0.addSecs(-60));
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(check(map));
    ASSERT_EQ(testutil::readBytes(local()), kMapV2);
    // Another change on the server within the same second of the clock.
    const QByteArray v3 = kMapV2 + "[Device1]\r\n Name=Switch\r\n Group=1\r\n ID=2\r\n";
    put(master(), v3, kT0.addSecs(60));
    ui.Calls.clear();
    ASSERT_TRUE(check(map));
    ASSERT_EQ(errors().size(), 1) << ui.Calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("Error: Unable to update the map from Maps Server!\r\n\r\n"
                                                      "Reason: unable to create backup of the map.")))
        << errors()[0].toStdString();
    const QString backup = home.path() + QStringLiteral("/Maps/Backup/2024_05_06_07_08_09/x.map");
    EXPECT_EQ(testutil::readBytes(backup), kMapV1);
    EXPECT_EQ(testutil::readBytes(local()), kMapV2);
    EXPECT_EQ(QDir(home.path() + QStringLiteral("/Maps")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("x.map")});
}

// --- edit lock -----------------------------------------------------------------------

TEST_P(MapsServerAt, LockAddsTheFourKeysAndUnlockKeepsTheMaster)
{
    useMasters(GetParam());
    put(master(), kMapV1, kT0);
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(map->MapServer->LockMapFile());
    EXPECT_EQ(testutil::readBytes(master()), kMapV1 + kLockOfA);
    EXPECT_EQ(server(map).LockedText(), kMapV1 + kLockOfA);
    const QString shown = GetParam() == TWhere::FTP
                              ? QStringLiteral("ftp://u1:***@127.0.0.1:%1/Maps/x.map").arg(peer->Port())
                              : master();
    EXPECT_EQ(ui.Calls.filter(QStringLiteral("Info: ")),
              QStringList{QStringLiteral("Info: The map has been successfully locked on Maps Server!\r\n\r\nFile: '") +
                          shown + QStringLiteral("'.\r\n\r\nTo unlock the map switch off the edit mode after the end "
                                                 "of changes.")});
    EXPECT_FALSE(ui.Calls.join(QString()).contains(QStringLiteral("p1@")));
    if (GetParam() == TWhere::Folder) {
        EXPECT_TRUE(FilesTimesAreEqual(LocalFileTime(master()), kT0));
    }

    map->MapServer->UnlockMapFile();
    EXPECT_FALSE(server(map).IsLocked());
    // The map stays whole; the last editor stays on record.
    EXPECT_EQ(testutil::readBytes(master()),
              kMapV1 + " Computer=PC-A\r\n User=alice\r\n IP=10.0.0.1\r\n Locked=0\r\n");
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
}

TEST_P(MapsServerAt, WhoHoldsTheLock)
{
    useMasters(GetParam());
    struct Row {
        const char *what;
        TEditor holder;
        bool locked;
        bool granted;
    };
    const Row rows[] = {
        {"another computer", {QStringLiteral("PC-B"), QStringLiteral("bob"), QStringLiteral("10.0.0.2")}, true, false},
        {"this computer, another user", {QStringLiteral("PC-A"), QStringLiteral("bob"), QStringLiteral("10.0.0.1")},
         true, false},
        {"left behind by this user here", {QStringLiteral("pc-a"), QStringLiteral("alice"), QStringLiteral("x")},
         true, true},
        {"unlocked", {QStringLiteral("PC-B"), QStringLiteral("bob"), QStringLiteral("10.0.0.2")}, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ui.Calls.clear();
        MapsUnit::Maps().FreeAndClear();
        QByteArray text = AddModifierInfo(kMapV1, r.holder);
        if (!r.locked)
            text = Unlock(text);
        put(master(), text, kT0);
        put(local(), kMapV1, kT0);
        TMap *map = open(QStringLiteral("Maps\\x.map"));
        EXPECT_EQ(map->MapServer->LockMapFile(), r.granted);
        if (r.granted) {
            EXPECT_EQ(testutil::readBytes(master()), kMapV1 + kLockOfA);
            map->MapServer->UnlockMapFile();
            continue;
        }
        EXPECT_EQ(testutil::readBytes(master()), text);
        ASSERT_EQ(errors().size(), 1);
        EXPECT_TRUE(errors()[0].startsWith(
            QStringLiteral("Error: Unable to lock the map on Maps Server!\r\n\r\nReason: the map is locked by \r\n"
                           "   User: '%1'\r\n   Computer: '%2'\r\n   IP-address: '%3'\r\n(wait or delete the key "
                           "'Locked' in the map file)\r\n\r\nFile: '")
                .arg(r.holder.User, r.holder.Computer, r.holder.IP)))
            << errors()[0].toStdString();
    }
}

TEST_P(MapsServerAt, NoMasterAllowsEditingAndSavesWriteNothing)
{
    useMasters(GetParam());
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    EXPECT_TRUE(map->MapServer->LockMapFile());
    EXPECT_FALSE(server(map).IsLocked());
    ASSERT_TRUE(map->Save());
    EXPECT_TRUE(map->MapServer->SaveMapFile());
    map->MapServer->UnlockMapFile();
    EXPECT_FALSE(QFileInfo::exists(master()));
    // Only the wait indicator while the check ran.
    EXPECT_EQ(ui.Calls.filter(QRegularExpression(QStringLiteral("^(Info|Error|YesNo)"))), QStringList())
        << ui.Calls.join(QLatin1Char('\n')).toStdString();
}

TEST_P(MapsServerAt, SavesAreWrittenThroughWhileLocked)
{
    useMasters(GetParam());
    put(master(), kMapV1, kT0);
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(map->MapServer->LockMapFile());
    map->Devices.FindByID(1)->Name = QStringLiteral("Edge router");
    ASSERT_TRUE(map->Save());
    ASSERT_TRUE(map->MapServer->SaveMapFile());
    const QByteArray saved = testutil::readBytes(local());
    ASSERT_TRUE(saved.contains("Name=Edge router"));
    EXPECT_EQ(testutil::readBytes(master()), AddModifierInfo(saved, identity.Who));
    map->MapServer->UnlockMapFile();
    EXPECT_EQ(testutil::readBytes(master()), Unlock(AddModifierInfo(saved, identity.Who)));
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
}

TEST_P(MapsServerAt, MapsOutsideTheMapsFolderNeverTakePart)
{
    useMasters(GetParam());
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Maps/sub")));
    put(home.path() + QStringLiteral("/Maps/sub/x.map"), kMapV1, kT0);
    put(master(), kMapV2, kT0.addSecs(100));
    TMap *map = open(QStringLiteral("Maps\\sub\\x.map"));
    ASSERT_TRUE(check(map));
    EXPECT_TRUE(map->MapServer->LockMapFile());
    EXPECT_FALSE(server(map).IsLocked());
    EXPECT_FALSE(map->MapServer->HasMaster());
    EXPECT_TRUE(ui.Calls.isEmpty()) << ui.Calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(testutil::readBytes(master()), kMapV2);
    if (GetParam() == TWhere::FTP) {
        EXPECT_TRUE(serverLog().filter(QStringLiteral("USER")).isEmpty()) << "no log-in at all";
    }
}

TEST_F(MapsServerTest, HeldFolderMasterRefusesASecondWriter)
{
    useMasters(TWhere::Folder);
    put(master(), kMapV1, kT0);
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(map->MapServer->LockMapFile());
    TMyFile second;
    EXPECT_FALSE(second.Open(master(), MyFile::ModeRead | MyFile::ModeWrite));
    EXPECT_TRUE(second.Open(master(), MyFile::ModeRead));
    map->MapServer->UnlockMapFile();
    EXPECT_TRUE(second.Open(master(), MyFile::ModeRead | MyFile::ModeWrite));
}

TEST_F(MapsServerTest, KeepAliveAfterTwentySecondsIdle)
{
    useMasters(TWhere::FTP);
    put(master(), kMapV1, kT0);
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(map->MapServer->LockMapFile());
    const auto noops = [this] { return serverLog().filter(QStringLiteral("<- NOOP")).size(); };
    ticks += 20000;
    MapsServer::NoopAll();
    EXPECT_EQ(noops(), 0);
    ticks += 1;
    MapsServer::NoopAll();
    EXPECT_EQ(noops(), 1);
    // The next one is due 20 s after this one.
    ticks += 20000;
    MapsServer::NoopAll();
    EXPECT_EQ(noops(), 1);
    ticks += 1;
    MapsServer::NoopAll();
    EXPECT_EQ(noops(), 2);
    // The connection still carries the lock: unlocking works over it.
    map->MapServer->UnlockMapFile();
    EXPECT_FALSE(ReadLockInfo(testutil::readBytes(master())).Locked);
    EXPECT_EQ(serverLog().filter(QStringLiteral("<- USER")).size(), 2) << "one log-in for the check, one for the lock";
}

TEST_F(MapsServerTest, UploadAddressWithoutPasswordAsksForTheLogIn)
{
    useMasters(TWhere::FTP);
    put(master(), kMapV1, kT0);
    put(local(), kMapV1, kT0);
    MapsServer::Settings().Upload = QStringLiteral("ftp://127.0.0.1:%1/Maps").arg(peer->Port());
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    int asked = 0;
    MapsServer::AskLogin.Install([&](QString &user, QString &password) {
        ++asked;
        EXPECT_EQ(user, QStringLiteral("anonymous"));
        if (asked == 1)
            return false;
        user = QStringLiteral("u1");
        password = QStringLiteral("p1");
        return true;
    });
    EXPECT_FALSE(map->MapServer->LockMapFile());
    EXPECT_EQ(testutil::readBytes(master()), kMapV1);
    ASSERT_TRUE(map->MapServer->LockMapFile());
    EXPECT_EQ(testutil::readBytes(master()), kMapV1 + kLockOfA);
    EXPECT_EQ(ui.Calls.filter(QStringLiteral("Info: ")).size(), 1);
    EXPECT_FALSE(ui.Calls.join(QString()).contains(QStringLiteral("p1")));
    map->MapServer->UnlockMapFile();
}

TEST_F(MapsServerTest, SilentServerTimesOutWithThePasswordMasked)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    MyFile::SetFTPTimeouts({1000, 2, 2});
    const QString address = QStringLiteral("ftp://u1:s3cret@127.0.0.1:%1/Maps").arg(silent.serverPort());
    MapsServer::Settings().Type = TServerType::Upload;
    MapsServer::Settings().Update = address;
    MapsServer::Settings().Upload = address;
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));

    QElapsedTimer timer;
    timer.start();
    // The check fails (kind 0) and so editing is refused.
    EXPECT_FALSE(map->MapServer->LockMapFile());
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral(
        "Error: Unable to check out the presence of new version of the map on Maps Server!\r\n\r\nReason: "
        "Unable to connect to FTP server: ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].endsWith(
        QStringLiteral("File: 'ftp://u1:***@127.0.0.1:%1/Maps/x.map'.").arg(silent.serverPort())))
        << errors()[0].toStdString();

    // Straight to the lock: the same bounded wait, kind 2.
    ui.Calls.clear();
    MapsServer::Settings().Update = work.path();
    EXPECT_FALSE(map->MapServer->LockMapFile());
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral(
        "Error: Unable to lock the map on Maps Server!\r\n\r\nReason: Unable to connect to FTP server: ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("'ftp://u1:***@127.0.0.1:")));
    EXPECT_FALSE(errors()[0].contains(QStringLiteral("s3cret")));
    // Far below any test time-out: the waits are bounded by the connect limit.
    EXPECT_LT(timer.elapsed(), 20000);
}

// A newer master is offered only once no other box is open; until then the
// check counts as running, so a lock waits for the answer.
TEST_F(MapsServerTest, OfferWaitsWhileAnotherBoxIsOpen)
{
    useMasters(TWhere::Folder);
    put(master(), kMapV2, kT0);
    put(local(), kMapV1, kT0.addSecs(-60));
    bool boxOpen = true;
    MapsServer::ModalCheck.Install([&] { return boxOpen; });
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    map->MapServer->CheckMapForUpdate();
    EXPECT_FALSE(MapsServer::WaitForChecks(700));
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(server(map).UpdateThreads(), 1);
    boxOpen = false;
    ui.Answers = {false};
    EXPECT_TRUE(MapsServer::WaitForChecks(30000));
    EXPECT_EQ(questions().size(), 1);
    EXPECT_EQ(server(map).UpdateThreads(), 0);
    MapsServer::ModalCheck.Install({});
}

// Names are sent as they are: blanks and letters beyond ASCII.
TEST_F(MapsServerTest, MapNamesWithBlanksAndAccentsOverFTP)
{
    useMasters(TWhere::FTP);
    const QString name = QStringLiteral("Büro 2");
    put(master(name), kMapV1, kT0);
    put(local(name), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\Büro 2.map"));
    ASSERT_TRUE(map->MapServer->LockMapFile()) << ui.Calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(testutil::readBytes(master(name)), kMapV1 + kLockOfA);
    map->MapServer->UnlockMapFile();
    EXPECT_FALSE(ReadLockInfo(testutil::readBytes(master(name))).Locked);
    EXPECT_EQ(QDir(masterDir).entryList(QDir::Files), QStringList{QStringLiteral("Büro 2.map")});
}

TEST_F(MapsServerTest, UpdateCommandSaysWhenTheMapIsTheLatest)
{
    useMasters(TWhere::Folder);
    put(master(), kMapV1, kT0);
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    MapsServer::UpdateCurrentMap();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_EQ(errors()[0], QStringLiteral("Error: Unable to update the map from Maps Server!\r\n\r\nReason: you "
                                          "already have the latest version of the map.\r\n\r\nFile: '") +
                               local() + QStringLiteral("'."));
    EXPECT_TRUE(server(map).AlreadyLatest());
}

TEST_F(MapsServerTest, MissingMasterFolderIsReported)
{
    useMasters(TWhere::Folder);
    MapsServer::Settings().Update = MapsServer::Settings().Upload = work.path() + QStringLiteral("/gone");
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(check(map));
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("Reason: directory '") + work.path() +
                                     QStringLiteral("/gone' does not exist.")))
        << errors()[0].toStdString();
    EXPECT_FALSE(server(map).AlreadyLatest());
}

// A master in the shared folder that is a pipe is no map: the check and the
// edit lock are refused at once, never waiting for someone to write into it.
TEST_F(MapsServerTest, MasterThatIsAPipeIsRefused)
{
    useMasters(TWhere::Folder);
    ASSERT_EQ(::mkfifo(QFile::encodeName(master()).constData(), 0600), 0);
    put(local(), kMapV1, kT0);
    TMap *map = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(check(map));
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("Reason: unable to read the map."))) << errors()[0].toStdString();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_FALSE(server(map).AlreadyLatest());
    ui.Calls.clear();
    EXPECT_FALSE(map->MapServer->LockMapFile());
    EXPECT_EQ(errors().size(), 1);
    EXPECT_EQ(testutil::readBytes(local()), kMapV1);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(master()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Two program folders on one master copy, as two administrators use it: A
// locks and edits, B sees the lock and is refused, A saves and unlocks, B's
// check brings A's change and keeps B's old map as a backup.
TEST_P(MapsServerAt, TwoAdministratorsShareOneMaster)
{
    useMasters(GetParam());
    QTemporaryDir homeB;
    ASSERT_TRUE(homeB.isValid());
    ASSERT_TRUE(QDir().mkpath(homeB.path() + QStringLiteral("/Maps")));
    const QString homeA = home.path();
    const TEditor alice = identity.Who;
    const TEditor bob{QStringLiteral("PC-B"), QStringLiteral("bob"), QStringLiteral("10.0.0.2")};
    // Each copy runs with its own program folder and user.
    const auto asA = [&] {
        SetProgramFolder(homeA);
        identity.Who = alice;
    };
    const auto asB = [&] {
        SetProgramFolder(homeB.path());
        identity.Who = bob;
    };
    put(master(), kMapV1, kT0);
    put(homeA + QStringLiteral("/Maps/x.map"), kMapV1, kT0);
    put(homeB.path() + QStringLiteral("/Maps/x.map"), kMapV1, kT0);

    asA();
    TMap *mapA = open(QStringLiteral("Maps\\x.map"));
    ASSERT_TRUE(check(mapA));
    ASSERT_TRUE(mapA->MapServer->LockMapFile());
    asB();
    TMap *mapB = open(QStringLiteral("Maps\\x.map"));
    ASSERT_NE(mapA, mapB);
    // The lock keys alone differ: nothing to offer, and the lock refuses.
    ASSERT_TRUE(check(mapB));
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_FALSE(mapB->MapServer->LockMapFile());
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("User: 'alice'\r\n   Computer: 'PC-A'"))) << errors()[0].toStdString();

    asA();
    addDevice(*mapA, 2, kProbed, QStringLiteral("Switch"), QStringLiteral("10.0.0.9"));
    ASSERT_TRUE(mapA->Save());
    ASSERT_TRUE(mapA->MapServer->SaveMapFile());
    mapA->MapServer->UnlockMapFile();
    const QByteArray savedByA = testutil::readBytes(homeA + QStringLiteral("/Maps/x.map"));
    // Masters are compared by time first, at a 2-second grain: A's work ends
    // well after B last looked, as it does between two people.
    ASSERT_TRUE(SetFileTime(master(), QDateTime::currentDateTimeUtc().addSecs(600)));

    asB();
    ui.Calls.clear();
    ui.Answers = {true};
    reloads = 0;
    ASSERT_TRUE(check(mapB));
    ASSERT_EQ(questions().size(), 1);
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(reloads, 1);
    const QByteArray nowAtB = testutil::readBytes(homeB.path() + QStringLiteral("/Maps/x.map"));
    EXPECT_EQ(nowAtB, testutil::readBytes(master()));
    EXPECT_EQ(RemoveModifierInfo(nowAtB), savedByA);
    EXPECT_EQ(testutil::readBytes(homeB.path() + QStringLiteral("/Maps/Backup/2024_05_06_07_08_09/x.map")),
              kMapV1);
    ASSERT_NE(mapB->Devices.FindByID(2), nullptr);
    EXPECT_EQ(mapB->Devices.FindByID(2)->Name, QStringLiteral("Switch"));
    // Now B may edit: the next check finds B up to date.
    ui.Calls.clear();
    ASSERT_TRUE(mapB->MapServer->LockMapFile());
    EXPECT_TRUE(ReadLockInfo(testutil::readBytes(master())).Locked);
    EXPECT_EQ(ReadLockInfo(testutil::readBytes(master())).User, QStringLiteral("bob"));
    mapB->MapServer->UnlockMapFile();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(QLatin1Char('\n')).toStdString();
    SetProgramFolder(homeA);
}

INSTANTIATE_TEST_SUITE_P(Masters, MapsServerAt, ::testing::Values(TWhere::Folder, TWhere::FTP), whereName);
