/*
 * Opens a file only when a regular file stands under the name, then reads it whole or appends to
 * it through a plain descriptor, retrying calls a signal interrupts; Close ignores Open's -1.
 */
#include "PlainFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PlainFile {

int Open(const QString &path, TMode mode)
{
    const int flags = mode == TMode::Read ? O_RDONLY : O_WRONLY | O_APPEND | O_CREAT;
    const QByteArray name = QFile::encodeName(path);
    int fd;
    // O_NOFOLLOW refuses a link as the last name part, and O_NONBLOCK keeps a pipe from holding
    // the open.
    do
        fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    // fstat on the descriptor checks the very file opened, not whatever the name names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool ReadAll(int fd, QByteArray &bytes)
{
    bytes.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, qsizetype(n));
            continue;
        }
        if (n == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin.
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

void Close(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace PlainFile
