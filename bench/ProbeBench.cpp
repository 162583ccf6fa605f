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
#include "BenchNet.h"
#include "DeviceUnit.h"
#include "IcmpEngine.h"
#include "PingUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// What the program's echoes carry and how long it waits by default
// ("PingTimeOut" 3 s).
constexpr int kPayload = 128;
constexpr int kTimeOutMs = 3000;
constexpr int kSilent = 1000;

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
// cycle; the time runs from the first request built until the last result
// has been applied, so building the requests counts in the cycle.
TCycle cycle(TDevices &devices, IcmpEngine &engine, bool delays, int timeOutMs)
{
    TCycle c;
    TDeviceSink sink(devices);
    PingUnit::ResultSink.Install(&sink);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<TPingInfo>> gathered;
    gathered.reserve(size_t(devices.Count()));
    for (TDevice *d : devices) {
        d->Alive = false;
        auto info = std::make_unique<TPingInfo>();
        info->Address = d->Address;
        TFeedBack f;
        f.MapNumber = 1;
        f.DeviceID = d->ID;
        info->FeedBacks.Add(f);
        gathered.push_back(std::move(info));
    }
    TPingInfos requests;
    requests.AddAll(std::move(gathered));
    c.Requests = requests.Count();
    c.BuildMs = timer.elapsed();
    TPingOptions options;
    options.Engine = &engine;
    options.RandomDelays = delays;
    options.TimeOutMs = timeOutMs;
    PingUnit::MultyPing(requests, options);
    while (sink.Results < c.Requests)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // From the first request built to the last result applied.
    c.CycleMs = timer.elapsed();
    PingUnit::ResultSink.Install(nullptr);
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
        d->Address = i < silentCount ? benchnet::Silent(i) : benchnet::Loopback(i);
        devices.Add(std::move(d));
    }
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

    const int blackHole = benchnet::PrivateNetwork();
    std::printf("network: %s\n", blackHole >= 0 ? "own namespace with a black-hole tun device"
                                                : "this namespace (no silent-device cycle)");
    const long rssStart = benchnet::StatusKb("VmRSS:");
    TDevices devices;
    fill(devices, n, 0);
    const long rssDevices = benchnet::StatusKb("VmRSS:");

    benchnet::TFpingReference fping;
    if (!fping.Prepare(n, kPayload, kTimeOutMs))
        return 1;
    std::vector<qint64> withDelays, withoutDelays;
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
        fping.Run(round + 1);
    }
    const long rssPeak = benchnet::StatusKb("VmHWM:");

    std::printf("\n%d loopback devices, %d data bytes, %s socket, medians of %d rounds:\n", n, kPayload,
                qPrintable(socketKind), rounds);
    std::printf("  dispatcher cycle from building the requests to the last result applied on the main thread: %lld ms (start delays of 50-149 ms on); "
                "%lld ms without start delays\n",
                benchnet::Median(withDelays), benchnet::Median(withoutDelays));
    if (!fping.Installed())
        std::printf("  fping: not installed\n");
    else
        std::printf("  fping %s: %lld ms (%d alive); cycle / fping = %.2f\n", qPrintable(fping.Flags.join(' ')),
                    benchnet::Median(fping.Times), fping.Alive,
                    double(benchnet::Median(withDelays)) / double(benchnet::Median(fping.Times)));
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
