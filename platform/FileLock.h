#pragma once

#include <QString>

// A lock on a whole file that the system lets go when the holder closes it
// or ends, however it ends: one run of the program tells another that it is
// still writing. Locks taken through two opens of one file exclude each
// other, also within one process, and closing another descriptor of the
// file does not drop one.
namespace FileLock {
// The lock file opened for locking, made owner-only when it is new and
// never through a link; -1 when it cannot be opened (error: why).
int Open(const QString &path, QString *error = nullptr);
// Takes the lock without waiting. False when another open holds it (busy
// set) or the system refused it (busy clear).
bool TryLock(int fd, bool *busy = nullptr);
// Closes the file, and with it the lock.
void Close(int fd);
// Whether the file exists, opens (never through a link) and no open holds
// its lock; false when it cannot be opened or the system cannot tell.
bool IsFree(const QString &path);
} // namespace FileLock
