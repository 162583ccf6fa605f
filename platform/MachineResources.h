#pragma once
// What the system tells about this computer's processors and file systems
// now: the inventory counts the one and measures the others.
#include <QString>

namespace MachineResources {

// Processors online now; at least 1.
int OnlineProcessorCount();

// Bytes in the file system mounted at the path, and bytes free for users
// without privileges. False when the system cannot tell. A network file
// system whose server is gone can keep this waiting: ask only of local ones.
bool VolumeSpace(const QString &path, quint64 &size, quint64 &free);

} // namespace MachineResources
