// One probe cycle as the program runs it: N devices on loopback addresses
// (127.1.0.1 onwards) become requests, go through the dispatcher and the ICMP
// engine, and every result is applied to its device on the main thread. The
// same addresses are then probed by fping in the same run, with the same
// payload and time-out, one echo each and no pause between targets, and its
// flags are printed. Last, a cycle in which 1,000 of the devices never answer.
//
//   bench/bench_probe [N] [raw|datagram] [rounds]   (N at most 60000, default
//                                                   10000; 3 rounds, medians)
//
// Run it inside `unshare -rn`: it then makes a network namespace of its own
// with loopback, datagram ICMP allowed, and a tun device nobody reads, which
// swallows the echoes to the silent devices. Elsewhere the silent cycle is
// left out. Only loopback and that namespace see any traffic.
#include "DeviceUnit.h"
#include "IcmpEngine.h"
#include "PingUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// What the program's echoes carry and how long it waits by default
// ("PingTimeOut" 3 s).
constexpr int kPayload = 128;
constexpr int kTimeOutMs = 3000;
constexpr int kSilent = 1000;

QString loopback(int i)
{
    return QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

// In 198.18.0.0/15, routed to the tun device nobody reads.
QString silent(int i)
{
    return QStringLiteral("198.18.%1.%2").arg(1 + i / 250).arg(i % 250 + 1);
}

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool run(const QStringList &args)
{
    return QProcess::execute(args.first(), args.mid(1)) == 0;
}

// A namespace of our own: loopback up, datagram ICMP open to our group, and
// bh0 holding 198.18.0.1/15. The returned descriptor keeps bh0 alive; -1
// when this process may not make namespaces.
int privateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0 || !run({"ip", "link", "set", "lo", "up"}))
        return -1;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (range.open(QIODevice::WriteOnly))
        range.write("0 0");
    range.close();
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, "bh0", IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, TUNSETIFF, &ifr) != 0 || !run({"ip", "addr", "add", "198.18.0.1/15", "dev", "bh0"})
        || !run({"ip", "link", "set", "bh0", "up"})) {
        if (fd >= 0)
            close(fd);
        return -2;
    }
    return fd;
}

// Applies each result to its device, as the cycle driver does.
class TDeviceSink : public IProbeSink {
public:
    explicit TDeviceSink(TDevices &devices) : devices_(devices) {}
    void DecPingCount(bool, std::unique_ptr<TPingInfo> info, const QString &statusText, bool alive) override
    {
        for (const TFeedBack &f : info->FeedBacks) {
            if (TDevice *d = devices_.FindByID(f.DeviceID)) {
                d->Alive = alive;
                d->StatusText = statusText;
            }
        }
        ++Results;
    }
    void ShowStatus(const QString &) override {}
    int Results = 0;

private:
    TDevices &devices_;
};

struct TCycle {
    qint64 BuildMs = 0;
    qint64 CycleMs = 0;
    int Requests = 0;
    int Alive = 0;
};

// One request per device, merged as the cycle driver builds them, then one
// cycle; the time runs until the last result has been applied.
TCycle cycle(TDevices &devices, IcmpEngine &engine, bool delays, int timeOutMs)
{
    TCycle c;
    TDeviceSink sink(devices);
    PingUnit::SetSink(&sink);
    QElapsedTimer timer;
    timer.start();
    TPingInfos requests;
    for (TDevice *d : devices) {
        d->Alive = false;
        auto info = std::make_unique<TPingInfo>();
        info->Address = d->Address;
        TFeedBack f;
        f.MapNumber = 1;
        f.DeviceID = d->ID;
        info->FeedBacks.Add(f);
        requests.Add(std::move(info));
    }
    c.Requests = requests.Count();
    c.BuildMs = timer.elapsed();
    TPingOptions options;
    options.Engine = &engine;
    options.RandomDelays = delays;
    options.TimeOutMs = timeOutMs;
    timer.restart();
    PingUnit::MultyPing(requests, options);
    while (sink.Results < c.Requests)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    c.CycleMs = timer.elapsed();
    PingUnit::SetSink(nullptr);
    for (TDevice *d : devices)
        c.Alive += d->Alive;
    return c;
}

