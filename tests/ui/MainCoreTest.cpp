#include "CollectSourcesUnit.h"
#include "CommandLine.h"
#include "Config.h"
#include "CupsPrintersUnit.h"
#include "DNSUnit.h"
#include "InventoryReceiver.h"
#include "MainCore.h"
#include "MainWindowHooks.h"
#include "MapsServerUtils.h"
#include "MapsUnit.h"
#include "MsgTransport.h"
#include "MsgTransportServer.h"
#include "PingUnit.h"
#include "UndoRedoUnit.h"
#include "UiTestUtil.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <memory>

using namespace uitest;
using namespace WindowMessages;

namespace {

using MainCoreTest = TCoreTest;

TEST_F(MainCoreTest, MessagesAnswerByState)
{
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    // Before start-up a new copy is told to run on.
    EXPECT_EQ(core.HandleMessage(RestoreApplication, 0, 0), 0);
    ASSERT_TRUE(core.FormCreate());
    EXPECT_TRUE(core.Bus()->isListening());
    view.Calls.clear();
    const QString startMap = core.CurrentMapFileName();
    EXPECT_EQ(core.HandleMessage(RestoreApplication, 0, 0), 1);
    EXPECT_EQ(view.Calls, QStringList{QStringLiteral("Show")});
    // No block handed over: accepted, nothing opened.
    EXPECT_EQ(core.HandleMessage(OpenFileVantel, 0, 0), 1);
    for (quint32 other : {SocketMessage, 4242u, SelectChatter, GetInfoByAddress})
        EXPECT_EQ(core.HandleMessage(other, 0, 0), 0) << other;
    PumpUntil([] { return true; });
    EXPECT_EQ(core.CurrentMapFileName(), startMap);

    // The close message works once per run.
    int finished = 0;
    QObject::connect(&core, &TQuorvelMainCore::Finished, [&finished] { ++finished; });
    EXPECT_EQ(core.HandleMessage(CloseVantel, 0, 0), 0);
    EXPECT_EQ(core.HandleMessage(CloseVantel, 0, 0), 0);
    ASSERT_TRUE(PumpUntil([&finished] { return finished > 0; }));
    PumpUntil([] { return true; }, 50);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(IsClosing());
    EXPECT_FALSE(core.Bus()->isListening());
    EXPECT_TRUE(view.Calls.contains(QStringLiteral("DestroyErrors")));
    // While closing nothing is shown any more.
    EXPECT_EQ(core.HandleMessage(RestoreApplication, 0, 0), 0);
}

// A core that goes without the close (a window torn down after a failed
// start, a test) takes the hooks it installed with it: the next settings save
// and the units that call the main window never reach its freed memory.
TEST_F(MainCoreTest, CoreDestroyedWithoutClosingLeavesNoHookBehind)
{
    {
        TRecordingView view;
        auto core = std::make_unique<TQuorvelMainCore>(&view, false);
        core->SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core->FormCreate());
        ASSERT_EQ(MapHooks::MainWindow(), core.get());
        ASSERT_NE(PingUnit::Sink(), nullptr);
    }
    EXPECT_EQ(MapHooks::MainWindow(), nullptr);
    EXPECT_EQ(PingUnit::Sink(), nullptr);
    // As the options dialog's OK saves them.
    EXPECT_TRUE(Config::SaveConfig());
    // The units it left running are taken over by the next core and go down
    // with its close.
    TRecordingView view;
    TQuorvelMainCore next(&view, true);
    next.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(next.FormCreate());
    EXPECT_EQ(MapHooks::MainWindow(), &next);
    next.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    EXPECT_EQ(MapHooks::MainWindow(), nullptr);
}

TEST_F(MainCoreTest, StartInstallsThePrinterLister)
{
    CollectSourcesUnit::PrinterListerJoin.Install(nullptr);
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    EXPECT_EQ(CollectSourcesUnit::PrinterLister(), &CupsPrintersUnit::ListPrinters);
}

// The map reads addresses from the name cache while the program runs, and
// none once it closed.
TEST_F(MainCoreTest, MapResolvesThroughTheNameCacheWhileRunning)
{
    TRecordingView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    DNSUnit::Add(QStringLiteral("Host.Known"), inet_addr("192.0.2.7"));
    EXPECT_EQ(MapHooks::ResolvedIP(QStringLiteral("host.known")), QStringLiteral("192.0.2.7"));
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    EXPECT_EQ(MapHooks::ResolvedIP(QStringLiteral("host.known")), QString());
}

