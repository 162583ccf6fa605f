// What the watcher makes of tools that are missing, refuse, fail or hang:
// fake smbstatus, testparm and smbcontrol first on PATH; and the error box
// shown once per opening of the watcher window.
#include "SettingsNotice.h"
#include "SharewickFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <functional>

#include <unistd.h>

using namespace sharetest;

namespace {

class SharewickStatusTest : public TSharewickTest {
protected:
    void SetUp() override
    {
        TSharewickTest::SetUp();
        ASSERT_TRUE(bin_.isValid());
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit());
        qunsetenv("QUORVEL_SMB_CONF");
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath_);
        TSharewickTest::TearDown();
    }
    // A fake tool: a shell script with this body.
    void tool(const QString &name, const QByteArray &body)
    {
        const QString path = bin_.path() + QLatin1Char('/') + name;
        ASSERT_TRUE(testutil::writeBytes(path, "#!/bin/sh\n" + body + "\n"));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner));
    }

    QTemporaryDir bin_;
    QByteArray oldPath_;
};

const QByteArray kNoSessions = R"(echo '{"sessions": {}, "tcons": {}, "open_files": {}}')";
const QByteArray kOneSession =
    R"(echo '{"sessions": {"1": {"server_id": {"pid": "77"}, "uid": 5, "username": "u", "remote_machine": "pc"}}, "tcons": {"2": {"service": "s", "server_id": {"pid": "77"}, "session_id": "1", "machine": "pc"}}}')";

const char *const kNotRoot =
    "This account may not read the session list: the local Samba tools (smbstatus, smbcontrol) work only as root.";

} // namespace

TEST_F(SharewickStatusTest, ListingStatusCodes)
{
    struct TCase {
        const char *name;
        std::vector<std::pair<const char *, QByteArray>> tools;
        int status;
        const char *text;
    };
    const TCase cases[] = {
        {"no tools", {}, 2, "smbstatus is not installed (package samba)."},
        {"not root", {{"smbstatus", "echo 'smbstatus only works as root!' >&2; exit 1"}}, 5, kNotRoot},
        {"smbcontrol not root",
         {{"smbstatus", kNoSessions}, {"smbcontrol", "echo 'Could not init messaging context, not root?' >&2; exit 1"}},
         5, kNotRoot},
        {"fails", {{"smbstatus", "echo; echo 'Failed to open locking.tdb'; exit 3"}}, 1, "Failed to open locking.tdb"},
        {"fails silently", {{"smbstatus", "exit 4"}}, 1, "smbstatus failed (exit code 4)."},
        {"no smbcontrol", {{"smbstatus", kNoSessions}}, 2, "smbcontrol is not installed (package samba)."},
        {"server stopped",
         {{"smbstatus", kNoSessions}, {"smbcontrol", "echo \"Can't find pid for destination 'smbd'\"; exit 1"}},
         2114, "The Samba server (smbd) is not running."},
        {"server idle", {{"smbstatus", kNoSessions}, {"smbcontrol", "echo PONG"}}, 0, ""},
        {"no testparm", {{"smbstatus", kOneSession}}, 2, "testparm is not installed (package samba-common-bin)."},
        {"listed", {{"smbstatus", kOneSession}, {"testparm", "echo /srv/s"}}, 0, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *name : {"smbstatus", "smbcontrol", "testparm"})
            QFile::remove(bin_.path() + QLatin1Char('/') + name);
        SharewickAPIUnit::Reset();
        for (const auto &[name, body] : c.tools)
            tool(name, body);
        const TRawListing l = SharewickAPIUnit::List();
        EXPECT_EQ(l.Status, c.status);
        EXPECT_EQ(l.StatusText, c.text);
    }
}

