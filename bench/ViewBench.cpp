// The map view under a cycle's results: a generated map of N devices
// (default 10000) in a 1920 x 1080 view on the middle of its devices; every
// device's state flips and its repaint is asked for one by one, as probe
// results arrive in one cycle; then the event loop paints what changed. The
// main thread's processor time for the asks and the paint is printed (median
// of five rounds), next to one paint of the whole visible area.
//
//   bench/bench_view [N]      (N at most 1000000)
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
#include <ctime>
#include <vector>

namespace {

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? qBound(1, std::atoi(argv[1]), 1000000) : 10000;
    QTemporaryDir home;
    if (!home.isValid() || !benchmap::CopyFolder(QStringLiteral(QUORVEL_IMAGES), home.filePath(QStringLiteral("Images"))) ||
        benchmap::PrepareProgramFolder(home.path(), n).isEmpty()) {
        std::fputs("bench_view: cannot set up the scratch program folder\n", stderr);
        return 1;
    }
    bool isNew = false;
    TMap *map = MapsUnit::Maps().GetMap(QStringLiteral("bench.map"), isNew, true);
    if (map->Devices.Count() != n) {
        std::fprintf(stderr, "bench_view: loaded %d devices of %d\n", map->Devices.Count(), n);
        return 1;
    }
    MapsUnit::SetCurrentMap(map);
    for (TDevice *d : map->Devices)
        d->Update();

    QScrollArea box;
    box.resize(1920, 1080);
    TMapView view(&box);
    view.UpdateMaxPos();
    box.show();
    // The middle of the devices (the labels reach further down).
    int right = 0;
    int bottom = 0;
    for (const TDevice *d : map->Devices) {
        right = std::max(right, d->Left + d->Width);
        bottom = std::max(bottom, d->Top + d->Height);
    }
    box.horizontalScrollBar()->setValue(right / 2 - box.viewport()->width() / 2);
    box.verticalScrollBar()->setValue(bottom / 2 - box.viewport()->height() / 2);
    settle();

    std::vector<double> results;
    std::vector<double> full;
    QRect painted;
    for (int round = 0; round < 6; ++round) {
        const double t0 = threadMs();
        for (TDevice *d : map->Devices) {
            d->Alive = !d->Alive;
            view.RepaintDevice(*map, *d, -1);
        }
        settle();
        const double t1 = threadMs();
        painted = view.LastPainted().boundingRect();
        view.update();
        settle();
        const double t2 = threadMs();
        // The first round also fills the font and picture caches.
        if (round > 0) {
            results.push_back(t1 - t0);
            full.push_back(t2 - t1);
        }
    }
    std::printf("map of %d devices, view %d x %d of %d x %d\n", n, box.viewport()->width(), box.viewport()->height(),
                view.width(), view.height());
    std::printf("the results painted %d x %d px at %d, %d\n", painted.width(), painted.height(), painted.x(),
                painted.y());
    std::printf("results of all devices in one cycle: %.1f ms of main-thread time (median of %zu)\n",
                median(results), results.size());
    std::printf("one paint of the whole visible area: %.1f ms\n", median(full));
    return 0;
}
