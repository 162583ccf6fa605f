#include "FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

QStringList FolderNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        names.append(QFile::decodeName(n));
    }
    ::closedir(dir);
    return names;
}

QString CanonicalPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // A handle to the name alone: nothing is opened for reading, so a pipe
    // does not block and no read access is needed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return QString();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(link, target.data(), size_t(target.size()));
    ::close(fd);
    // Without /proc (or for a name longer than the buffer), the part by part
    // resolution.
    if (n <= 0 || n >= target.size() || target.at(0) != '/')
        return QFileInfo(path).canonicalFilePath();
    target.truncate(n);
    return QFile::decodeName(target);
}
