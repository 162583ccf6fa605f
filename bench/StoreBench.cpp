// Generates an inventory store of N computers (default 5000) in a scratch
// program folder, each written by the store itself, then loads the whole
// folder as the inventory window and every report do before they start, and
// prints the time (the median of three loads, files in the page cache), with
// the processor time the load took beside it: on a busy machine the wall
// time also counts the waits for a processor.
//
// A computer has 40 devices, 3 drives, S programs (default 250) with version
// and maker, 3 additional values, all five default computer parameters, two
// users with every user parameter, two journal records and ten history
// collections of four events.
//
//   bench/bench_store [N] [S]      (N at most 100000, S at most 5000)
#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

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

const char *const kClasses[] = {"Memory", "Monitor", "Display", "Keyboard", "Mouse", "CDROM", "DiskDrive",
                                "Net", "SoundCard", "HIDClass", "Image", "LocalPrinter"};

std::unique_ptr<TInventory> inventory(int i, int software)
{
    auto inv = std::make_unique<TInventory>();
    const QString n = QString::number(i);
    inv->UserName = QStringLiteral("User ") + n;
    inv->HostName = QStringLiteral("WS-") + n;
    inv->IPAddresses = QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
    inv->MACAddresses = QStringLiteral("52-54-00-%1-%2-%3")
                            .arg(i >> 16 & 255, 2, 16, QLatin1Char('0'))
                            .arg(i >> 8 & 255, 2, 16, QLatin1Char('0'))
                            .arg(i & 255, 2, 16, QLatin1Char('0'));
    inv->WindowsName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    for (int d = 0; d < 40; ++d) {
        TDeviceClass *c = DeviceClassUnit::FindDeviceClass(QLatin1String(kClasses[d % std::size(kClasses)]));
        inv->GetDevicesOfClass(c, true)->Devices.append(QStringLiteral("Vendor %1 device model %2-%3")
                                                            .arg(d % 7)
                                                            .arg(d)
                                                            .arg(i % 13));
    }
    for (int d = 0; d < 3; ++d) {
        TDriveRecord drive;
        drive.Letter = QChar(u'C' + d);
        drive.DriveType = d == 2 ? DriveCDROM : DriveFixed;
        drive.Size = d == 2 ? 0 : 500107862016ULL;
        drive.Free = d == 2 ? 0 : 123456789012ULL + quint64(i);
        drive.FileSystem = d == 2 ? QString() : QStringLiteral("ext4");
        inv->Drives.push_back(drive);
    }
    for (int s = 0; s < software; ++s)
        inv->Software.push_back({QStringLiteral("package-%1").arg(s), QStringLiteral("%1.%2.%3-1").arg(s % 9).arg(s % 17).arg(i % 5),
                                 QStringLiteral("Maintainer %1").arg(s % 40), {}});
    inv->AdditionalNames = {QStringLiteral("Room"), QStringLiteral("Owner"), QStringLiteral("Phone")};
    inv->AdditionalValues = {QString::number(100 + i % 300), QStringLiteral("Department %1").arg(i % 12),
                             QString::number(2000 + i % 1000)};
    inv->HasDisplaySettings = true;
    inv->Width = 1920;
    inv->Height = 1080;
    inv->BitsPerPixel = 32;
    inv->Frequency = 60;
    inv->HasProcessor = inv->ShowName = inv->ShowSpeed = true;
    inv->Name = QStringLiteral("Intel(R) Core(TM) i5-6500 CPU @ 3.20GHz");
    inv->Speed = 3192;
    inv->Count = 4;
    return inv;
}

void fillValues(TICPValues &values, const TICPEditors &group, const QString &text)
{
    values.Synchronize(group);
    for (TICPValue *v : values)
        v->Value = text + QLatin1Char(' ') + v->Editor->Caption;
}

bool generate(int computers, int software)
{
    const TICPEditors &computer = InventoryConfigUnit::ComputerParameters();
    const TICPEditors &user = InventoryConfigUnit::UserParameters();
    const TJournals &journals = InventoryConfigUnit::Journals();
    for (int i = 0; i < computers; ++i) {
        TInventoryData record;
        record.AssignInventory(inventory(i, software));
        record.CollectionTime = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 37);
        fillValues(record.ComputerValues, computer, QStringLiteral("value"));
        for (int u = 0; u < 2; ++u) {
            auto values = std::make_unique<TICPValues>();
            values->Name = QStringLiteral("user%1").arg(u);
            fillValues(*values, user, values->Name);
            record.Users.Add(std::move(values));
        }
        for (int r = 0; r < 2; ++r) {
            const TICPEditors *journal = journals.Get(r);
            auto values = std::make_unique<TICPValues>();
            values->Name = QStringLiteral("Record %1").arg(r);
            values->JournalID = journal->ID;
            fillValues(*values, *journal, values->Name);
            record.Records.Add(std::move(values));
        }
        for (int h = 0; h < 10; ++h) {
            auto changes = std::make_unique<TInvEvents>();
            changes->Time = record.CollectionTime.addDays(-h);
            changes->AddNew(ietChanged, istIPAddresses, QStringLiteral("10.0.0.%1").arg(h), QStringLiteral("10.0.1.%1").arg(h), {});
            changes->AddNew(ietAdded, istHardware, {}, QStringLiteral("USB stick %1").arg(h), QStringLiteral("DiskDrive"));
            changes->AddNew(ietAdded, istSoftware, {}, QStringLiteral("package-new-%1").arg(h), {});
            changes->AddNew(ietRemoved, istSoftware, QStringLiteral("package-old-%1").arg(h), {}, {});
            record.History.Add(std::move(changes));
        }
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
    const int computers = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int software = argc > 2 ? std::atoi(argv[2]) : 250;
    if (computers < 1 || computers > 100000 || software < 0 || software > 5000) {
        std::fprintf(stderr, "usage: bench_store [computers 1..100000] [programs 0..5000]\n");
        return 2;
    }
    QTemporaryDir box;
    if (!box.isValid())
        return 1;
    SetProgramFolder(box.path());
    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("bench"));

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
