// Full probe cycles as the monitor runs them: the main window's core, headless,
// opens a map of N loopback devices (127.1.0.1 onwards) and runs cycles
// through the dispatcher and the ICMP engine, each timed from its start to
// the end of the cycle (every result applied, bound states and the end of
// cycle done), with the random start delays of 50-149 ms per request and
// without them. fping probes the same addresses in the same run. Then a
// cycle in which 1,000 of the devices never answer. Last, the program itself
// (quorvel --headless) on the same map: its resident memory once the map is
// loaded and probed, and the processor time it takes between cycles.
//
//   bench/bench_cycle [N...] [-r rounds]   (N 1001..60000, default 10000 and
//                                          50000, each in a run of its own;
//                                          3 rounds, medians)
//
// The program's cold starts take turns with fping, as the cycles in the
// process do.
//
// Run it inside `unshare -rn`: it makes a network namespace of its own with
// loopback, datagram ICMP allowed, and a tun device nobody reads, which
// swallows the echoes to the silent devices. Only loopback and that
// namespace see any traffic.
#include "BenchNet.h"
#include "GeneratedMap.h"
#include "MainCore.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPayload = 128;
constexpr int kTimeOutMs = 3000;
constexpr int kSilent = 1000;
// The program's own run: its period, and how long it is watched idle.
constexpr int kProgramPeriodS = 60;
constexpr int kIdleWindowMs = 20000;

// A map of n devices of the standard "Server" type in rows of 100; the
// first `silent` ones have addresses nobody answers.
QByteArray MapText(int n, int silent)
{
    QByteArray text;
    text.reserve(qsizetype(n) * 100);
    for (int i = 0; i < n; ++i) {
        const QString address = i < silent ? benchnet::Silent(i) : benchnet::Loopback(i);
        text += "[Device" + QByteArray::number(i) + "]\r\n Name=Host " + QByteArray::number(i + 1) +
                "\r\n Left=" + QByteArray::number(i % 100 * 60) + "\r\n Top=" + QByteArray::number(i / 100 * 60) +
                "\r\n Group=1\r\n ID=" + QByteArray::number(i + 1) + "\r\n Address=" + address.toLatin1() +
                "\r\n Hint=\r\n";
    }
    return text + "[MapInfo]\r\n Author=Bench\r\n";
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A program folder with the bench map, the silent map, and settings that
// probe every device each period with the default time-out.
bool MakeHome(const QString &home, int n, int periodS)
{
    // The device type's pictures as an installation has them: the program
    // loads them with the map.
    return benchmap::CopyFolder(QStringLiteral(QUORVEL_IMAGES), home + "/Images") &&
           Write(home + "/Quorvel.ini", "[Config]\r\n PingPeriod=" + QByteArray::number(periodS) +
                                            "\r\n PingTimeOut=3\r\n EcomonyPingMode=0\r\n MapFile=Maps\\Bench.map\r\n") &&
           Write(home + "/Maps/Bench.map", MapText(n, 0)) && Write(home + "/Maps/Silent.map", MapText(n, kSilent));
}

// A view without a window that shows nothing.
class TQuietView : public IMainView {
public:
    void InitErrorIndicator() override {}
    void DestroyErrorIndicator() override {}
    QStringList CurrentLngList() override { return {}; }
    void ShowAppMainForm() override {}
    void MinimizeMainForm() override {}
    void Status(const QString &) override {}
    void SetMapCaption(const QString &) override {}
    bool CloseWindow() override { return false; }
    void DismissModals() override {}
};

// The dispatcher as the program calls it, without the start delays.
class TNoDelayDispatcher : public IProbeDispatcher {
public:
    void MultyPing(TPingInfos &requests) override
    {
        TPingOptions options;
        options.TimeOutMs = TPingCycle::TimeOutMs();
        options.RandomDelays = false;
        PingUnit::MultyPing(requests, options);
    }
};

int AliveDevices()
{
    int alive = 0;
    if (const TMap *map = MapsUnit::CurrentMap()) {
        for (const TDevice *d : map->Devices)
            alive += d->Alive;
    }
    return alive;
}

// Serves events until done() holds.
void Serve(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Processor time (user + system) of a process in ms.
qint64 CpuMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which is in brackets and may hold blanks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const long ticks = sysconf(_SC_CLK_TCK);
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * 1000 / ticks;
}

} // namespace

