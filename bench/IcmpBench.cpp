// Probes N loopback addresses (127.1.0.1 onwards) once through the ICMP engine
// and, when fping is installed, once with fping over the same addresses, and
// prints both figures. Only loopback addresses are ever probed.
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

static uint32_t address(int i)
{
    return htonl((127u << 24) | (1u << 16) | uint32_t(i + 1));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qBound(1, atoi(argv[1]), 65000) : 10000;
    IcmpEngine::Backend backend = IcmpEngine::Backend::Auto;
    if (argc > 2)
        backend = QByteArray(argv[2]) == "raw" ? IcmpEngine::Backend::Raw : IcmpEngine::Backend::Datagram;

    IcmpEngine engine(backend);
    QString why;
    if (!engine.Open(&why)) {
        std::fprintf(stderr, "engine: no ICMP socket (%s)\n", qPrintable(why));
        return 1;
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
        request.Data = QByteArray(128, ' ');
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
    std::printf("engine (%s socket): %d addresses, %d alive, %lld ms\n", engine.IsRaw() ? "raw" : "datagram", n,
                alive, static_cast<long long>(engineMs));

    const QString fping = QStandardPaths::findExecutable(QStringLiteral("fping"));
    if (fping.isEmpty()) {
        std::printf("fping: not installed\n");
        return 0;
    }
    QTemporaryFile list;
    if (!list.open())
        return 1;
    for (int i = 0; i < n; ++i) {
        in_addr a;
        a.s_addr = address(i);
        list.write(inet_ntoa(a));
        list.write("\n");
    }
    list.flush();
    QProcess process;
    timer.restart();
    // -a: print the alive targets; one try each, 1 ms between sends.
    process.start(fping, {QStringLiteral("-a"), QStringLiteral("-r"), QStringLiteral("0"), QStringLiteral("-i"),
                          QStringLiteral("1"), QStringLiteral("-t"), QStringLiteral("4000"), QStringLiteral("-f"),
                          list.fileName()});
    process.waitForFinished(-1);
    const qint64 fpingMs = timer.elapsed();
    const int fpingAlive = int(process.readAllStandardOutput().count('\n'));
    std::printf("fping: %d addresses, %d alive, %lld ms\n", n, fpingAlive, static_cast<long long>(fpingMs));
    return 0;
}
