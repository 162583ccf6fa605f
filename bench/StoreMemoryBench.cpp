// The memory a store of large computers takes while inventories arrive: N
// computers (default 25) of P programs and P devices (default 80000 each,
// about 13 MB of file and 30 MB of record each) are received twice over, as
// the program receives them: read and compared off the main thread, then
// put in place, and after each the records no longer needed let go, as the
// program's wiring does. The second round finds every record on disk again.
// Printed: the process's peak resident memory (VmHWM), the resident memory
// at the end of each round, the records in memory and the estimate they are
// let go by. With --keep-all no record is let go, as before records were let
// go at all. Then, with the web site kept up to date, the main thread's
// longest pause per received inventory, its computer page made on the main
// thread as before, and off it.
//
//   bench/bench_store_memory [N] [P] [--keep-all]
#include "BenchNet.h"
#include "GeneratedStore.h"
#include "InventoryMergeUnit.h"
#include "InventoryWindowModel.h"
#include "TextExportUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

QString computerText(int index, int programs, const QString &names)
{
    std::unique_ptr<TInventory> inv = generated::inventory(index, 0);
    TDeviceClass *disks = DeviceClassUnit::FindDeviceClass(QStringLiteral("DiskDrive"));
    for (int i = 0; i < programs; ++i)
        inv->Software.push_back({QStringLiteral("%1-package-%2").arg(names).arg(i), QStringLiteral("1.%1").arg(i % 97),
                                 QStringLiteral("Maintainer %1").arg(i % 40), {}});
    for (int i = 0; i < programs; ++i)
        inv->GetDevicesOfClass(disks, true)->Devices.append(QStringLiteral("%1 disk %2 of the computer").arg(names).arg(i));
    QString text;
    inv->SaveToText(text);
    return text;
}

// "VmHWM" or "VmRSS" of this process, in MB.
double statusMb(const char *key)
{
    const long kb = benchnet::StatusKb(key);
    return kb < 0 ? -1 : double(kb) / 1024.0;
}

// Hands the text over as the access server does and runs the event loop
// until the record is in place and its file written; longestMs: the main
// thread's longest pause meanwhile (the largest gap between the ticks of a
// 1 ms timer, less the millisecond).
bool receive(QCoreApplication &app, const QString &text, double *longestMs = nullptr)
{
    bool stored = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (InventoryMergeUnit::PendingMerges() == 0) {
            TextExportUnit::FinishWebSiteWrites();
            ticker.stop();
            app.quit();
        }
    });
    if (longestMs)
        *longestMs = 0;
    QTimer::singleShot(0, [&] {
        // As the receiver holds a text it read.
        auto received = std::make_shared<TReceiveBuffer>();
        const QByteArray bytes = text.toUtf8();
        received->Append(bytes.constData(), bytes.size());
        received->Fit();
        InventoryMergeUnit::MergeReceivedBytes(std::move(received), QStringLiteral("127.0.0.1"), [&stored](TInventoryData *record) {
            stored = record;
            InventoryWindowModel::ReceivedInventoryMerged(record);
        });
        last = clock.nsecsElapsed();
        ticker.start();
    });
    app.exec();
    if (longestMs)
        *longestMs = std::max(0.0, double(longest) / 1e6 - 1.0);
    return stored;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int computers = 25;
    int programs = 80000;
    bool keepAll = false;
    int position = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep-all") == 0)
            keepAll = true;
        else if (position++ == 0)
            computers = std::atoi(argv[i]);
        else
            programs = std::atoi(argv[i]);
    }
    if (computers < 1 || computers > 1000 || programs < 0 || programs > 99000) {
        std::fprintf(stderr, "usage: bench_store_memory [computers 1..1000] [programs 0..99000] [--keep-all]\n");
        return 2;
    }
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    generated::openStore(box.path());
    if (keepAll)
        InventoryDataUnit::SetMemoryBudget(std::numeric_limits<qint64>::max());
    std::printf("%d computers of %d programs and %d devices; records let go beyond %s\n", computers, programs,
                programs,
                keepAll ? "no budget (--keep-all)"
                        : qPrintable(QStringLiteral("%1 MB").arg(InventoryDataUnit::MemoryBudget() / 1048576)));
    std::printf("  at the start: resident %.0f MB\n", statusMb("VmRSS:"));
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < computers; ++i) {
            if (!receive(app, computerText(i, programs, round == 0 ? QStringLiteral("first") : QStringLiteral("second")))) {
                std::fprintf(stderr, "computer %d was not stored\n", i);
                return 1;
            }
        }
        std::printf("  after round %d (%.0f s): peak resident %.0f MB, resident %.0f MB, %d records in memory, "
                    "%.0f MB by the estimate\n",
                    round + 1, double(timer.elapsed()) / 1000.0, statusMb("VmHWM:"), statusMb("VmRSS:"),
                    InventoryDataUnit::InventoryDatas().Count(),
                    double(InventoryDataUnit::RecordsInMemoryBytes()) / 1048576.0);
    }
    // Each record comes back whole when asked for.
    TInventoryData *first = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-0"));
    const bool whole = first && int(first->Inventory->Software.size()) == programs;

    // After a restart no record is in memory: the first inventory of a
    // computer reads its record. Read on the main thread, as before, that
    // holds it this long; read ahead on the merging thread, as now, the
    // main thread's longest pause is the one printed.
    if (computers >= 3) {
        InventoryDataUnit::InventoryDatas().Clear();
        QElapsedTimer load;
        load.start();
        InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("WS-1"));
        const double onMainMs = double(load.nsecsElapsed()) / 1e6;
        InventoryDataUnit::InventoryDatas().Clear();
        double pause = 0;
        receive(app, computerText(2, programs, QStringLiteral("first")), &pause);
        std::printf("  first inventory after a restart: its record read on the main thread %.0f ms; read ahead, the "
                    "main thread's longest pause %.0f ms\n",
                    onMainMs, pause);
    }

    // With the web site kept up to date: the computer page made on the main
    // thread while the merge puts the record in place (as before), or on a
    // thread of its own (as the program does now). The first send of each
    // reads the record again, the next ones find it in memory.
    const QString site = box.path() + QStringLiteral("/site");
    QDir().mkpath(site);
    QDir().mkpath(box.path() + QStringLiteral("/Templates"));
    for (const char *name : {"Computer.htm", "Computers.htm", "Index.htm"})
        QFile::copy(QStringLiteral(QUORVEL_TEMPLATES "/") + QLatin1String(name),
                    box.path() + QStringLiteral("/Templates/") + QLatin1String(name));
    InventoryConfigUnit::Options().bWebSite = true;
    InventoryConfigUnit::Options().WebFolder = site;
    for (const bool onMain : {true, false}) {
        InventoryMergeUnit::WebSiteExporter.Install([onMain](const QString &folder, bool isNew, TInventoryData &record) {
            if (onMain)
                TextExportUnit::ExportToWebSite(folder, isNew, &record);
            else
                TextExportUnit::UpdateWebSite(folder, isNew, record);
        });
        double longest = 0;
        for (int send = 0; send < 3; ++send) {
            double pause = 0;
            receive(app, computerText(computers - 1 - send % 2, programs, send % 2 ? QStringLiteral("first")
                                                                                  : QStringLiteral("second")),
                    &pause);
            longest = std::max(longest, pause);
        }
        std::printf("  web site on, computer page made %s: main thread's longest pause %.0f ms\n",
                    onMain ? "on the main thread" : "off the main thread", longest);
    }
    InventoryMergeUnit::WebSiteExporter.Uninstall();

    InventoryMergeUnit::StopMerging();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return whole ? 0 : 1;
}
