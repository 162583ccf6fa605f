#include "ClockUnit.h"
#include "Config.h"
#include "ErrorsUnit.h"
#include "ExternalCommandUnit.h"
#include "FtpPeer.h"
#include "GroupUnit.h"
#include "LineTypeUnit.h"
#include "LockUnit.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "RecentUnit.h"
#include "StatusUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
    }
    void TearDown() override
    {
        Config::MapsServerLoad.Uninstall();
        Config::MapsServerSave.Uninstall();
        Config::Destroy();
        SetProgramFolder(oldFolder);
    }
    QString path(const QString &rel) const { return home.path() + QLatin1Char('/') + rel; }
    static int mode(const QString &file)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 07777);
    }

    QTemporaryDir home;
    QString oldFolder;
};

// The installation key the goldens' enciphered passwords were made with:
// the bytes 0 to 63.
void useFixedKey(const QString &folder)
{
    QByteArray key;
    for (int i = 0; i < 64; ++i)
        key += char(i);
    const QString file = folder + QStringLiteral("/Quorvel.key");
    ASSERT_TRUE(testutil::writeBytes(file, key));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
}

// The lines of one section as saved after loading the given file text.
QString savedSection(const QString &fileText, const QString &section)
{
    TMyIniFile in(QStringLiteral("in.ini"));
    in.LoadFromText(fileText);
    Config::LoadFrom(in);
    TMyIniFile out(QStringLiteral("out.ini"));
    Config::SaveTo(out);
    TSection *s = out.FindSection(section);
    if (!s)
        return QStringLiteral("<none>");
    QStringList lines;
    for (const TIniEntry &e : s->Entries)
        lines << e.Key + QLatin1Char('=') + e.Value;
    return lines.join(QLatin1Char('|'));
}

} // namespace

TEST_F(ConfigTest, FreshInstallSavesTheStandardFileOwnerOnly)
{
    // As the program runs: the maps server's section has its handler.
    MapsServer::InstallSettingsHandler();
    EXPECT_TRUE(Config::Init());
    EXPECT_FALSE(Config::VersionChanged());
    EXPECT_EQ(GroupUnit::Groups().Count(), 37);
    EXPECT_EQ(GroupUnit::Groups().NextGroupID, 38);
    EXPECT_EQ(GroupUnit::Groups().Find(37)->Name, QStringLiteral("Network printer"));
    ASSERT_TRUE(Config::SaveConfig());
    EXPECT_EQ(testutil::readBytes(path(QStringLiteral("Quorvel.ini"))),
              testutil::readBytes(testutil::fixture(QStringLiteral("settings/fresh.ini"))));
    EXPECT_EQ(mode(path(QStringLiteral("Quorvel.ini"))), 0600);
}

TEST_F(ConfigTest, RichFileRoundTripsByteForByte)
{
    const QByteArray rich = testutil::readBytes(testutil::fixture(QStringLiteral("settings/rich.ini")));
    ASSERT_FALSE(rich.isEmpty());
    useFixedKey(home.path());
    ASSERT_TRUE(testutil::writeBytes(path(QStringLiteral("Quorvel.ini")), rich));
    ASSERT_TRUE(testutil::writeBytes(path(QStringLiteral("Languages/Deutsch.lng")), "x"));
    ASSERT_TRUE(Config::Init());

    // A few values through the model, so that a reader that only copies
    // text would not pass.
    const TConfigValues &v = Config::Values();
    EXPECT_EQ(v.HotKey, TShortCut(scShift | scCtrl | 0x74));
    EXPECT_EQ(v.PrintCopies, 3);
    EXPECT_TRUE(LockUnit::IsChangesLocked());
    EXPECT_EQ(GroupUnit::Groups().Find(9)->PluginFileName(), QStringLiteral("Connect\\Connect.so"));
    EXPECT_EQ(GroupUnit::Groups().NextGroupID, 13);
    EXPECT_EQ(ExternalCommandUnit::ExternalCommands().Get(0)->Groups.GetText(), QStringLiteral("1;4;9"));
    EXPECT_EQ(TLineTypeUnit::NextLineTypeID(), 251);
    EXPECT_EQ(MapsHistoryUnit::MapsHistory().Get(0)->Pos, QPoint(120, 40));
    EXPECT_EQ(MapsHistoryUnit::MapsHistory().Get(1)->File,
              QStringLiteral("ftp://maps:secret@127.0.0.1:2121/maps/Remote.map"));

    ASSERT_TRUE(Config::SaveConfig());
    EXPECT_EQ(testutil::readBytes(path(QStringLiteral("Quorvel.ini"))), rich);
}

