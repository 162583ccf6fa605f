// The balloon hint on a real X server: the pointer, moved with xdotool, comes
// to rest on a widget whose hint is structured (as a device of the map has),
// and the balloon must stay on the screen while it rests there. The server is
// the test's own; the widget lives in this test program started again on it.
#include "HintDataUnit.h"
#include "SuperHintUnit.h"
#include "TestUtil.h"
#include "XServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <xcb/xcb.h>

namespace {

constexpr const char *kChildVariable = "QUORVEL_TEST_HINT_ON_X11";
// How long the pointer rests on the widget while the balloon is watched.
constexpr int kRestMs = 3000;

bool PumpUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer limit(ms);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The X server's own word on whether the window is on the screen.
bool Mapped(xcb_connection_t *c, WId window)
{
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xcb_window_t(window)), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

bool MovePointer(int x, int y)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(x), QString::number(y)}) == 0;
}

} // namespace

// Run only by the test below, on its X server.
TEST(SuperHintOnX11, DISABLED_BalloonOfTheWidgetUnderThePointer)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet(kChildVariable));
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    TSuperHint::Install();
    THintData data;
    data.Address = QStringLiteral("gateway");
    data.Text = QStringLiteral("Gateway <b>core</b>");
    data.Status = QStringLiteral("Alive");
    QWidget device;
    device.setToolTip(data.ToHint());
    device.setGeometry(100, 100, 200, 150);
    device.show();
    device.activateWindow();
    // Hints show in the active window, as the map's window is while used.
    ASSERT_TRUE(PumpUntil([&] { return device.windowHandle() && device.windowHandle()->isExposed() &&
                                       device.isActiveWindow(); }, 30000));
    // From off the widget onto its middle, where it rests.
    const QPoint rest = device.mapToGlobal(device.rect().center());
    ASSERT_TRUE(MovePointer(rest.x() + 150, rest.y() + 150));
    PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(MovePointer(rest.x(), rest.y()));
    TSuperHint *balloon = TSuperHint::Instance();
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return balloon->isVisible() && Mapped(c, balloon->winId()); }, 30000))
        << "the balloon never showed";
    EXPECT_FALSE(balloon->geometry().contains(rest));
    QElapsedTimer resting;
    resting.start();
    int lostAfter = -1;
    PumpUntil([&] {
        if (!balloon->isVisible() || !Mapped(c, balloon->winId()))
            lostAfter = int(resting.elapsed());
        return lostAfter >= 0 || resting.elapsed() >= kRestMs;
    }, kRestMs + 5000);
    EXPECT_EQ(lostAfter, -1) << "the balloon went away " << lostAfter << " ms after it showed";
    // Off the widget, the balloon goes.
    ASSERT_TRUE(MovePointer(rest.x() + 300, rest.y() + 300));
    EXPECT_TRUE(PumpUntil([&] { return !balloon->isVisible(); }, 30000));
    xcb_disconnect(c);
}

TEST(SuperHintOnX11, BalloonStaysWhileThePointerRestsOnTheWidget)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        SKIP_OR_FAIL_IN_CI("xdotool is not installed");
    xtest::TXServer server;
    QString why;
    if (!server.Start(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    if (!server.StartWindowManager(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    QProcess child;
    QProcessEnvironment env = server.Environment();
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SuperHintOnX11.DISABLED_BalloonOfTheWidgetUnderThePointer")});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = PumpUntil([&] { return child.state() == QProcess::NotRunning; }, 240000);
    if (!ended)
        child.kill();
    child.waitForFinished(5000);
    const QByteArray out = child.readAll();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
