#include "NotifyFixture.h"

#include "FtpPeer.h"
#include "TestUtil.h"

#include <QDir>

using namespace notifytest;
using namespace testutil;

namespace {

class NotificationLogTest : public TNotifyTest {
protected:
    QString line(const char *sign, const QDateTime &t, const QString &event) const
    {
        return QString::fromLatin1(sign) + QLatin1Char(' ') + NotificationUnit::TimeText(t) + QLatin1Char('\t') + event;
    }
    void writeLog(const QStringList &lines)
    {
        QByteArray bytes;
        for (const QString &l : lines)
            bytes += (l + QStringLiteral("\r\n")).toUtf8();
        ASSERT_TRUE(writeBytes(NotificationLogUnit::GetNotificationLogFileName(), bytes));
    }
    void restartLog()
    {
        NotificationLogUnit::Destroy();
        NotificationLogUnit::Init();
    }
};

TEST_F(NotificationLogTest, PruningTable)
{
    const QDateTime now = clock.Time;
    const QString recent = line("+", now.addSecs(-3600), QStringLiteral("recent"));
    const QString sevenDays = line("-", now.addDays(-7), QStringLiteral("seven days"));
    const QString almost = line("-", now.addDays(-7).addSecs(3600), QStringLiteral("6 d 23 h"));
    const QString noTab = QStringLiteral("- garbage without a tab");
    const QString badTime = QStringLiteral("- not a time\todd");
    const QString iso = QStringLiteral("- 2024-04-20 10:00:00\tiso form");
    struct Case {
        const char *name;
        QStringList lines;
        QStringList kept;
        bool removed;
    };
    const std::vector<Case> cases{
        {"empty", {}, {}, false},
        {"7 days go, 6 d 23 h stay", {sevenDays, almost, recent}, {almost, recent}, true},
        {"newest too old empties the log", {almost, sevenDays}, {}, true},
        {"an unreadable newest line keeps the log", {almost, recent, badTime}, {almost, recent, badTime}, false},
        {"no tab at the front goes", {noTab, sevenDays, recent}, {recent}, true},
        {"an unreadable time stops the walk", {sevenDays, badTime, sevenDays, recent}, {badTime, sevenDays, recent}, true},
        {"other stored forms parse", {iso, recent}, {recent}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.lines;
        EXPECT_EQ(NotificationLogUnit::DeleteOlder(lines, now, 7), c.removed);
        EXPECT_EQ(lines, c.kept);
    }
}

TEST_F(NotificationLogTest, SizeWarningStartsAboveOneMegabyte)
{
    for (const qint64 size : {qint64(1048576), qint64(1048577)}) {
        SCOPED_TRACE(size);
        ErrorsUnit::Init();
        QByteArray bytes = line("+", clock.Time, QStringLiteral("x")).toUtf8() + "\r\n";
        bytes += QByteArray(size - bytes.size(), 'a');
        ASSERT_TRUE(writeBytes(NotificationLogUnit::GetNotificationLogFileName(), bytes));
        restartLog();
        EXPECT_EQ(ErrorList().join(QLatin1Char('\n')).contains(QStringLiteral("exceeds 1 MB")),
                  size > 1048576);
        EXPECT_TRUE(NotificationLogUnit::LogLoaded());
    }
}

TEST_F(NotificationLogTest, UnreadableLogSwitchesLoggingOff)
{
    ASSERT_TRUE(QDir().mkpath(NotificationLogUnit::GetNotificationLogFileName())); // a folder in its place
    restartLog();
    EXPECT_FALSE(NotificationLogUnit::LogLoaded());
    EXPECT_TRUE(ErrorList().join(QLatin1Char('\n')).contains(QStringLiteral("Unable to read notification log-file")));
    NotificationLogUnit::DoLog({QStringLiteral("- x\ty")});
    EXPECT_FALSE(NotificationLogUnit::LogBusy());
}

TEST_F(NotificationLogTest, AppendsWhenNothingIsPrunedAndRewritesOtherwise)
{
    const QString old = line("-", clock.Time.addDays(-30), QStringLiteral("old"));
    const QString kept = line("+", clock.Time.addDays(-1), QStringLiteral("kept"));
    const QString fresh = line("-", clock.Time, QStringLiteral("fresh"));
    writeLog({kept});
    restartLog();
    NotificationLogUnit::DoLog({fresh});
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    EXPECT_EQ(logText(), kept + QStringLiteral("\r\n") + fresh + QStringLiteral("\r\n"));

    writeLog({old, kept});
    restartLog();
    NotificationLogUnit::DoLog({fresh});
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    EXPECT_EQ(logText(), kept + QStringLiteral("\r\n") + fresh + QStringLiteral("\r\n"));
    EXPECT_EQ(NotificationLogUnit::LogLines(), (QStringList{kept, fresh}));
    // Later empty dispatches start no writer.
    NotificationLogUnit::DoLog({});
    EXPECT_FALSE(NotificationLogUnit::LogBusy());
}

TEST_F(NotificationLogTest, DispatchWhileBusyIsWrittenByTheNextRun)
{
    const QString first = line("-", clock.Time, QStringLiteral("first"));
    const QString second = line("+", clock.Time, QStringLiteral("second"));
    NotificationLogUnit::DoLog({first});
    ASSERT_TRUE(NotificationLogUnit::LogBusy());
    NotificationLogUnit::DoLog({second});
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    EXPECT_EQ(logText(), first + QStringLiteral("\r\n") + second + QStringLiteral("\r\n"));
    EXPECT_TRUE(ErrorList().isEmpty());
}

TEST_F(NotificationLogTest, ClearLogRefusedWhileWriting)
{
    NotificationLogUnit::DoLog({line("-", clock.Time, QStringLiteral("x"))});
    NotificationLogUnit::ClearLog();
    EXPECT_TRUE(ErrorList().join(QLatin1Char('\n')).contains(QStringLiteral("Unable to clear")));
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    NotificationLogUnit::ClearLog();
    EXPECT_FALSE(QFile::exists(NotificationLogUnit::GetNotificationLogFileName()));
    EXPECT_TRUE(NotificationLogUnit::LogLines().isEmpty());
}

TEST_F(NotificationLogTest, ReportEqualsGoldenFile)
{
    const QStringList lines{
        QStringLiteral("- 2024-05-05 10:00:00\tgate (10.0.0.1) is down"),
        QStringLiteral("+ 2024-05-06 07:00:00\tgate (10.0.0.1) is up"),
        QStringLiteral("- 2024-05-06 07:00:00\t<b>& \"x\" is down"),
    };
    const QString html = home.filePath(QStringLiteral("report.htm"));
    const auto error = NotificationLogUnit::RenderReport(lines, fixture(QStringLiteral("notify/Events.htm")), html,
                                                         QStringLiteral("<meta charset=\"UTF-8\">"));
    EXPECT_FALSE(error.IsError()) << error.Key.toStdString();
    EXPECT_EQ(readBytes(html), readBytes(fixture(QStringLiteral("notify/Events-golden.htm"))));
}

TEST_F(NotificationLogTest, TemplateWithoutAMarkerWritesNothing)
{
    QByteArray tpl = readBytes(fixture(QStringLiteral("notify/Events.htm")));
    tpl.replace("<!--WAKES_UP_END-->", "");
    const QString tplFile = home.filePath(QStringLiteral("broken.htm"));
    ASSERT_TRUE(writeBytes(tplFile, tpl));
    const QString html = home.filePath(QStringLiteral("report.htm"));
    const auto error = NotificationLogUnit::RenderReport({}, tplFile, html, {});
    EXPECT_EQ(error.Text(), QStringLiteral("Unable to parse template file:\r\n\"%1\".\r\nParameter \"<!--WAKES_UP_END-->\" not found.").arg(tplFile));
    EXPECT_FALSE(QFile::exists(html));
    const auto missing = NotificationLogUnit::RenderReport({}, home.filePath(QStringLiteral("none.htm")), html, {});
    EXPECT_EQ(missing.Key, QStringLiteral("UnableToOpenNotifyTemplateFile"));
}

TEST_F(NotificationLogTest, WriterRefreshesTheReportFromTheShippedTemplate)
{
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Templates")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/Events.htm"),
                            NotificationLogUnit::TemplateFileName()));
    NotificationUnit::Options().ShowOnWebPage = true;
    NotificationLogUnit::DoLog({line("-", clock.Time, QStringLiteral("a<b"))});
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    const QString html = QString::fromUtf8(readBytes(home.filePath(QStringLiteral("Notification.htm"))));
    EXPECT_TRUE(html.contains(QStringLiteral("a&lt;b")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=UTF-8")));
    EXPECT_FALSE(html.contains(QStringLiteral("<!--")));
    EXPECT_TRUE(ErrorList().isEmpty());
}

} // namespace

