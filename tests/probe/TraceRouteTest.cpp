// Trace route: line formats, and traces through the private chain (this
// namespace -> router -> far host) with their log and their stopping.
#include "TraceRouteUnit.h"
#include "ClockUnit.h"
#include "ResolveUnit.h"
#include "SysUnit.h"
#include "../platform/IcmpTestNet.h"

#include <TestUtil.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <functional>

namespace {

TEST(TraceRoute, LineFormats)
{
    EXPECT_EQ(TraceRouteUnit::HopLine(1, 0, QStringLiteral("192.0.2.2"), QString()).toStdString(),
              std::string(" 1     0 ms  [192.0.2.2]       "));
    EXPECT_EQ(TraceRouteUnit::HopLine(12, 12345, QStringLiteral("198.51.100.200"), QStringLiteral("far.test")).toStdString(),
              std::string("12 12345 ms  [198.51.100.200]  far.test"));
    // Numbers wider than their columns are not cut.
    EXPECT_EQ(TraceRouteUnit::HopLine(255, 123456, QStringLiteral("255.255.255.255"), QStringLiteral("x")).toStdString(),
              std::string("255 123456 ms  [255.255.255.255] x"));
    EXPECT_EQ(TraceRouteUnit::TimeOutLine(3, QStringLiteral("Request timed out")).toStdString(),
              std::string(" 3     * ms  Request timed out"));
}

struct Line {
    QString Text, IP;
    QColor Color;
    int Hop;
    bool Header;
};

class TraceNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!icmptest::FreshNamespace(true, &why) || !Net.Start(&why))
            SKIP_OR_FAIL_IN_CI(qPrintable(why));
        ASSERT_TRUE(Dir.isValid());
        TraceRouteUnit::LogTraceRoute = true;
        TraceRouteUnit::TraceRouteLogFile = QStringLiteral("TraceRoute.log");
        OldFolder = ProgramFolder();
        SetProgramFolder(Dir.path());
        SetClock(&Clock);
        // Names known to this test only; nothing is asked of a name server.
        Resolve::SetLookupFunction([](const QString &name, in_addr &address, int &) {
            return name == QLatin1String("far.test") && inet_pton(AF_INET, "198.51.100.2", &address) == 1;
        });
    }
    void TearDown() override
    {
        TraceRouteUnit::LogTraceRoute = false;
        SetClosing(false);
        SetClock(nullptr);
        Resolve::SetLookupFunction(nullptr);
        if (!OldFolder.isEmpty())
            SetProgramFolder(OldFolder);
    }

    QList<Line> Trace(const QString &address, int maxTtl = 255, int timeOut = 2000)
    {
        IcmpEngine engine(Backend);
        auto *trace = new TTraceRoute(address, false, engine);
        trace->FreeOnTerminate = false;
        trace->MaxTTL = maxTtl;
        trace->TimeOut = timeOut;
        QList<Line> lines;
        // No context object: the slot runs where the signal is emitted,
        // which must be the main thread.
        QObject::connect(trace, &TTraceRoute::OnStatus, [&](const TTraceRouteData &d) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            lines << Line{d.Text, d.IP, d.Color, d.Hop, d.Header};
            LogTraceRoute(d.Text, d.Header);
        });
        QEventLoop loop;
        QObject::connect(trace, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        trace->start();
        loop.exec();
        trace->wait();
        delete trace;
        return lines;
    }

    // The log with the round-trip column (which no test can fix) masked.
    QString MaskedLog()
    {
        QString log = QString::fromUtf8(testutil::readBytes(Dir.filePath(QStringLiteral("TraceRoute.log"))));
        return log.replace(QRegularExpression(QStringLiteral("(?m)^([ 0-9]{2} ) *[0-9]+( ms  )")),
                           QStringLiteral("\\1    #\\2"));
    }

    icmptest::Chain Net;
    QTemporaryDir Dir;
    QString OldFolder;
    TFixedClock Clock{QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9))};
    IcmpEngine::Backend Backend = IcmpEngine::Backend::Datagram;
};

const QColor Lime(0, 255, 0), Yellow(255, 255, 0), Red(255, 0, 0);

