// The port scanner and the discovery inquiry at full size, each timed
// against a reference tool in the same run:
//   - every port (1-65535) of 127.0.0.1 through TPortScanner, three of them
//     held open by listeners, then `nmap -sT -p- 127.0.0.1`;
//   - every address of 127.1.0.0/16 through TDiscovery (echoes through the
//     ICMP engine; once without and once with name lookups), then
//     `fping -g 127.1.0.0/16 -c1 -i0 -q`.
//
//   bench/bench_scan [rounds]   (default 3; medians)
//
// Run it inside `unshare -rn`: it makes a network namespace of its own with
// only loopback, so no packet and no name query leaves this machine.
#include "BenchNet.h"
#include "DiscoveryUnit.h"
#include "IcmpEngine.h"
#include "PortScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct TTimed {
    qint64 Ms = 0;
    int Found = 0;
};

TTimed ScanAllPorts(int maxInFlight)
{
    TPortScanner scanner;
    TTimed t;
    bool finished = false;
    scanner.SetOnBatch([&](const QVector<TScanOutcome> &batch) {
        for (const TScanOutcome &o : batch)
            t.Found += o.Open;
    });
    scanner.SetOnFinished([&] { finished = true; });
    std::vector<TScanTarget> targets;
    targets.reserve(65535);
    for (int port = 1; port <= 65535; ++port)
        targets.push_back({QStringLiteral("127.0.0.1"), uint16_t(port)});
    TPortScanOptions options;
    options.MaxInFlight = maxInFlight;
    QElapsedTimer timer;
    timer.start();
    scanner.Start(std::move(targets), options);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    t.Ms = timer.elapsed();
    return t;
}

TTimed Discover(bool names)
{
    TAddressRange range;
    DiscoveryUnit::ParseRange(QStringLiteral("127.1.0-255.0-255"), range);
    TDiscovery discovery;
    TTimed t;
    bool finished = false;
    discovery.OnFound = [&](const std::vector<TFoundHost> &hosts) { t.Found += int(hosts.size()); };
    discovery.OnFinished = [&] { finished = true; };
    TDiscovery::TOptions options;
    options.LookupNames = names;
    QElapsedTimer timer;
    timer.start();
    QString why;
    if (!discovery.Start(range, options, &why)) {
        std::fprintf(stderr, "no ICMP socket: %s\n", qPrintable(why));
        return t;
    }
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    t.Ms = timer.elapsed();
    return t;
}

// Runs a reference tool; its time, and the lines of its output that hold
// the marker (open ports, or the per-address summary of fping).
TTimed Reference(const QString &program, const QStringList &args, const QByteArray &marker)
{
    TTimed t;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(5000)) {
        t.Ms = -1;
        return t;
    }
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        output += process.readAll();
    }
    output += process.readAll();
    t.Ms = timer.elapsed();
    t.Found = int(output.count(marker));
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qBound(1, atoi(argv[1]), 20) : 3;
    const int net = benchnet::PrivateNetwork();
    std::printf("network: %s\n", net != -1 ? "own namespace, loopback only" : "this namespace");

    // Three services to find.
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    for (int i = 0; i < 3; ++i) {
        listeners.push_back(std::make_unique<QTcpServer>());
        listeners.back()->listen(QHostAddress::LocalHost, 0);
    }
    const long rssStart = benchnet::StatusKb("VmRSS:");

    std::vector<qint64> scan, nmap, echo, named, fping;
    TTimed lastScan, lastNmap, lastEcho, lastNamed, lastFping;
    for (int round = 1; round <= rounds; ++round) {
        lastScan = ScanAllPorts(TPortScanOptions{}.MaxInFlight);
        scan.push_back(lastScan.Ms);
        lastNmap = Reference(QStringLiteral("nmap"), {"-sT", "-p-", "127.0.0.1"}, "/tcp ");
        nmap.push_back(lastNmap.Ms);
        std::printf("round %d: port scan %lld ms (%d open); nmap %lld ms (%d open)\n", round, lastScan.Ms,
                    lastScan.Found, lastNmap.Ms, lastNmap.Found);
    }
    const long rssScan = benchnet::StatusKb("VmHWM:");
    for (int round = 1; round <= rounds; ++round) {
        lastEcho = Discover(false);
        echo.push_back(lastEcho.Ms);
        lastNamed = Discover(true);
        named.push_back(lastNamed.Ms);
        lastFping = Reference(QStringLiteral("fping"), {"-g", "127.1.0.0/16", "-c1", "-i0", "-q"}, " = 1/1/");
        fping.push_back(lastFping.Ms);
        std::printf("round %d: discovery %lld ms echoes only (%d found), %lld ms with name lookups (%d found); "
                    "fping %lld ms (%d alive)\n",
                    round, lastEcho.Ms, lastEcho.Found, lastNamed.Ms, lastNamed.Found, lastFping.Ms,
                    lastFping.Found);
    }
    const long rssPeak = benchnet::StatusKb("VmHWM:");

    const qint64 s = benchnet::Median(scan), n = benchnet::Median(nmap);
    const qint64 e = benchnet::Median(echo), d = benchnet::Median(named), f = benchnet::Median(fping);
    std::printf("\nmedians of %d rounds:\n", rounds);
    std::printf("  65,535 ports of 127.0.0.1: scanner %lld ms, nmap -sT -p- %lld ms; scanner / nmap = %.2f\n", s, n,
                n > 0 ? double(s) / double(n) : 0.0);
    std::printf("  127.1.0.0/16 (65,536 addresses): discovery %lld ms with echoes only, %lld ms with name lookups; "
                "fping -g -c1 -i0 -q %lld ms; discovery / fping = %.2f (echoes only), %.2f (with names)\n",
                e, d, f, f > 0 ? double(e) / double(f) : 0.0, f > 0 ? double(d) / double(f) : 0.0);
    std::printf("  memory: %ld MB resident at start, %ld MB peak after the port scans, %ld MB peak at the end\n",
                rssStart / 1024, rssScan / 1024, rssPeak / 1024);
    if (net >= 0)
        close(net);
    return 0;
}
