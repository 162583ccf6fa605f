/*
 * Builds the synthetic computers the store benchmarks write and read back: inventory gives the
 * hardware and software of computer i, fillRecord adds its parameter values, journal records and
 * history, readSizes takes the sizes from the command line and openStore sets up the program
 * folder. openStore has to run first, because inventory and fillRecord look up the device classes
 * and inventory settings it initialises. Each value comes from i, so the computers differ while
 * keeping the same shape.
 */
#pragma once
// The computers the store benchmarks work on, all alike in shape: 40
// devices, 3 drives, S programs with version and maker, 3 additional
// values, all five default computer parameters, two users with every user
// parameter, two journal records and ten history collections of four
// events.
#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace generated {

// Device d takes class d % 12, so its 40 devices give four each to the first four classes and
// three to each of the rest.
inline const char *const kClasses[] = {"Memory", "Monitor", "Display", "Keyboard", "Mouse", "CDROM", "DiskDrive",
                                "Net", "SoundCard", "HIDClass", "Image", "LocalPrinter"};

inline std::unique_ptr<TInventory> inventory(int i, int software)
{
    auto inv = std::make_unique<TInventory>();
    const QString n = QString::number(i);
    inv->UserName = QStringLiteral("User ") + n;
    inv->HostName = QStringLiteral("WS-") + n;
    // Built from the low 24 bits of i: i = 300 gives 10.0.1.44. readSizes caps the count at
    // 100000, so no two computers share an address.
    inv->IPAddresses = QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
    // Uses the same three bytes as two hex digits each: i = 300 gives 52-54-00-00-01-2c.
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
    // C and D are fixed ext4 drives whose free space grows with i; E is a CD-ROM with zero size
    // and no file system.
    for (int d = 0; d < 3; ++d) {
        TDriveRecord drive;
        drive.Letter = QChar(u'C' + d);
        drive.DriveType = d == 2 ? DriveCDROM : DriveFixed;
        drive.Size = d == 2 ? 0 : 500107862016ULL;
        drive.Free = d == 2 ? 0 : 123456789012ULL + quint64(i);
        drive.FileSystem = d == 2 ? QString() : QStringLiteral("ext4");
        inv->Drives.push_back(drive);
    }
    // The version repeats with s and i: s = 20 and i = 7 give 2.3.2-1.
    for (int s = 0; s < software; ++s)
        inv->Software.push_back({QStringLiteral("package-%1").arg(s), QStringLiteral("%1.%2.%3-1").arg(s % 9).arg(s % 17).arg(i % 5),
                                 QStringLiteral("Maintainer %1").arg(s % 40), {}});
    inv->AdditionalNames = {QStringLiteral("Room"), QStringLiteral("Owner"), QStringLiteral("Phone")};
    // Matches AdditionalNames by position: room, department, phone.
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

// Synchronize runs before the loop, so the loop fills whatever entries it leaves in values. Each
// one gets text, a space and its editor's caption.
inline void fillValues(TICPValues &values, const TICPEditors &group, const QString &text)
{
    values.Synchronize(group);
    for (TICPValue *v : values)
        v->Value = text + QLatin1Char(' ') + v->Editor->Caption;
}

// Everything of computer i but its inventory.
inline void fillRecord(TInventoryData &record, int i)
{
    const TICPEditors &computer = InventoryConfigUnit::ComputerParameters();
    const TICPEditors &user = InventoryConfigUnit::UserParameters();
    const TJournals &journals = InventoryConfigUnit::Journals();
    // Computers are 37 seconds apart: i = 100 is collected at 09:01:40.
    record.CollectionTime = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 37);
    fillValues(record.ComputerValues, computer, QStringLiteral("value"));
    for (int u = 0; u < 2; ++u) {
        auto values = std::make_unique<TICPValues>();
        values->Name = QStringLiteral("user%1").arg(u);
        fillValues(*values, user, values->Name);
        record.Users.Add(std::move(values));
    }
    for (int r = 0; r < 2; ++r) {
        // Records take the first two configured journals and keep each journal's ID, so Init must
        // provide at least two.
        const TICPEditors *journal = journals.Get(r);
        auto values = std::make_unique<TICPValues>();
        values->Name = QStringLiteral("Record %1").arg(r);
        values->JournalID = journal->ID;
        fillValues(*values, *journal, values->Name);
        record.Records.Add(std::move(values));
    }
    // Ten collections, each a day before the previous one, with four events apiece: an address
    // change, an added device, an added program and a removed program.
    for (int h = 0; h < 10; ++h) {
        auto changes = std::make_unique<TInvEvents>();
        changes->Time = record.CollectionTime.addDays(-h);
        changes->AddNew(ietChanged, istIPAddresses, QStringLiteral("10.0.0.%1").arg(h), QStringLiteral("10.0.1.%1").arg(h), {});
        changes->AddNew(ietAdded, istHardware, {}, QStringLiteral("USB stick %1").arg(h), QStringLiteral("DiskDrive"));
        changes->AddNew(ietAdded, istSoftware, {}, QStringLiteral("package-new-%1").arg(h), {});
        changes->AddNew(ietRemoved, istSoftware, QStringLiteral("package-old-%1").arg(h), {}, {});
        record.History.Add(std::move(changes));
    }
}

// The command line [computers] [programs] (5000 and 250 when not given);
// false, with the usage said, when either is out of range.
inline bool readSizes(int argc, char **argv, const char *program, int &computers, int &software)
{
    // atoi turns a non-number into 0, which the check rejects for computers but accepts as zero
    // programs.
    computers = argc > 1 ? std::atoi(argv[1]) : 5000;
    software = argc > 2 ? std::atoi(argv[2]) : 250;
    if (computers < 1 || computers > 100000 || software < 0 || software > 5000) {
        std::fprintf(stderr, "usage: %s [computers 1..100000] [programs 0..5000]\n", program);
        return false;
    }
    return true;
}

// Makes folder the program folder with what a store needs there: the
// built-in texts, the device classes and the inventory settings.
inline void openStore(const QString &folder)
{
    // The program folder is set before the inits that follow.
    SetProgramFolder(folder);
    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("bench"));
}

} // namespace generated
