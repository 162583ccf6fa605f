// The program as a monitor, end to end: real echoes through the dispatcher
// and the ICMP engine, in a network namespace of the test's own where
// loopback holds only the devices' addresses. Taking an address off lo
// leaves it without a route, so its probes fail at once; giving it back
// makes it answer again.
#include "CommandLine.h"
#include "MainCore.h"
#include "MapsUnit.h"
#include "RuleStub.h"
#include "SmtpPeer.h"
#include "UiTestUtil.h"
#include "WaveSound.h"
#include "../platform/IcmpTestNet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTcpServer>
#include <QRegularExpression>

#include <csignal>

#include <sys/stat.h>

using namespace uitest;

namespace {

const QByteArray kMap = "[Device0]\r\n Name=Stays\r\n Left=40\r\n Top=40\r\n Group=1\r\n ID=1\r\n"
                        " Address=127.0.0.1\r\n Hint=\r\n"
                        "[Device1]\r\n Name=Goes\r\n Left=200\r\n Top=40\r\n Group=1\r\n ID=2\r\n"
                        " Address=127.0.0.2\r\n Hint=\r\n";

// A namespace of our own in which loopback holds 127.0.0.1/32 and
// 127.0.0.2/32 only. False with the reason when it cannot be made here.
bool DeviceNetwork(QString *why)
{
    if (!icmptest::FreshNamespace(true, why))
        return false;
    for (const QStringList &step : {QStringList{"ip", "addr", "del", "127.0.0.1/8", "dev", "lo"},
                                    QStringList{"ip", "addr", "add", "127.0.0.1/32", "dev", "lo"},
                                    QStringList{"ip", "addr", "add", "127.0.0.2/32", "dev", "lo"}}) {
        if (icmptest::Run(step) != 0) {
            *why = QStringLiteral("failed: ") + step.join(QLatin1Char(' '));
            return false;
        }
    }
    return true;
}

bool SetSecondAddress(bool present)
{
    return icmptest::Run({"ip", "addr", present ? "add" : "del", "127.0.0.2/32", "dev", "lo"}) == 0;
}

// A program folder probing the two devices every second; the arguments
// that run it headless on their map.
QStringList WriteMonitorFolder(const Sandbox &box)
{
    box.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n PingPeriod=1\r\n PingTimeOut=1\r\n EcomonyPingMode=0\r\n");
    box.write(QStringLiteral("Maps/Net.map"), kMap);
    return {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Net")};
}

// The headless program's stderr, gathered as it comes.
struct TLog {
    QProcess &process;
    QByteArray text;
    // Until the text holds the piece; false when the program ended first.
    bool WaitFor(const QByteArray &piece)
    {
        PumpUntil([this, &piece] {
            Read();
            return text.contains(piece) || process.state() == QProcess::NotRunning;
        });
        return text.contains(piece);
    }
    const QByteArray &Read()
    {
        text += process.readAllStandardError();
        return text;
    }
};

bool Stop(QProcess &p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    return WaitEnd(p) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Without rules a device's state is what its last probe said: the log shows
// each change once, nothing happens while paused, and "Status.dat" keeps the
// states for the next run.
TEST(HeadlessMonitor, LogsStateChangesAndKeepsTheStatesAcrossRuns)
{
    QString why;
    if (!DeviceNetwork(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    Sandbox box;
    const QStringList args = WriteMonitorFolder(box);
    const QString statusFile = box.home() + QStringLiteral("/Status.dat");
    const QByteArray staysUp = "Device \"Stays\" 127.0.0.1: up (Received 128 bytes in ";
    const QByteArray goesUp = "Device \"Goes\" 127.0.0.2: up (Received 128 bytes in ";
    const QByteArray goesDown = "Device \"Goes\" 127.0.0.2: down (";

    QProcess first;
    Start(first, box, args);
    TLog log{first, {}};
    ASSERT_TRUE(log.WaitFor("Map: Maps\\Net.map\n"));
    // First results are logged: both devices answer.
    ASSERT_TRUE(log.WaitFor(staysUp)) << log.text.toStdString();
    ASSERT_TRUE(log.WaitFor(goesUp)) << log.text.toStdString();
    // Paused, the timer starts no cycle: the address goes unnoticed until
    // probing continues. (The wait lets the signal arrive and any cycle
    // already started end first.)
    ::kill(pid_t(first.processId()), SIGUSR1);
    PumpUntil([] { return false; }, 1500);
    ASSERT_TRUE(SetSecondAddress(false));
    PumpUntil([] { return false; }, 2500);
    EXPECT_FALSE(log.Read().contains(goesDown)) << log.text.toStdString();
    ::kill(pid_t(first.processId()), SIGUSR2);
    ASSERT_TRUE(log.WaitFor(goesDown)) << log.text.toStdString();
    ASSERT_TRUE(Stop(first));
    log.Read();
    EXPECT_EQ(log.text.count(staysUp), 1) << log.text.toStdString();
    EXPECT_EQ(log.text.count(goesUp), 1);
    EXPECT_EQ(log.text.count(goesDown), 1);
    EXPECT_FALSE(log.text.contains("\"Stays\" 127.0.0.1: down"));
    // One line per change, nothing between: no status texts of the cycles.
    EXPECT_FALSE(log.text.contains("Pinging")) << log.text.toStdString();
    EXPECT_EQ(testutil::readBytes(statusFile), QByteArray("[Maps\\Net.map]\r\n 1=1\r\n 2=0\r\n"));

    // The next run starts from those states and tells each device's state
    // once, as a restarted service's journal must show where they stand;
    // then only the return of the device that was down.
    QProcess second;
    Start(second, box, args);
    TLog again{second, {}};
    ASSERT_TRUE(again.WaitFor("Map: Maps\\Net.map\n"));
    ASSERT_TRUE(again.WaitFor(staysUp)) << again.text.toStdString();
    ASSERT_TRUE(again.WaitFor(goesDown)) << again.text.toStdString();
    // Two more periods: states that hold are not told again.
    PumpUntil([] { return false; }, 2500);
    EXPECT_EQ(again.Read().count("Device \""), 2) << again.text.toStdString();
    ASSERT_TRUE(SetSecondAddress(true));
    ASSERT_TRUE(again.WaitFor(goesUp)) << again.text.toStdString();
    ASSERT_TRUE(Stop(second));
    again.Read();
    EXPECT_EQ(again.text.count("Device \""), 3) << again.text.toStdString();
    EXPECT_EQ(again.text.count(goesUp), 1);
    EXPECT_EQ(testutil::readBytes(statusFile), QByteArray("[Maps\\Net.map]\r\n 1=1\r\n 2=1\r\n"));
}

// A device probed by a plug-in, on a loopback port nobody listens on: its
// journal line carries the plug-in's status as the hint reads it, the
// placeholders filled in and without the hint's tags.
TEST(HeadlessMonitor, PluginStatusIsLoggedAsPlainText)
{
    Sandbox box;
    const QString plugin = QFileInfo(QuorvelExe()).absolutePath() + QStringLiteral("/Plugins/Connect/Connect.so");
    ASSERT_TRUE(QDir().mkpath(box.home() + QStringLiteral("/Plugins/Connect")));
    ASSERT_TRUE(QFile::copy(plugin, box.home() + QStringLiteral("/Plugins/Connect/Connect.so"))) << plugin.toStdString();
    QByteArray port;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) << "loopback is not up";
        port = QByteArray::number(closed.serverPort());
    }
    box.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n PingPeriod=1\r\n PingTimeOut=1\r\n EcomonyPingMode=0\r\n"
                                             "[Device0]\r\n ID=20\r\n Name=Web\r\n PollMode=2\r\n"
                                             " Plugin=Connect\\Connect.so\r\n");
    box.write(QStringLiteral("Maps/Web.map"), "[Device0]\r\n Name=Web " + port +
                                                  "\r\n Left=40\r\n Top=40\r\n Group=20\r\n ID=1\r\n"
                                                  " Address=127.0.0.1\r\n Port=" + port + "\r\n Hint=\r\n");
    QProcess monitor;
    Start(monitor, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), QStringLiteral("Maps/Web")});
    TLog log{monitor, {}};
    const QByteArray line = "Device \"Web " + port + "\" 127.0.0.1: down (Status 127.0.0.1: Connection to port " +
                            port + " refused)\n";
    ASSERT_TRUE(log.WaitFor(line)) << log.text.toStdString();
    ASSERT_TRUE(Stop(monitor));
    EXPECT_FALSE(log.Read().contains("%")) << log.text.toStdString();
    EXPECT_FALSE(log.text.contains("<b>"));
}

