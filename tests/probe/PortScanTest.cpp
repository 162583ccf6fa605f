// The port scanner against real listeners on loopback: which ports become
// rows, stopping, time-outs, "PortScan.ini" and the commands of rows.
#include "ScanUnit.h"
#include "DeviceUnit.h"
#include "ErrorsUnit.h"
#include "GroupUnit.h"
#include "MyIniFileUnit.h"
#include "ResolveUnit.h"
#include "SysUnit.h"
#include "ProbeTestUtil.h"

#include <LaunchRecorder.h>
#include <TestUtil.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using probetest::Settle;
using probetest::WaitFor;

// A port that nobody listens on: bound once, then closed.
quint16 ClosedPort()
{
    // Port 0 lets the system pick a free port; once the server closes, nothing listens on it.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Counts this process's open descriptors from /proc/self/fd, so a test can see the sockets a scan
// holds open.
int OpenDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

// A listener that never accepts and whose queue is full, so that further
// connects to it stay in progress (their SYNs are dropped).
class TSilentListener {
public:
    TSilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        // With a backlog of 0 and no accept ever called, completed connects stay queued, and the
        // queue fills after very few of them.
        listen(fd_, 0);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
        // The listener was bound to port 0, so getsockname tells which port it got.
        port_ = ntohs(a.sin_port);
        // Fill the queue.
        for (int i = 0; i < 2; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
            fillers_.push_back(c);
        }
        // Gives the fillers' non-blocking connects time to complete into the queue before a test
        // uses the port.
        QThread::msleep(100);
    }
    ~TSilentListener()
    {
        for (int c : fillers_)
            close(c);
        close(fd_);
    }
    quint16 Port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

class PortScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // addDevice copies this ID into each device's GroupID; the group has scanning allowed.
        group.ID = 1;
        group.PollMode = 2;
        group.Scan = true;
    }

    TDevice *addDevice(const QString &address, bool alive)
    {
        auto d = std::make_unique<TDevice>();
        d->ID = devices.NewID();
        d->Name = QStringLiteral("Box\r\n%1").arg(address);
        d->Caption = d->Name;
        d->Address = address;
        d->Group = &group;
        d->GroupID = group.ID;
        d->Alive = alive;
        TDevice *raw = d.get();
        // devices owns the device; the returned raw pointer stays valid while the fixture lives.
        devices.Add(std::move(d));
        return raw;
    }

    // Builds one entry of the port list; with scan false the port is left out of scans, as the
    // "Off" port shows.
    static TPortInfo port(const QString &name, int number, const QString &command = QString(), bool scan = true)
    {
        TPortInfo p;
        p.Name = name;
        p.Port = number;
        p.Command = command;
        p.Scan = scan;
        return p;
    }

    TGroup group;
    TDevices devices;
};

// Rows, progress and the end of one scan, as the window sees them.
struct TScanRecord {
    explicit TScanRecord(TPortScan &scan)
    {
        // Batches counts row and progress deliveries alike, so a zero shows that nothing at all
        // arrived.
        scan.OnRows = [this](const std::vector<TScanRow> &r) { Rows.insert(Rows.end(), r.begin(), r.end()); ++Batches; };
        scan.OnProgress = [this](qint64 done, qint64 total) {
            Done = done;
            Total = total;
            ++Batches;
        };
        scan.OnFinished = [this] { ++Finished; };
    }
    std::vector<TScanRow> Rows;
    qint64 Done = 0, Total = 0;
    int Batches = 0;
    int Finished = 0;
};

