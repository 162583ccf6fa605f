// A peer sends one computer with P programs and D devices (default 80000
// each, the size that once held the window for seconds) as received text,
// three times: the first text makes the record, the second is the same and
// changes nothing, the third swings to other names, every program and device
// removed and added again. Received texts are merged as the program merges
// them, read and compared off the main thread: for each send the bench prints
// the main thread's longest pause (the largest gap between the ticks of a
// 1 ms timer, less the millisecond), the processor time the main thread
// itself spent in it, and the time until the record's file is written. The synchronous merge that imports use is timed last.
//
//   bench/bench_merge [P] [D]      (each at most 400000)
#include "GeneratedStore.h"
#include "InventoryMergeUnit.h"
#include "TextCodecUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

QString hugeComputer(int programs, int devices, const QString &names)
{
    std::unique_ptr<TInventory> inv = generated::inventory(1, 0);
    inv->HostName = QStringLiteral("HUGE");
    TDeviceClass *disks = DeviceClassUnit::FindDeviceClass(QStringLiteral("DiskDrive"));
    for (int i = 0; i < programs; ++i)
        inv->Software.push_back({QStringLiteral("%1-package-%2").arg(names).arg(i), QStringLiteral("1.%1").arg(i % 97),
                                 QStringLiteral("Maintainer %1").arg(i % 40), {}});
    for (int i = 0; i < devices; ++i)
        inv->GetDevicesOfClass(disks, true)->Devices.append(
            QStringLiteral("%1 disk %2 of a hostile peer").arg(names).arg(i));
    QString text;
    inv->SaveToText(text);
    return text;
}

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

struct TSendFigures {
    double LongestPauseMs = 0;
    // The main thread's own processor time in that pause: on a busy machine
    // the rest is waiting for a processor.
    double LongestBusyMs = 0;
    double WrittenSeconds = 0;
    bool Stored = false;
};

// Hands the text over as the access server does and runs the event loop
// until the record is in place and its file written.
TSendFigures receive(QCoreApplication &app, const QString &text)
{
    TSendFigures figures;
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    double lastCpu = threadCpuNs();
    qint64 longest = 0;
    double longestBusy = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuNs();
        if (now - lastTick > longest) {
            longest = now - lastTick;
            longestBusy = cpu - lastCpu;
        }
        lastTick = now;
        lastCpu = cpu;
        if (InventoryMergeUnit::PendingMerges() == 0) {
            ticker.stop();
            app.quit();
        }
    });
    ticker.start();
    // The hand-over itself runs on the main thread too.
    QTimer::singleShot(0, [&] {
        // As the receiver holds a text it read.
        auto received = std::make_shared<TReceiveBuffer>();
        const QByteArray bytes = text.toUtf8();
        received->Append(bytes.constData(), bytes.size());
        received->Fit();
        InventoryMergeUnit::MergeReceivedBytes(std::move(received), QStringLiteral("127.0.0.1"),
                                               [&figures](TInventoryData *record) { figures.Stored = record; });
    });
    app.exec();
    figures.WrittenSeconds = double(clock.nsecsElapsed()) / 1e9;
    figures.LongestPauseMs = std::max(0.0, double(longest) / 1e6 - 1.0);
    figures.LongestBusyMs = longestBusy / 1e6;
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int programs = argc > 1 ? std::atoi(argv[1]) : 80000;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 80000;
    if (programs < 0 || programs > 400000 || devices < 0 || devices > 400000) {
        std::fprintf(stderr, "usage: bench_merge [programs 0..400000] [devices 0..400000]\n");
        return 2;
    }
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    generated::openStore(box.path());
    const QString first = hugeComputer(programs, devices, QStringLiteral("first"));
    const QString second = hugeComputer(programs, devices, QStringLiteral("second"));
    std::printf("computer of %d programs and %d devices (%.1f MB of text)\n", programs, devices,
                double(first.toUtf8().size()) / 1e6);

    const struct {
        const char *Name;
        const QString &Text;
    } sends[] = {{"new computer", first}, {"same inventory again", first}, {"every name changed", second}};
    double longest = 0;
    for (const auto &send : sends) {
        const TSendFigures f = receive(app, send.Text);
        if (!f.Stored) {
            std::fprintf(stderr, "%s: the text was refused\n", send.Name);
            return 1;
        }
        longest = std::max(longest, f.LongestPauseMs);
        std::printf("  %-22s main thread's longest pause %6.1f ms (busy %5.1f ms of it), file written after "
                    "%.3f s\n",
                    send.Name, f.LongestPauseMs, f.LongestBusyMs, f.WrittenSeconds);
    }
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    const int collections = record ? record->History.Count() : 0;

    // Imports and this computer's own collection merge on the main thread.
    QElapsedTimer timer;
    timer.start();
    const bool synchronous = InventoryMergeUnit::ProcessInventoryStr(first) == record;
    std::printf("  synchronous merge (imports) %.3f s\n", double(timer.nsecsElapsed()) / 1e9);
    std::printf("longest pause of the main thread: %.1f ms; %d collection(s) of changes\n", longest, collections);
    // The access server decodes what a peer sent before handing it over.
    const QByteArray bytes = first.toUtf8();
    timer.restart();
    const QString decoded = TextCodecUnit::DecodeText(bytes);
    std::printf("  decoding the received bytes %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);

    InventoryMergeUnit::StopMerging();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
    return synchronous && collections == 1 ? 0 : 1;
}
