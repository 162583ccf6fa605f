// Draws generated maps of N devices with N / 2 cable lines and N / 20
// labels, with the standard device types and pictures: a 1920 x 1080 part
// of the middle of each (as the map view paints a full screen), the sizes
// taking turns, then each whole map into one offscreen picture (as the
// picture export does). The pictures are loaded with the map, as in the
// program; the first drawing still fills the font caches and is printed
// apart. Prints the medians and how the smallest map's compare to the others.
//
//   bench/bench_draw [N...] [-r rounds] [-p]   (N at most 1000000; default
//                                              10000 50000, 21 rounds; -p
//                                              only the part)
#include "BenchTiming.h"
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
#include <cstring>
#include <memory>
#include <vector>

namespace {

using bench::median;

double draw(TMap &map, QImage &image, const MapDraw::TDrawOptions &options)
{
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&image);
    MapDraw::DrawMap(painter, map, options);
    painter.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct TSize {
    explicit TSize(int n) : N(n) {}
    int N = 0;
    std::unique_ptr<TMap> Map;
    int Pictures = 0;
    QSize Whole;
    std::vector<double> Part;  // the first drawing first
    std::vector<double> All;
};

// The maps share one program folder: the device types are the program's,
// made once, and every map's devices point at them.
bool prepare(TSize &size, const QString &home)
{
    const QString name = QStringLiteral("bench%1.map").arg(size.N);
    if (!benchmap::WriteMap(home, name, size.N)) {
        std::fputs("bench_draw: cannot write the generated map\n", stderr);
        return false;
    }
    size.Map = std::make_unique<TMap>();
    TMap &map = *size.Map;
    map.Load(name, true);
    if (map.Devices.Count() != size.N) {
        std::fprintf(stderr, "bench_draw: loaded %d devices of %d\n", map.Devices.Count(), size.N);
        return false;
    }
    // Nine devices in ten are up; the others are drawn over them.
    for (int i = 0; i < size.N; ++i) {
        TDevice *d = map.Devices.Get(i);
        d->Alive = i % 10 != 3;
        d->UpdateCaptionRect();
        if (d->Width > 20)
            ++size.Pictures;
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
    size.Whole = QSize(right + 5, bottom + 5);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<TSize> sizes;
    int rounds = 21;
    bool whole = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0)
            whole = false;
        else if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = std::clamp(std::atoi(argv[++i]), 2, 50);
        else
            sizes.emplace_back(qBound(1, std::atoi(argv[i]), 1000000));
    }
    if (sizes.empty()) {
        sizes.emplace_back(10000);
        sizes.emplace_back(50000);
    }
    std::sort(sizes.begin(), sizes.end(), [](const TSize &a, const TSize &b) { return a.N < b.N; });
    QTemporaryDir home;
    if (!home.isValid() || !benchmap::CopyFolder(QStringLiteral(QUORVEL_IMAGES), home.filePath(QStringLiteral("Images"))) ||
        benchmap::PrepareProgramFolder(home.path(), 1).isEmpty()) {
        std::fputs("bench_draw: cannot set up the scratch program folder\n", stderr);
        return 1;
    }
    for (TSize &size : sizes) {
        if (!prepare(size, home.path()))
            return 1;
    }

    // The same screenful on every map: the middle of the 10,000-device one,
    // which every larger map holds the same way (its devices fill rows of
    // 100 from the top).
    const QSize smallest = sizes.front().Whole;
    QImage screen(1920, 1080, QImage::Format_RGB32);
    MapDraw::TDrawOptions view;
    view.Offset = QPoint(-(smallest.width() - screen.width()) / 2, -(smallest.height() - screen.height()) / 2);
    for (int round = 0; round < rounds; ++round) {
        for (TSize &size : sizes)
            size.Part.push_back(draw(*size.Map, screen, view));
    }
    for (TSize &size : sizes) {
        QImage picture(whole ? size.Whole : QSize(1, 1), QImage::Format_RGB32);
        for (int i = 0; i < 3; ++i)
            size.All.push_back(whole ? draw(*size.Map, picture, {}) : 0.0);
    }

    for (const TSize &size : sizes) {
        std::printf("map of %d devices (%d with a picture), %d lines, %d labels\n", size.N, size.Pictures,
                    int(size.Map->Lines.size()), int(size.Map->GrLabels.size()));
        std::printf("  1920 x 1080 part at %d, %d: first %.2f ms, then median %.2f ms of %d", -view.Offset.x(),
                    -view.Offset.y(), size.Part.front(), median({size.Part.begin() + 1, size.Part.end()}),
                    rounds - 1);
        if (&size != &sizes.front())
            std::printf(" (x%.2f the %d-device map)",
                        median({size.Part.begin() + 1, size.Part.end()}) /
                            median({sizes.front().Part.begin() + 1, sizes.front().Part.end()}),
                        sizes.front().N);
        if (!whole) {
            std::printf("\n");
            continue;
        }
        std::printf("\n  whole map, %d x %d px: first %.1f ms, then median %.1f ms\n", size.Whole.width(),
                    size.Whole.height(), size.All.front(), median({size.All.begin() + 1, size.All.end()}));
    }
    return 0;
}
