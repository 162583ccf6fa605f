// Probes N loopback addresses (127.1.0.1 onwards) once through the ICMP engine
// and, when fping is installed, once with fping over the same addresses, and
// prints both figures. fping sends as fast as it can (no pause between
// targets) with the payload the engine sends, so the two do the same work.
// Only loopback addresses are ever probed.
//
//   bench/bench_icmp [N] [raw|datagram]      (N at most 65000, default 10000)
#include "IcmpEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdio>
#include <mutex>

// Data bytes after the 8-byte ICMP header: what the program's probes carry.
constexpr int kPayload = 128;

static uint32_t address(int i)
{
    return htonl((127u << 24) | (1u << 16) | uint32_t(i + 1));
}

// The engine's figure; false when it has no socket. The engine is gone when
// this returns: a raw socket left open would take a copy of every reply fping
// gets and compete with it for the processor.
static bool runEngine(int n, IcmpEngine::Backend backend)
{
    IcmpEngine engine(backend);
    QString why;
    if (!engine.Open(&why)) {
        std::fprintf(stderr, "engine: no ICMP socket (%s)\n", qPrintable(why));
        return false;
    }
    std::mutex m;
    std::condition_variable cv;
    int done = 0, alive = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        IcmpEchoRequest request;
        request.Address = address(i);
        request.TimeoutMs = 4000;
        request.Data = QByteArray(kPayload, ' ');
        engine.Submit(request, [&](const IcmpEchoResult &r) {
            std::lock_guard lock(m);
            alive += r.Status == IcmpStatus::Success;
            if (++done == n)
                cv.notify_all();
        });
    }
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done == n; });
    }
    const qint64 engineMs = timer.elapsed();
    std::printf("engine (%s socket, %d data bytes): %d addresses, %d alive, %lld ms\n",
                engine.IsRaw() ? "raw" : "datagram", kPayload, n, alive, static_cast<long long>(engineMs));
    return true;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qBound(1, atoi(argv[1]), 65000) : 10000;
    IcmpEngine::Backend backend = IcmpEngine::Backend::Auto;
    if (argc > 2)
        backend = QByteArray(argv[2]) == "raw" ? IcmpEngine::Backend::Raw : IcmpEngine::Backend::Datagram;
    if (!runEngine(n, backend))
        return 1;

    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"));
    if (fping.isEmpty()) {
        std::printf("fping: not installed\n");
        return 0;
    }
    QTemporaryFile list;
    QTemporaryFile summary;
    if (!list.open() || !summary.open())
        return 1;
    for (int i = 0; i < n; ++i) {
        in_addr a;
        a.s_addr = address(i);
        list.write(inet_ntoa(a));
        list.write("\n");
    }
    list.flush();
    // One echo per target (-c1), no pause between targets (-i0), only the
    // per-target summary (-q), the engine's payload (-b) and time-out (-t).
    const QStringList flags = {QStringLiteral("-c1"), QStringLiteral("-i0"), QStringLiteral("-q"),
                               QStringLiteral("-b"), QString::number(kPayload), QStringLiteral("-t"),
                               QStringLiteral("4000")};
    QProcess process;
    // The summary goes to a file: through a pipe fping would wait for us to
    // read it, and the time would be ours.
    process.setStandardErrorFile(summary.fileName());
    QElapsedTimer timer;
    timer.start();
    process.start(fping, flags + QStringList{QStringLiteral("-f"), list.fileName()});
    process.waitForFinished(-1);
    const qint64 fpingMs = timer.elapsed();
    // "127.1.0.1 : xmt/rcv/%loss = 1/1/0%, ..." for a target that answered.
    const int fpingAlive = int(summary.readAll().count(" = 1/1/"));
    std::printf("fping %s: %d addresses, %d alive, %lld ms\n", qPrintable(flags.join(QLatin1Char(' '))), n,
                fpingAlive, static_cast<long long>(fpingMs));
    return 0;
}
