// Generates a map file of N devices (default 10000) with N / 2 cable lines and
// N / 20 labels in a scratch program folder, then loads it and saves it once
// as the program does (with the device types of a fresh install), and prints
// both times.
//
//   bench/bench_map [N]      (N at most 1000000)
#include "GeneratedMap.h"
#include "MapsUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qBound(1, std::atoi(argv[1]), 1000000) : 10000;
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fputs("bench_map: no scratch folder\n", stderr);
        return 1;
    }
    const QByteArray bytes = benchmap::PrepareProgramFolder(home.path(), n);
    if (bytes.isEmpty()) {
        std::fputs("bench_map: cannot write the generated map\n", stderr);
        return 1;
    }

    QElapsedTimer timer;
    TMap map;
    timer.start();
    map.Load(QStringLiteral("bench.map"), true);
    const qint64 loadMs = timer.elapsed();
    if (map.LoadFailed || map.Devices.Count() != n) {
        std::fprintf(stderr, "bench_map: loaded %d devices of %d\n", map.Devices.Count(), n);
        return 1;
    }
    timer.restart();
    const bool saved = map.Save();
    const qint64 saveMs = timer.elapsed();
    if (!saved) {
        std::fprintf(stderr, "bench_map: save failed: %s\n", qPrintable(map.LastError));
        return 1;
    }
    std::printf("map of %d devices, %d lines, %d labels, %lld bytes\n", n, int(map.Lines.size()),
                int(map.GrLabels.size()), static_cast<long long>(bytes.size()));
    std::printf("load: %lld ms\nsave: %lld ms\n", static_cast<long long>(loadMs), static_cast<long long>(saveMs));
    return 0;
}