TEST_F(PortScanTest, OpenPortsGiveRowsAndClosedOnlyStepTheProgress)
{
    QTcpServer web, mail;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(mail.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = ClosedPort();
    addDevice(QStringLiteral("127.0.0.1"), true);
    // %Address and %Port in a command are filled in for each row; the Web row below expects the
    // device address and the listener's port.
    const TPortInfos ports{port("Web", web.serverPort(), "http://%Address:%Port/"),
                           port("Mail", mail.serverPort()), port("Closed", closed)};

    // One device with three scanned ports gives three items, one per device and port; false leaves
    // out devices that are not alive.
    std::vector<TPortScan::TItem> items = TPortScan::BuildItems(devices, ports, false);
    ASSERT_EQ(items.size(), 3u);
    TPortScan scan;
    TScanRecord record(scan);
    ASSERT_TRUE(scan.Start(items));
    ASSERT_TRUE(WaitFor([&] { return record.Finished == 1; }, 20000));

    // Every item, open or closed, steps the progress, up to 3 of 3, but only the two listening
    // ports give rows.
    EXPECT_EQ(record.Done, 3);
    EXPECT_EQ(record.Total, 3);
    ASSERT_EQ(record.Rows.size(), 2u);
    QStringList services;
    for (const TScanRow &r : record.Rows)
        services << r.Service;
    // Sorted, because the order in which rows arrive is not fixed.
    services.sort();
    EXPECT_EQ(services, (QStringList{"Mail", "Web"}));
    for (const TScanRow &r : record.Rows) {
        // The caption on one line.
        EXPECT_EQ(r.Computer, QStringLiteral("Box; 127.0.0.1"));
        if (r.Service == QLatin1String("Web")) {
            EXPECT_EQ(r.Command, QStringLiteral("http://127.0.0.1:%1/").arg(web.serverPort()));
        }
    }
    EXPECT_FALSE(scan.Running());
}

TEST_F(PortScanTest, ItemsFollowTheDevicesThatTakePart)
{
    TDevice *up = addDevice(QStringLiteral("127.0.0.2"), true);
    TDevice *down = addDevice(QStringLiteral("127.0.0.3"), false);
    TDevice *suspended = addDevice(QStringLiteral("127.0.0.4"), true);
    suspended->Address.clear(); // no address: never probed
    TGroup always;
    always.PollMode = 0;
    always.Scan = true;
    TGroup noScan;
    noScan.PollMode = 2;
    noScan.Scan = false;
    // "Off" has Scan false, so only A and B count: each device that takes part adds two items.
    const TPortInfos two{port("A", 1), port("B", 2), port("Off", 3, QString(), false)};

    struct Case {
        const char *what;
        TGroup *upGroup;
        bool includeDown;
        size_t items;
    } cases[] = {
        {"alive only: one device, two scanned ports", &group, false, 2},
        {"all computers: the down device too", &group, true, 4},
        {"a type that never probes still takes part", &always, false, 2},
        {"a type that forbids scanning", &noScan, false, 0},
        {"a type that forbids scanning, all computers", &noScan, true, 2},
    };
    // With group and alive only, up alone takes part (down is not alive, and suspended has no
    // address), giving 2; with all computers, down adds 2 more. noScan drops up, leaving only
    // down's 2 when all computers are asked.
    for (const Case &c : cases) {
        up->Group = c.upGroup;
        EXPECT_EQ(TPortScan::BuildItems(devices, two, c.includeDown).size(), c.items) << c.what;
    }
    up->Group = &group;
    down->Group = nullptr; // a type that is gone
    // A device whose group is null no longer takes part, so only up's 2 items remain.
    EXPECT_EQ(TPortScan::BuildItems(devices, two, true).size(), 2u);

    TPortScan scan;
    EXPECT_FALSE(scan.Start({})) << "nothing to scan starts nothing";
    EXPECT_FALSE(scan.Running());
}

TEST_F(PortScanTest, StopThenRestartGivesNoLateResults)
{
    QTcpServer first, second;
    ASSERT_TRUE(first.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(second.listen(QHostAddress::LocalHost, 0));
    TSilentListener silent;
    addDevice(QStringLiteral("127.0.0.1"), true);

    // The old scan: its first port is open, and many connects to the silent
    // listener stay in progress until it is stopped.
    TPortInfos old{port("Old", first.serverPort())};
    // Forty ports on the silent listener, whose connects stay in progress, keep the old scan busy.
    for (int i = 0; i < 40; ++i)
        old.push_back(port(QStringLiteral("Silent %1").arg(i), silent.Port()));
    // The descriptor count before the scan, to compare with the counts while connects are in
    // flight and after the stop.
    const int descriptors = OpenDescriptors();
    TPortScan scan;
    TScanRecord record(scan);
    ASSERT_TRUE(scan.Start(TPortScan::BuildItems(devices, old, false)));
    // 300 ms lets the scan open its connects; more than 30 extra descriptors show them still
    // pending.
    QThread::msleep(300);
    EXPECT_GT(OpenDescriptors(), descriptors + 30) << "connects in flight";
    // Stop closes the pending sockets at once, bringing the count back within one descriptor of
    // where it started.
    scan.Stop();
    EXPECT_LE(OpenDescriptors(), descriptors + 1) << "a stop closes the old scan's sockets";
    EXPECT_FALSE(scan.Running());

    // The old scan's "Old" row was ready before the stop; it must not arrive.
    Settle(300);
    // Zero batches means that neither the ready "Old" row nor any progress of the stopped scan
    // reached the callbacks.
    EXPECT_EQ(record.Batches, 0);
    EXPECT_TRUE(record.Rows.empty());

    // The same TPortScan and callbacks start again. Only the new scan's row and its 1-of-1
    // progress may arrive, and Finished counts this as the first finish.
    ASSERT_TRUE(scan.Start(TPortScan::BuildItems(devices, {port("New", second.serverPort())}, false)));
    ASSERT_TRUE(WaitFor([&] { return record.Finished == 1; }, 20000));
    // Settling after the finish gives any late result of the old scan time to show up.
    Settle(200);
    ASSERT_EQ(record.Rows.size(), 1u);
    EXPECT_EQ(record.Rows[0].Service, QStringLiteral("New"));
    EXPECT_EQ(record.Done, 1);
    EXPECT_EQ(record.Total, 1);
}

TEST_F(PortScanTest, ConnectsThatHangEndAtTheirTimeOutWithoutARow)
{
    TSilentListener silent;
    QTcpServer open;
    ASSERT_TRUE(open.listen(QHostAddress::LocalHost, 0));
    // Each target's position in this vector comes back as its outcome's Index: 0 to 9 are silent,
    // 10 is open, and 11 is the unknown host.
    std::vector<TScanTarget> targets;
    for (int i = 0; i < 10; ++i)
        targets.push_back({QStringLiteral("127.0.0.1"), silent.Port()});
    targets.push_back({QStringLiteral("127.0.0.1"), open.serverPort()});
    // A host that no lookup finds fails its ports at once.
    targets.push_back({QStringLiteral("no-such-host.invalid"), 80});

    // Names are answered here: no lookup leaves the test.
    const Resolve::TLookupFn old = Resolve::SetLookupFunction([](const QString &, in_addr &, int &error) {
        error = EAI_NONAME;
        return false;
    });
    TPortScanner scanner;
    QVector<TScanOutcome> outcomes;
    bool finished = false;
    // Outcomes arrive in batches; all of them are gathered to check that each target ends once.
    scanner.SetOnBatch([&](const QVector<TScanOutcome> &b) { outcomes += b; });
    scanner.SetOnFinished([&] { finished = true; });
    TPortScanOptions options;
    options.ConnectTimeOutMs = 400;
    // With four in flight and 400 ms time-outs, the ten hung connects need at least three rounds
    // (over 1200 ms), still far below the 10 s bound checked below.
    options.MaxInFlight = 4; // fewer than the targets: they go in waves
    options.ResolveTimeOutMs = 500;
    QElapsedTimer timer;
    timer.start();
    scanner.Start(targets, options);
    ASSERT_TRUE(WaitFor([&] { return finished; }, 20000));
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_EQ(outcomes.size(), 12);
    std::vector<int> seen(12, 0);
    for (const TScanOutcome &o : outcomes) {
        ASSERT_GE(o.Index, 0);
        ASSERT_LT(o.Index, 12);
        ++seen[size_t(o.Index)];
        if (o.Index < 10) {
            EXPECT_FALSE(o.Open);
            // A hung connect ends as closed, with ETIMEDOUT.
            EXPECT_EQ(o.Error, ETIMEDOUT);
        } else if (o.Index == 10) {
            EXPECT_TRUE(o.Open);
        } else {
            // The host that no lookup finds ends as closed.
            EXPECT_FALSE(o.Open);
        }
    }
    EXPECT_EQ(seen, std::vector<int>(12, 1)) << "each target ends exactly once";
    // Puts back the lookup function that was in use before the test.
    Resolve::SetLookupFunction(old);
}

TEST(PortScanFile, StandardPortsAreWrittenAsTheHandWrittenFile)
{
    TPortInfos ports;
    ScanUnit::AddStandardPorts(ports);
    ASSERT_EQ(ports.size(), 8u);
    // The ini is filled and read as text here through SaveToText and LoadFromText, not through a
    // file.
    TMyIniFile ini(QString{});
    ScanUnit::SaveTo(ini, ports, false);
    // With scanAll false, the saved text must match the fixture file byte for byte.
    EXPECT_EQ(ini.SaveToText().toUtf8(), testutil::readBytes(QStringLiteral(QUORVEL_FIXTURES "/probe/PortScan_standard.ini")));

    // A file that lists no port at all gives the standard ports; so does the
    // standard file read back.
    for (const QString &text : {QString(), QString::fromUtf8(testutil::readBytes(
                                               QStringLiteral(QUORVEL_FIXTURES "/probe/PortScan_standard.ini")))}) {
        TMyIniFile back(QString{});
        back.LoadFromText(text);
        TPortInfos read;
        // scanAll starts as true, so LoadFrom is seen setting it to false.
        bool scanAll = true;
        ScanUnit::LoadFrom(back, read, scanAll);
        EXPECT_FALSE(scanAll);
        // The read list must equal the standard list in count, order and every field.
        ASSERT_EQ(read.size(), ports.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].Name, ports[i].Name);
            EXPECT_EQ(read[i].Port, ports[i].Port);
            EXPECT_EQ(read[i].Scan, ports[i].Scan);
            EXPECT_EQ(read[i].Image, ports[i].Image);
            EXPECT_EQ(read[i].Command, ports[i].Command);
        }
    }
}

