// Times the collection agent against the system's hardware lister on this
// computer: the two programs run alternately, so that a load that comes and
// goes weighs on both alike, and the mean and median of each are printed.
// The agent collects everything it collects by default and prints it; the
// lister gives its full list. The agent must not be the slower.
//
//   bench/bench_agent [ROUNDS]   (default 15; needs lshw, scripts/setup)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// Milliseconds of one run, or -1 when it failed.
double runOnce(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    p.readAll();
    return ms;
}

struct TFigures {
    double Mean = 0;
    double Median = 0;
};

TFigures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size()), ms[ms.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString agent = QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect");
    const QString lshw = QStandardPaths::findExecutable(QStringLiteral("lshw"));
    if (lshw.isEmpty()) {
        std::fprintf(stderr, "bench_agent: lshw is not installed (scripts/setup installs it)\n");
        return 2;
    }
    const QStringList lshwArgs;
    // One run of each first, so that both find their files in the cache.
    if (runOnce(agent, {}) < 0 || runOnce(lshw, lshwArgs) < 0) {
        std::fprintf(stderr, "bench_agent: a program failed to run\n");
        return 2;
    }
    std::vector<double> agentMs, lshwMs;
    for (int i = 0; i < rounds; ++i) {
        // Which goes first alternates too.
        const bool agentFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isAgent = (k == 0) == agentFirst;
            const double ms = isAgent ? runOnce(agent, {}) : runOnce(lshw, lshwArgs);
            if (ms < 0) {
                std::fprintf(stderr, "bench_agent: a program failed to run\n");
                return 2;
            }
            (isAgent ? agentMs : lshwMs).push_back(ms);
        }
    }
    const TFigures a = figures(agentMs);
    const TFigures l = figures(lshwMs);
    std::printf("%d alternate rounds\n", rounds);
    std::printf("quorvel-collect  mean %7.1f ms  median %7.1f ms\n", a.Mean, a.Median);
    std::printf("lshw             mean %7.1f ms  median %7.1f ms\n", l.Mean, l.Median);
    const bool notSlower = a.Median <= l.Median;
    std::printf("the agent is %s than lshw (median %.2fx)\n", notSlower ? "not slower" : "SLOWER", a.Median / l.Median);
    return notSlower ? 0 : 1;
}
