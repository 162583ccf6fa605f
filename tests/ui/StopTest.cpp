// Stopping the program from outside (SIGTERM, SIGINT, SIGHUP) at awkward
// moments: it never waits on a question, never writes settings it did not
// read, and keeps what the user had not saved.
#include "Config.h"
#include "FtpPeer.h"
#include "MainCore.h"
#include "MapsUnit.h"
#include "UiTestUtil.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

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
// notification rules with the defaults it never replaced, and with exit
// status 1.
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
        // A script that ran it can tell that it was stopped.
        EXPECT_EQ(p.exitCode(), 1) << p.readAllStandardError().toStdString();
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
// for an answer, no settings are written, and the exit status is 1. The
// signal goes at several moments after the program reached the display,
// while it builds its window and before its box shows.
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
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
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

// A headless program on Maps/Office.map, its gateway renamed through the
// external control interface and not saved, then stopped with SIGTERM.
// False when it did not end; err receives what it wrote on stderr.
bool StopWithAnUnsavedChange(const Sandbox &box, QByteArray &err)
{
    QProcess p;
    Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Office.map")});
    const bool changed =
        PumpUntil([&] { return Api(box, {QStringLiteral("31")}).startsWith("1\n"); }, 60000) && [&] {
            const QString handle = QString::fromUtf8(Ask(box, {QStringLiteral("24")}));
            return !handle.isEmpty() &&
                   Api(box, {QStringLiteral("63"), handle, QStringLiteral("0"), QStringLiteral("Renamed gateway")})
                       .startsWith("1\n") &&
                   Api(box, {QStringLiteral("23")}).startsWith("1\n");
        }();
    ::kill(pid_t(p.processId()), SIGTERM);
    const bool ended = WaitEnd(p);
    err = p.readAllStandardError();
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    return changed && ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Whatever stands under the copy's name when the program stops is left as it
// is: a link (to the map itself or to a file outside) is not written through,
// a pipe neither holds the stop nor receives the map, and an earlier copy is
// not written over. The changes go to the next free name, and the next start
// names every copy.
TEST(StopProgram, UnsavedCopyIsNeverWrittenOverThroughALinkOrIntoAPipe)
{
    const QByteArray map = "[Device0]\r\n Name=Gateway\r\n Left=10\r\n Top=10\r\n ID=0\r\n Address=127.0.0.1\r\n";
    const QByteArray earlier = "[Device0]\r\n Name=Earlier change\r\n ID=0\r\n";
    enum TTaken { LinkToMap, LinkOutside, EarlierCopy, Pipe };
    for (const TTaken taken : {LinkToMap, LinkOutside, EarlierCopy, Pipe}) {
        SCOPED_TRACE(taken);
        Sandbox box;
        box.write(QStringLiteral("Maps/Office.map"), map);
        const QString outside = box.dir.path() + QStringLiteral("/outside.txt");
        testutil::writeBytes(outside, "not a map");
        const QString first = box.home() + QStringLiteral("/Maps/Office.unsaved.map");
        const QByteArray firstName = QFile::encodeName(first);
        switch (taken) {
        case LinkToMap:
            ASSERT_EQ(::symlink("Office.map", firstName.constData()), 0);
            break;
        case LinkOutside:
            ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), firstName.constData()), 0);
            break;
        case Pipe:
            ASSERT_EQ(::mkfifo(firstName.constData(), 0600), 0);
            break;
        case EarlierCopy:
            box.write(QStringLiteral("Maps/Office.unsaved.map"), earlier);
            break;
        }

        QByteArray err;
        ASSERT_TRUE(StopWithAnUnsavedChange(box, err)) << err.toStdString();
        EXPECT_EQ(testutil::readBytes(box.home() + QStringLiteral("/Maps/Office.map")), map);
        EXPECT_EQ(testutil::readBytes(outside), "not a map");
        struct stat st {};
        ASSERT_EQ(::lstat(firstName.constData(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), taken == LinkToMap || taken == LinkOutside);
        EXPECT_EQ(S_ISFIFO(st.st_mode), taken == Pipe);
        if (taken == EarlierCopy) {
            EXPECT_EQ(testutil::readBytes(first), earlier);
        } else {
            EXPECT_TRUE(err.contains("/Maps/Office.unsaved.map is not a regular file: nothing was written there\n"))
                << err.toStdString();
        }
        const QString second = box.home() + QStringLiteral("/Maps/Office.unsaved-2.map");
        EXPECT_TRUE(testutil::readBytes(second).contains("\r\n Name=Renamed gateway\r\n")) << err.toStdString();
        EXPECT_TRUE(err.contains("they were kept in " + QFile::encodeName(second) + "\n")) << err.toStdString();
        if (taken != EarlierCopy)
            continue;

        // The next start names both copies, the earlier one too.
        QProcess next;
        Start(next, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
        QByteArray log;
        EXPECT_TRUE(PumpUntil([&] {
            log += next.readAllStandardError();
            return log.contains("Map: ") || next.state() == QProcess::NotRunning;
        }, 60000));
        ::kill(pid_t(next.processId()), SIGTERM);
        ASSERT_TRUE(WaitEnd(next));
        log += next.readAllStandardError();
        for (const QString &copy : {first, second})
            EXPECT_TRUE(log.contains("they were kept in " + QFile::encodeName(copy) + ", which can be opened"))
                << log.toStdString();
    }
}