TEST(PortScanFile, EmptySectionAndScanAllRoundTrip)
{
    const QByteArray bytes = testutil::readBytes(QStringLiteral(QUORVEL_FIXTURES "/probe/PortScan_scanall.ini"));
    TMyIniFile ini(QString{});
    ini.LoadFromText(QString::fromUtf8(bytes));
    TPortInfos ports;
    bool scanAll = false;
    // scanAll starts as false, so reading true shows the file's setting took effect.
    ScanUnit::LoadFrom(ini, ports, scanAll);
    EXPECT_TRUE(scanAll);
    ASSERT_EQ(ports.size(), 2u);
    // An empty first section: named after itself, on port 80, scanned.
    EXPECT_EQ(ports[0].Name, QStringLiteral("Port0"));
    EXPECT_EQ(ports[0].Port, 80);
    EXPECT_TRUE(ports[0].Scan);
    EXPECT_TRUE(ports[0].Command.isEmpty());
    EXPECT_EQ(ports[1].Name, QStringLiteral("Web admin"));
    EXPECT_EQ(ports[1].Port, 8080);
    EXPECT_FALSE(ports[1].Scan);

    TMyIniFile out(QString{});
    ScanUnit::SaveTo(out, ports, scanAll);
    // Writing back the entries read and scanAll reproduces the file exactly.
    EXPECT_EQ(out.SaveToText().toUtf8(), bytes);
}

