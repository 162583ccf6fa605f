#pragma once
// The model and serial number of each disk of the computer, read from what
// the kernel learned of the disk when it found it: the ATA identify block
// (kept in the ATA information page), the unit serial number page, or the
// model and serial the disk's driver gives. The device walk names its disks
// with the same function, so the "DiskDrive" entries the walk made are the
// ones the serial numbers replace.
#include "InventoryCollectUnit.h"
#include "SysDevicesUnit.h"

#include <QByteArray>
#include <QString>

namespace DiskIdentityUnit {

struct TDiskIdentity {
    QString Model;
    QString Serial;
};

// The model (words 27-46) and serial (words 10-19) of a 512-byte ATA
// identify block, each word's two bytes swapped into character order and
// trimmed; false for a shorter block.
bool ParseIdentify(const QByteArray &block, QString &model, QString &serial);

// The disk whose folder in /sys/devices is given (a folder of
// TDeviceNamer::BlockDevices).
TDiskIdentity IdentifyDisk(SysDevicesUnit::TDeviceNamer &namer, const QString &diskFolder);

// A disk with a model joins the lists unless the model is already in them
// (letter case aside): two disks of one model give the first one's serial.
void AddDisk(THDSerials &disks, const QString &model, const QString &serial);

// Every disk under root that tells both its model and its serial, in the
// order of the disks' names. Nothing here asks the disks themselves, so no
// error text arises and no disk is reached through a controller's own path.
THDSerials GetHDSerials(const QString &root);

} // namespace DiskIdentityUnit
