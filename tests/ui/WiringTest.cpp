// The program as its start-up joins it: every join the libraries declare is
// installed by the real wiring, and every command a menu or tool bar shows
// has exactly one handler. A join added later that nobody installs fails
// here, whatever its name: each join registers itself when it is built.
#include "ActionsUnit.h"
#include "Config.h"
#include "DevicePopup.h"
#include "ErrorsUnit.h"
#include "GroupUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryWindow.h"
#include "Join.h"
#include "MainActions.h"
#include "MainWindowHooks.h"
#include "MainWindowTestUtil.h"
#include "MapsServer.h"
#include "MessageNotificationUnit.h"
#include "NotificationUnit.h"
#include "PingUnit.h"
#include "QtUiHost.h"
#include "ServiceUnit.h"
#include "SettingsDialogs.h"
#include "SettingsNotice.h"
#include "SharewickOptionsUnit.h"
#include "SharewickUnit.h"
#include "UiHost.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

class WiringTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        CopyPictures();
        box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Office.map\r\n");
        box_.write(QStringLiteral("Maps/Office.map"), "");
        SetUiHost(&host_);
    }
    void TearDown() override
    {
        CloseWindow();
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
};

// The guard: the joins of the program's two installers that are not in
// place, and those of every owner alive.
QStringList Missing() { return JoinRegistry::NotInstalled({TJoinBy::Core, TJoinBy::Window}); }

// The guard with one join taken out for the while.
template <class J>
QStringList leftOut(J &join)
{
    const auto kept = join.Function();
    join.Uninstall();
    const QStringList missing = Missing();
    join.Install(kept);
    return missing;
}