TEST(PortScanFile, ReadingStopsAtTheFirstMissingSectionAndSkipsRepeatedNames)
{
    TMyIniFile ini(QString{});
    // Port0 is named A and has the default port 80; Port1 repeats A and is skipped; Port2 gives B.
    // There is no Port3, so reading stops and Port4's C is never read.
    ini.LoadFromText(QStringLiteral("[Port0]\r\n Name=A\r\n[Port1]\r\n Name=A\r\n Port=81\r\n[Port2]\r\n Name=B\r\n"
                                    "[Port4]\r\n Name=C\r\n"));
    TPortInfos ports;
    bool scanAll = true;
    ScanUnit::LoadFrom(ini, ports, scanAll);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].Name, QStringLiteral("A"));
    EXPECT_EQ(ports[0].Port, 80);
    EXPECT_EQ(ports[1].Name, QStringLiteral("B"));
    EXPECT_FALSE(scanAll) << "no Config section";
}

TEST(PortScanFile, SaveWritesTheProgramFolderFile)
{
    QTemporaryDir dir;
    // The program folder is global; the old value is kept so it can be restored at the end.
    const QString old = ProgramFolder();
    SetProgramFolder(dir.path());
    ScanUnit::Init();
    EXPECT_EQ(ScanUnit::Ports().size(), 8u) << "no file: the standard ports";
    // Only the first port is kept and scan-all is turned on, then the config is saved and read
    // again to see both survive.
    ScanUnit::Ports().resize(1);
    ScanUnit::ScanAll() = true;
    ASSERT_TRUE(ScanUnit::SaveScanConfig());
    ScanUnit::Destroy();
    // After Destroy, Init reads the saved file from the temporary program folder.
    ScanUnit::Init();
    EXPECT_EQ(ScanUnit::Ports().size(), 1u);
    EXPECT_TRUE(ScanUnit::ScanAll());
    ScanUnit::Destroy();
    // ScanAll is global and the saved file set it to true, so it is reset for later tests.
    ScanUnit::ScanAll() = false;
    SetProgramFolder(old);
}

