// Draws a generated map of N devices (default 10000) with N / 2 cable lines
// and N / 20 labels, with the standard device types and pictures, into an
// offscreen picture of the whole map (as the picture export does), and a
// 1920 x 1080 part of it (as the map view paints a full screen). The
// pictures are loaded with the map, as in the program; the first drawing
// still fills the font caches. Prints it and the median of the next five.
//
//   bench/bench_draw [N]      (N at most 1000000)
#include "GeneratedMap.h"
#include "MapDrawUnit.h"
#include "MapsUnit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of the first of runs drawings and the median of the others.
struct TTimes {
    double First = 0;
    double Median = 0;
};

TTimes time(TMap &map, QImage &image, const MapDraw::TDrawOptions &options, int runs)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&image);
        MapDraw::DrawMap(painter, map, options);
        painter.end();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    TTimes t;
    t.First = ms.front();
    t.Median = median({ms.begin() + 1, ms.end()});
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? qBound(1, std::atoi(argv[1]), 1000000) : 10000;
    QTemporaryDir home;
    if (!home.isValid() || !benchmap::CopyFolder(QStringLiteral(QUORVEL_IMAGES), home.filePath(QStringLiteral("Images")))) {
        std::fputs("bench_draw: cannot set up the scratch program folder\n", stderr);
        return 1;
    }
    if (benchmap::PrepareProgramFolder(home.path(), n).isEmpty()) {
        std::fputs("bench_draw: cannot write the generated map\n", stderr);
        return 1;
    }
    TMap map;
    map.Load(QStringLiteral("bench.map"), true);
    if (map.Devices.Count() != n) {
        std::fprintf(stderr, "bench_draw: loaded %d devices of %d\n", map.Devices.Count(), n);
        return 1;
    }
    // Nine devices in ten are up; the others are drawn over them.
    int pictures = 0;
    for (int i = 0; i < n; ++i) {
        TDevice *d = map.Devices.Get(i);
        d->Alive = i % 10 != 3;
        d->UpdateCaptionRect();
        if (d->Width > 20)
            ++pictures;
    }

    int right = 0;
    int bottom = 0;
    for (const TDevice *d : map.Devices) {
        right = std::max(right, d->FullLeft() + d->FullWidth());
        bottom = std::max(bottom, d->FullTop() + d->FullHeight());
    }
    for (const auto &line : map.Lines) {
        right = std::max(right, line->GetLeft() + line->GetWidth());
        bottom = std::max(bottom, line->GetTop() + line->GetHeight());
    }
    QImage whole(right + 5, bottom + 5, QImage::Format_RGB32);
    const TTimes all = time(map, whole, {}, 6);

    QImage screen(1920, 1080, QImage::Format_RGB32);
    MapDraw::TDrawOptions view;
    view.Offset = QPoint(-(whole.width() - screen.width()) / 2, -(whole.height() - screen.height()) / 2);
    const TTimes part = time(map, screen, view, 6);

    std::printf("map of %d devices (%d with a picture), %d lines, %d labels\n", n, pictures, int(map.Lines.size()),
                int(map.GrLabels.size()));
    std::printf("whole map, %d x %d px: first %.1f ms, then median %.1f ms\n", whole.width(), whole.height(),
                all.First, all.Median);
    std::printf("1920 x 1080 part of it: first %.1f ms, then median %.1f ms\n", part.First, part.Median);
    return 0;
}
