// Bringing another program's window forward on a real desktop: a private
// Xvfb server, a real window manager, and two windows of other processes
// (this test program started again, showing one window each on the test's
// server: they start no server of their own).
#include "TestUtil.h"
#include "X11WindowList.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <xcb/xcb.h>

namespace {

bool PumpWhileWaiting(const std::function<bool()> &done, int ms = 60000)
{
    QDeadlineTimer limit(ms);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// The window the window manager names as active; 0 for none.
quint32 ActiveWindow(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    quint32 active = 0;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(sizeof name - 1), name), nullptr);
        if (a && a->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t *r =
                xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            if (r && xcb_get_property_value_length(r) >= 4)
                active = *static_cast<const quint32 *>(xcb_get_property_value(r));
            std::free(r);
        }
        std::free(a);
    }
    xcb_disconnect(c);
    return active;
}

// The process's window as the desktop lists it; 0 while it shows none.
quint32 WindowOf(qint64 pid, const QByteArray &display)
{
    QList<TX11Window> windows;
    QString error;
    if (!X11WindowList::TopLevelWindows(windows, error, display))
        return 0;
    for (const TX11Window &w : windows)
        if (w.Pid == pid)
            return w.Window;
    return 0;
}

class X11Activate : public ::testing::Test {
protected:
    xtest::TXServer server;
    std::vector<std::unique_ptr<QProcess>> clients;

    void SetUp() override
    {
        QString why;
        if (!server.Start(&why))
            SKIP_OR_FAIL_IN_CI(why.toStdString());
    }
    void TearDown() override
    {
        for (auto &p : clients) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Another client with one window, titled so.
    QProcess &StartClient(const QString &title)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = server.Environment();
        env.insert(QStringLiteral("QUORVEL_TEST_WINDOW_TITLE"), title);
        p->setProcessEnvironment(env);
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=X11ActivateClient.DISABLED_OneWindowUntilKilled")});
        p->setChildProcessModifier(xtest::EndWithTheTest);
        p->start();
        clients.push_back(std::move(p));
        return *clients.back();
    }
};

// Run only as the other client of the test below, on its server: not a test
// of the fixture, which would start a server of its own that the client's
// kill leaves running.
TEST(X11ActivateClient, DISABLED_OneWindowUntilKilled)
{
    QWidget window;
    window.setWindowTitle(qEnvironmentVariable("QUORVEL_TEST_WINDOW_TITLE"));
    window.resize(200, 100);
    window.show();
    PumpWhileWaiting([] { return false; }, 600000);
}

TEST_F(X11Activate, AnotherClientsWindowIsMadeActive)
{
    QProcess &first = StartClient(QStringLiteral("first"));
    QProcess &second = StartClient(QStringLiteral("second"));
    const QByteArray &display = server.Display();
    quint32 firstWindow = 0;
    quint32 secondWindow = 0;
    // A loaded machine may take its time to start the clients.
    ASSERT_TRUE(PumpWhileWaiting([&] {
        firstWindow = WindowOf(first.processId(), display);
        secondWindow = WindowOf(second.processId(), display);
        return (firstWindow && secondWindow) || first.state() == QProcess::NotRunning ||
               second.state() == QProcess::NotRunning;
    })) << first.readAllStandardError().toStdString() << second.readAllStandardError().toStdString();
    ASSERT_NE(firstWindow, 0u);
    ASSERT_NE(secondWindow, 0u);

    // Nobody would act on the request without a window manager.
    QString error;
    EXPECT_FALSE(X11WindowList::ActivateWindowOfProcess(first.processId(), error, display));
    EXPECT_EQ(error, QStringLiteral("No window manager runs on the X11 display"));

    QString why;
    ASSERT_TRUE(server.StartWindowManager(&why)) << why.toStdString();
    // The window manager takes the windows on; the second gets the focus.
    ASSERT_TRUE(PumpWhileWaiting([&] {
        X11WindowList::ActivateWindowOfProcess(second.processId(), error, display);
        return ActiveWindow(display) == secondWindow;
    })) << error.toStdString();

    ASSERT_TRUE(X11WindowList::ActivateWindowOfProcess(first.processId(), error, display)) << error.toStdString();
    EXPECT_TRUE(PumpWhileWaiting([&] { return ActiveWindow(display) == firstWindow; }))
        << "active: " << ActiveWindow(display) << ", first: " << firstWindow;

    // A process that shows no window: nothing is asked for.
    EXPECT_FALSE(X11WindowList::ActivateWindowOfProcess(QCoreApplication::applicationPid(), error, display));
    EXPECT_TRUE(error.contains(QStringLiteral("shows no window"))) << error.toStdString();
    EXPECT_EQ(ActiveWindow(display), firstWindow);
}

} // namespace
