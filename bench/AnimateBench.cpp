// The map pictures' animation on a big map: a generated map of N devices
// (default 10000) in a 1920 x 1080 view on the middle of its devices, with
// the pictures of some device types made three-frame GIFs. One animation
// tick (the frame step of every device and the paint of the bodies that
// changed) is timed in main-thread processor time, median of nine ticks, once
// with only the bound type animated (every tenth device) and once with every
// type; next to it, one paint of the whole visible area.
//
//   bench/bench_animate [N]      (N at most 1000000)
#include "BenchTiming.h"
#include "../tests/map/GifWriter.h"
#include "DeviceUnit.h"
#include "GeneratedMap.h"
#include "GroupUnit.h"
#include "MapView.h"
#include "MapsUnit.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using bench::threadMs;
using bench::median;
using bench::settle;

// The picture with a status light in its corner that changes colour.
bool animate(const QString &file)
{
    const QImage base = QImage(file).convertToFormat(QImage::Format_ARGB32);
    if (base.isNull())
        return false;
    QList<giftest::TGifFrame> frames;
    for (const QColor led : {QColor(255, 40, 40), QColor(255, 220, 0), QColor(40, 220, 40)}) {
        QImage frame = base.copy();
        QPainter p(&frame);
        p.fillRect(frame.width() - 8, frame.height() - 8, 6, 6, led);
        p.end();
        frames.append({frame, 10});
    }
    return giftest::WriteGif(file, frames);
}

bool animateType(TGroup &g)
{
    const auto path = [](QString name) { return ExpandProgramPath(name.replace(QLatin1Char('\\'), QLatin1Char('/'))); };
    if (!animate(path(g.MainImage)) || !animate(path(g.PingImage)))
        return false;
    // Loaded again from the new files.
    g.SetMainImageFileName(g.MainImage);
    g.SetPingImageFileName(g.PingImage);
    return true;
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
        std::fputs("bench_animate: cannot set up the scratch program folder\n", stderr);
        return 1;
    }
    bool isNew = false;
    TMap *map = MapsUnit::Maps().GetMap(QStringLiteral("bench.map"), isNew, true);
    if (map->Devices.Count() != n) {
        std::fprintf(stderr, "bench_animate: loaded %d devices of %d\n", map->Devices.Count(), n);
        return 1;
    }
    MapsUnit::SetCurrentMap(map);

    QScrollArea box;
    box.resize(1920, 1080);
    TMapView view(&box);
    box.show();
    const auto run = [&](const char *what) {
        for (TDevice *d : map->Devices)
            d->Update();
        view.UpdateMaxPos();
        int right = 0;
        int bottom = 0;
        for (const TDevice *d : map->Devices) {
            right = std::max(right, d->Left + d->Width);
            bottom = std::max(bottom, d->Top + d->Height);
        }
        box.horizontalScrollBar()->setValue(right / 2 - box.viewport()->width() / 2);
        box.verticalScrollBar()->setValue(bottom / 2 - box.viewport()->height() / 2);
        view.update();
        settle();
        std::vector<double> ticks;
        QRegion painted;
        // 100 ms a frame: every tick shows the next one.
        for (int tick = 0; tick < 10; ++tick) {
            const double t0 = threadMs();
            view.AnimateStep(quint32(50 + 100 * tick));
            settle();
            const double t1 = threadMs();
            if (tick > 0) {
                ticks.push_back(t1 - t0);
                painted = view.LastPainted();
            }
        }
        view.update();
        const double f0 = threadMs();
        settle();
        const double full = threadMs() - f0;
        const QRect bound = painted.boundingRect();
        std::printf("%s: one tick %.2f ms of main-thread time (median of %zu), painted %d rectangles in %d x %d px; "
                    "one paint of the whole visible area %.2f ms\n",
                    what, median(ticks), ticks.size(), int(painted.rectCount()), bound.width(), bound.height(), full);
    };
    std::printf("map of %d devices, view %d x %d of %d x %d\n", n, box.viewport()->width(), box.viewport()->height(),
                view.width(), view.height());
    TGroup *hub = GroupUnit::Groups().Find(benchmap::kHubType);
    if (!hub || !animateType(*hub)) {
        std::fputs("bench_animate: cannot animate the bound type's pictures\n", stderr);
        return 1;
    }
    run("every tenth device animated");
    for (TGroup *g : GroupUnit::Groups()) {
        if (g != hub && !animateType(*g)) {
            std::fputs("bench_animate: cannot animate a type's pictures\n", stderr);
            return 1;
        }
    }
    run("every device animated");
    return 0;
}