// A program folder the program's own account may not write: the stop names
// every file it could not write, each on a line of its own. The program runs
// in a user namespace of its own as an account that owns the folder but has
// no capability to pass over its mode.
TEST(HeadlessMonitor, StopNamesEveryFileNotWritten)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        SKIP_OR_FAIL_IN_CI("unshare is not installed");
    Sandbox box;
    box.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n PingPeriod=1\r\n EcomonyPingMode=0\r\n");
    box.write(QStringLiteral("Maps/Net.map"), kMap);
    ASSERT_EQ(::chmod(QFile::encodeName(box.home()).constData(), 0555), 0);
    QProcess monitor;
    monitor.setProcessEnvironment(box.env());
    monitor.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-user=1000"),
                                              QStringLiteral("--map-group=1000"), QuorvelExe(),
                                              QStringLiteral("--headless"), QStringLiteral("--home"), box.home(),
                                              QStringLiteral("Maps/Net")});
    ASSERT_TRUE(monitor.waitForStarted());
    TLog log{monitor, {}};
    const bool started = log.WaitFor("Map: Maps\\Net.map\n");
    if (!started && log.text.contains("unshare:"))
        SKIP_OR_FAIL_IN_CI(log.text.toStdString());
    ASSERT_TRUE(started) << log.text.toStdString();
    const bool stopped = Stop(monitor);
    ::chmod(QFile::encodeName(box.home()).constData(), 0755);
    ASSERT_TRUE(stopped) << log.Read().toStdString();
    QStringList unwritten;
    for (const QByteArray &l : log.Read().split('\n')) {
        if (l.contains("Unable to write file"))
            unwritten << QString::fromUtf8(l);
    }
    const QRegularExpression one(QStringLiteral("^quorvel: error: (?:.*: )?Unable to write file: (%1/[^/]+)$")
                                     .arg(QRegularExpression::escape(box.home())));
    QStringList files;
    for (const QString &l : unwritten) {
        const QRegularExpressionMatch m = one.match(l);
        EXPECT_TRUE(m.hasMatch()) << l.toStdString();
        files << m.captured(1);
    }
    files.sort();
    const QString h = box.home();
    EXPECT_EQ(files, QStringList({h + "/Notification.ini", h + "/Quorvel.ini", h + "/Sharewick.ini", h + "/Status.dat"}))
        << log.text.toStdString();
}

