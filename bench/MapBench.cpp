// Generates map files of N devices with N / 2 cable lines and N / 20 labels
// in a scratch program folder, then loads and saves each as the program does
// (with the device types of a fresh install), the sizes taking turns, and
// prints the medians and how they grow from the smallest map to each other.
//
//   bench/bench_map [N...] [-r rounds]   (N at most 1000000; default
//                                        10000 50000, 5 rounds)
#include "BenchTiming.h"
#include "GeneratedMap.h"
#include "MapsUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using bench::median;

struct TSize {
    explicit TSize(int n) : N(n) {}
    int N = 0;
    QString File;
    qsizetype Bytes = 0;
    int Lines = 0, Labels = 0;
    std::vector<double> Load, Save;
    // Processor time of this thread: what a busy machine's other work does
    // not add to.
    std::vector<double> LoadCpu, SaveCpu;
};

// One load and one save of the size's map; false on failure.
bool measure(TSize &size)
{
    QElapsedTimer timer;
    TMap map;
    timer.start();
    double cpu = bench::threadMs();
    map.Load(size.File, true);
    size.Load.push_back(double(timer.nsecsElapsed()) / 1e6);
    size.LoadCpu.push_back(bench::threadMs() - cpu);
    if (map.LoadFailed || map.Devices.Count() != size.N) {
        std::fprintf(stderr, "bench_map: loaded %d devices of %d\n", map.Devices.Count(), size.N);
        return false;
    }
    timer.restart();
    cpu = bench::threadMs();
    const bool saved = map.Save();
    size.Save.push_back(double(timer.nsecsElapsed()) / 1e6);
    size.SaveCpu.push_back(bench::threadMs() - cpu);
    if (!saved) {
        std::fprintf(stderr, "bench_map: save failed: %s\n", qPrintable(map.LastError));
        return false;
    }
    size.Lines = int(map.Lines.size());
    size.Labels = int(map.GrLabels.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<TSize> sizes;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = std::clamp(std::atoi(argv[++i]), 1, 50);
        else
            sizes.emplace_back(qBound(1, std::atoi(argv[i]), 1000000));
    }
    if (sizes.empty()) {
        sizes.emplace_back(10000);
        sizes.emplace_back(50000);
    }
    // One program folder, its device types made once, a map file per size.
    QTemporaryDir home;
    if (!home.isValid() || benchmap::PrepareProgramFolder(home.path(), 1).isEmpty()) {
        std::fputs("bench_map: no scratch folder\n", stderr);
        return 1;
    }
    for (TSize &size : sizes) {
        size.File = QStringLiteral("bench%1.map").arg(size.N);
        if (!benchmap::WriteMap(home.path(), size.File, size.N)) {
            std::fputs("bench_map: cannot write the generated map\n", stderr);
            return 1;
        }
        size.Bytes = QFileInfo(home.filePath(size.File)).size();
    }
    // The sizes take turns, so a busy moment of the machine hits them alike.
    for (int round = 0; round < rounds; ++round) {
        for (TSize &size : sizes) {
            if (!measure(size))
                return 1;
            std::printf("round %d: %d devices: load %.1f ms, save %.1f ms (processor %.1f and %.1f ms)\n", round + 1,
                        size.N, size.Load.back(), size.Save.back(), size.LoadCpu.back(), size.SaveCpu.back());
        }
    }
    std::printf("\nmedians of %d rounds:\n", rounds);
    for (const TSize &size : sizes) {
        std::printf("  map of %d devices, %d lines, %d labels, %lld bytes: load %.1f ms, save %.1f ms", size.N,
                    size.Lines, size.Labels, static_cast<long long>(size.Bytes), median(size.Load),
                    median(size.Save));
        if (&size != &sizes.front())
            std::printf(" (x%.2f and x%.2f the %d-device map for x%.1f the devices)",
                        median(size.Load) / median(sizes.front().Load), median(size.Save) / median(sizes.front().Save),
                        sizes.front().N, double(size.N) / sizes.front().N);
        std::printf("\n    processor time of the thread: load %.1f ms, save %.1f ms", median(size.LoadCpu),
                    median(size.SaveCpu));
        if (&size != &sizes.front())
            std::printf(" (x%.2f and x%.2f)", median(size.LoadCpu) / median(sizes.front().LoadCpu),
                        median(size.SaveCpu) / median(sizes.front().SaveCpu));
        std::printf("\n");
    }
    return 0;
}
