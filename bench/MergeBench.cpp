// A peer sends one computer with P programs (default 80000, the size that
// once held the window for many seconds) and D devices (default 0) as text,
// twice: the
// first text makes the record, the second is merged into it and changes
// nothing. Prints the time of the second merge as the main thread spends it
// (read, compare, save), the median of three rounds, with its processor
// time beside it: on a busy machine the wall time also counts the waits for
// a processor.
//
//   bench/bench_merge [P] [D]      (each at most 400000)
#include "GeneratedStore.h"
#include "InventoryMergeUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString hugeComputer(int programs, int devices)
{
    std::unique_ptr<TInventory> inv = generated::inventory(1, 0);
    inv->HostName = QStringLiteral("HUGE");
    TDeviceClass *disks = DeviceClassUnit::FindDeviceClass(QStringLiteral("DiskDrive"));
    for (int i = 0; i < programs; ++i)
        inv->Software.push_back({QStringLiteral("package-%1").arg(i), QStringLiteral("1.%1").arg(i % 97),
                                 QStringLiteral("Maintainer %1").arg(i % 40), {}});
    for (int i = 0; i < devices; ++i)
        inv->GetDevicesOfClass(disks, true)->Devices.append(QStringLiteral("Disk %1 of a hostile peer").arg(i));
    QString text;
    inv->SaveToText(text);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int programs = argc > 1 ? std::atoi(argv[1]) : 80000;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 0;
    if (programs < 0 || programs > 400000 || devices < 0 || devices > 400000) {
        std::fprintf(stderr, "usage: bench_merge [programs 0..400000] [devices 0..400000]\n");
        return 2;
    }
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    generated::openStore(box.path());
    const QString text = hugeComputer(programs, devices);

    QElapsedTimer timer;
    timer.start();
    TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text);
    const double firstSeconds = double(timer.nsecsElapsed()) / 1e9;
    if (!record) {
        std::fprintf(stderr, "the first text was refused\n");
        return 1;
    }
    std::vector<std::pair<double, double>> merges;
    for (int round = 0; round < 3; ++round) {
        const double cpu = threadSeconds();
        timer.restart();
        if (InventoryMergeUnit::ProcessInventoryStr(text) != record)
            return 1;
        merges.emplace_back(double(timer.nsecsElapsed()) / 1e9, threadSeconds() - cpu);
    }
    std::sort(merges.begin(), merges.end());
    // Where a merge's time goes: reading the text, comparing, saving.
    timer.restart();
    std::unique_ptr<TInventory> parsed = InventoryMergeUnit::GetInventoryFromStr(text);
    const double readSeconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    record->Compare(*parsed);
    const double compareSeconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    record->Save();
    const double saveSeconds = double(timer.nsecsElapsed()) / 1e9;
    const int changes = record->History.Count();
    std::printf("computer of %d programs and %d devices (%.1f MB of text): first merge %.3f s, "
                "second merge %.3f s (processor %.3f s; rounds %.3f / %.3f / %.3f s; read %.3f s, compare %.3f s, "
                "save %.3f s), %d changes\n",
                programs, devices, double(text.toUtf8().size()) / 1e6, firstSeconds, merges[1].first,
                merges[1].second, merges[0].first, merges[1].first, merges[2].first, readSeconds, compareSeconds,
                saveSeconds, changes);

    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return changes == 0 ? 0 : 1;
}