TEST_F(SharewickStatusTest, ToolsGetTheConfigurationAndTheirArguments)
{
    const QString log = bin_.path() + "/args.log";
    const QByteArray record = "echo \"$0 $*\" >> '" + log.toLocal8Bit() + "'\n";
    tool("smbstatus", record + kOneSession);
    tool("testparm", record + "echo /srv/s");
    tool("smbcontrol", record);
    qputenv("QUORVEL_SMB_CONF", "/d/smb.conf");
    const TRawListing l = SharewickAPIUnit::List();
    // The share path is asked once for the same configuration.
    SharewickAPIUnit::List();
    EXPECT_EQ(SharewickAPIUnit::KickPid(77), 0);
    qunsetenv("QUORVEL_SMB_CONF");
    ASSERT_EQ(l.Status, 0);
    ASSERT_EQ(l.Shares.size(), 1u);
    EXPECT_EQ(l.Shares[0].Path, "/srv/s");
    const QString b = bin_.path() + QLatin1Char('/');
    EXPECT_EQ(QString::fromLocal8Bit(testutil::readBytes(log)).split('\n', Qt::SkipEmptyParts),
              (QStringList{b + "smbstatus -s /d/smb.conf --json",
                           b + "testparm -s --section-name=s --parameter-name=path /d/smb.conf",
                           b + "smbstatus -s /d/smb.conf --json", b + "smbcontrol -s /d/smb.conf 77 shutdown"}));
}

TEST_F(SharewickStatusTest, KickStatusCodes)
{
    EXPECT_EQ(SharewickAPIUnit::KickPid(12), SharewickStatus::FileNotFound);
    tool("smbcontrol", "exit 1");
    EXPECT_EQ(SharewickAPIUnit::KickPid(12), SharewickStatus::NoSuchSession);
    tool("smbcontrol", "exit 0");
    EXPECT_EQ(SharewickAPIUnit::KickPid(12), SharewickStatus::Ok);
    // Another computer has no process here to end.
    SharewickOptionsUnit::SetRemoteComputer(true, "server9");
    EXPECT_EQ(SharewickAPIUnit::KickPid(12), SharewickStatus::NotSupported);
}

// A tool that never answers is killed after five seconds.
TEST_F(SharewickStatusTest, HangingToolTimesOut)
{
    tool("smbstatus", "exec /bin/sleep 60");
    QElapsedTimer t;
    t.start();
    const TRawListing l = SharewickAPIUnit::List();
    EXPECT_EQ(l.Status, SharewickStatus::TimedOut);
    EXPECT_EQ(l.StatusText, "smbstatus did not answer within 5 s.");
    EXPECT_LT(t.elapsed(), 30000);
}

// Failures are shown once per opening of the watcher window, only while the
// program runs; the error flag stays and slows the poll timer down.
TEST_F(SharewickStatusTest, ErrorBoxOncePerOpening)
{
    SetStarted(true);
    const QString denied = "Error: Sharewick don't work. \r\nWindows error: This account may not read the server's "
                           "session list. \r\nCheck up, that you have enough rights.";
    SharewickOptionsUnit::Options().RefreshRate = 2000;
    EXPECT_EQ(SharewickUnit::IntervalMs(), 2000);

    EXPECT_FALSE(SharewickAPIUnit::Check(SharewickStatus::AccessDenied));  // window closed
    EXPECT_TRUE(ui_.Calls.isEmpty());
    EXPECT_EQ(SharewickUnit::IntervalMs(), 60000);

    SharewickAPIUnit::SetOnceFlag(true);
    EXPECT_FALSE(SharewickAPIUnit::Check(SharewickStatus::AccessDenied));
    EXPECT_FALSE(SharewickAPIUnit::Check(SharewickStatus::AccessDenied));
    EXPECT_EQ(ui_.Calls, QStringList{denied});
    EXPECT_TRUE(SharewickAPIUnit::ApiError());

    EXPECT_TRUE(SharewickAPIUnit::Check(SharewickStatus::Ok));
    EXPECT_FALSE(SharewickAPIUnit::ApiError());
    EXPECT_EQ(SharewickUnit::IntervalMs(), 2000);

    // Opened again: the next failure shows, with the tool's own words.
    SharewickAPIUnit::SetOnceFlag(true);
    EXPECT_FALSE(SharewickAPIUnit::Check(SharewickStatus::Failed, "Failed to open locking.tdb"));
    EXPECT_EQ(ui_.Calls.size(), 2);
    EXPECT_TRUE(ui_.Calls.value(1).contains("Windows error: Failed to open locking.tdb \r\n"));

    // Not while closing.
    SharewickAPIUnit::SetOnceFlag(true);
    SetClosing(true);
    SharewickAPIUnit::Check(SharewickStatus::TimedOut);
    SetClosing(false);
    EXPECT_EQ(ui_.Calls.size(), 2);
}