TEST_F(ConfigTest, LoadNormalisesBadAndLegacyValues)
{
    struct Row {
        const char *input;
        const char *section;
        const char *saved;
    };
    const Row rows[] = {
        {"[Device0]\n PoolMode=1\n PollMode=2\n", "Device0", "ID=1|Name=Device0|PollMode=1|MainImage=|PingImage="},
        {"[Device0]\n ID=3\n Name=WorsStation 2\n MainImage=Images\\Off\\WorsStation.gif\n"
         " PingImage=Images\\On\\WorsStation.gif\n",
         "Device0",
         "ID=3|Name=WorkStation 2|PollMode=2|MainImage=Images\\Off\\WorkStation.gif|"
         "PingImage=Images\\On\\WorkStation.gif"},
        {"[Device0]\n ID=2\n Right=0\n Scan=yes\n ShowHints=0\n PollMode=300\n", "Device0",
         "ID=2|Name=Device0|PollMode=44|ShowHints=0|MainImage=|PingImage="},
        // A plug-in that is not installed keeps its name.
        {"[Device0]\n ID=2\n Plugin=Gone\\Gone.dll\n", "Device0",
         "ID=2|Name=Device0|PollMode=2|Plugin=Gone\\Gone.dll|MainImage=|PingImage="},
        // Sections 0, 1 and 3: the gap ends the list.
        {"[Device0]\n ID=8\n[Device1]\n ID=2\n[Device3]\n ID=5\n", "Device2", "<none>"},
        {"[Device0]\n ID=8\n[Device1]\n ID=2\n[Device3]\n ID=5\n", "Device1",
         "ID=8|Name=Device0|PollMode=2|MainImage=|PingImage="},
        {"[Config]\n LastCfgPage=13\n", "Config", "LastCfgPage=2"},
        {"[Config]\n LastCfgPage=-1\n", "Config", "LastCfgPage=2"},
        {"[Config]\n LastCfgPage=12\n", "Config", "LastCfgPage=12"},
        {"[Config]\n PingPeriod=0\n", "Config", "PingPeriod=1"},
        // Longer than a cycle timer holds: the longest it holds.
        {"[Config]\n PingPeriod=3000000\n", "Config", "PingPeriod=2147483"},
        {"[Config]\n PingTimeOut=-5\n", "Config", "PingTimeOut=1"},
        {"[Config]\n PingTimeOut=3000000\n", "Config", "PingTimeOut=2147483"},
        {"[Config]\n HotKey=alt+CTRL+shift+p\n", "Config", "HotKey=Shift+Ctrl+Alt+P"},
        {"[Config]\n LineColor=nonsense\n", "Config", "LineColor=clLime"},
        {"[Config]\n LineColor=#0000FF\n", "Config", "LineColor=clRed"},
        {"[Config]\n Language=Missing\n", "Config", "Language="},
        {"[Config]\n Language=../Quorvel\n", "Config", "Language="},
        {"[Config]\n Version=4.2\n", "Config", "Version=5.0.1"},
        {"[Config]\n Indent=101\n", "Config", "Indent=0"},
        {"[Config]\n EcomonyPingMode=1\n", "Config", "<no EcomonyPingMode>"},
        {"[Lock]\n Locked=1\n Unlock=1\n Mode=1\n", "Lock", "Unlock=1|Mode=1"},
        {"[Lock]\n Locked=1\n Unlock=0\n Mode=1\n Password=ABC\n", "Lock", "Unlock=0|Mode=1"},
        // Well-formed hex that is no verifier of ours cannot be checked.
        {"[Lock]\n Locked=1\n Unlock=0\n Mode=0\n Password=ABCD\n", "Lock", "Unlock=0|Mode=0"},
        {"[Print]\n Orientation=1\n PrintBorder=1\n Copies=2\n FitToPage=yes\n", "Print",
         "Horizontal=1|Vertical=1|LinesColor=clBlack|Copies=2|Scale=100"},
        {"[CreateSetup]\n General=1\n ToolBar=0\n", "CreateSetup", "DistribFileName="},
        {"[Foo]\n Bar=1\n", "Foo", "<none>"},
        {"[ExtCmd0]\n Comment=A\n Groups=3;;x;5\n[ExtCmd2]\n Comment=B\n", "ExtCmd0",
         "Comment=A|Application=|Parameters=%Address|Groups=3;-1;5"},
        {"[ExtCmd0]\n Comment=A\n Groups=3;;x;5\n[ExtCmd2]\n Comment=B\n", "ExtCmd1", "<none>"},
    };
    for (const Row &r : rows) {
        const QString input = QString::fromUtf8(r.input);
        QString saved = savedSection(input, QString::fromLatin1(r.section));
        QString expected = QString::fromUtf8(r.saved);
        if (expected.startsWith(QLatin1String("<no "))) {
            const QString key = expected.mid(4, expected.size() - 5);
            EXPECT_FALSE(saved.contains(key + QLatin1Char('='))) << r.input;
            continue;
        }
        // Config rows name one line of the section.
        if (QLatin1String(r.section) == QLatin1String("Config")) {
            const QString key = expected.left(expected.indexOf(QLatin1Char('=')) + 1);
            const QStringList lines = saved.split(QLatin1Char('|'));
            QString found;
            for (const QString &l : lines)
                if (l.startsWith(key))
                    found = l;
            saved = found;
        }
        EXPECT_EQ(saved, expected) << r.input;
    }
}