void fill(TDevices &devices, int n, int silentCount)
{
    devices.Clear();
    for (int i = 0; i < n; ++i) {
        auto d = std::make_unique<TDevice>();
        d->ID = devices.NewID();
        d->Address = i < silentCount ? silent(i) : loopback(i);
        devices.Add(std::move(d));
    }
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qBound(kSilent + 1, atoi(argv[1]), 60000) : 10000;
    IcmpEngine::Backend backend = IcmpEngine::Backend::Auto;
    if (argc > 2)
        backend = QByteArray(argv[2]) == "raw" ? IcmpEngine::Backend::Raw : IcmpEngine::Backend::Datagram;
    const int rounds = argc > 3 ? qBound(1, atoi(argv[3]), 20) : 3;

    const int blackHole = privateNetwork();
    std::printf("network: %s\n", blackHole >= 0 ? "own namespace with a black-hole tun device"
                                                : "this namespace (no silent-device cycle)");
    const long rssStart = statusKb("VmRSS:");
    TDevices devices;
    fill(devices, n, 0);
    const long rssDevices = statusKb("VmRSS:");

    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"));
    QTemporaryFile list;
    if (!list.open())
        return 1;
    for (int i = 0; i < n; ++i)
        list.write(loopback(i).toLatin1() + "\n");
    list.flush();
    // One echo per target (-c1), no pause between targets (-i0), only the
    // summary (-q), the program's payload (-b) and time-out (-t).
    const QStringList flags = {"-c1", "-i0", "-q", "-b", QString::number(kPayload), "-t", QString::number(kTimeOutMs)};

    std::vector<qint64> withDelays, withoutDelays, fpingTimes;
    int fpingAlive = -1;
    QString socketKind;
    for (int round = 0; round < rounds; ++round) {
        {
            // The engine is closed before fping runs: a raw socket left open
            // would take a copy of every reply fping gets.
            IcmpEngine engine(backend);
            QString why;
            if (!engine.Open(&why)) {
                std::fprintf(stderr, "no ICMP socket: %s\n", qPrintable(why));
                return 1;
            }
            socketKind = engine.IsRaw() ? "raw" : "datagram";
            const TCycle a = cycle(devices, engine, true, kTimeOutMs);
            const TCycle b = cycle(devices, engine, false, kTimeOutMs);
            std::printf("round %d: dispatcher cycle %lld ms with start delays, %lld ms without "
                        "(%d requests built in %lld ms; %d and %d devices alive)\n",
                        round + 1, a.CycleMs, b.CycleMs, a.Requests, a.BuildMs, a.Alive, b.Alive);
            withDelays.push_back(a.CycleMs);
            withoutDelays.push_back(b.CycleMs);
        }
        if (fping.isEmpty())
            continue;
        QTemporaryFile summary;
        if (!summary.open())
            return 1;
        QProcess process;
        // The summary goes to a file: through a pipe fping would wait for us.
        process.setStandardErrorFile(summary.fileName());
        QElapsedTimer timer;
        timer.start();
        process.start(fping, flags + QStringList{"-f", list.fileName()});
        process.waitForFinished(-1);
        fpingTimes.push_back(timer.elapsed());
        fpingAlive = int(summary.readAll().count(" = 1/1/"));
        std::printf("round %d: fping %lld ms (%d alive)\n", round + 1, fpingTimes.back(), fpingAlive);
    }
    const long rssPeak = statusKb("VmHWM:");

    std::printf("\n%d loopback devices, %d data bytes, %s socket, medians of %d rounds:\n", n, kPayload,
                qPrintable(socketKind), rounds);
    std::printf("  dispatcher cycle, results applied on the main thread: %lld ms (start delays of 50-149 ms on); "
                "%lld ms without start delays\n",
                median(withDelays), median(withoutDelays));
    if (fping.isEmpty())
        std::printf("  fping: not installed\n");
    else
        std::printf("  fping %s: %lld ms (%d alive); cycle / fping = %.2f\n", qPrintable(flags.join(' ')),
                    median(fpingTimes), fpingAlive, double(median(withDelays)) / double(median(fpingTimes)));
    std::printf("  memory: %ld MB resident at start, %ld MB with the devices, %ld MB peak\n", rssStart / 1024,
                rssDevices / 1024, rssPeak / 1024);

    if (blackHole >= 0) {
        fill(devices, n, kSilent);
        IcmpEngine engine(backend);
        const TCycle s = cycle(devices, engine, true, kTimeOutMs);
        std::printf("  %d of the %d devices silent: cycle %lld ms with a %d ms time-out (%d alive)\n", kSilent, n,
                    s.CycleMs, kTimeOutMs, s.Alive);
        close(blackHole);
    }
    return 0;
}