// Rules for one device going down and waking up, as a user writes them:
// the log holds exactly one line of each, the command runs once with the
// device's values as whole arguments, and the device that stays up is
// never mentioned.
TEST(HeadlessMonitor, NotificationRulesLogDownAndUpAndRunTheCommand)
{
    QString why;
    if (!DeviceNetwork(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    Sandbox box;
    const QStringList args = WriteMonitorFolder(box);
    const QString record = box.home() + QStringLiteral("/argv.bin");
    const QString helper = box.home() + QStringLiteral("/record-argv");
    box.write(QStringLiteral("record-argv"),
              "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + record.toUtf8() + "'\n");
    ASSERT_TRUE(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray rule = " Map=Maps\\Net.map\r\n DeviceID=2\r\n Verify=1\r\n VerifyCount=1\r\n SaveToLogFile=1\r\n";
    box.write(QStringLiteral("Notification.ini"),
              "[N0]\r\n Notify=1\r\n" + rule + " WhenWakesUp=0\r\n Execute=1\r\n Application=" + helper.toUtf8() +
                  "\r\n Parameters=--down %Name at %Address\r\n"
                  "[N1]\r\n Notify=1\r\n" + rule + " WhenWakesUp=1\r\n");
    const QByteArray goesUp = "Device \"Goes\" 127.0.0.2: up (Received 128 bytes in ";
    const QByteArray goesDown = "Device \"Goes\" 127.0.0.2: down (";
    const QString logFile = box.home() + QStringLiteral("/Notification.log");
    const auto logLines = [&] { return QString::fromUtf8(testutil::readBytes(logFile)); };

    QProcess monitor;
    Start(monitor, box, args);
    TLog log{monitor, {}};
    ASSERT_TRUE(log.WaitFor(goesUp)) << log.text.toStdString();
    ASSERT_TRUE(SetSecondAddress(false));
    ASSERT_TRUE(log.WaitFor(goesDown)) << log.text.toStdString();
    PumpUntil([&] { return logLines().contains(QStringLiteral("is down")) && QFile::exists(record); }, 15000);
    ASSERT_TRUE(SetSecondAddress(true));
    PumpUntil([&] { return log.Read().count(goesUp) == 2 || monitor.state() == QProcess::NotRunning; });
    ASSERT_EQ(log.text.count(goesUp), 2) << log.text.toStdString();
    PumpUntil([&] { return logLines().contains(QStringLiteral("is up")); }, 15000);
    // A few more cycles: nothing more may come.
    PumpUntil([] { return false; }, 2500);
    ASSERT_TRUE(Stop(monitor));

    const QStringList lines = logLines().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << logLines().toStdString();
    EXPECT_TRUE(lines[2].isEmpty());
    const QRegularExpression down(QStringLiteral("^- \\S.*\\S\tGoes \\(127\\.0\\.0\\.2\\) is down$"));
    const QRegularExpression up(QStringLiteral("^\\+ \\S.*\\S\tGoes \\(127\\.0\\.0\\.2\\) is up$"));
    EXPECT_TRUE(down.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(up.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_FALSE(logLines().contains(QStringLiteral("Stays")));
    EXPECT_EQ(testutil::readBytes(record), QByteArray("--down\0Goes\0at\0" "127.0.0.2\0", 25));
}

// Forwards to the real dispatcher and records the addresses of each cycle.
class TCountingDispatcher : public IProbeDispatcher {
public:
    std::vector<QStringList> Calls;
    void MultyPing(TPingInfos &requests) override
    {
        QStringList addresses;
        for (const TPingInfo *r : requests)
            addresses << r->Address;
        addresses.sort();
        Calls.push_back(addresses);
        real_.MultyPing(requests);
    }

private:
    TSettingsDispatcher real_;
};

// A device goes down under a rule that mails, logs and sounds: the mail
// server gets exactly one mail with the subject and body of the options, the
// log its line, and the sound device the wave file's samples. The user's
// ALSA configuration (in the sandbox's home) sends the sound to a file.
TEST(HeadlessMonitor, DeviceGoingDownMailsLogsAndSounds)
{
    QString why;
    if (!DeviceNetwork(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    testutil::TSmtpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    Sandbox box;
    const QStringList args = WriteMonitorFolder(box);
    const QString wav = QStringLiteral(QUORVEL_SOURCE_DIR) + QStringLiteral("/resources/Sounds/GoesDown.wav");
    box.write(QStringLiteral("Sounds/GoesDown.wav"), testutil::readBytes(wav));
    const QString userHome = box.dir.path() + QStringLiteral("/user");
    const QString raw = box.dir.path() + QStringLiteral("/sound.raw");
    testutil::writeBytes(userHome + QStringLiteral("/.asoundrc"),
                         "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" + raw.toUtf8() +
                             "\"\n format \"raw\"\n}\n");
    box.write(QStringLiteral("Notification.ini"),
              "[EMail]\r\n SMPTAddress=127.0.0.1:" + QByteArray::number(peer.Port()) +
                  "\r\n ReplyTo=quorvel@test\r\n"
                  "[N0]\r\n Notify=1\r\n Map=Maps\\Net.map\r\n DeviceID=2\r\n Verify=1\r\n VerifyCount=1\r\n"
                  " WhenWakesUp=0\r\n SaveToLogFile=1\r\n SendEmail=1\r\n SendTo=admin@test\r\n PlaySound=1\r\n"
                  " SoundFile=Sounds\\GoesDown.wav\r\n");
    const QByteArray goesUp = "Device \"Goes\" 127.0.0.2: up (Received 128 bytes in ";
    const QByteArray goesDown = "Device \"Goes\" 127.0.0.2: down (";
    const QString logFile = box.home() + QStringLiteral("/Notification.log");
    const auto logText = [&] { return QString::fromUtf8(testutil::readBytes(logFile)); };
    WaveSound::TWave wave;
    ASSERT_TRUE(WaveSound::ReadWaveFile(wav, wave));

    QProcessEnvironment env = box.env();
    env.insert(QStringLiteral("HOME"), userHome);
    QProcess monitor;
    Start(monitor, env, args);
    TLog log{monitor, {}};
    ASSERT_TRUE(log.WaitFor(goesUp)) << log.text.toStdString();
    ASSERT_TRUE(SetSecondAddress(false));
    ASSERT_TRUE(log.WaitFor(goesDown)) << log.text.toStdString();
    PumpUntil([&] { return logText().contains(QStringLiteral("is down")) && QFileInfo(raw).size() >= wave.Data.size(); },
              15000);
    std::vector<QJsonObject> mails = peer.Events(5000);
    // A few more cycles of the device staying down: nothing more may come.
    PumpUntil([] { return false; }, 2500);
    ASSERT_TRUE(Stop(monitor));
    const auto later = peer.Events(500);
    mails.insert(mails.end(), later.begin(), later.end());

    ASSERT_EQ(mails.size(), 1u) << log.Read().toStdString();
    EXPECT_EQ(mails[0].value(QStringLiteral("mail_from")).toString(), QStringLiteral("quorvel@test"));
    EXPECT_EQ(mails[0].value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QStringLiteral("admin@test")});
    const QByteArray data = QByteArray::fromHex(mails[0].value(QStringLiteral("data")).toString().toLatin1());
    EXPECT_TRUE(data.contains("\r\nSubject: You asked to be notified when...\r\n")) << data.constData();
    const QByteArray body = data.mid(data.indexOf("\r\n\r\n") + 4);
    const QStringList lines = logText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << logText().toStdString();
    const QRegularExpression down(QStringLiteral("^- (\\S.*\\S)\tGoes \\(127\\.0\\.0\\.2\\) is down$"));
    const QRegularExpressionMatch m = down.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    // The body of the options with the dispatch time and the event line.
    EXPECT_EQ(body, m.captured(1).toUtf8() +
                        "\r\n\r\nGoes (127.0.0.2) is down\r\n\r\n---\r\nQuorvel Event Notification Service\r\n\r\n");
    const QByteArray played = testutil::readBytes(raw);
    ASSERT_GE(played.size(), wave.Data.size());
    EXPECT_EQ(played.left(wave.Data.size()), wave.Data);
    EXPECT_EQ(played.mid(wave.Data.size()), QByteArray(played.size() - wave.Data.size(), '\0'));
}

using MonitorCoreTest = TCoreTest;

// A device with a rule goes down: the driver hands the change to the rule,
// probes that device alone until the rule has seen the change hold, and the
// dispatch then sees it once; the same when it comes back. The close waits
// for nothing that is not out, and writes the states.
TEST_F(MonitorCoreTest, ChangeIsVerifiedByConfirmingCyclesAndDispatchedOnce)
{
    if (icmptest::SocketOpenedElsewhere()) {
        EXPECT_EQ(icmptest::RerunThisTestAlone(), 0);
        return;
    }
    QString why;
    if (!DeviceNetwork(&why))
        SKIP_OR_FAIL_IN_CI(why.toStdString());
    // A long period: every cycle here is started by the test.
    box_.write(QStringLiteral("Quorvel.ini"),
               "[Config]\r\n PingPeriod=3600\r\n PingTimeOut=1\r\n EcomonyPingMode=0\r\n MapFile=Maps\\Net.map\r\n");
    box_.write(QStringLiteral("Maps/Net.map"), kMap);
    const QByteArray rule = "[N0]\r\n Map=Maps\\Net.map\r\n DeviceID=2\r\n WhenWakesUp=0\r\n VerifyCount=2\r\n"
                            "[N1]\r\n Map=Maps\\Net.map\r\n DeviceID=2\r\n WhenWakesUp=1\r\n VerifyCount=2\r\n";
    box_.write(QStringLiteral("Notification.ini"), rule);
    const QString logFile = box_.home() + QStringLiteral("/Notification.log");
    const auto logLines = [&] { return QString::fromUtf8(testutil::readBytes(logFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); };
    TRecordingView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(box_.runFolder());
    TCountingDispatcher dispatcher;
    core.SetDispatcher(&dispatcher);
    TRuleStub rules = TRuleStub::Observer();
    ASSERT_TRUE(core.FormCreate());
    TDevice *goes = MapsUnit::CurrentMap()->Devices.FindByID(2);
    ASSERT_NE(goes, nullptr);
    EXPECT_EQ(goes->Rules.size(), 2u);
    const auto cycleEnds = [&rules](int n) { return PumpUntil([&rules, n] { return rules.CycleEnds == n; }); };

    // The first cycle starts with the map.
    ASSERT_TRUE(cycleEnds(1));
    EXPECT_TRUE(goes->Alive);
    EXPECT_EQ(goes->NotifyState, 1);
    EXPECT_EQ(core.StatusText(), QStringLiteral("Right-click the client area to add a new device..."));

    const struct {
        bool present;
        bool alive;
        QString status;
    } steps[] = {
        {false, false, QStringLiteral("Destination network unreachable")},
        {true, true, QStringLiteral("Received 128 bytes in")},
    };
    int ends = 1;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.present ? "back" : "gone");
        ASSERT_TRUE(SetSecondAddress(step.present));
        dispatcher.Calls.clear();
        core.Cycle().actPingExecute();
        ASSERT_TRUE(cycleEnds(++ends));
        // The full cycle, then the device alone until the rule's two
        // confirmations are in.
        EXPECT_EQ(dispatcher.Calls, (std::vector<QStringList>{{"127.0.0.1", "127.0.0.2"}, {"127.0.0.2"}, {"127.0.0.2"}}));
        EXPECT_EQ(rules.Dispatched.last(), QStringLiteral("Goes"));
        EXPECT_EQ(goes->Alive, step.alive);
        EXPECT_TRUE(goes->StatusText.startsWith(step.status)) << goes->StatusText.toStdString();
        EXPECT_EQ(goes->NotifyState, 1);
        EXPECT_EQ(core.Cycle().PingCount(), 0);
        // One log line for the change, written after its confirmations.
        const int lines = step.alive ? 2 : 1;
        ASSERT_TRUE(PumpUntil([&] { return logLines().size() == lines; })) << logLines().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(logLines().last().endsWith(step.alive ? QStringLiteral("\tGoes (127.0.0.2) is up")
                                                          : QStringLiteral("\tGoes (127.0.0.2) is down")))
            << logLines().last().toStdString();
    }
    EXPECT_EQ(rules.Dispatched, (QStringList{QString(), "Goes", "Goes"}));

    // A cycle is out when the stop comes: the close waits for its results.
    core.Cycle().actPingExecute();
    EXPECT_EQ(core.Cycle().Outstanding(), 2);
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    EXPECT_EQ(core.Cycle().Outstanding(), 0);
    EXPECT_FALSE(core.Cycle().TimerActive());
    EXPECT_EQ(testutil::readBytes(box_.home() + QStringLiteral("/Status.dat")),
              QByteArray("[Maps\\Net.map]\r\n 1=1\r\n 2=1\r\n"));
}

} // namespace