// An "ftp://" report or log goes to the FTP server: the report replaces the
// remote file, the log appends to it; nothing named "ftp:" appears locally.
TEST_F(NotificationLogTest, ReportAndLogWrittenToAnFtpServer)
{
    testutil::TFtpPeer peer(QStringLiteral("u1"), QStringLiteral("p1"));
    if (peer.Port() == 0)
        SKIP_OR_FAIL_IN_CI("the FTP peer (python3-pyftpdlib) did not start");
    const QString base = QStringLiteral("ftp://u1:p1@127.0.0.1:%1/").arg(peer.Port());
    ASSERT_TRUE(QDir(peer.Root()).mkpath(QStringLiteral("web")));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Templates")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Templates/Events.htm"),
                            NotificationLogUnit::TemplateFileName()));
    NotificationUnit::Options().ShowOnWebPage = true;
    NotificationUnit::Options().HTMLFile = base + QStringLiteral("web/events.htm");
    NotificationLogUnit::DoLog({line("-", clock.Time, QStringLiteral("router down"))});
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(30000));
    EXPECT_TRUE(ErrorList().isEmpty()) << ErrorList().join(QLatin1Char('\n')).toStdString();
    const QString html = QString::fromUtf8(readBytes(peer.Root() + QStringLiteral("/web/events.htm")));
    EXPECT_TRUE(html.contains(QStringLiteral("router down"))) << html.toStdString();
    // A local save of the address would have made these folders.
    const QString local = QStringLiteral("ftp:/u1:p1@127.0.0.1:%1").arg(peer.Port());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(local)));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(local)));

    const QString log = base + QStringLiteral("web/Notification.log");
    EXPECT_TRUE(NotificationLogUnit::WriteTextFile(log, "first\r\n", false));
    EXPECT_TRUE(NotificationLogUnit::WriteTextFile(log, "second\r\n", true));
    EXPECT_EQ(readBytes(peer.Root() + QStringLiteral("/web/Notification.log")), QByteArray("first\r\nsecond\r\n"));
    EXPECT_TRUE(NotificationLogUnit::WriteTextFile(log, "new\r\n", false));
    EXPECT_EQ(readBytes(peer.Root() + QStringLiteral("/web/Notification.log")), QByteArray("new\r\n"));

    // A server that refuses the log-in is an error with the password hidden.
    NotificationUnit::Options().HTMLFile = QStringLiteral("ftp://u1:wrong@127.0.0.1:%1/web/x.htm").arg(peer.Port());
    NotificationLogUnit::DoLog({line("+", clock.Time, QStringLiteral("again"))});
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(30000));
    ASSERT_EQ(ErrorList().size(), 1);
    EXPECT_FALSE(ErrorList().first().contains(QStringLiteral("wrong"))) << ErrorList().first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(peer.Root() + QStringLiteral("/web/x.htm")));
}
