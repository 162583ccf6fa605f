// Generates a map file of N devices (default 10000) with N / 2 cable lines and
// N / 20 labels in a scratch program folder, then loads it and saves it once
// as the program does (with the device types of a fresh install), and prints
// both times.
//
//   bench/bench_map [N]      (N at most 1000000)
#include "ClockUnit.h"
#include "Config.h"
#include "LanguageUnit.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// "Hub" among the standard types: its state is taken from its bound devices.
constexpr int kHubType = 15;

// A map as users build it: named devices on a grid with addresses, every
// tenth one bound to the two before it, two-line hints now and then, lines
// between neighbours and a few labels.
QByteArray generate(int n)
{
    QByteArray text;
    text.reserve(qsizetype(n) * 160);
    auto line = [&text](const QByteArray &s) { text += s + "\r\n"; };
    line("[Appearance]");
    line(" Indent=2");
    for (int i = 0; i < n; ++i) {
        const QByteArray id = QByteArray::number(i + 1);
        line("[Device" + QByteArray::number(i) + "]");
        line(" Name=Host " + id);
        line(" Left=" + QByteArray::number((i % 100) * 60));
        line(" Top=" + QByteArray::number((i / 100) * 60));
        line(" Group=" + QByteArray::number(i % 10 == 9 ? kHubType : 1 + i % 5));
        line(" ID=" + id);
        line(" Address=10." + QByteArray::number(i >> 16 & 255) + "." + QByteArray::number(i >> 8 & 255) + "." +
             QByteArray::number(i & 255));
        if (i % 10 == 9)
            line(" Binded=" + QByteArray::number(i - 1) + ";" + QByteArray::number(i));
        if (i % 7 == 0) {
            line(" [Hint]");
            line("  Count=2");
            line("  Item0=Rack " + QByteArray::number(i / 40));
            line("  Item1=Unit " + QByteArray::number(i % 40));
        } else {
            line(" Hint=");
        }
    }
    for (int i = 0; i < n / 20; ++i) {
        line("[Label" + QByteArray::number(i) + "]");
        line(" Text=Room " + QByteArray::number(i));
        line(" Left=" + QByteArray::number((i % 10) * 600));
        line(" Top=" + QByteArray::number((i / 10) * 600));
    }
    for (int i = 0; i < n / 2; ++i) {
        const int a = 2 * i;
        const int x = (a % 100) * 60 + 10, y = (a / 100) * 60 + 10;
        line("[Line" + QByteArray::number(i) + "]");
        line(" Nodes=[" + QByteArray::number(x) + ";" + QByteArray::number(y) + "][" + QByteArray::number(x + 30) +
             ";" + QByteArray::number(y + 25) + "][" + QByteArray::number(x + 60) + ";" + QByteArray::number(y) + "]");
    }
    line("[MapInfo]");
    line(" Author=Bench");
    line(" ModificationTime=2024-05-06 07:08:09");
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qBound(1, std::atoi(argv[1]), 1000000) : 10000;
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fputs("bench_map: no scratch folder\n", stderr);
        return 1;
    }
    SetProgramFolder(home.path());
    TFixedClock clock;
    clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    SetClock(&clock);
    // The standard device types of a fresh install, so devices find their
    // types and bound devices take their states as in the program.
    LanguageUnit::Init();
    Config::Init();

    const QByteArray bytes = generate(n);
    QFile file(home.filePath("bench.map"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fputs("bench_map: cannot write the generated map\n", stderr);
        return 1;
    }
    file.close();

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
