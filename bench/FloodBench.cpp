// Hostile peers against the inventory receiver as the program runs it: the
// access server on 127.0.0.1 hands each text to the store's merge, and the
// web site follows every merge (the shipped templates).
//
// Flood: two senders (127.0.0.1-2) send one computer's text of P programs
// (default 99,999, some 16.7 MB) again and again for S seconds (default 60),
// one (127.0.0.3) sends 16 MiB that are no inventory again and again, and
// sixteen (127.0.0.10-25) send a 25-byte text again and again, while an
// agent (127.0.0.9) sends its own small text every 2 s. Printed: the
// process's peak resident memory and its resident memory after the flood,
// the main thread's longest pause (the largest gap between the ticks of a
// 1 ms timer, less the millisecond), and how many of the agent's texts were
// merged.
//
// Invented names: addresses 127.0.1.1, 127.0.1.2, ... send N small texts in
// all (default 21,000), 1,000 each, each naming a computer never seen, then
// another address (127.0.0.6) sends a real new computer. Printed: how many
// were stored and refused, the main thread's longest pause, and whether the
// real computer was stored.
//
// With "large" last, the flood is three senders of the large text only.
//
//   bench/bench_flood [seconds] [programs] [invented] [web|noweb] [mixed|large]
// Run it inside `unshare -rn` with `ip link set lo up`.
#include "BenchNet.h"
#include "ErrorsUnit.h"
#include "GeneratedStore.h"
#include "InventoryReceiver.h"
#include "InventoryMergeUnit.h"
#include "LoopbackClient.h"
#include "StartupHeap.h"
#include "TextExportUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray computerText(const QString &host, int programs)
{
    QString text = QStringLiteral("[General]\r\n UserName=kim\r\n HostName=%1\r\n IPAddresses=10.0.0.5\r\n"
                                  " MACAddresses=02-00-00-00-00-01\r\n WindowsName=Debian GNU/Linux 12\r\n"
                                  " WindowsSP=\r\n[HW0]\r\n Class=Keyboard\r\n Name=USB keyboard\r\n")
                       .arg(host);
    for (int i = 0; i < programs; ++i)
        text += QStringLiteral("[SW%1]\r\n Name=library-package-of-the-distribution-%1\r\n Version=1.%2.%1\r\n"
                               " Developer=Maintainers Team %2\r\n"
                               " HomePage=https://packages.example.org/package/%1\r\n")
                    .arg(i)
                    .arg(i % 97);
    text += QStringLiteral("[Processor]\r\n Name=CPU\r\n Speed=2400\r\n Count=1\r\n");
    return text.toUtf8();
}

// One sender's text from the given loopback address, whole, then closed.
bool sendFrom(quint16 port, const char *from, const QByteArray &bytes)
{
    const int fd = testutil::ConnectFrom(port, from);
    if (fd < 0)
        return false;
    const bool sent = testutil::WriteAllBytes(fd, bytes);
    ::close(fd);
    return sent;
}

// Switches of the thread: waits it went into itself (a lock, a page) and
// times it was put aside for another thread.
std::pair<long, long> threadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nvcsw, usage.ru_nivcsw};
}

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The main thread's ticks: the longest gap, the processor time the thread
// itself spent in it (on a busy machine the rest is waiting for a
// processor), and the largest resident memory seen.
class TTicker {
public:
    TTicker()
    {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNs();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const double cpu = threadCpuNs();
            const auto switches = threadSwitches();
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestBusy_ = cpu - lastCpu_;
                longestWaits_ = switches.first - lastSwitches_.first;
                longestPreempted_ = switches.second - lastSwitches_.second;
            }
            lastSwitches_ = switches;
            mostBusy_ = std::max(mostBusy_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
            if (++ticks_ % 100 == 0)
                peakKb_ = std::max<qint64>(peakKb_, benchnet::StatusKb("VmRSS:"));
        });
        timer_.start();
    }
    double LongestMs() const { return std::max(0.0, double(longest_) / 1e6 - 1.0); }
    double LongestBusyMs() const { return longestBusy_ / 1e6; }
    // The most processor time the thread spent between two ticks.
    double MostBusyMs() const { return mostBusy_ / 1e6; }
    QString Text() const
    {
        return QStringLiteral("%1 ms (its own processor time in it %2 ms, %4 waits of its own, put aside %5 times; "
                              "the most between two ticks %3 ms)")
            .arg(LongestMs(), 0, 'f', 1)
            .arg(LongestBusyMs(), 0, 'f', 1)
            .arg(MostBusyMs(), 0, 'f', 1)
            .arg(longestWaits_)
            .arg(longestPreempted_);
    }
    qint64 PeakKb() const { return peakKb_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    double lastCpu_ = 0;
    std::pair<long, long> lastSwitches_ = threadSwitches();
    long longestWaits_ = 0;
    long longestPreempted_ = 0;
    qint64 longest_ = 0;
    double longestBusy_ = 0;
    double mostBusy_ = 0;
    qint64 ticks_ = 0;
    qint64 peakKb_ = 0;
};

