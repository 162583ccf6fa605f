#pragma once
// Reading the system's own files (/proc, /sys, /etc, /usr/share) under a root
// folder: "/" on a live computer, a fixture tree in tests. The readers never
// take more than they need, so a file that is larger than it should be
// cannot hold a collection up.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SysFilesUnit {

// root joined with a relative name ("sys/class/drm"); root "/" or empty is
// the live system.
QString RootPath(const QString &root, const QString &relative);

// At most maxBytes of the file; empty when it cannot be read.
QByteArray ReadHead(const QString &path, qint64 maxBytes = 65536);
// The file's first line, trimmed; empty when it cannot be read. Attribute
// files of /sys hold one short value each.
QString ReadValue(const QString &path);
// Names in the folder (no "." or ".."), sorted, so that listings keep their
// order from one collection to the next.
QStringList SortedEntries(const QString &folder);
bool Exists(const QString &path);

// Outside strings (hardware names, file values) trimmed, with every
// character below 32 written as "?".
QString CleanText(const QString &text);

} // namespace SysFilesUnit