// External control requests reach the installed handler with the client's
// number and code, only while the program runs.
TEST_F(MainCoreTest, ExternalControlRequestsOnlyWhileRunning)
{
    TRecordingView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(box_.runFolder());
    std::vector<std::pair<quint64, qint64>> seen;
    const TQuorvelMainCore::TAPIRequestHandler handler = [&seen](quint64 client, qint64 code) -> qint64 {
        seen.emplace_back(client, code);
        return 1;
    };
    core.APIRequestHandler.Install(handler);
    EXPECT_EQ(core.HandleMessage(APIRequest, 7, 62), 0);
    ASSERT_TRUE(core.FormCreate());
    EXPECT_EQ(core.HandleMessage(APIRequest, 4294967295u, 97), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<quint64, qint64>>{{4294967295u, 97}}));
    core.APIRequestHandler.Install(nullptr);
    EXPECT_EQ(core.HandleMessage(APIRequest, 7, 62), 0);
    core.APIRequestHandler.Install(handler);
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    EXPECT_EQ(core.HandleMessage(APIRequest, 7, 62), 0);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(MainCoreTest, HeadlessCopyCannotTakeOver)
{
    TRecordingView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    EXPECT_EQ(core.HandleMessage(RestoreApplication, 0, 0), 0);
    EXPECT_FALSE(view.Calls.contains(QStringLiteral("Show")));
    EXPECT_TRUE(core.Hidden());
    core.ServicePause();
    EXPECT_TRUE(core.Paused());
    core.ServiceContinue();
    EXPECT_FALSE(core.Paused());
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
}

// The test process is the running copy; the real program is the second one.
TEST_F(MainCoreTest, SecondCopyHandsItsMapOverOnlyWhenTheFirstTakesOver)
{
    box_.write(QStringLiteral("Maps/office.map"), "x");
    const struct {
        const char *name;
        const char *ini;
        bool firstHeadless;
        bool secondEnds;
    } cases[] = {
        {"one copy wanted", "[Config]\r\nAllowOnlyOneCopy=1\r\n", false, true},
        {"key off", "[Config]\r\nAllowOnlyOneCopy=0\r\n", false, false},
        {"headless first copy", "[Config]\r\nAllowOnlyOneCopy=1\r\n", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        box_.write(QStringLiteral("Quorvel.ini"), c.ini);
        TRecordingView view;
        TQuorvelMainCore core(&view, c.firstHeadless);
        core.SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core.FormCreate());
        const QString startMap = core.CurrentMapFileName();

        QProcess second;
        Start(second, box_, {QStringLiteral("--home"), box_.home(), QStringLiteral("Maps/office")});
        if (c.secondEnds) {
            ASSERT_TRUE(WaitEnd(second));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
            EXPECT_TRUE(view.Calls.contains(QStringLiteral("Show")));
            ASSERT_TRUE(PumpUntil([&core, &startMap] { return core.CurrentMapFileName() != startMap; }));
            EXPECT_EQ(MapsUnit::MapFileKey(core.CurrentMapFileName()),
                      MapsUnit::MapFileKey(box_.home() + QStringLiteral("/Maps/office.map")));
            ASSERT_NE(MapsUnit::CurrentMap(), nullptr);
            EXPECT_EQ(MapsUnit::CurrentMap()->FileName, core.CurrentMapFileName());
        } else {
            // It runs beside us: its own socket appears; a stop signal ends it.
            ASSERT_TRUE(PumpUntil([this] { return box_.sockets().size() == 2; }));
            EXPECT_EQ(core.CurrentMapFileName(), startMap);
            ::kill(pid_t(second.processId()), SIGTERM);
            ASSERT_TRUE(WaitEnd(second));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0);
        }
        core.ServiceStop();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
        EXPECT_TRUE(box_.sockets().isEmpty());
    }
}

