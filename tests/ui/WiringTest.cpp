// The program as its start-up joins it: every hook the libraries below the
// window expose is installed by the real wiring, and every command a menu or
// tool bar shows has exactly one handler. A hook added later that nobody
// installs fails here.
#include "ActionsUnit.h"
#include "ErrorsUnit.h"
#include "HookRegistry.h"
#include "MainActions.h"
#include "MainWindowTestUtil.h"
#include "QtUiHost.h"
#include "ServiceUnit.h"
#include "SettingsDialogs.h"
#include "UiHost.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QMenuBar>
#include <QMenu>
#include <QRegularExpression>
#include <QToolBar>

#include <gtest/gtest.h>

#include <map>

using namespace uitest;

namespace {

// The folders of the libraries below the window.
const char *const kLibraryFolders[] = {"platform", "foundation", "widgets",   "map",       "probe",  "handoff",
                                       "settings", "notify",     "publish",   "sharewatch", "inventory", "ui/core"};

// Hooks the running program leaves empty on purpose, and why.
const std::map<QString, const char *> kLeftEmpty = {
    // Seams that only replace a working default for tests.
    {"NotificationUnit.h:SetLaunchHook", "the default starts the program itself"},
    {"MapsServer.h:SetTickSource", "the default is the system clock"},
    // Installed by the please-wait window while it shows (checked below).
    {"ServiceUnit.h:SetWaitStatusHandler", "installed while the please-wait window shows"},
};

// "<header>:<setter>" of every hook the libraries declare.
QStringList DeclaredHooks()
{
    static const QRegularExpression declaration(QStringLiteral(
        R"(\bvoid\s+(Set\w*(?:Hook|Hooks|Source|Handler|Lister|Refresher|Sender|Exporter|Fallback|Check|Offs)|Install)\s*\()"));
    QStringList hooks;
    for (const char *folder : kLibraryFolders) {
        QDirIterator it(QStringLiteral(QUORVEL_SOURCE_DIR "/") + QLatin1String(folder), {QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString text = QString::fromUtf8(testutil::readBytes(file));
            for (auto m = declaration.globalMatch(text); m.hasNext();)
                hooks << QFileInfo(file).fileName() + QLatin1Char(':') + m.next().captured(1);
        }
    }
    // The command registry is checked through the commands themselves.
    hooks.removeAll(QStringLiteral("ActionsUnit.h:SetActionHandler"));
    hooks.sort();
    return hooks;
}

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

TEST_F(WiringTest, EveryHookIsInstalledAtStartAndRemovedAtTheEnd)
{
    const QStringList declared = DeclaredHooks();
    // The scan itself finds what it is meant to.
    ASSERT_TRUE(declared.contains(QStringLiteral("SysUnit.h:SetCloseMainWindowHandler")));
    ASSERT_TRUE(declared.contains(QStringLiteral("SuperHintUnit.h:Install")));
    for (const auto &[name, reason] : kLeftEmpty)
        EXPECT_TRUE(declared.contains(name)) << "no longer declared: " << name.toStdString();

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    for (const QString &hook : declared) {
        if (kLeftEmpty.count(hook))
            continue;
        EXPECT_TRUE(HookRegistry::Installed(hook)) << "not installed by the program: " << hook.toStdString();
    }
    // The record dialogs take their hooks as one record: each member is set.
    const SettingsDialogs::THooks &dialogs = SettingsDialogs::Hooks();
    EXPECT_TRUE(dialogs.Plugins);
    EXPECT_TRUE(dialogs.PluginNeeds);
    EXPECT_TRUE(dialogs.ProbeSelected);
    EXPECT_TRUE(dialogs.EditLineTypes);
    // The please-wait window's line shows the steps of long work while it
    // shows.
    {
        TQtUiHost desktop;
        SetUiHost(&desktop);
        desktop.BeginWait(QStringLiteral("Please wait..."));
        ServiceUnit::ShowWaitStatus(QStringLiteral("Printers"));
        auto *line = desktop.WaitWindow()->findChild<QLabel *>(QStringLiteral("Panel"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->text().endsWith(QStringLiteral(": Printers"))) << line->text().toStdString();
        desktop.EndWait();
        EXPECT_FALSE(HookRegistry::Installed(QStringLiteral("ServiceUnit.h:SetWaitStatusHandler")));
        SetUiHost(&host_);
    }

    CloseWindow();
    // Nothing the wiring installed outlives the window and its core, but
    // what the units install for themselves at their start.
    const QStringList ownedByUnits = {
        "MainWindowHooks.h:SetResolveHook", "MainWindowHooks.h:SetLinkNotificationsHook",
        "GetKeysUnit.h:SetGetKeysHook",     "Config.h:SetMapsServerHook",
        "NotifyDialogsUnit.h:Install",
        "NotificationUnit.h:SetMessageHook", "MessageNotificationUnit.h:SetSelectDeviceHook",
        "SharewickUnit.h:SetChangedHook",   "ICPValuesUnit.h:SetUsedIDsSource",
        "SuperHintUnit.h:Install",
    };
    for (const QString &hook : declared) {
        if (!ownedByUnits.contains(hook)) {
            EXPECT_FALSE(HookRegistry::Installed(hook)) << "left installed: " << hook.toStdString();
        }
    }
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
