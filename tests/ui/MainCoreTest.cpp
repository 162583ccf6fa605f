#include "CommandLine.h"
#include "MainCore.h"
#include "MapsUnit.h"
#include "MsgTransport.h"
#include "MsgTransportServer.h"
#include "UiTestUtil.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace uitest;
using namespace WindowMessages;

namespace {

class MainCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = ProgramFolder();
        SetProgramFolder(m_box.home());
        ResetRunState();
        EntryUnit::SetCommandLine(TCommandLine());
        EntryUnit::SetMapFileName(QString());
    }
    void TearDown() override
    {
        ResetRunState();
        EntryUnit::SetCommandLine(TCommandLine());
        EntryUnit::SetMapFileName(QString());
        SetProgramFolder(m_saved);
    }
    Sandbox m_box;
    QString m_saved;
};

TEST_F(MainCoreTest, MessagesAnswerByState)
{
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(m_box.runFolder());
    // Before start-up a new copy is told to run on.
    EXPECT_EQ(core.HandleMessage(RestoreApplication, 0, 0), 0);
    ASSERT_TRUE(core.FormCreate());
    EXPECT_TRUE(core.Bus()->isListening());
    view.Calls.clear();
    EXPECT_EQ(core.HandleMessage(RestoreApplication, 0, 0), 1);
    EXPECT_EQ(view.Calls, QStringList{QStringLiteral("Show")});
    // No block handed over: accepted, nothing opened.
    EXPECT_EQ(core.HandleMessage(OpenFileVantel, 0, 0), 1);
    for (quint32 other : {SocketMessage, 4242u, SelectChatter, GetInfoByAddress})
        EXPECT_EQ(core.HandleMessage(other, 0, 0), 0) << other;
    PumpUntil([] { return true; });
    EXPECT_TRUE(core.CurrentMapFileName().isEmpty());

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

TEST_F(MainCoreTest, HeadlessCopyCannotTakeOver)
{
    TRecordingView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(m_box.runFolder());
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
    m_box.write(QStringLiteral("Maps/office.map"), "x");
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
        m_box.write(QStringLiteral("Quorvel.ini"), c.ini);
        TRecordingView view;
        TQuorvelMainCore core(&view, c.firstHeadless);
        core.SetRunFolder(m_box.runFolder());
        ASSERT_TRUE(core.FormCreate());

        QProcess second;
        Start(second, m_box, {QStringLiteral("--home"), m_box.home(), QStringLiteral("Maps/office")});
        if (c.secondEnds) {
            ASSERT_TRUE(WaitEnd(second));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
            EXPECT_TRUE(view.Calls.contains(QStringLiteral("Show")));
            ASSERT_TRUE(PumpUntil([&core] { return !core.CurrentMapFileName().isEmpty(); }));
            EXPECT_EQ(MapsUnit::MapFileKey(core.CurrentMapFileName()),
                      MapsUnit::MapFileKey(m_box.home() + QStringLiteral("/Maps/office.map")));
            ASSERT_NE(MapsUnit::CurrentMap(), nullptr);
            EXPECT_EQ(MapsUnit::CurrentMap()->FileName, core.CurrentMapFileName());
        } else {
            // It runs beside us: its own socket appears; a stop signal ends it.
            ASSERT_TRUE(PumpUntil([this] { return m_box.sockets().size() == 2; }));
            EXPECT_TRUE(core.CurrentMapFileName().isEmpty());
            ::kill(pid_t(second.processId()), SIGTERM);
            ASSERT_TRUE(WaitEnd(second));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0);
        }
        core.ServiceStop();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
        EXPECT_TRUE(m_box.sockets().isEmpty());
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
        ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }));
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
                ASSERT_TRUE(PumpUntil([&p] {
                    return p.readAllStandardError().contains("run as service") ||
                           p.state() == QProcess::NotRunning;
                }));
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

} // namespace
