/*
 * Wraps Linux open-file-description locks, which belong to an open file rather than to a process.
 * Open prepares the file, TryLock takes the lock without waiting, and Close releases it. IsFree
 * lets a separate open ask whether any holder remains.
 */
#include "FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace FileLock {

int Open(const QString &path, QString *error)
{
    // Open for writing, as a write lock requires; mode 0600 applies only when the file is created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return fd;
}

bool TryLock(int fd, bool *busy)
{
    struct flock lock {};
    // A zeroed length with start 0 covers the whole file, including bytes added later.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool taken = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    if (busy)
        *busy = !taken && (errno == EAGAIN || errno == EACCES);
    return taken;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool IsFree(const QString &path)
{
    // No O_CREAT, so a missing file counts as not free.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // GETLK sets l_type to F_UNLCK when the lock could be taken; a failed query also counts as
    // held.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return !held;
}

} // namespace FileLock
