#pragma once
// The drives of an inventory from the file systems mounted on this computer
// (proc/self/mountinfo under a root folder): local disks, removable ones,
// CD and DVD drives, RAM disks and network file systems, each given a drive
// letter from C in a fixed order.
#include "InventoryRecordUnit.h"

#include <QByteArray>
#include <QString>

#include <vector>

class ICollectSources;

namespace DrivesUnit {

struct TMount {
    quint32 Major = 0;
    quint32 Minor = 0;
    // The folder of the file system that is mounted; "/" unless it is a
    // bind mount of a folder inside it.
    QString Root;
    QString MountPoint;
    QString FileSystem;
    QString Source;
};

// The lines of a mountinfo text, escapes ("\040" for a blank) decoded;
// lines that are not mountinfo lines are passed over.
std::vector<TMount> ParseMountInfo(const QByteArray &text);

// The drive type of a mount: network, CD ROM, RAM, removable or fixed as its
// file system, source and disk say; 0 for the system's own file systems
// (memory, kernel, containers, package images), which are no drives.
qint32 MountDriveType(const TMount &mount, const QString &root);

// Appends the drives: fixed and RAM drives, removable ones, CD ROMs, then
// network drives, file systems before bind mounts of their folders, each in
// the order of their mount points, lettered C to Z (the rest are left out).
// Fixed and RAM drives are measured through sources; a fixed drive whose
// file system came before under another letter is a substituted one.
void GetDrives(std::vector<TDriveRecord> &drives, const QString &root, ICollectSources &sources);

} // namespace DrivesUnit
