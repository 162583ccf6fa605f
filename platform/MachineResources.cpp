/*
 * Asks the system for the online processor count and, through statvfs, for a file system's size
 * and its space free to unprivileged users, both in bytes.
 */
#include "MachineResources.h"

#include <QFile>

#include <sys/statvfs.h>
#include <unistd.h>

namespace MachineResources {

int OnlineProcessorCount()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell.
    return n > 0 ? int(n) : 1;
}

bool VolumeSpace(const QString &path, quint64 &size, quint64 &free)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    size = quint64(st.f_blocks) * quint64(st.f_frsize);
    free = quint64(st.f_bavail) * quint64(st.f_frsize);
    return true;
}

} // namespace MachineResources