// A settings file shorter than 40 bytes counts as the first run, which always
// shows the window; "-show" overrides the minimised start.
TEST_F(MainCoreTest, StartsMinimisedOnlyWhenAskedAndNotTheFirstRun)
{
    const auto settings = [](int size) {
        // Padded by a key nobody reads.
        QByteArray text = "[Config]\r\nLaunchAsMinimized=1\r\nX=";
        text += QByteArray(size - text.size() - 2, 'a');
        return text + "\r\n";
    };
    const struct {
        const char *name;
        QByteArray ini;
        bool show;
        const char *expected;
    } cases[] = {
        {"39 bytes is the first run", settings(39), false, "Show"},
        {"40 bytes", settings(40), false, "Minimize"},
        {"-show", settings(40), true, "Show"},
        {"not asked", "[Config]\r\nLaunchAsMinimized=0\r\nTextToFind=aaaaaaaaaaaaaaaa\r\n", false, "Show"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        box_.write(QStringLiteral("Quorvel.ini"), c.ini);
        TCommandLine cmd;
        cmd.Show = c.show;
        EntryUnit::SetCommandLine(cmd);
        TRecordingView view;
        TQuorvelMainCore core(&view, false);
        core.SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core.FormCreate());
        EXPECT_EQ(core.FirstRun(), c.ini.size() < 40);
        const QStringList shown =
            view.Calls.filter(QRegularExpression(QStringLiteral("^(Show|Minimize)$")));
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.expected)});
        core.ServiceStop();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    }
}

// A desktop with a tray.
class TTrayView : public TRecordingView
{
public:
    bool TrayVisible = false;
    bool TrayAvailable() const override { return true; }
    void HideToTray() override { Calls << QStringLiteral("HideToTray"); }
    void ShowBalloon(const QString &title, const QString &text) override
    {
        Calls << QStringLiteral("Balloon ") + title + QStringLiteral(" | ") + text;
    }
    void ShowTray(const TTrayModel &tray) override { TrayVisible = tray.Visible(); }
};