TEST_F(WiringTest, EveryJoinIsInstalledAtStartAndRemovedAtTheEnd)
{
    // The registry knows joins of every former shape, whatever their names.
    QStringList names;
    for (const JoinRegistry::TEntry &e : JoinRegistry::Joins())
        names << e.Name;
    for (const char *name : {"MapsServer::ReloadMap", "PingUnit::ResultSink", "MapHooks::Window",
                             "TDevice::ConfigureHook", "TExternalCommand::ConfigureHook",
                             "TDevicePopup::ShowInventoryHook", "SettingsDialogs::ProbeSelected",
                             "ActionsUnit::HasServerCopy", "ServiceUnit::WaitStatusHandler"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    EXPECT_EQ(names.removeDuplicates(), 0) << "two joins of one name";

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Missing(), QStringList()) << "not installed by the program";

    CloseWindow();
    // Nothing the wiring installed outlives the window and its core, and
    // nothing an object installed outlives the object.
    EXPECT_EQ(JoinRegistry::StillInstalled({TJoinBy::Core, TJoinBy::Window, TJoinBy::Owner}), QStringList())
        << "left installed";
}

// The headless program: the core's joins, and none of the window's.
TEST_F(WiringTest, HeadlessCoreInstallsEveryCoreJoin)
{
    TNullMainView view;
    core_ = std::make_unique<TQuorvelMainCore>(&view, true);
    Wiring::Wire(*core_, nullptr);
    core_->SetRunFolder(box_.runFolder());
    core_->SetDispatcher(&dispatcher_);
    ASSERT_TRUE(core_->FormCreate());
    EXPECT_EQ(JoinRegistry::NotInstalled({TJoinBy::Core}), QStringList()) << "not installed headless";
    EXPECT_EQ(JoinRegistry::StillInstalled({TJoinBy::Window}), QStringList()) << "window joins headless";
    dispatcher_.AnswerAll(core_->Cycle());
    core_->ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    Wiring::Unwire(*core_, nullptr);
    core_.reset();
    EXPECT_EQ(JoinRegistry::StillInstalled({TJoinBy::Core}), QStringList()) << "left installed";
}

// Each object that owns joins, opened offscreen as the program opens it:
// its joins are installed while it is open, and gone once it is closed.
TEST_F(WiringTest, EachOwnersJoinsLiveWithIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    std::unique_ptr<TInventoryWindow> inventory;
    TQtUiHost desktop;
    const std::vector<TMessageLine> lines{{QStringLiteral("Gateway is down"), -1, -1}};
    const struct {
        const char *owner;
        std::function<void()> open;
        std::function<void()> close;
    } owners[] = {
        {"TInventoryWindow",
         [&] {
             inventory = std::make_unique<TInventoryWindow>(form_.get());
             inventory->show();
         },
         [&] { inventory.reset(); }},
        {"TMessageNotificationForm",
         [&] { MessageNotificationUnit::DoMessageNotify(QStringLiteral("Notification"), &lines); },
         [] {
             MessageNotificationUnit::Form()->close();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
        {"TQtUiHost::WaitWindow",
         [&] {
             SetUiHost(&desktop);
             desktop.BeginWait(QStringLiteral("Please wait..."));
             // The window's line shows the steps of long work while it shows.
             ServiceUnit::ShowWaitStatus(QStringLiteral("Printers"));
             auto *line = desktop.WaitWindow()->findChild<QLabel *>(QStringLiteral("Panel"));
             ASSERT_NE(line, nullptr);
             EXPECT_TRUE(line->text().endsWith(QStringLiteral(": Printers"))) << line->text().toStdString();
         },
         [&] {
             desktop.EndWait();
             SetUiHost(&host_);
         }},
    };
    for (const auto &o : owners) {
        SCOPED_TRACE(o.owner);
        o.open();
        QStringList owned;
        for (const JoinRegistry::TEntry &e : JoinRegistry::Joins())
            if (e.Owner == QLatin1String(o.owner))
                owned << e.Name;
        EXPECT_FALSE(owned.isEmpty()) << "owns no join";
        EXPECT_EQ(Missing(), QStringList()) << "not installed while it is open";
        o.close();
        QStringList left;
        for (const QString &name : owned)
            if (JoinRegistry::Installed(name))
                left << name;
        EXPECT_EQ(left, QStringList()) << "left installed once it closed";
    }
}

// A join of each former shape left out: the guard names it, and only it.
TEST_F(WiringTest, GuardFailsWhenAnyJoinIsLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_EQ(Missing(), QStringList());
    // A former setter function, one of a hook record, a static member of a
    // record class, a public member assigned from outside, one of a member
    // of an object, and a setter of an object behind an interface.
    EXPECT_EQ(leftOut(MapsServer::ReloadMap), QStringList{"MapsServer::ReloadMap"});
    EXPECT_EQ(leftOut(SettingsDialogs::ProbeSelected), QStringList{"SettingsDialogs::ProbeSelected"});
    EXPECT_EQ(leftOut(TDevice::ConfigureHook), QStringList{"TDevice::ConfigureHook"});
    EXPECT_EQ(leftOut(ActionsUnit::HasServerCopy), QStringList{"ActionsUnit::HasServerCopy"});
    EXPECT_EQ(leftOut(core_->Cycle().ExportToFile), QStringList{"TPingCycle::ExportToFile"});
    EXPECT_EQ(leftOut(TDevicePopup::ShowInventoryHook), QStringList{"TDevicePopup::ShowInventoryHook"});
    IProbeSink *sink = PingUnit::ResultSink.Get();
    PingUnit::ResultSink.Uninstall();
    EXPECT_EQ(Missing(), QStringList{"PingUnit::ResultSink"});
    PingUnit::ResultSink.Install(sink);
    IMainWindow *window = MapHooks::Window.Get();
    MapHooks::Window.Uninstall();
    EXPECT_EQ(Missing(), QStringList{"MapHooks::Window"});
    MapHooks::Window.Install(window);
    EXPECT_EQ(Missing(), QStringList());
}

// What the window's wiring installs through a unit's dialogs, what a living
// object owns, and the subscriptions: each left out, the guard names it.
TEST_F(WiringTest, GuardSeesDialogInstallsOwnersAndSubscriptions)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_EQ(Missing(), QStringList());
    // All that NotifyDialogs::Install and SharewickDialogs::Install put in.
    EXPECT_EQ(leftOut(NotificationUnit::MessageHook), QStringList{"NotificationUnit::MessageHook"});
    EXPECT_EQ(leftOut(SharewickUnit::ChangedHook), QStringList{"SharewickUnit::ChangedHook"});
    // The device pop-up menu lives as long as the window.
    EXPECT_EQ(leftOut(ActionsUnit::CanGoBack), QStringList{"ActionsUnit::CanGoBack"});

    // The subscriptions are there, each under the name of its list and what
    // it calls; the state of the registry as it would be with one skipped.
    std::vector<JoinRegistry::TEntry> state = JoinRegistry::Joins();
    QStringList subscriptions;
    for (JoinRegistry::TEntry &e : state) {
        if (e.Name.contains(QLatin1Char('/')))
            subscriptions << e.Name;
        if (e.Name == QLatin1String("MapHooks::StateChanged/NotificationUnit::Process"))
            e.Installed = false;
    }
    for (const char *name : {"MapHooks::StateChanged/NotificationUnit::Process",
                             "MapHooks::CycleFinished/NotificationUnit::DoNotify",
                             "SettingsNotice::Changed/TQuorvelMainCore::SettingsChanged",
                             "SettingsNotice::Changed/MapsServer::CheckCurrentMapForUpdate",
                             "SettingsNotice::Changed/TTraceRoutePanel::UpdateTraceRouteTimer"})
        EXPECT_TRUE(subscriptions.contains(QLatin1String(name))) << name;
    EXPECT_EQ(JoinRegistry::NotInstalled(state, {TJoinBy::Core, TJoinBy::Window}),
              QStringList{"MapHooks::StateChanged/NotificationUnit::Process"});
    // Failing, the guard names it as it is written.
    EXPECT_EQ(testing::PrintToString(JoinRegistry::NotInstalled(state, {TJoinBy::Core})),
              "[MapHooks::StateChanged/NotificationUnit::Process]");
}

// Each settings store tells of its saves, whichever caller saved: the
// followers of a file need no caller to remember them.
TEST_F(WiringTest, EverySettingsSaveIsHeard)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    QList<TSettingsFile> heard;
    TSubscription<TSettingsFile> listener{"WiringTest::Listener", TJoinBy::Tests, SettingsNotice::Changed};
    listener.Subscribe([&heard](TSettingsFile file) { heard << file; });
    const struct {
        const char *name;
        bool (*save)();
        TSettingsFile file;
    } cases[] = {
        {"program", Config::SaveConfig, TSettingsFile::Program},
        {"inventory", InventoryConfigUnit::SaveInventoryConfig, TSettingsFile::Inventory},
        {"notifications", NotificationUnit::SaveNotificationConfig, TSettingsFile::Notification},
        {"share watcher", SharewickOptionsUnit::SaveSharewickConfig, TSettingsFile::ShareWatch},
    };
    for (const auto &c : cases) {
        heard.clear();
        c.save();
        EXPECT_EQ(heard, QList<TSettingsFile>{c.file}) << c.name;
    }
    // This computer's collection follows the filters saved.
    InventoryConfigUnit::Options().Filters.UserName = false;
    InventoryConfigUnit::SaveInventoryConfig();
    EXPECT_FALSE(InventoryCollectUnit::InventoryFilters().UserName);
    listener.Unsubscribe();
}

TEST_F(WiringTest, EveryShownCommandHasOneHandler)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    QSet<QString> shown;
    const std::function<void(const QList<QAction *> &)> collect = [&](const QList<QAction *> &actions) {
        for (QAction *a : actions) {
            if (a->menu())
                collect(a->menu()->actions());
            else if (!a->isSeparator() && !a->objectName().isEmpty())
                shown << a->objectName();
        }
    };
    collect(form_->menuBar()->actions());
    for (QToolBar *bar : form_->Actions->ToolBars())
        collect(bar->actions());
    ASSERT_GT(shown.size(), 50);
    QStringList missing;
    for (const QString &name : shown) {
        if (ActionsUnit::Find(name) && !ActionsUnit::HasActionHandler(name))
            missing << name;
    }
    missing.sort();
    EXPECT_EQ(missing, QStringList()) << "commands shown without a handler";
    // No feature tried to answer a command another one answers.
    EXPECT_EQ(ErrorList().filter(QStringLiteral("has a handler already")), QStringList());

    // A second handler for a command is refused and reported.
    ActionsUnit::THandlerScope scope;
    scope.Set(QStringLiteral("actAbout"), [] {});
    EXPECT_TRUE(LastError().contains(QStringLiteral("actAbout"))) << LastError().toStdString();
}

} // namespace

namespace {

// With QUORVEL_SCREENSHOT naming a folder (run under xvfb-run on the xcb
// platform), the main window at three sizes is saved there for a person to
// look at.
TEST_F(WiringTest, Screenshots)
{
    const QString target = qEnvironmentVariable("QUORVEL_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "QUORVEL_SCREENSHOT not set";
    box_.write(QStringLiteral("Maps/Office.map"),
               "[Device0]\r\n Name=Gateway\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n Left=60\r\n Top=60\r\n"
               "[Device1]\r\n Name=Files\r\n Group=1\r\n ID=2\r\n Address=127.0.0.2\r\n Left=260\r\n Top=160\r\n"
               "[Device2]\r\n Name=Printer\r\n Group=1\r\n ID=3\r\n Address=127.0.0.3\r\n Left=460\r\n Top=60\r\n");
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    AddError(QStringLiteral("An error to show the indicator"));
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1600, 1000)}) {
        form_->resize(size);
        PumpUntil([] { return false; }, 700);
        form_->grab().save(target + QStringLiteral("/main-%1x%2.png").arg(size.width()).arg(size.height()));
    }
}

} // namespace