void pump(const std::function<bool()> &done, qint64 limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator as the program leaves it after its first cycle.
    TStartupHeap startupHeap;
    startupHeap.End();
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int programs = argc > 2 ? std::atoi(argv[2]) : 99999;
    const int invented = argc > 3 ? std::atoi(argv[3]) : 21000;
    const bool web = !(argc > 4 && qstrcmp(argv[4], "noweb") == 0);
    const bool mixed = !(argc > 5 && qstrcmp(argv[5], "large") == 0);
    QTemporaryDir box;
    if (!box.isValid() || seconds < 0 || programs < 0 || invented < 0)
        return 2;
    generated::openStore(box.path());
    ErrorsUnit::Init();
    // The shipped templates, as an installation has them.
    QDir().mkpath(box.path() + QStringLiteral("/Templates"));
    for (const QString &name : QDir(QStringLiteral(QUORVEL_TEMPLATES)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(QUORVEL_TEMPLATES "/") + name, box.path() + QStringLiteral("/Templates/") + name);
    InventoryConfigUnit::Options().bWebSite = web;
    InventoryConfigUnit::Options().WebFolder = box.path() + QStringLiteral("/site");
    QDir().mkpath(InventoryConfigUnit::Options().WebFolder);
    // As the program's wiring keeps the site.
    InventoryMergeUnit::WebSiteExporter.Install([](const QString &folder, bool isNew, TInventoryData &record) {
        TextExportUnit::UpdateWebSite(folder, isNew, record);
    });
    std::atomic<int> agentStored{0};
    QStringList storedHosts;
    const auto merged = [&](const QString &peer) {
        return [&, peer](TInventoryData *record) {
            if (!record)
                return;
            if (peer == QLatin1String("127.0.0.9"))
                ++agentStored;
            storedHosts << record->HostName();
        };
    };
    // The server hands each text to the merge as in the program; the bench
    // counts what was stored in place of the store's own ending.
    InventoryAccess::MergeWatch.Install(
        [&](const TReceiveBuffer &, const QString &peer) -> InventoryMergeUnit::TMergedHandler { return merged(peer); });
    TInventoryAccessServer server;
    if (!server.listen(0, QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const quint16 port = server.serverPort();
    const QByteArray huge = computerText(QStringLiteral("HUGE"), programs);
    const QByteArray agent = computerText(QStringLiteral("WS-AGENT"), 40);
    const QByteArray garbage(16 * 1024 * 1024, 'x');
    const QByteArray tiny("[General]\r\n HostName=T\r\n");
    if (mixed)
        std::printf("web site %s; flood of %d s: 2 senders of %.1f MB (%d programs), one of 16 MiB of no inventory, "
                    "16 of %d bytes, an agent every 2 s\n",
                    web ? "on" : "off", seconds, double(huge.size()) / 1e6, programs, int(tiny.size()));
    else
        std::printf("web site %s; flood of %d s: 3 senders of %.1f MB (%d programs), an agent every 2 s\n",
                    web ? "on" : "off", seconds, double(huge.size()) / 1e6, programs);
    std::fflush(stdout);
    const qint64 startKb = benchnet::StatusKb("VmRSS:");

    // ---- flood
    int agentSent = 0;
    int floodSent = 0;
    {
        TTicker ticker;
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::vector<std::thread> senders;
        // The mixed flood sends garbage from the third address instead.
        const char *const largeFrom[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};
        for (int i = 0; i < (mixed ? 2 : 3); ++i) {
            const char *from = largeFrom[i];
            senders.emplace_back([&, from] {
                while (!stop)
                    sent += sendFrom(port, from, huge) ? 1 : 0;
            });
        }
        if (mixed) {
            senders.emplace_back([&] {
                while (!stop)
                    sendFrom(port, "127.0.0.3", garbage);
            });
        }
        for (int i = 10; mixed && i < 26; ++i) {
            senders.emplace_back([&, from = "127.0.0." + QByteArray::number(i)] {
                while (!stop)
                    sendFrom(port, from.constData(), tiny);
            });
        }
        std::thread agentThread([&] {
            for (int i = 0; !stop; ++i) {
                // Counted when the server took the whole text.
                if (i % 20 == 0 && sendFrom(port, "127.0.0.9", agent))
                    ++agentSent;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        QElapsedTimer flood;
        flood.start();
        pump([&] { return flood.elapsed() >= qint64(seconds) * 1000; }, qint64(seconds) * 1000);
        // The pauses while the program runs; the stop below reads on the
        // main thread by design.
        const QString running = ticker.Text();
        stop = true;
        // As the program stops: what senders finish sending is still read.
        pump([&] { return false; }, 200);
        QElapsedTimer drain;
        drain.start();
        server.Drain();
        const qint64 drainMs = drain.elapsed();
        for (std::thread &t : senders)
            t.join();
        agentThread.join();
        floodSent = sent;
        pump([] { return InventoryMergeUnit::PendingMerges() == 0; }, 600000);
        std::printf("  main thread's longest pause while running %s\n", qPrintable(running));
        std::printf("  the stop's reading of senders still on their way took %lld ms\n",
                    static_cast<long long>(drainMs));
        const qint64 hwmKb = benchnet::StatusKb("VmHWM:");
        std::printf("  resident memory: %.0f MB at the start, peak %.0f MB (high-water mark %.0f MB: %s the 1 GiB "
                    "the program stays under)\n",
                    double(startKb) / 1024, double(ticker.PeakKb()) / 1024, double(hwmKb) / 1024,
                    hwmKb <= 1024 * 1024 ? "within" : "OVER");
    }
    std::printf("  flood texts sent %d, merged %lld; agent's texts merged %d of %d\n", floodSent,
                static_cast<long long>(storedHosts.count(QStringLiteral("HUGE"))), int(agentStored), agentSent);
    std::printf("  resident memory after the flood %.0f MB\n", double(benchnet::StatusKb("VmRSS:")) / 1024);
    // What was refused, and why.
    QMap<QString, int> errors;
    for (const QString &e : ErrorList())
        ++errors[e.section(QStringLiteral(": "), 1).left(60)];
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        std::printf("    error list: %d x %s\n", it.value(), qPrintable(it.key()));
    std::fflush(stdout);

    // ---- invented names
    if (!server.listen(port, QHostAddress::LocalHost))
        return 1;
    {
        TTicker ticker;
        storedHosts.clear();
        std::atomic<bool> sending{true};
        QElapsedTimer took;
        took.start();
        std::thread inventor([&] {
            for (int i = 0; i < invented; ++i) {
                const QByteArray from = "127.0.1." + QByteArray::number(1 + i / 1000);
                sendFrom(port, from.constData(), computerText(QStringLiteral("INVENTED-%1").arg(i), 2));
            }
            sending = false;
        });
        pump([&] { return !sending && InventoryMergeUnit::PendingMerges() == 0; }, 3600000);
        inventor.join();
        const qsizetype inventedStored = storedHosts.size();
        const double inventSeconds = double(took.elapsed()) / 1000;
        storedHosts.clear();
        bool realSent = false;
        std::thread real([&] { realSent = sendFrom(port, "127.0.0.6", computerText(QStringLiteral("WS-REAL"), 40)); });
        pump([&] { return storedHosts.contains(QStringLiteral("WS-REAL")); }, 60000);
        real.join();
        std::printf("invented names from %d addresses: %d sent in %.1f s, %lld stored, the rest refused\n",
                    (invented + 999) / 1000, invented, inventSeconds, static_cast<long long>(inventedStored));
        std::printf("  main thread's longest pause %s\n  a real new computer from another address %s\n",
                    qPrintable(ticker.Text()), storedHosts.contains(QStringLiteral("WS-REAL")) ? "was stored" : "was NOT stored");
        QMap<QString, int> refusals;
        for (const QString &e : ErrorList())
            ++refusals[e.section(QStringLiteral(": "), 1).section(QStringLiteral(" was refused: "), 1).left(70)];
        for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
            std::printf("    last errors: %d x %s\n", it.value(), qPrintable(it.key()));
    }
    server.close();
    InventoryAccess::MergeWatch.Uninstall();
    InventoryMergeUnit::StopMerging();
    TextExportUnit::FinishWebSiteWrites();
    InventoryMergeUnit::WebSiteExporter.Uninstall();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return 0;
}