// Minimised with "MinimizeInTray", the window goes into the tray; the first
// run shows the window, and the first time it goes into the tray a balloon
// says where it went.
TEST_F(MainCoreTest, WindowGoesIntoTheTrayWithOneBalloonOnTheFirstRun)
{
    const QByteArray padding = "X=aaaaaaaaaaaaaaaaaaaa\r\n";
    const QString balloon = QStringLiteral("Balloon I'm here | Click the icon to open Quorvel");
    const struct {
        const char *name;
        QByteArray ini;
        QStringList atStart;
        bool hidden;
        // Show, minimise, show, minimise.
        QStringList later;
    } cases[] = {
        {"first run", "[Config]\r\nLaunchAsMinimized=1\r\n", {"Show"}, false,
         {"Show", "HideToTray", balloon, "Show", "HideToTray"}},
        {"later run: stays in the tray", "[Config]\r\nLaunchAsMinimized=1\r\n" + padding, {}, true,
         {"Show", "HideToTray", "Show", "HideToTray"}},
        {"later run, not into the tray", "[Config]\r\nLaunchAsMinimized=1\r\nMinimizeInTray=0\r\n" + padding,
         {"Minimize"}, true, {"Show", "Minimize", "Show", "Minimize"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetRunState();
        box_.write(QStringLiteral("Quorvel.ini"), c.ini);
        TTrayView view;
        TQuorvelMainCore core(&view, false);
        core.SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core.FormCreate());
        EXPECT_EQ(view.Calls.filter(QRegularExpression(QStringLiteral("^(Show|Minimize|HideToTray)$"))),
                  c.atStart);
        EXPECT_EQ(core.Hidden(), c.hidden);
        EXPECT_TRUE(view.TrayVisible);
        view.Calls.clear();
        core.ShowAppMainForm();
        core.MinimizeMainForm();
        core.ShowAppMainForm();
        core.MinimizeMainForm();
        EXPECT_EQ(view.Calls.filter(QRegularExpression(QStringLiteral("^(Show|Minimize|HideToTray|Balloon)"))),
                  c.later);
        core.ServiceStop();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    }
}

// A notification keeps the tray icon visible and animated, whatever the
// settings say, until the window is shown.
TEST_F(MainCoreTest, NotificationAnimatesTheTrayUntilTheWindowShows)
{
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\nShowTrayIcon=0\r\n");
    TTrayView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    EXPECT_FALSE(view.TrayVisible);
    MapHooks::MainWindow()->AnimateTrayIcon();
    MapHooks::MainWindow()->UpdateTrayIcon();
    EXPECT_TRUE(view.TrayVisible);
    EXPECT_EQ(core.Tray().List(), TTrayModel::TList::Notify);
    core.ShowAppMainForm();
    EXPECT_FALSE(core.NotifyAnimation());
    EXPECT_FALSE(view.TrayVisible);
    EXPECT_EQ(core.Tray().List(), TTrayModel::TList::Main);
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
}

// The share watcher's "Popup" alert brings the program forward and opens
// the watcher's window.
TEST_F(MainCoreTest, WatcherPopupAlertOpensTheWatcherWindow)
{
    QTemporaryDir bin;
    const auto tool = [&bin](const char *name, const QByteArray &body) {
        const QString path = bin.filePath(QLatin1String(name));
        ASSERT_TRUE(testutil::writeBytes(path, "#!/bin/sh\n" + body + "\n"));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    tool("smbstatus",
         R"(echo '{"sessions": {"1": {"server_id": {"pid": "77"}, "uid": 5, "username": "u", "remote_machine": "pc"}},)"
         R"( "tcons": {"2": {"service": "s", "server_id": {"pid": "77"}, "session_id": "1", "machine": "pc"}},)"
         R"( "open_files": {"/srv/s/f.txt": {"service_path": "/srv/s", "opens": {"77/1": {"server_id": {"pid": "77"},)"
         R"( "uid": 5, "access_mask": {"READ_DATA": true}}}}}}')");
    tool("testparm", "echo /srv/s");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    const QByteArray oldConf = qgetenv("QUORVEL_SMB_CONF");
    qunsetenv("QUORVEL_SMB_CONF");
    box_.write(QStringLiteral("Sharewick.ini"), "[Options]\r\n Popup=1\r\n Balloon=0\r\n RefreshRate=0.1\r\n");
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    view.Calls.clear();
    EXPECT_TRUE(PumpUntil([&view] { return view.Calls.contains(QStringLiteral("ShareWatcher")); }, 15000));
    const qsizetype shown = view.Calls.indexOf(QStringLiteral("Show"));
    EXPECT_GE(shown, 0);
    EXPECT_LT(shown, view.Calls.indexOf(QStringLiteral("ShareWatcher")));
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    qputenv("PATH", oldPath);
    if (!oldConf.isNull())
        qputenv("QUORVEL_SMB_CONF", oldConf);
}

TEST_F(MainCoreTest, CloseOnlyMinimisesWhenSetSoButExitCloses)
{
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\nMinimizeOnClose=1\r\n");
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    view.Calls.clear();
    EXPECT_FALSE(core.FormCloseQuery());
    EXPECT_EQ(view.Calls, QStringList{QStringLiteral("Minimize")});
    EXPECT_FALSE(IsClosing());
    core.actExitExecute();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
}

// With a maps server in upload mode a map opens for viewing; edit mode starts
// only with its master locked, leaving it unlocks, and so does the close.
TEST_F(MainCoreTest, EditModeHoldsTheMapsServerLockUntilTheClose)
{
    const QString masters = box_.home() + QStringLiteral("/masters");
    ASSERT_TRUE(QDir().mkpath(masters));
    const QString master = masters + QStringLiteral("/x.map");
    const QByteArray map = "[MapInfo]\r\n Author=Ann\r\n ModificationTime=2024-05-06 07:08:09\r\n";
    box_.write(QStringLiteral("Maps/x.map"), map);
    ASSERT_TRUE(testutil::writeBytes(master, map));
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\x.map\r\n[MapsServer]\r\n Type=Upload\r\n"
                                              " Update=" + masters.toUtf8() +
                                              "\r\n Upload=" + masters.toUtf8() + "\r\n");
    const auto locked = [&] { return MapsServerUtils::ReadLockInfo(testutil::readBytes(master)).Locked; };
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    TMap *current = MapsUnit::CurrentMap();
    ASSERT_NE(current, nullptr);
    EXPECT_FALSE(current->EditMode);
    core.actViewEditModeExecute();
    EXPECT_TRUE(current->EditMode);
    EXPECT_TRUE(locked());
    core.actViewEditModeExecute();
    EXPECT_FALSE(current->EditMode);
    EXPECT_FALSE(locked());
    core.actViewEditModeExecute();
    ASSERT_TRUE(locked());
    core.actExitExecute();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    EXPECT_FALSE(locked());
    // The map itself is what it was.
    EXPECT_EQ(MapsServerUtils::RemoveModifierInfo(testutil::readBytes(master)), map);
}

// Headless, the first cycle starts before the captions are measured and the
// undo history begins; once started, both cores hold the same map: captions
// measured as measuring them again finds them, and the first edit undone to the map as
// it was loaded.
TEST_F(MainCoreTest, StartedMapHasMeasuredCaptionsAndUndoesTheFirstEdit)
{
    box_.write(QStringLiteral("Maps/x.map"),
               "[Device0]\r\n Name=Alpha\r\n Left=40\r\n Top=50\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n"
               "[Device1]\r\n Name=Second line\r\n Left=200\r\n Top=50\r\n Group=1\r\n ID=2\r\n"
               " Address=127.0.0.2\r\n[MapInfo]\r\n Author=Ann\r\n");
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\x.map\r\n PingPeriod=3600\r\n");
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        ResetRunState();
        TRecordingView view;
        TQuorvelMainCore core(&view, headless);
        core.SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core.FormCreate());
        TMap *map = MapsUnit::CurrentMap();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->Devices.Count(), 2);
        for (TDevice *d : map->Devices) {
            const QRect started(d->CaptionLeft, d->CaptionTop, d->CaptionWidth, d->CaptionHeight);
            EXPECT_GT(started.width(), 0);
            d->UpdateCaptionRect();
            EXPECT_EQ(started, QRect(d->CaptionLeft, d->CaptionTop, d->CaptionWidth, d->CaptionHeight));
        }
        EXPECT_FALSE(UndoRedoUnit::CanUndo());
        map->Devices.FindByID(1)->Left = 400;
        UndoRedoUnit::OnChanged();
        ASSERT_TRUE(UndoRedoUnit::CanUndo());
        UndoRedoUnit::Undo();
        ASSERT_NE(map->Devices.FindByID(1), nullptr);
        EXPECT_EQ(map->Devices.FindByID(1)->Left, 40);
        EXPECT_EQ(map->Devices.FindByID(2)->Left, 200);
        EXPECT_FALSE(UndoRedoUnit::CanUndo());
        core.ServiceStop();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    }
}

