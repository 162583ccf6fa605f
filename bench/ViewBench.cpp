// The map view under a cycle's results: generated maps of N devices in a
// 1920 x 1080 view on the same part of each (the middle of the smallest
// map's devices); every device's state flips and its repaint is asked for
// one by one, as probe results arrive in one cycle; then the event loop
// paints what changed. The main thread's processor time for the asks and the
// paint is printed (median of the rounds, the maps taking turns), next to
// one paint of the whole visible area.
//
//   bench/bench_view [N...] [-r rounds]   (N at most 1000000; default
//                                         10000 50000, 7 rounds)
#include "BenchTiming.h"
#include "DeviceUnit.h"
#include "GeneratedMap.h"
#include "MapView.h"
#include "MapsUnit.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using bench::threadMs;
using bench::median;
using bench::settle;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    int rounds = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = std::clamp(std::atoi(argv[++i]), 2, 50);
        else
            sizes.push_back(qBound(1, std::atoi(argv[i]), 1000000));
    }
    if (sizes.empty())
        sizes = {10000, 50000};
    std::sort(sizes.begin(), sizes.end());
    QTemporaryDir home;
    if (!home.isValid() || !benchmap::CopyFolder(QStringLiteral(QUORVEL_IMAGES), home.filePath(QStringLiteral("Images"))) ||
        benchmap::PrepareProgramFolder(home.path(), 1).isEmpty()) {
        std::fputs("bench_view: cannot set up the scratch program folder\n", stderr);
        return 1;
    }
    std::vector<TMap *> maps;
    for (const int n : sizes) {
        const QString name = QStringLiteral("bench%1.map").arg(n);
        bool isNew = false;
        TMap *map = benchmap::WriteMap(home.path(), name, n) ? MapsUnit::Maps().GetMap(name, isNew, true) : nullptr;
        if (!map || map->Devices.Count() != n) {
            std::fprintf(stderr, "bench_view: the map of %d devices did not load\n", n);
            return 1;
        }
        for (TDevice *d : map->Devices)
            d->Update();
        maps.push_back(map);
    }

    QScrollArea box;
    box.resize(1920, 1080);
    MapsUnit::SetCurrentMap(maps.front());
    TMapView view(&box);
    view.UpdateMaxPos();
    box.show();
    // The same screenful on every map: the middle of the smallest map's
    // devices, which the larger maps hold alike.
    int right = 0;
    int bottom = 0;
    for (const TDevice *d : maps.front()->Devices) {
        right = std::max(right, d->Left + d->Width);
        bottom = std::max(bottom, d->Top + d->Height);
    }
    const auto show = [&](TMap *map) {
        MapsUnit::SetCurrentMap(map);
        view.UpdateMaxPos();
        settle();
        box.horizontalScrollBar()->setValue(right / 2 - box.viewport()->width() / 2);
        box.verticalScrollBar()->setValue(bottom / 2 - box.viewport()->height() / 2);
        view.update();
        settle();
    };

    std::vector<std::vector<double>> results(maps.size()), full(maps.size());
    std::vector<QRect> painted(maps.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t m = 0; m < maps.size(); ++m) {
            TMap *map = maps[m];
            show(map);
            const double t0 = threadMs();
            for (TDevice *d : map->Devices) {
                d->Alive = !d->Alive;
                view.RepaintDevice(*map, *d, -1);
            }
            settle();
            const double t1 = threadMs();
            painted[m] = view.LastPainted().boundingRect();
            view.update();
            settle();
            const double t2 = threadMs();
            // The first round also fills the font and picture caches.
            if (round > 0) {
                results[m].push_back(t1 - t0);
                full[m].push_back(t2 - t1);
            }
        }
    }
    for (size_t m = 0; m < maps.size(); ++m) {
        std::printf("map of %d devices, view %d x %d at %d, %d\n", sizes[m], box.viewport()->width(),
                    box.viewport()->height(), box.horizontalScrollBar()->value(), box.verticalScrollBar()->value());
        std::printf("  the results painted %d x %d px at %d, %d\n", painted[m].width(), painted[m].height(),
                    painted[m].x(), painted[m].y());
        std::printf("  results of all devices in one cycle: %.1f ms of main-thread time (median of %zu)\n",
                    median(results[m]), results[m].size());
        std::printf("  one paint of the whole visible area: %.2f ms", median(full[m]));
        if (m > 0)
            std::printf(" (x%.2f the %d-device map; the results x%.2f)", median(full[m]) / median(full[0]), sizes[0],
                        median(results[m]) / median(results[0]));
        std::printf("\n");
    }
    return 0;
}
