// The window-title picker on a real X server started by the test: another
// program's window is offered, the program's own windows and a window
// titled with the product's name are not; without a display it says so.
#include "DesktopWindows.h"
#include "ErrorsUnit.h"
#include "MainCore.h"
#include "SharewickOptionsUnit.h"
#include "SharewickUnit.h"
#include "TestUtil.h"
#include "UiTestUtil.h"
#include "WindowPickerUnit.h"
#include "X11WindowList.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// An X server of the test's own, on the first free display number it finds.
class WindowPickerTest : public ::testing::Test {
protected:
    xtest::TXServer server;
    QByteArray display;
    QList<QProcess *> helpers;

    void SetUp() override
    {
        QString why;
        if (!server.Start(&why))
            SKIP_OR_FAIL_IN_CI(why.toStdString());
        display = server.Display();
    }
    void TearDown() override
    {
        for (QProcess *p : helpers) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        server.Stop();
    }

    void startHelper(const QString &title)
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, QStringLiteral("a helper window")});
        ASSERT_TRUE(p->waitForStarted(5000));
        helpers << p;
    }

    // What became of the helpers, for a failure's message.
    std::string helperState()
    {
        std::string out;
        for (QProcess *p : helpers) {
            out += "helper state " + std::to_string(int(p->state())) + " exit " + std::to_string(p->exitCode()) +
                   " error " + std::to_string(int(p->error())) + " output: " +
                   (p->readAllStandardOutput() + p->readAllStandardError()).toStdString() + "; ";
        }
        out += "server state " + std::to_string(int(server.Process().state())) + " output: " +
               server.Output().toStdString();
        return out;
    }

    QStringList titles(qint64 ownPid, bool *listed = nullptr)
    {
        QList<TX11Window> windows;
        QString error;
        const bool ok = X11WindowList::TopLevelWindows(windows, error, display);
        if (listed)
            *listed = ok;
        else
            EXPECT_TRUE(ok) << error.toStdString();
        return GetAppTitleUnit::TitlesOf(windows, ownPid);
    }
};

TEST_F(WindowPickerTest, ListsOtherProgramsButNeverOurOwnWindows)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        SKIP_OR_FAIL_IN_CI("xmessage (x11-utils) is not installed");
    startHelper(QStringLiteral("Helper window 4711"));
    startHelper(QStringLiteral("Quorvel"));

    // A window of this process, marked with its process as toolkits do.
    // The server may take a moment to accept clients after naming its display.
    xcb_connection_t *c = nullptr;
    for (int i = 0; i < 100; ++i) {
        c = xcb_connect(display.constData(), nullptr);
        if (!xcb_connection_has_error(c))
            break;
        xcb_disconnect(c);
        c = nullptr;
        QThread::msleep(50);
    }
    ASSERT_NE(c, nullptr) << "no connection to " << display.constData();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char ownTitle[] = "Our own window";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, strlen(ownTitle),
                        ownTitle);
    auto *atomReply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
    const quint32 pid = quint32(QCoreApplication::applicationPid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, atomReply->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    free(atomReply);
    xcb_map_window(c, own);
    xcb_flush(c);

    // The helpers map their windows when they are up, which on a busy
    // machine takes xmessage many seconds (fonts, the server's first clients).
    QElapsedTimer t;
    t.start();
    QStringList listed;
    while (t.elapsed() < 60000) {
        bool ok = false;
        listed = titles(QCoreApplication::applicationPid(), &ok);
        if (ok && listed.contains(QStringLiteral("Helper window 4711")))
            break;
        QThread::msleep(50);
    }
    EXPECT_TRUE(listed.contains(QStringLiteral("Helper window 4711")))
        << listed.join(QLatin1Char('|')).toStdString() << "; " << helperState();
    EXPECT_FALSE(listed.contains(QStringLiteral("Quorvel")));
    EXPECT_FALSE(listed.contains(QString::fromLatin1(ownTitle)));
    // The same window of another process would be listed.
    EXPECT_TRUE(titles(0).contains(QString::fromLatin1(ownTitle)));
    xcb_disconnect(c);
}

// From start-up on, the share watcher's application-window rule sees the
// windows of the X11 desktop; without a display it sees none and says so
// once.
TEST_F(WindowPickerTest, DisconnectRuleSeesTheDesktopsWindowsFromStartUp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmessage")).isEmpty())
        SKIP_OR_FAIL_IN_CI("xmessage (x11-utils) is not installed");
    uitest::Sandbox box;
    const QString savedFolder = ProgramFolder();
    SetProgramFolder(box.home());
    uitest::ResetRunState();
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(box.configHome()));
    qputenv("DISPLAY", display);
    DesktopWindows::ResetReported();
    {
        uitest::TRecordingView view;
        TQuorvelMainCore core(&view, true);
        core.SetRunFolder(box.runFolder());
        ASSERT_TRUE(core.FormCreate());
        TSharewickOptions &o = SharewickOptionsUnit::Options();
        o.KickAllWhileExecutedApp = true;
        o.AppList = QStringList{QStringLiteral("ledger")};
        EXPECT_FALSE(SharewickUnit::NeedKickByAppTitle());
        startHelper(QStringLiteral("Ledger 2026 - accounts"));
        // As above: the helper's window may take many seconds to appear.
        EXPECT_TRUE(testutil::WaitFor([] { return SharewickUnit::NeedKickByAppTitle(); }, 60000))
            << "desktop: " << titles(0).join(QLatin1Char('|')).toStdString() << "; " << helperState();

        // A display that cannot be opened: no windows, one line in the list.
        qputenv("DISPLAY", ":4999");
        const qsizetype before = ErrorList().size();
        EXPECT_FALSE(SharewickUnit::NeedKickByAppTitle());
        EXPECT_FALSE(SharewickUnit::NeedKickByAppTitle());
        const QStringList added = ErrorList().mid(before);
        ASSERT_EQ(added.size(), 1) << added.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(added.first().contains(QStringLiteral("cannot see the desktop's windows")));
        o.KickAllWhileExecutedApp = false;
        core.ServiceStop();
        ASSERT_TRUE(uitest::PumpUntil([] { return IsClosing(); }));
    }
    uitest::ResetRunState();
    SetProgramFolder(savedFolder);
    if (savedDisplay.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", savedDisplay);
    if (savedConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

TEST(WindowPickerNoDisplayTest, SaysWhyNothingIsListed)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    QStringList titles;
    QString error;
    EXPECT_FALSE(GetAppTitleUnit::WindowTitles(titles, error));
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    TAppTitleForm form;
    form.FillTitles();
    EXPECT_TRUE(form.lbNoDisplay->isVisibleTo(&form));
    EXPECT_TRUE(form.lbNoDisplay->text().contains(QStringLiteral("X11")));
    if (!saved.isNull())
        qputenv("DISPLAY", saved);
}

} // namespace