// The inventory access server comes up with the units when "Accept" is on
// and goes with them.
TEST_F(MainCoreTest, InventoryServerFollowsTheInventorySettings)
{
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        ResetRunState();
        box_.write(QStringLiteral("Inventory.ini"),
                    QStringLiteral("[Config]\r\n Accept=%1\r\n Port=0\r\n").arg(int(accept)).toUtf8());
        TRecordingView view;
        TQuorvelMainCore core(&view, true);
        core.SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core.FormCreate());
        EXPECT_EQ(core.InventoryAccessServer()->isListening(), accept);
        EXPECT_EQ(core.InventoryAccessServer()->serverPort() != 0, accept);
        core.ServiceStop();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
        EXPECT_FALSE(core.InventoryAccessServer()->isListening());
    }
}

TEST(HeadlessProgram, StopsCleanlyOnSignalsAndTheCloseMessage)
{
    const struct {
        const char *name;
        QStringList extra;
        int signal;         // 0: the close message
        bool asService;
    } cases[] = {
        {"SIGTERM", {}, SIGTERM, false},
        {"SIGINT", {}, SIGINT, false},
        {"SIGHUP as service", {QStringLiteral("-asservice")}, SIGHUP, true},
        {"close message", {}, 0, false},
        {"close message to the service, then SIGTERM", {QStringLiteral("-asservice")}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        QProcess p;
        Start(p, box, QStringList{QStringLiteral("--headless"), QStringLiteral("--home"), box.home()} + c.extra);
        // A loaded machine may take its time to start the program.
        ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }, 60000));
        if (c.signal) {
            ::kill(pid_t(p.processId()), c.signal);
        } else {
            qint64 answer = -1;
            const QString sock = box.runFolder() + QLatin1Char('/') + box.sockets().first();
            EXPECT_EQ(MsgTransport::SendToSocket(sock, {CloseVantel, 0, 0}, 5000, &answer),
                      MsgTransport::SendStatus::Ok);
            EXPECT_EQ(answer, 0);
            if (c.asService) {
                // Refused with a log line; the service runs on until stopped.
                // The line may arrive in pieces: what was read is kept.
                QByteArray log;
                ASSERT_TRUE(PumpUntil([&p, &log] {
                    log += p.readAllStandardError();
                    return log.contains("run as service") || p.state() == QProcess::NotRunning;
                }, 60000));
                EXPECT_EQ(p.state(), QProcess::Running);
                EXPECT_EQ(box.sockets().size(), 1);
                ::kill(pid_t(p.processId()), SIGTERM);
            }
        }
        ASSERT_TRUE(WaitEnd(p));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(box.sockets().isEmpty());
    }
}