TEST_F(TraceNetTest, TwoHopsToTheFarHostAndTheirLog)
{
    for (auto backend : {IcmpEngine::Backend::Datagram, IcmpEngine::Backend::Raw}) {
        Backend = backend;
        QFile::remove(Dir.filePath(QStringLiteral("TraceRoute.log")));
        const QList<Line> lines = Trace(QStringLiteral("far.test"));
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(lines[0].Header);
        EXPECT_EQ(lines[0].Color, Lime);
        EXPECT_EQ(lines[1].IP, QStringLiteral("192.0.2.2"));
        EXPECT_EQ(lines[1].Hop, 1);
        EXPECT_EQ(lines[1].Color, Yellow);
        EXPECT_EQ(lines[2].IP, QStringLiteral("198.51.100.2"));
        EXPECT_EQ(lines[2].Hop, 2);
        EXPECT_EQ(lines[3].Color, Lime);
        EXPECT_EQ(MaskedLog().toStdString(), std::string(
            "----------------------------------------\r\n"
            "2024-05-06 07:08:09\r\n"
            "----------------------------------------\r\n"
            "Tracing route to far.test [198.51.100.2]\r\n"
            " 1     # ms  [192.0.2.2]       \r\n"
            " 2     # ms  [198.51.100.2]    \r\n"
            "Trace complete.\r\n"));
    }
}

TEST_F(TraceNetTest, UnreachableAtTheRouterEndsTheTrace)
{
    const QList<Line> lines = Trace(QStringLiteral("198.51.100.200"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].IP, QStringLiteral("192.0.2.2"));
    EXPECT_EQ(lines[1].Color, Yellow);
    EXPECT_EQ(lines[2].Text, QStringLiteral("Destination host unreachable"));
    EXPECT_EQ(lines[2].Color, Red);
}

TEST_F(TraceNetTest, SilentHopsAreStarredAndTheTraceGoesOn)
{
    const QList<Line> lines = Trace(QStringLiteral("203.0.113.99"), 3, 300);
    ASSERT_EQ(lines.size(), 4);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(lines[i].Text, QStringLiteral("%1     * ms  Request timed out").arg(i, 2));
        EXPECT_EQ(lines[i].Color, Red);
    }
}

// Each way of stopping ends a trace into the black hole (a time-out per hop,
// over a minute for all of them) after the hop in flight, and no line is
// delivered after the stop. A teardown that waits for the thread is thus held
// for one time-out at most.
TEST_F(TraceNetTest, StoppingEndsTheTraceAtOnceAndDeliversNoMoreLines)
{
    struct Case {
        const char *Name;
        std::function<void(TTraceRoute &)> Stop;
    };
    const Case cases[] = {
        {"program closing", [](TTraceRoute &) { SetClosing(true); }},
        {"cancelled", [](TTraceRoute &t) { t.Cancel(); }},
        {"interrupted", [](TTraceRoute &t) { t.requestInterruption(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        SetClosing(false);
        IcmpEngine engine(Backend);
        auto *trace = new TTraceRoute(QStringLiteral("203.0.113.99"), false, engine);
        trace->FreeOnTerminate = false;
        trace->TimeOut = 300;
        QList<TTraceRouteData> lines;
        QObject::connect(trace, &TTraceRoute::OnStatus, [&](const TTraceRouteData &d) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            lines << d;
            if (lines.size() == 2)
                c.Stop(*trace);
        });
        QEventLoop loop;
        bool finished = false;
        QObject::connect(trace, &QThread::finished, &loop, [&] {
            finished = true;
            loop.quit();
        }, Qt::QueuedConnection);
        // Far beyond one hop, far below the whole trace.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        trace->start();
        loop.exec();
        EXPECT_TRUE(finished);
        // Lines still queued when the thread ended would show up now.
        QCoreApplication::processEvents();
        delete trace;
        // The lines are the receiver's own copies.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].Header);
        EXPECT_EQ(lines[1].Text, QStringLiteral(" 1     * ms  Request timed out"));
        EXPECT_FALSE(lines[1].Device.IsSet());
    }
}

TEST_F(TraceNetTest, UnresolvableTargetGivesOneRedLine)
{
    const QList<Line> lines = Trace(QStringLiteral("no-such-host.test"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].Text, QStringLiteral("Unable to resolve target system name no-such-host.test."));
    EXPECT_EQ(lines[0].Color, Red);
    EXPECT_FALSE(lines[0].Header);
}

} // namespace
