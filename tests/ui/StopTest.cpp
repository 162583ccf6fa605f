// Stopping the program from outside (SIGTERM, SIGINT, SIGHUP) at awkward
// moments: it never waits on a question, never writes settings it did not
// read, and keeps what the user had not saved.
#include "Config.h"
#include "MainCore.h"
#include "MapsUnit.h"
#include "UiTestUtil.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <utility>

using namespace uitest;

namespace {

const QByteArray kSettings = "[Config]\r\n PingPeriod=17\r\n DemoAsked=1\r\n[Device0]\r\n Name=Router of the lab\r\n"
                             " ID=1\r\n MainImage=Router\r\n";
const QByteArray kRules = "[Options]\r\n MessageLeft=17\r\n[N0]\r\n Name=Lab is down\r\n";

// One request of the external control interface, as a script sends it;
// the first line of the tool's output is the message's result.
QByteArray Api(const Sandbox &box, const QStringList &codeAndFields)
{
    QProcess p;
    p.setProcessEnvironment(box.env());
    p.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"), QStringList{QStringLiteral("--api")} + codeAndFields);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}

// The block's text of a request that was carried out; empty otherwise.
QByteArray Ask(const Sandbox &box, const QStringList &codeAndFields)
{
    const QByteArray out = Api(box, codeAndFields);
    if (!out.startsWith("1\n"))
        return {};
    QByteArray block = out.mid(2);
    if (block.endsWith('\n'))
        block.chop(1);
    return block;
}

// "/updatelng" opens no map and reads no settings: interrupted while its
// "Update complete" box shows, it ends without writing the settings or the
// notification rules with the defaults it never replaced.
TEST(StopProgram, InterruptedLanguageUpdateLeavesTheSettingsAlone)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Sandbox box;
        box.write(QStringLiteral("Quorvel.ini"), kSettings);
        box.write(QStringLiteral("Notification.ini"), kRules);
        box.write(QStringLiteral("Languages/Test.lng"), "# Messages\r\nOK = D'accord\r\n");
        const QString lng = box.home() + QStringLiteral("/Languages/Test.lng");
        QProcess p;
        // With a display the result is a box that waits for the user.
        Start(p, box, {QStringLiteral("/updatelng"), QStringLiteral("--home"), box.home()});
        ASSERT_TRUE(PumpUntil([&] { return testutil::readBytes(lng).contains("IncorrectPassword"); }, 60000));
        ASSERT_EQ(p.state(), QProcess::Running) << "the box should wait: " << p.readAllStandardError().toStdString();
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(WaitEnd(p));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(testutil::readBytes(box.home() + QStringLiteral("/Quorvel.ini")), kSettings);
        EXPECT_EQ(testutil::readBytes(box.home() + QStringLiteral("/Notification.ini")), kRules);
        EXPECT_TRUE(box.sockets().isEmpty());
    }
}

// Whether a thread of that name runs in the process.
bool HasThread(qint64 pid, const QByteArray &name)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (testutil::readBytes(tasks + QLatin1Char('/') + t + QStringLiteral("/comm")).trimmed() == name)
            return true;
    return false;
}