// The settings written at a stop name the map that was open; the next start
// without a map on its command line opens that one. A name that finds no map
// is said and opened empty, but never remembered: a misspelt name would leave
// every later start, the installed service's too, on an empty map.
TEST(HeadlessProgram, ReopensTheMapOpenAtTheLastStop)
{
    Sandbox box;
    box.write(QStringLiteral("Maps/office.map"), "[MapInfo]\r\nAuthor=test\r\n");
    const QStringList base{QStringLiteral("--headless"), QStringLiteral("--home"), box.home()};
    const QString iniName = box.home() + QStringLiteral("/Quorvel.ini");
    const struct {
        QStringList extra;
        const char *opened;
        const char *said;
    } runs[] = {
        {{QStringLiteral("Maps/office")}, "Maps\\office.map", nullptr},
        {{QStringLiteral("Maps/offcie")}, "Maps\\offcie.map", "Unable to read file: "},
        {{}, "Maps\\office.map", nullptr},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.extra.join(QLatin1Char(' ')).toStdString());
        QProcess p;
        Start(p, box, base + run.extra);
        ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }));
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(WaitEnd(p));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QByteArray err = p.readAllStandardError();
        EXPECT_TRUE(err.contains("Map: " + QByteArray(run.opened) + "\n")) << err.toStdString();
        if (run.said) {
            const QByteArray missing = QDir::toNativeSeparators(box.home() + QStringLiteral("/Maps/offcie.map")).toUtf8();
            EXPECT_TRUE(err.contains(QByteArray(run.said) + missing)) << err.toStdString();
        }
        const QByteArray ini = testutil::readBytes(iniName);
        EXPECT_TRUE(ini.contains("\r\n MapFile=Maps\\office.map\r\n")) << ini.left(400).toStdString();
        EXPECT_FALSE(ini.contains("offcie")) << ini.left(400).toStdString();
    }
}

// Settings that could not be read are never replaced by the defaults the run
// fell back on.
TEST(HeadlessProgram, NeverWritesOverUnreadableSettings)
{
    Sandbox box;
    const QString iniName = box.home() + QStringLiteral("/Quorvel.ini");
    ASSERT_TRUE(QDir().mkpath(iniName));
    QProcess p;
    Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
    ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(iniName).isDir());
    EXPECT_TRUE(QDir(iniName).isEmpty());
    // No stray copy beside it either.
    EXPECT_EQ(QDir(box.home()).entryList({QStringLiteral("Quorvel.ini?*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

} // namespace

namespace {

// "/updatelng" brings every language file up to the message table and ends
// the run without opening a map or a socket. It opens no window, so it needs
// no display either; without language files it leaves the folder as it is.
TEST(HeadlessProgram, UpdateLngUpgradesLanguageFilesAndEnds)
{
    const struct {
        const char *name;
        QStringList extra;
        bool display;
        bool languageFile;
    } cases[] = {
        {"headless", {QStringLiteral("--headless")}, true, true},
        {"without a display", {}, false, true},
        {"no language files", {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const QString lngName = box.home() + QStringLiteral("/Languages/Test.lng");
        if (c.languageFile)
            box.write(QStringLiteral("Languages/Test.lng"), "# Messages\r\nOK = D'accord\r\n");
        QProcessEnvironment env = box.env();
        if (!c.display) {
            for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QLatin1String(v));
        }
        QProcess p;
        Start(p, env, QStringList{QStringLiteral("/updatelng")} + c.extra +
                          QStringList{QStringLiteral("--home"), box.home()});
        ASSERT_TRUE(WaitEnd(p));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        // The "UpdateComplete" information goes to the log, once per file.
        EXPECT_EQ(err.count("Update complete."), c.languageFile ? 1 : 0) << err.toStdString();
        if (c.languageFile) {
            const QByteArray lng = testutil::readBytes(lngName);
            EXPECT_TRUE(lng.contains("D'accord")) << lng.left(300).toStdString();  // the translation stays
            EXPECT_TRUE(lng.contains("IncorrectPassword")) << lng.left(300).toStdString();  // a key it lacked
        } else {
            EXPECT_FALSE(QFileInfo::exists(box.home() + QStringLiteral("/Languages")));
        }
        EXPECT_TRUE(box.sockets().isEmpty());
        EXPECT_FALSE(QFile::exists(box.home() + QStringLiteral("/Quorvel.ini")));
    }
}

} // namespace