// The start map comes from an FTP server that sends it a few hundred bytes a
// second, for minutes: a stop while it comes ends the read, and the program
// with it, instead of waiting for the transfer's own deadline.
TEST(StopProgram, StopEndsTheStartMapReadFromATricklingServer)
{
    Sandbox box;
    const QString log = box.dir.path() + QStringLiteral("/ftp.log");
    testutil::TFtpPeer slow(QStringLiteral("kim"), QStringLiteral("s3cret"), log,
                            {QStringLiteral("--rate"), QStringLiteral("512")});
    ASSERT_GT(slow.Port(), 0);
    // Six and a half minutes at that rate, longer than any transfer may last.
    QByteArray map = "[Device0]\r\n Name=Gateway\r\n ID=0\r\n Address=127.0.0.1\r\n";
    for (int i = 1; map.size() < 200 * 1024; ++i)
        map += "[Device" + QByteArray::number(i) + "]\r\n Name=Device " + QByteArray::number(i) + "\r\n ID=" +
               QByteArray::number(i) + "\r\n";
    testutil::writeBytes(slow.Root() + QStringLiteral("/Slow.map"), map);
    const QString address = QStringLiteral("ftp://kim:s3cret@127.0.0.1:%1/Slow.map").arg(slow.Port());
    box.write(QStringLiteral("Quorvel.ini"),
              "[Config]\r\n PingPeriod=17\r\n DemoAsked=1\r\n MapFile=" + address.toUtf8() + "\r\n");

    QProcess p;
    Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
    ASSERT_TRUE(PumpUntil([&] { return testutil::readBytes(log).contains("RETR Slow.map"); }, 60000))
        << p.readAllStandardError().toStdString();
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGTERM);
    QElapsedTimer stop;
    stop.start();
    // A bound for a hung program, far below the five minutes the read would take.
    const bool ended = PumpUntil([&] { return p.state() == QProcess::NotRunning; }, 30000);
    const QByteArray err = p.readAllStandardError();
    std::printf("ended %lld ms after the signal\n", static_cast<long long>(stop.elapsed()));
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running " << stop.elapsed() << " ms after the signal: " << err.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("s3cret")) << err.toStdString();
    // The settings read are written back, not the defaults.
    EXPECT_TRUE(testutil::readBytes(box.home() + QStringLiteral("/Quorvel.ini")).contains("\r\n PingPeriod=17\r\n"));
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

// Where the changes go: beside the map, never over it; a map on an FTP
// server under a name of its own, which a local map of that name never has.
TEST(StopProgram, UnsavedCopyNames)
{
    const QString home = ProgramFolder();
    const struct {
        QString map;
        int number;
        QString copy;
    } cases[] = {
        {QStringLiteral("Maps\\Office.map"), 1, home + QStringLiteral("Maps/Office.unsaved.map")},
        {QStringLiteral("Maps\\Office.MAP"), 1, home + QStringLiteral("Maps/Office.unsaved.map")},
        {QStringLiteral("Maps\\Office.map"), 2, home + QStringLiteral("Maps/Office.unsaved-2.map")},
        {QStringLiteral("/srv/maps/lab"), 1, QStringLiteral("/srv/maps/lab.unsaved.map")},
        {QStringLiteral("/srv/maps/lab.v2.map"), 12, QStringLiteral("/srv/maps/lab.v2.unsaved-12.map")},
        {QStringLiteral("ftp://u:secret@host/maps/net.map"), 1, home + QStringLiteral("Maps/net.host.ftp-unsaved.map")},
        {QStringLiteral("FTP://u@files.lab:2121/a/b/net.map"), 3, home + QStringLiteral("Maps/net.files.lab.ftp-unsaved-3.map")},
        // What a local map of that name would take.
        {QStringLiteral("Maps\\net.host.ftp.map"), 1, home + QStringLiteral("Maps/net.host.ftp.unsaved.map")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapsUnit::UnsavedCopyName(c.map, c.number), c.copy) << c.map.toStdString();
}

// The copies found beside a map: its own, numbered, regular files only.
TEST(StopProgram, UnsavedCopiesFound)
{
    Sandbox box;
    const QString maps = box.home() + QStringLiteral("/Maps/");
    for (const char *name : {"Office.unsaved.map", "Office.unsaved-10.map", "Office.unsaved-2.map",
                             "Office.unsaved-02.map", "Office.unsaved-1.map", "Office.unsaved-x.map",
                             "Office.unsaved.map.bak", "Office.old.unsaved.map", "Office.host.ftp-unsaved.map"})
        box.write(QStringLiteral("Maps/") + QLatin1String(name), "x");
    ASSERT_EQ(::symlink("Office.unsaved.map", QFile::encodeName(maps + QStringLiteral("Office.unsaved-3.map")).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(maps + QStringLiteral("Office.unsaved-4.map")).constData(), 0600), 0);
    EXPECT_EQ(MapsUnit::UnsavedCopies(maps + QStringLiteral("Office.map")),
              (QStringList{maps + QStringLiteral("Office.unsaved.map"), maps + QStringLiteral("Office.unsaved-2.map"),
                           maps + QStringLiteral("Office.unsaved-10.map")}));
    EXPECT_TRUE(MapsUnit::UnsavedCopies(maps + QStringLiteral("Lab.map")).isEmpty());
}

} // namespace