TEST_F(ConfigTest, NextGroupIDFollowsTheLargestIDRead)
{
    savedSection(QStringLiteral("[Device0]\n ID=9\n[Device1]\n ID=5\n[Device2]\n"), QStringLiteral("Device0"));
    const TGroups &g = GroupUnit::Groups();
    ASSERT_EQ(g.Count(), 3);
    // The section without an ID took the counter as it stood: 10.
    EXPECT_EQ(g.Get(0)->ID, 5);
    EXPECT_EQ(g.Get(2)->ID, 10);
    EXPECT_EQ(g.NextGroupID, 11);
    EXPECT_TRUE(Config::VersionChanged() == false);
    savedSection(QStringLiteral("[Config]\n Version=4.2\n"), QStringLiteral("Config"));
    EXPECT_TRUE(Config::VersionChanged());
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    // A folder where the file should be cannot be read, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Quorvel.ini"))));
    EXPECT_FALSE(Config::Init());
    EXPECT_EQ(GroupUnit::Groups().Count(), 37);
    EXPECT_FALSE(Config::SaveConfig());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Quorvel.ini"))).isDir());
    EXPECT_TRUE(LastError().contains(QStringLiteral("not overwritten")));

    // A missing file is no failure: defaults, and the save creates it.
    ASSERT_TRUE(QDir(path(QStringLiteral("Quorvel.ini"))).removeRecursively());
    EXPECT_TRUE(Config::Init());
    EXPECT_TRUE(Config::SaveConfig());
}

