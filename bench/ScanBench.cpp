// The port scanner and the discovery inquiry at full size, each timed
// against a reference tool in the same run:
//   - every port (1-65535) of 127.0.0.1 through TPortScanner, three of them
//     held open by listeners, then `nmap -sT -p- 127.0.0.1`;
//   - names: the discovery inquiry over 10.79.0.0/16 (a reverse lookup of
//     every address), then `nmap -sL 10.79.0.0/16`, both asking the same
//     name server: dnsmasq on loopback, answering from a hosts file that
//     names every 97th address, found through a resolv.conf of the
//     benchmark's own in a mount namespace of its own. The inquiry must not
//     take more than 1.5 times as long as nmap.
//
//   bench/bench_scan [rounds]   (default 3; medians)
//
// Run it inside `unshare -rn`: it makes a network namespace of its own with
// only loopback, so no packet and no name query leaves this machine.
#include "BenchNet.h"
#include "DiscoveryUnit.h"
#include "PortScanner.h"
#include "ResolveUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <sys/mount.h>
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

TTimed Discover(const QString &text)
{
    TAddressRange range;
    DiscoveryUnit::ParseRange(text, range);
    TDiscovery discovery;
    TTimed t;
    bool finished = false;
    discovery.OnFound = [&](const std::vector<TFoundHost> &hosts) { t.Found += int(hosts.size()); };
    discovery.OnFinished = [&] { finished = true; };
    TDiscovery::TOptions options;
    QElapsedTimer timer;
    timer.start();
    discovery.Start(range, options);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    t.Ms = timer.elapsed();
    return t;
}

// The name server of the names run: dnsmasq on 127.0.0.1:53 naming every
// 97th address of 10.79.0.0/16, made the resolver of this process (and of
// the programs it starts) by bind-mounting a resolv.conf of its own in a
// mount namespace of its own. Empty when it cannot run here, with why.
QString StartNameServer(QProcess &server, QTemporaryDir &dir, int &names)
{
    const QString dnsmasq = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {"/usr/sbin", "/usr/bin"});
    if (dnsmasq.isEmpty())
        return QStringLiteral("dnsmasq is not installed");
    QByteArray hosts;
    names = 0;
    for (int i = 0; i < 65536; i += 97, ++names)
        hosts += QStringLiteral("10.79.%1.%2 host%3.bench.test\n").arg(i / 256).arg(i % 256).arg(i).toLatin1();
    const auto write = [&dir](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    if (!write("hosts", hosts) || !write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:2 attempts:2\n") ||
        !write("nsswitch.conf", "hosts: dns\n"))
        return QStringLiteral("cannot write the name server's files");
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(qPrintable(dir.filePath("resolv.conf")), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
        mount(qPrintable(dir.filePath("nsswitch.conf")), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("no mount namespace of our own: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    server.start(dnsmasq, {"--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                           "--addn-hosts=" + dir.filePath("hosts"), "--listen-address=127.0.0.1",
                           "--bind-interfaces", "--port=53", "--user=root", "--group=", "--pid-file=",
                           "--local=/in-addr.arpa/"});
    if (!server.waitForStarted(10000))
        return QStringLiteral("dnsmasq does not start");
    QElapsedTimer waited;
    waited.start();
    while (ResolveAddressToName(QStringLiteral("10.79.0.0"), 1000) != QLatin1String("host0.bench.test")) {
        if (waited.elapsed() > 20000)
            return QStringLiteral("dnsmasq does not answer");
        QThread::msleep(50);
    }
    return {};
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

    std::vector<qint64> scan, nmap, named, nmapL;
    TTimed lastScan, lastNmap, lastNamed, lastNmapL;
    for (int round = 1; round <= rounds; ++round) {
        lastScan = ScanAllPorts(TPortScanOptions{}.MaxInFlight);
        scan.push_back(lastScan.Ms);
        lastNmap = Reference(QStringLiteral("nmap"), {"-sT", "-p-", "127.0.0.1"}, "/tcp ");
        nmap.push_back(lastNmap.Ms);
        std::printf("round %d: port scan %lld ms (%d open); nmap %lld ms (%d open)\n", round, lastScan.Ms,
                    lastScan.Found, lastNmap.Ms, lastNmap.Found);
    }
    const long rssScan = benchnet::StatusKb("VmHWM:");
    // The names run needs a namespace of its own: it takes over port 53.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QTemporaryDir dir;
    int names = 0;
    const QString noServer = net != -1 ? StartNameServer(server, dir, names) : QStringLiteral("no network namespace");
    if (!noServer.isEmpty())
        std::printf("names run skipped: %s\n", qPrintable(noServer));
    for (int round = 1; noServer.isEmpty() && round <= rounds; ++round) {
        lastNamed = Discover(QStringLiteral("10.79.0-255.0-255"));
        named.push_back(lastNamed.Ms);
        lastNmapL = Reference(QStringLiteral("nmap"), {"-sL", "10.79.0.0/16"}, ".bench.test (");
        nmapL.push_back(lastNmapL.Ms);
        std::printf("round %d: inquiry %lld ms (%d of %d named found); nmap -sL %lld ms (%d named)\n", round,
                    lastNamed.Ms, lastNamed.Found, names, lastNmapL.Ms, lastNmapL.Found);
    }
    const long rssPeak = benchnet::StatusKb("VmHWM:");

    const qint64 s = benchnet::Median(scan), n = benchnet::Median(nmap);
    std::printf("\nmedians of %d rounds:\n", rounds);
    std::printf("  65,535 ports of 127.0.0.1: scanner %lld ms, nmap -sT -p- %lld ms; scanner / nmap = %.2f\n", s, n,
                n > 0 ? double(s) / double(n) : 0.0);
    if (!named.empty()) {
        const qint64 d = benchnet::Median(named), l = benchnet::Median(nmapL);
        const double ratio = l > 0 ? double(d) / double(l) : 0.0;
        std::printf("  names of 10.79.0.0/16 (65,536 reverse lookups): inquiry %lld ms, nmap -sL %lld ms; "
                    "inquiry / nmap = %.2f (%s 1.5)\n",
                    d, l, ratio, ratio <= 1.5 ? "within" : "OVER");
    }
    std::printf("  memory: %ld MB resident at start, %ld MB peak after the port scans, %ld MB peak at the end\n",
                rssStart / 1024, rssScan / 1024, rssPeak / 1024);
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(5000);
    }
    if (net >= 0)
        close(net);
    return 0;
}
