// Generates an inventory store of N computers (default 5000) in a scratch
// program folder, each written by the store itself, then loads the whole
// folder as the inventory window and every report do before they start, and
// prints the time (the median of three loads, files in the page cache), with
// the processor time the load took beside it: on a busy machine the wall
// time also counts the waits for a processor.
//
// The computers are those of GeneratedStore.h, with S programs each
// (default 250).
//
//   bench/bench_store [N] [S]      (N at most 100000, S at most 5000)
#include "GeneratedStore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

bool generate(int computers, int software)
{
    for (int i = 0; i < computers; ++i) {
        TInventoryData record;
        record.AssignInventory(generated::inventory(i, software));
        generated::fillRecord(record, i);
        if (!record.Save())
            return false;
    }
    return true;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext())
        total += QFileInfo(it.next()).size();
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int computers = 0;
    int software = 0;
    if (!generated::readSizes(argc, argv, "bench_store", computers, software))
        return 2;
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    generated::openStore(box.path());

    QElapsedTimer timer;
    timer.start();
    if (!generate(computers, software)) {
        std::fprintf(stderr, "writing the store failed\n");
        return 1;
    }
    const double saveSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double megabytes = double(folderBytes(InventoryDataUnit::InventoryFolder())) / 1e6;

    // Rounds as (wall, processor) pairs, ordered by wall time.
    std::vector<std::pair<double, double>> loads;
    int loaded = 0;
    for (int round = 0; round < 3; ++round) {
        InventoryDataUnit::InventoryDatas().Clear();
        const double cpu = threadSeconds();
        timer.restart();
        InventoryDataUnit::LoadInventoryDatas();
        loads.emplace_back(double(timer.nsecsElapsed()) / 1e9, threadSeconds() - cpu);
        loaded = InventoryDataUnit::InventoryDatas().Count();
    }
    std::sort(loads.begin(), loads.end());
    std::printf("store of %d computers (%d programs each, %.0f MB): written in %.2f s, loaded in %.3f s "
                "(processor %.3f s; median of 3 loads: %.3f / %.3f / %.3f s), %d records\n",
                computers, software, megabytes, saveSeconds, loads[1].first, loads[1].second, loads[0].first,
                loads[1].first, loads[2].first, loaded);

    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return loaded == computers ? 0 : 1;
}
