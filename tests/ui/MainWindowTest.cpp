// The desktop window on the offscreen platform, probing a map of loopback
// devices: the status bar and the title follow the cycle.
#include "MainFormUnit.h"
#include "MapsUnit.h"
#include "RuleStub.h"
#include "ScriptedUiHost.h"
#include "UiHost.h"
#include "UiTestUtil.h"
#include "Wiring.h"
#include "WindowTestUtil.h"

#include <QDialog>

#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

using MainWindowTest = TCoreTest;

// A pop-up alert of the share watcher opens the watcher's window.
TEST_F(MainWindowTest, ShareWatcherAlertOpensItsWindow)
{
    // The scripted host answers every box the window would show; it is installed before the form
    // exists and removed at the end so later tests get no stale host.
    TScriptedUiHost host;
    SetUiHost(&host);
    TQuorvelMainForm form;
    TQuorvelMainCore core(&form, false);
    form.SetCore(&core);
    core.SetRunFolder(box_.runFolder());
    // Nothing else in the test may run until the core has started on the box's program folder, so
    // this is an ASSERT.
    ASSERT_TRUE(core.FormCreate());
    QString opened;
    // The handler is registered before the call that opens the modal window, so it is in place
    // when that window starts its own loop; rejecting the dialog closes it and returns control to
    // the test.
    testutil::OnNextModal([&opened](QDialog &dialog) {
        opened = dialog.objectName();
        dialog.reject();
    });
    form.ShowShareWatcher();
    // The wait ends as soon as the handler has recorded a name, or after the 10000 given to
    // PumpUntil.
    EXPECT_TRUE(PumpUntil([&opened] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened, QStringLiteral("SharewickForm"));
    // Exiting and pumping until IsClosing keeps the window from outliving the test.
    core.actExitExecute();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    SetUiHost(nullptr);
}

TEST_F(MainWindowTest, StatusBarFollowsTheCycle)
{
    // PingTimeOut=1 and a map of three loopback devices in group 1; the third is suspended below,
    // so two are probed.
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n PingTimeOut=1\r\n MapFile=Maps\\Office.map\r\n");
    box_.write(QStringLiteral("Maps/Office.map"),
               "[Device0]\r\n Name=One\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n Hint=\r\n"
               "[Device1]\r\n Name=Two\r\n Group=1\r\n ID=2\r\n Address=127.0.0.2\r\n Hint=\r\n"
               "[Device2]\r\n Name=Never\r\n Group=1\r\n ID=3\r\n Address=127.0.0.3\r\n Hint=\r\n");
    TQuorvelMainForm form;
    TQuorvelMainCore core(&form, false);
    Wiring::Wire(core, &form);
    core.SetRunFolder(box_.runFolder());
    TRuleStub rules;
    ASSERT_TRUE(core.FormCreate());
    // Device ID 3 is suspended right after start, so the counts read 2/2/3 (Ping/Active/Total):
    // two probed, two active, three on the map.
    MapsUnit::CurrentMap()->Devices.FindByID(3)->SuspendPing = true;
    EXPECT_FALSE(core.Hidden());
    EXPECT_TRUE(form.TimerCheck.isActive());
    EXPECT_EQ(form.TimerCheck.interval(), 500);
    // Offscreen there is no tray: the model follows the program all the same.
    EXPECT_EQ(form.RxTrayIcon1, nullptr);
    EXPECT_FALSE(core.Tray().Visible());

    ASSERT_TRUE(PumpUntil([&rules] { return rules.CycleEnds == 1; }));
    EXPECT_EQ(form.StatusPanel->text(), QStringLiteral("Right-click the client area to add a new device..."));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarnwell Vantel [Office.map]"));
    EXPECT_EQ(core.Tray().Hint, QStringLiteral("Tarnwell Vantel [Office.map]"));
    // Calling the timer's slot directly refreshes the panels now instead of waiting up to 500 for
    // the next tick.
    form.TimerCheckTimer();
    EXPECT_EQ(form.CountsPanel->text(), QStringLiteral("2/2/3"));
    EXPECT_EQ(form.CountsPanel->toolTip(), QStringLiteral("Quantity of devices on the map: Ping/Active/Total"));
    // Just after a cycle the countdown is either the full period or somewhere in its last ten
    // seconds below it (00:00:50 to 00:00:59).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^00:(00:5\\d|01:00)$")).match(form.TimePanel->text()).hasMatch())
        << form.TimePanel->text().toStdString();

    // Paused, the time panel shows the whole period.
    core.ServicePause();
    form.TimerCheckTimer();
    EXPECT_EQ(form.TimePanel->text(), QStringLiteral("00:01:00"));
    // While paused the tray shows picture 4; continuing puts it back to 0.
    EXPECT_EQ(core.Tray().Index(), 4);
    core.ServiceContinue();
    EXPECT_EQ(core.Tray().Index(), 0);

    core.actExitExecute();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    // After the close the check timer has stopped, so no tick reaches the destroyed core.
    EXPECT_FALSE(form.TimerCheck.isActive());
    Wiring::Unwire(core, &form);
}

} // namespace
