/*
 * Lists a folder's entry names with opendir and readdir, skipping "." and "..", decoding each name
 * as QFile does; empty when opening fails.
 */
#include "FolderNames.h"

#include <QFile>

#include <dirent.h>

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