// A poll through the worker: the fake server's session reaches the tree by
// a queued call; a failing server empties it and shows its box once.
TEST_F(SharewickStatusTest, PollMergesOnTheMainThread)
{
    SetStarted(true);
    tool("smbstatus", kOneSession);
    tool("testparm", "echo /srv/s");
    bool notified = true;
    ASSERT_TRUE(SharewickUnit::Poll([&](bool notify) { notified = notify; }));
    EXPECT_FALSE(SharewickUnit::Poll());  // one at a time
    ASSERT_TRUE(WaitForPoll());
    EXPECT_FALSE(notified);  // a share, but no file yet
    EXPECT_EQ(Dump(SharewickUnit::Current()), (QStringList{"pc (u)", " s"}));

    tool("smbstatus", "echo 'smbstatus only works as root!'; exit 1");
    SharewickAPIUnit::SetOnceFlag(true);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(SharewickUnit::Poll());
        ASSERT_TRUE(WaitForPoll());
    }
    EXPECT_EQ(SharewickUnit::Current().Count(), 0);
    EXPECT_EQ(ui_.Calls.size(), 1);
    EXPECT_TRUE(SharewickAPIUnit::ApiError());
}

// The program's entry: a poll at once and then every RefreshRate; a poll
// that notifies brings the window forward and shows the balloon when the
// options say so; stopping writes the history and the options.
TEST_F(SharewickStatusTest, StartPollsAlertsAndStopSaves)
{
    ASSERT_TRUE(testutil::writeBytes(Home() + "Sharewick.ini", "[Options]\r\n Popup=1\r\n Balloon=1\r\n RefreshRate=0.1\r\n"));
    tool("smbstatus",
         R"(echo '{"sessions": {"1": {"server_id": {"pid": "77"}, "uid": 5, "username": "u", "remote_machine": "pc"}}, "tcons": {"2": {"service": "s", "server_id": {"pid": "77"}, "session_id": "1", "machine": "pc"}}, "open_files": {"/srv/s/f.txt": {"service_path": "/srv/s", "opens": {"77/1": {"server_id": {"pid": "77"}, "uid": 5, "access_mask": {"READ_DATA": true}}}}}}')");
    tool("testparm", "echo /srv/s");
    QStringList balloons;
    int popups = 0;
    SharewickUnit::BalloonHook.Install([&](const QString &title, const QString &text, int ms) {
        balloons << title + "|" + text + "|" + QString::number(ms);
    });
    SharewickUnit::PopupHook.Install([&] { ++popups; });
    SharewickUnit::Start();
    EXPECT_TRUE(SharewickUnit::Started());
    EXPECT_EQ(SharewickUnit::IntervalMs(), 100);
    QElapsedTimer t;
    t.start();
    while (balloons.isEmpty() && t.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Later polls find nothing new.
    t.restart();
    while (t.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    SharewickUnit::Stop();
    SharewickUnit::BalloonHook.Install({});
    SharewickUnit::PopupHook.Install({});
    EXPECT_FALSE(SharewickUnit::Started());
    EXPECT_EQ(balloons, QStringList{"pc (u)|s\r\n  /srv/s/f.txt|10000"});
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(sounds.size(), 1);
    const QByteArray log = testutil::readBytes(Home() + "Sharewick.log");
    EXPECT_TRUE(log.startsWith("[C0]\r\n Computer=pc\r\n User=u\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("[File0]\r\n Connection=0\r\n Share=0\r\n Path=/srv/s/f.txt\r\n"));
    const QByteArray ini = testutil::readBytes(Home() + "Sharewick.ini");
    EXPECT_TRUE(ini.contains(" Popup=1\r\n Balloon=1\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains(" RefreshRate=0.1\r\n"));
    // The lists are gone with the watcher; the fixture's own teardown finds
    // an empty history.
    SharewickUnit::Init();
}

// A refresh rate stored in the watcher's options counts from their OK, not
// from the end of the wait of the old rate; other settings leave the wait.
TEST_F(SharewickStatusTest, StoredRefreshRateTakesEffectAtOnce)
{
    ASSERT_TRUE(testutil::writeBytes(Home() + "Sharewick.ini", "[Options]\r\n RefreshRate=600\r\n"));
    const QString polls = Home() + "polls";
    tool("smbstatus", "echo x >> '" + polls.toLocal8Bit() + "'\n" + kNoSessions);
    // An idle server: the server's errors would slow polling down by themselves.
    tool("smbcontrol", "echo PONG");
    const auto pollCount = [&polls] { return testutil::readBytes(polls).count('x'); };
    const auto pumpUntil = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // The settings notice reaches the watcher, as the core joins them.
    TSubscription<TSettingsFile> follow{"SharewickStatusTest::Follow", TJoinBy::Tests, SettingsNotice::Changed};
    follow.Subscribe(SharewickUnit::SettingsChanged);
    SharewickUnit::Start();
    ASSERT_TRUE(pumpUntil([&] { return pollCount() == 1 && !SharewickUnit::PollBusy(); }, 15000));
    SharewickOptionsUnit::Options().RefreshRate = 100;
    SettingsNotice::Changed().Publish(TSettingsFile::Program);
    EXPECT_FALSE(pumpUntil([&] { return pollCount() > 1; }, 500));
    SettingsNotice::Changed().Publish(TSettingsFile::ShareWatch);
    EXPECT_TRUE(pumpUntil([&] { return pollCount() >= 3; }, 15000)) << pollCount();
    follow.Unsubscribe();
    SharewickUnit::Stop();
    SharewickUnit::Init();
}

// Samba installed, its server not running: the real tools on a private
// configuration whose server was never started. The error box carries the
// Linux cause inside the watcher's own sentence.
using SharewickServerDown = TSharewickTest;

TEST_F(SharewickServerDown, InstalledSambaWithoutARunningServer)
{
    if (::geteuid() != 0)
        SKIP_OR_FAIL_IN_CI("the local Samba tools answer only root");
    for (const char *tool : {"smbstatus", "smbcontrol", "testparm"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            SKIP_OR_FAIL_IN_CI(std::string(tool) + " is not installed (scripts/setup)");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString conf = "[global]\n  server role = standalone server\n  interfaces = 127.0.0.1\n"
                   "  bind interfaces only = yes\n";
    for (const char *sub : {"private", "lock", "state", "cache", "pid", "ncalrpc"}) {
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/" + sub));
        conf += QString("  %1 directory = %2/%1\n").arg(sub, dir.path());
    }
    conf.replace("private directory", "private dir").replace("ncalrpc directory", "ncalrpc dir");
    ASSERT_TRUE(testutil::writeBytes(dir.path() + "/smb.conf", conf.toUtf8()));
    qputenv("QUORVEL_SMB_CONF", QFile::encodeName(dir.path() + "/smb.conf"));
    SharewickAPIUnit::Reset();
    const TRawListing l = SharewickAPIUnit::List();
    qunsetenv("QUORVEL_SMB_CONF");
    EXPECT_EQ(l.Status, SharewickStatus::ServerNotStarted) << l.StatusText.toStdString();
    EXPECT_EQ(l.StatusText, "The Samba server (smbd) is not running.");

    SetStarted(true);
    SharewickAPIUnit::SetOnceFlag(true);
    EXPECT_FALSE(SharewickAPIUnit::Check(l.Status, l.StatusText));
    EXPECT_EQ(ui_.Calls, QStringList{"Error: Sharewick don't work. \r\nWindows error: The Samba server (smbd) is not "
                                     "running. \r\nCheck up, that you have enough rights."});
}