TEST(PortScanCommand, RowsRunTheirCommandAsArgumentLists)
{
    launchtest::Recorder recorder;
    const QString tool = recorder.bin() + QStringLiteral("/tool");
    launchtest::Recorder::install(tool);
    struct Case {
        QString Template;
        QString Address;
        int Port;
        QStringList Args; // what the program (xdg-open for an address) gets
    } cases[] = {
        // Without parameters the address goes to the desktop's opener.
        {"http://%Address", "127.0.0.1", 80, {"http://127.0.0.1"}},
        {tool + " --host %Address -p %PORT", "127.0.0.1", 8080, {"--host", "127.0.0.1", "-p", "8080"}},
        // A device's address can neither add an argument nor a command.
        {tool + " %Address", "a b; touch x", 21, {"a b; touch x"}},
        // A quoted part stays one argument; values are not searched again.
        {tool + " \"%IP %Address\" %Port", "%Port", 7, {"10.0.0.9 %Port", "7"}},
        // The template's variables are expanded, a device's never.
        {"%QV_SCAN_TOOL% %Address", "%HOME%", 22, {"%HOME%"}},
        {"http://%Address/", "%HOME%", 80, {"http://%HOME%/"}},
    };
    // The template's "%QV_SCAN_TOOL%" expands to the recorder tool through this variable, while a
    // device's "%HOME%" stays literal.
    qputenv("QV_SCAN_TOOL", tool.toLocal8Bit());
    int expected = 0;
    for (const Case &c : cases) {
        TScanRow row;
        row.CommandTemplate = c.Template;
        row.IP = QStringLiteral("10.0.0.9");
        row.Address = c.Address;
        // The second case's upper-case %PORT is filled like %Port, with 8080.
        row.Port = c.Port;
        ASSERT_TRUE(ScanUnit::RunRowCommand(row));
        // Each row must add exactly one recorded call; waitCalls waits until that many calls
        // exist.
        const QList<launchtest::Call> calls = recorder.waitCalls(++expected);
        ASSERT_EQ(calls.size(), expected) << qPrintable(c.Template);
        EXPECT_EQ(calls.last().args, c.Args) << qPrintable(c.Template);
    }
    TScanRow none;
    EXPECT_FALSE(ScanUnit::RunRowCommand(none)) << "a port without a command runs nothing";

    // Nor can a device's address become an option of the program, or of the
    // opener when it stands alone; the template's own options stay.
    ErrorsUnit::Init();
    struct Refused {
        QString Template;
        QString Address;
    } const refused[] = {
        {tool + " %Address", "--help"},
        {tool + " -p %Port %Address", "-oProxyCommand=touch /tmp/x"},
        {"%Address", "--help"},
    };
    // An address that starts with '-' and stands as its own argument is refused in every position:
    // after the program, after the template's "-p %Port", or alone as the opener's argument.
    for (const Refused &c : refused) {
        TScanRow row;
        row.CommandTemplate = c.Template;
        row.IP = QStringLiteral("10.0.0.9");
        row.Address = c.Address;
        row.Port = 22;
        const qsizetype errors = ErrorList().size();
        EXPECT_FALSE(ScanUnit::RunRowCommand(row)) << qPrintable(c.Template);
        // Each refusal adds exactly one error, and that error speaks of an option of the program.
        EXPECT_EQ(ErrorList().size(), errors + 1) << qPrintable(c.Template);
        EXPECT_TRUE(LastError().contains(QStringLiteral("option of the program"))) << qPrintable(LastError());
    }
    // A command that ran would be recorded within this time.
    testutil::WaitFor([] { return false; }, 1000);
    // The number of recorded calls is still the count reached by the allowed rows.
    EXPECT_EQ(recorder.calls().size(), expected) << "no refused command ran";
    ErrorsUnit::Destroy();
}

} // namespace