// A stop signal while "/updatelng" is still starting with a display, sent
// from a script that runs it in the background (where the shell hands it
// SIGINT ignored), ends the run by itself: no "Update complete" box waits
// for an answer, and no settings are written. The signal goes at several
// moments after the program reached the display, while it builds its
// window and before its box shows.
TEST(StopProgram, SignalWhileTheLanguageUpdateStartsEndsIt)
{
    xtest::TXServer server;
    QString why;
    if (!server.Start(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    QProcessEnvironment env = server.Environment();
    const std::pair<int, int> trials[] = {{SIGINT, 50},  {SIGINT, 100}, {SIGINT, 150}, {SIGINT, 200},
                                          {SIGINT, 250}, {SIGINT, 300}, {SIGINT, 350}, {SIGTERM, 50},
                                          {SIGTERM, 200}, {SIGHUP, 50},  {SIGHUP, 200}};
    for (const auto &[sig, delayMs] : trials) {
        SCOPED_TRACE(std::to_string(sig) + " after " + std::to_string(delayMs) + " ms");
        Sandbox box;
        box.write(QStringLiteral("Quorvel.ini"), kSettings);
        box.write(QStringLiteral("Notification.ini"), kRules);
        box.write(QStringLiteral("Languages/Test.lng"), "# Messages\r\nOK = D'accord\r\n");
        QProcessEnvironment e = box.env();
        for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM"})
            e.insert(QString::fromLatin1(name), env.value(QString::fromLatin1(name)));
        QProcess p;
        p.setChildProcessModifier([] { ::signal(SIGINT, SIG_IGN); });
        Start(p, e, {QStringLiteral("/updatelng"), QStringLiteral("--home"), box.home()});
        // Connected to the display: the window and the box are still to come.
        ASSERT_TRUE(PumpUntil([&] { return HasThread(p.processId(), "QXcbEventQueue") || p.state() != QProcess::Running; },
                              60000));
        QThread::msleep(delayMs);
        ::kill(pid_t(p.processId()), sig);
        const bool ended = PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 60000);
        const QByteArray err = p.readAllStandardError();
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "waits on a box: " << err.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(testutil::readBytes(box.home() + QStringLiteral("/Quorvel.ini")), kSettings);
        EXPECT_EQ(testutil::readBytes(box.home() + QStringLiteral("/Notification.ini")), kRules);
    }
}

// A stopped desktop program with a changed map: no "Save changes?" waits
// for an answer nobody gives; the program ends at once, the map's file keeps
// what was saved last, the change is written beside it, and the next start
// says where.
TEST(StopProgram, UnsavedMapIsKeptBesideItAndTheProgramEnds)
{
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Sandbox box;
        const QByteArray map = "[Device0]\r\n Name=Gateway\r\n Left=10\r\n Top=10\r\n ID=0\r\n Address=127.0.0.1\r\n";
        box.write(QStringLiteral("Maps/Office.map"), map);
        QProcess p;
        // The window is shown (first run) and asks, half a second later, the
        // one-time question about the demonstration: the stop comes while
        // it may still be open.
        Start(p, box, {QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Office.map")});
        ASSERT_TRUE(PumpUntil([&] { return Api(box, {QStringLiteral("31")}).startsWith("1\n"); }, 60000))
            << p.readAllStandardError().toStdString();
        const QString handle = QString::fromUtf8(Ask(box, {QStringLiteral("24")}));
        ASSERT_FALSE(handle.isEmpty());
        ASSERT_TRUE(Api(box, {QStringLiteral("63"), handle, QStringLiteral("0"), QStringLiteral("Renamed gateway")})
                        .startsWith("1\n"));
        ASSERT_TRUE(Api(box, {QStringLiteral("23")}).startsWith("1\n"));
        ASSERT_EQ(Ask(box, {QStringLiteral("62"), handle, QStringLiteral("0")}), "Renamed gateway");

        ::kill(pid_t(p.processId()), sig);
        QElapsedTimer stop;
        stop.start();
        const bool ended = PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 5000);
        const QByteArray err = p.readAllStandardError();
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running " << stop.elapsed() << " ms after the signal: " << err.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QString copy = box.home() + QStringLiteral("/Maps/Office.unsaved.map");
        EXPECT_EQ(testutil::readBytes(box.home() + QStringLiteral("/Maps/Office.map")), map);
        EXPECT_TRUE(testutil::readBytes(copy).contains("\r\n Name=Renamed gateway\r\n")) << err.toStdString();
        EXPECT_TRUE(err.contains("Stopped with unsaved changes of ") && err.contains("/Maps/Office.map: they were kept in ") &&
                    err.contains("/Maps/Office.unsaved.map\n"))
            << err.toStdString();

        // The next start names the copy in the error list (on stderr without a window).
        QProcess next;
        Start(next, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
        QByteArray log;
        EXPECT_TRUE(PumpUntil([&] {
            log += next.readAllStandardError();
            return log.contains("Office.unsaved.map") || next.state() == QProcess::NotRunning;
        }, 60000));
        EXPECT_TRUE(log.contains("were not saved when the program was stopped")) << log.toStdString();
        ::kill(pid_t(next.processId()), SIGTERM);
        ASSERT_TRUE(WaitEnd(next));
        // The copy is the user's to open: nothing takes it away.
        EXPECT_TRUE(QFileInfo::exists(copy));
    }
}

using StopCoreTest = TCoreTest;

// A stop that comes before the start-up is over (while it waits on a
// question) lets the start-up finish and then closes: settings that were
// read are written back, never the defaults before them.
TEST_F(StopCoreTest, StopDuringStartUpClosesOnceStarted)
{
    box_.write(QStringLiteral("Quorvel.ini"), kSettings);
    TRecordingView view;
    view.HasWindow = false;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(box_.runFolder());
    // As a new process has them: nothing read yet.
    Config::Destroy();
    // Before anything was read: the close waits, nothing is written.
    core.ServiceStop();
    EXPECT_FALSE(core.FormCloseQuery());
    EXPECT_EQ(testutil::readBytes(box_.home() + QStringLiteral("/Quorvel.ini")), kSettings);
    EXPECT_FALSE(Config::SaveConfig());
    ASSERT_TRUE(core.FormCreate());
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    const QByteArray written = testutil::readBytes(box_.home() + QStringLiteral("/Quorvel.ini"));
    EXPECT_TRUE(written.contains("\r\n PingPeriod=17\r\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\r\n Name=Router of the lab\r\n")) << written.toStdString();
    // After the close freed them, the settings are not written again.
    EXPECT_FALSE(Config::SaveConfig());
}

// Where the changes go: beside the map, never over it.
TEST(StopProgram, UnsavedCopyNames)
{
    const QString home = ProgramFolder();
    const struct {
        QString map;
        QString copy;
    } cases[] = {
        {QStringLiteral("Maps\\Office.map"), home + QStringLiteral("Maps/Office.unsaved.map")},
        {QStringLiteral("Maps\\Office.MAP"), home + QStringLiteral("Maps/Office.unsaved.map")},
        {QStringLiteral("/srv/maps/lab"), QStringLiteral("/srv/maps/lab.unsaved.map")},
        {QStringLiteral("/srv/maps/lab.v2.map"), QStringLiteral("/srv/maps/lab.v2.unsaved.map")},
        {QStringLiteral("ftp://u:secret@host/maps/net.map"), home + QStringLiteral("Maps/net.unsaved.map")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapsUnit::UnsavedCopyName(c.map), c.copy) << c.map.toStdString();
}

} // namespace