// Several sizes: each measured by a run of this program of its own (a fresh
// process and namespace, as the program starts), one after the other; then
// the figures side by side, with how they grow from the first size.
int runSizes(const std::vector<int> &sizes, int rounds)
{
    struct TFigures {
        int N;
        double Steady, Cold, Fping;
    };
    std::vector<TFigures> all;
    for (const int n : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::number(n), "-r", QString::number(rounds)});
        if (!child.waitForStarted())
            return 1;
        QByteArray out;
        while (child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(1000);
            const QByteArray got = child.readAllStandardOutput();
            std::fwrite(got.constData(), 1, size_t(got.size()), stdout);
            std::fflush(stdout);
            out += got;
        }
        out += child.readAllStandardOutput();
        if (child.exitCode() != 0)
            return child.exitCode();
        for (const QByteArray &line : out.split('\n')) {
            TFigures f{};
            long long steady = 0, cold = 0, fping = 0;
            if (std::sscanf(line.constData(), "summary %d: steady %lld ms, cold first cycle %lld ms, fping %lld ms",
                            &f.N, &steady, &cold, &fping) == 4) {
                f.Steady = double(steady);
                f.Cold = double(cold);
                f.Fping = double(fping);
                all.push_back(f);
            }
        }
    }
    std::printf("\n%-8s %12s %12s %12s %14s %12s\n", "devices", "steady ms", "cold ms", "fping ms", "steady/fping",
                "cold/fping");
    for (const TFigures &f : all)
        std::printf("%-8d %12.0f %12.0f %12.0f %14.2f %12.2f\n", f.N, f.Steady, f.Cold, f.Fping, f.Steady / f.Fping,
                    f.Cold / f.Fping);
    for (size_t i = 1; i < all.size(); ++i)
        std::printf("%d to %d devices (x%.1f): steady cycle x%.2f, cold first cycle x%.2f, fping x%.2f\n",
                    all[0].N, all[i].N, double(all[i].N) / all[0].N, all[i].Steady / all[0].Steady,
                    all[i].Cold / all[0].Cold, all[i].Fping / all[0].Fping);
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Progress shows line by line through the pipe of a run over sizes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    std::vector<int> sizes;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = qBound(1, atoi(argv[++i]), 20);
        else
            sizes.push_back(qBound(kSilent + 1, atoi(argv[i]), 60000));
    }
    if (sizes.empty())
        sizes = {10000, 50000};
    if (sizes.size() > 1)
        return runSizes(sizes, rounds);
    const int n = sizes.front();

    const int blackHole = benchnet::PrivateNetwork();
    if (blackHole < 0) {
        std::fprintf(stderr, "cannot make a network namespace: run inside unshare -rn\n");
        return 1;
    }
    QTemporaryDir dir(QStringLiteral("/tmp/qvbench.XXXXXX"));
    const QString home = dir.path() + "/home", programHome = dir.path() + "/program", run = dir.path() + "/rt";
    QDir().mkpath(run + "/quorvel");
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(run + "/quorvel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // In-process cycles are started by the bench: a period that never comes.
    if (!MakeHome(home, n, 86400) || !MakeHome(programHome, n, kProgramPeriodS))
        return 1;

    // --- cycles through the program's core -----------------------------------
    SetProgramFolder(home);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + "/cfg"));
    int cycleEnds = 0;
    MapHooks::CycleFinished().Subscribe([&cycleEnds] { ++cycleEnds; });
    TQuietView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(run + "/quorvel");
    TNoDelayDispatcher noDelays;
    QElapsedTimer timer;
    timer.start();
    // The map is opened and its first cycle starts at once.
    const bool created = core.FormCreate();
    if (!created || !MapsUnit::CurrentMap() || MapsUnit::CurrentMap()->Devices.Count() != n) {
        std::fprintf(stderr, "the bench map did not open\n");
        return 1;
    }
    std::printf("map of %d devices opened in %lld ms\n", n, timer.elapsed());
    Serve([&] { return cycleEnds == 1; });
    std::printf("first cycle: %lld ms after the start (%d alive)\n", timer.elapsed(), AliveDevices());

    const auto timedCycle = [&](IProbeDispatcher *dispatcher) {
        core.SetDispatcher(dispatcher);
        const int before = cycleEnds;
        QElapsedTimer t;
        t.start();
        core.Cycle().actPingExecute();
        Serve([&] { return cycleEnds > before; });
        return t.elapsed();
    };
    benchnet::TFpingReference fping;
    if (!fping.Prepare(n, kPayload, kTimeOutMs))
        return 1;
    std::vector<qint64> withDelays, withoutDelays;
    for (int round = 0; round < rounds; ++round) {
        withDelays.push_back(timedCycle(nullptr));
        const int aliveA = AliveDevices();
        withoutDelays.push_back(timedCycle(&noDelays));
        std::printf("round %d: cycle %lld ms with start delays, %lld ms without (%d and %d alive)\n", round + 1,
                    withDelays.back(), withoutDelays.back(), aliveA, AliveDevices());
        fping.Run(round + 1);
    }

    // The same map with 1,000 silent devices: it opens and is probed at once.
    const int before = cycleEnds;
    timer.restart();
    core.Load(QStringLiteral("Maps/Silent.map"), false);
    Serve([&] { return cycleEnds > before; });
    const qint64 silentMs = timer.elapsed();
    const int silentAlive = AliveDevices();
    const long benchPeak = benchnet::StatusKb("VmHWM:");
    core.ServiceStop();
    Serve([] { return IsClosing(); });

    // --- the program itself, from a cold start, and fping in turn ----------
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", run);
    env.insert("XDG_CONFIG_HOME", dir.path() + "/cfg");
    std::vector<qint64> coldStarts;
    long rss = -1, hwm = -1;
    qint64 idleCpu = 0, idleWall = 1;
    for (int round = 0; round < rounds; ++round) {
        // Cold as the first time: without the last states a run keeps, so
        // every device's first result is a change and logs its line.
        QFile::remove(programHome + "/Status.dat");
        QProcess program;
        program.setProcessEnvironment(env);
        timer.restart();
        program.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel"),
                      {"--headless", "--home", programHome, "Maps/Bench.map"});
        if (!program.waitForStarted()) {
            std::fprintf(stderr, "quorvel did not start\n");
            return 1;
        }
        // Each device's first result is one log line.
        QByteArray log;
        qsizetype results = 0;
        Serve([&] {
            // Counted as lines come; the last 7 bytes are kept for a mark
            // cut between two reads, and cannot hold a whole one.
            log += program.readAllStandardError();
            results += log.count("Device \"");
            log = log.right(7);
            return results >= n || program.state() == QProcess::NotRunning;
        });
        coldStarts.push_back(timer.elapsed());
        std::printf("round %d: quorvel --headless: first cycle done %lld ms after the start (%lld results)\n",
                    round + 1, coldStarts.back(), static_cast<long long>(results));
        const QString pid = QString::number(program.processId());
        if (round + 1 == rounds) {
            rss = benchnet::StatusKb("VmRSS:", pid);
            hwm = benchnet::StatusKb("VmHWM:", pid);
            // Idle: well inside the period, away from the first cycle.
            QThread::msleep(1000);
            const qint64 cpu0 = CpuMs(program.processId());
            QElapsedTimer idle;
            idle.start();
            QThread::msleep(kIdleWindowMs);
            idleCpu = CpuMs(program.processId()) - cpu0;
            idleWall = idle.elapsed();
        }
        ::kill(pid_t(program.processId()), SIGTERM);
        program.waitForFinished(60000);
        fping.Run(round + 1);
    }
    const qint64 firstCycleMs = benchnet::Median(coldStarts);

    std::printf("\n%d loopback devices, %d data bytes, %d ms time-out, medians of %d rounds:\n", n, kPayload,
                kTimeOutMs, rounds);
    std::printf("  full cycle through the main window's core: %lld ms with start delays (50-149 ms per "
                "request), %lld ms without\n",
                benchnet::Median(withDelays), benchnet::Median(withoutDelays));
    if (!fping.Installed()) {
        std::printf("  fping: not installed\n");
    } else {
        const qint64 f = benchnet::Median(fping.Times);
        std::printf("  fping %s -f <list>: %lld ms (%d alive)\n", qPrintable(fping.Flags.join(' ')), f, fping.Alive);
        std::printf("  cycle / fping: %.2f with start delays, %.2f without\n",
                    double(benchnet::Median(withDelays)) / double(f), double(benchnet::Median(withoutDelays)) / double(f));
    }
    std::printf("  %d of the %d devices silent: cycle %lld ms (%d alive)\n", kSilent, n, silentMs, silentAlive);
    std::printf("  bench process peak memory: %ld MB\n", benchPeak / 1024);
    std::printf("  quorvel --headless with the map, from a cold start: first cycle done %lld ms after the start "
                "(median); resident %ld MB (peak %ld MB)\n",
                firstCycleMs, rss / 1024, hwm / 1024);
    if (fping.Installed()) {
        const qint64 f = benchnet::Median(fping.Times);
        std::printf("  fping over both halves of the run: %lld ms (median of %zu)\n", f, fping.Times.size());
        // One line the run over several sizes gathers.
        std::printf("summary %d: steady %lld ms, cold first cycle %lld ms, fping %lld ms, steady / fping %.2f, "
                    "cold / fping %.2f\n",
                    n, benchnet::Median(withDelays), firstCycleMs, f, double(benchnet::Median(withDelays)) / double(f),
                    double(firstCycleMs) / double(f));
    }
    std::printf("  idle between cycles (period %d s): %lld ms of processor time in %lld ms (%.3f %%; counted "
                "in ticks of %ld ms)\n",
                kProgramPeriodS, idleCpu, idleWall, 100.0 * double(idleCpu) / double(idleWall),
                1000 / sysconf(_SC_CLK_TCK));
    close(blackHole);
    return 0;
}