TEST_F(ConfigTest, ToolWritesFreshFileAndRoundTrips)
{
    useFixedKey(home.path());
    const QString tool = QStringLiteral(QUORVEL_BIN_DIR "/quorvel-files");
    QProcess p;
    p.start(tool, {QStringLiteral("fresh"), QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(testutil::readBytes(path(QStringLiteral("Quorvel.ini"))),
              testutil::readBytes(testutil::fixture(QStringLiteral("settings/fresh.ini"))));
    // A second fresh run leaves the existing file alone.
    p.start(tool, {QStringLiteral("fresh"), QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);

    ASSERT_TRUE(testutil::writeBytes(path(QStringLiteral("Languages/Deutsch.lng")), "x"));
    const QString out = path(QStringLiteral("out.ini"));
    p.start(tool, {QStringLiteral("roundtrip"), QStringLiteral("ini"),
                   testutil::fixture(QStringLiteral("settings/rich.ini")), out, QStringLiteral("--home"),
                   home.path(), QStringLiteral("--now"), QStringLiteral("2024-05-06 07:08:09")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(testutil::readBytes(out), testutil::readBytes(testutil::fixture(QStringLiteral("settings/rich.ini"))));
    EXPECT_EQ(mode(out), 0600);

    p.start(tool, {QStringLiteral("roundtrip"), QStringLiteral("ini")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
}

// Every "ftp://" file name the file keeps is written with its password
// enciphered, read back in the clear, and read from older files that hold
// it in the clear.
TEST_F(ConfigTest, FtpPasswordsAreStoredEnciphered)
{
    struct Row {
        const char *section;
        const char *key;
    };
    const Row rows[] = {
        {"Config", "MapFile"},          {"Config", "PrevMapFile"},       {"Export", "BitmapFileName"},
        {"Export", "GifFileName"},      {"CreateSetup", "DistribFileName"}, {"TraceRoute", "TraceRouteLogFile"},
        {"Map0", "File"},               {"MapsServer", "Upload"},
    };
    const QString plain = QStringLiteral("ftp://u:p4ss:w0rd@127.0.0.1:2121/dir/x.map");
    const QString stored = EncipherFTPPassword(plain);
    ASSERT_TRUE(stored.startsWith(QStringLiteral("ftp://u:{enc}")));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key);
        const QString key = QString::fromLatin1(r.key);
        const QString section = QString::fromLatin1(r.section);
        // An older file: in the clear. Written: enciphered. Read again: the
        // same address.
        QString saved = savedSection(QStringLiteral("[%1]\n %2=%3\n").arg(section, key, plain), section);
        EXPECT_TRUE(saved.contains(key + QLatin1Char('=') + stored)) << saved.toStdString();
        EXPECT_FALSE(saved.contains(QStringLiteral("p4ss")));
        saved = savedSection(QStringLiteral("[%1]\n %2=%3\n").arg(section, key, stored), section);
        EXPECT_TRUE(saved.contains(key + QLatin1Char('=') + stored)) << saved.toStdString();
        // Names without a password stay as they are.
        const QString open = QStringLiteral("ftp://anonymous@127.0.0.1/x.map");
        saved = savedSection(QStringLiteral("[%1]\n %2=%3\n").arg(section, key, open), section);
        EXPECT_TRUE(saved.contains(key + QLatin1Char('=') + open)) << saved.toStdString();
    }
    // In memory the addresses are plain.
    savedSection(QStringLiteral("[Config]\n MapFile=%1\n PrevMapFile=%2\n[Map0]\n File=%1\n").arg(stored, plain),
                 QStringLiteral("Config"));
    EXPECT_EQ(Config::Values().MapFile, plain);
    EXPECT_EQ(Config::Values().PrevMapFile, plain);
    EXPECT_EQ(MapsHistoryUnit::MapsHistory().Get(0)->File, plain);
    // Enciphered elsewhere: the password cannot be had, and is asked for
    // again where it is needed.
    savedSection(QStringLiteral("[Config]\n MapFile=ftp://u:{enc}0102AB@h/x.map\n"), QStringLiteral("Config"));
    EXPECT_EQ(Config::Values().MapFile, QStringLiteral("ftp://u:@h/x.map"));
}

TEST_F(ConfigTest, SavedFileIsOwnerOnlyWhateverItsModeWas)
{
    const QString file = path(QStringLiteral("Quorvel.ini"));
    ASSERT_TRUE(testutil::writeBytes(file, "[Config]\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_TRUE(Config::Init());
    Config::Values().MapFile = QStringLiteral("ftp://u:pw@127.0.0.1/x.map");
    ASSERT_TRUE(Config::SaveConfig());
    EXPECT_EQ(mode(file), 0600);
    EXPECT_FALSE(testutil::readBytes(file).contains("u:pw@"));
}

TEST_F(ConfigTest, EveryStandardTypeHasItsPicturesInTheProgramFolder)
{
    Config::Init();
    const TGroups &groups = GroupUnit::Groups();
    ASSERT_EQ(groups.Count(), 37);
    for (int i = 0; i < groups.Count(); ++i)
        for (QString name : {groups.Get(i)->MainImage, groups.Get(i)->PingImage}) {
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QImage image(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/") + name);
            EXPECT_FALSE(image.isNull()) << qPrintable(name);
        }
}

namespace {

const QByteArray kMapText = "[Device0]\r\n Name=router\r\n ID=1\r\n Address=10.0.0.1\r\n"
                            "[Device1]\r\n Name=switch\r\n ID=2\r\n Address=10.0.0.2\r\n";

// After working with a map on an FTP server the program folder holds its
// password nowhere.
TEST_F(ConfigTest, ProgramFolderHoldsNoFtpPassword)
{
    const QString password = QStringLiteral("Pw:4711-x");
    testutil::TFtpPeer peer(QStringLiteral("maps"), password);
    ASSERT_GT(peer.Port(), 0) << "the FTP peer did not start";
    const QString name = QStringLiteral("ftp://maps:%1@127.0.0.1:%2/Net.map").arg(password).arg(peer.Port());

    // A local map saved to the server, made the start map and a recent one;
    // the settings saved, then "Status.dat" at shutdown.
    ASSERT_TRUE(Config::Init());
    ASSERT_TRUE(testutil::writeBytes(path("Maps/Net.map"), kMapText));
    MapsUnit::Init(QStringLiteral("Maps/Net.map"));
    TMap *map = MapsUnit::CurrentMap();
    ASSERT_NE(map, nullptr);
    map->Devices.Get(0)->Alive = true;
    ASSERT_TRUE(map->SaveAs(name)) << map->LastError.toStdString();
    Config::Values().MapFile = name;
    Config::Values().PrevMapFile = QStringLiteral("Maps\\Net.map");
    MapsHistoryUnit::MapsHistory().RegisterFileName(QStringLiteral("Maps\\Net.map"));
    MapsHistoryUnit::MapsHistory().RegisterFileName(name);
    ASSERT_TRUE(Config::SaveConfig());
    MapsUnit::Destroy();
    ASSERT_TRUE(QFileInfo::exists(peer.Root() + QStringLiteral("/Net.map")));

    QStringList files;
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << QDir(home.path()).relativeFilePath(file);
        EXPECT_FALSE(testutil::readBytes(file).contains(password.toUtf8())) << qPrintable(file);
    }
    EXPECT_TRUE(files.contains(QStringLiteral("Quorvel.ini"))) << qPrintable(files.join(' '));
    EXPECT_TRUE(files.contains(QStringLiteral("Status.dat"))) << qPrintable(files.join(' '));

    // The next start finds the map, its place in the list and its states.
    ASSERT_TRUE(Config::Init());
    EXPECT_EQ(Config::Values().MapFile, name);
    EXPECT_EQ(MapsHistoryUnit::MapsHistory().Get(0)->File, name);
    MapsUnit::Init(Config::Values().MapFile);
    map = MapsUnit::CurrentMap();
    ASSERT_NE(map, nullptr);
    ASSERT_FALSE(map->LoadFailed);
    ASSERT_EQ(map->Devices.Count(), 2);
    EXPECT_TRUE(map->Devices.Get(0)->Alive);
    EXPECT_FALSE(map->Devices.Get(1)->Alive);
    MapsUnit::Destroy();
}

// A first save cut short leaves no empty or partial settings, map or
// "Status.dat" file: a child saves a new "Quorvel.ini", map and "Status.dat" over and over in a
// fresh folder (each removed again, so every save is a first one) until it
// is killed at a random moment. Whatever the moment, each file is missing
// or whole: never empty, never partial. The rounds go on until enough saves
// were cut (or a bound of time passes), so a slow or loaded machine only
// takes longer: what fails is a damaged file, or no save cut at all.
TEST_F(ConfigTest, FirstSavesKilledAtAnyMomentLeaveNoEmptyFile)
{
    constexpr int kEnoughCuts = 40;
    constexpr int kMaxRounds = 4000;
    constexpr qint64 kTimeBoundMs = 90 * 1000;
    // The map's modification time: every save writes the same bytes.
    struct TClockScope {
        TFixedClock clock;
        TClockScope()
        {
            clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
            SetClock(&clock);
        }
        ~TClockScope() { SetClock(nullptr); }
    } fixedClock;
    const QStringList targets = {QStringLiteral("Quorvel.ini"), QStringLiteral("Maps/New.map"),
                                 QStringLiteral("Status.dat")};
    ASSERT_TRUE(Config::Init());
    ASSERT_TRUE(testutil::writeBytes(path("Maps/Source.map"), kMapText));
    TMap map;
    map.Load(QStringLiteral("Maps/Source.map"), false);
    ASSERT_EQ(map.Devices.Count(), 2);
    const auto saveAll = [&map] {
        bool ok = Config::SaveConfig();
        ok = map.SaveAs(QStringLiteral("Maps/New.map")) && ok;
        TLastStatus status(QStringLiteral("Status.dat"));
        status.BeginMapSection(QStringLiteral("Maps\\New.map"));
        status.Remember(1, true, false);
        status.Remember(2, false, true);
        return status.Save() && ok;
    };
    // What a whole save writes.
    ASSERT_TRUE(saveAll());
    QList<QByteArray> whole;
    for (const QString &t : targets) {
        whole << testutil::readBytes(path(t));
        ASSERT_FALSE(whole.back().isEmpty()) << qPrintable(t);
    }

    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    // The kill comes within this bound; it grows while the child is too slow
    // to reach its first file, so a loaded machine still cuts saves.
    int maxDelayUs = 15000;
    int cutInside = 0;
    int withFiles = 0;
    int damaged = 0;
    int rounds = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (; rounds < kMaxRounds && cutInside < kEnoughCuts && elapsed.elapsed() < kTimeBoundMs; ++rounds) {
        const int round = rounds;
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Maps")));
        SetProgramFolder(folder.path());
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) {
                saveAll();
                for (const QString &t : targets)
                    QFile::remove(folder.filePath(t));
            }
        }
        ASSERT_GT(child, 0);
        ::usleep(useconds_t(std::uniform_int_distribution<int>(0, maxDelayUs)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child ended by itself";

        for (qsizetype i = 0; i < targets.size(); ++i) {
            const QString file = folder.filePath(targets[i]);
            if (QFileInfo::exists(file) && testutil::readBytes(file) != whole[i]) {
                ++damaged;
                ADD_FAILURE() << "round " << round << ": " << qPrintable(targets[i]) << " holds "
                              << QFileInfo(file).size() << " bytes, not " << whole[i].size();
            }
        }
        bool inside = false;
        bool any = false;
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            any = true;
            // Only a file being written, under its hidden name, may be cut;
            // the targets were checked whole above.
            if (info.fileName().startsWith(QLatin1Char('.'))) {
                inside = true;
            } else if (!targets.contains(QDir(folder.path()).relativeFilePath(info.filePath())) &&
                       info.size() == 0) {
                ++damaged;
                ADD_FAILURE() << "round " << round << ": " << qPrintable(info.filePath()) << " is empty";
            }
        }
        cutInside += inside ? 1 : 0;
        withFiles += any ? 1 : 0;
        if (!any)
            maxDelayUs = std::min(maxDelayUs * 3 / 2, 1000 * 1000);
    }
    SetProgramFolder(home.path());
    std::printf("%d kill -9 rounds (seed %u): %d found files written, %d were cut inside a first save, "
                "%d files were left empty or partial\n",
                rounds, seed, withFiles, cutInside, damaged);
    EXPECT_EQ(damaged, 0);
    // Without a save cut in the middle the test proved nothing.
    EXPECT_GT(cutInside, 0) << "no save was cut in " << rounds << " rounds";
}

} // namespace
