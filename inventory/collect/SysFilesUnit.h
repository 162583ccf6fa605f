#pragma once
// Reading the system's own files (/proc, /sys, /etc, /usr/share, /var/lib,
// /home) under a root folder: "/" on a live computer, a fixture tree in
// tests. The readers never take more than they need, so a file that is
// larger than it should be cannot hold a collection up, and they never
// wait on a pipe or a device planted where a file should be.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace SysFilesUnit {

// Outside names are cut to this many characters: a few of them are shown in
// one line, and thousands of them must fit into one inventory text that
// collecting computers accept.
constexpr qsizetype MaxNameLength = 256;
// No folder is listed further than this many entries.
constexpr int MaxFolderEntries = 100000;

enum class TLinks {
    Follow,
    // The last part of the name must not be a symbolic link.
    NoFollow,
};

// root joined with a relative name ("sys/class/drm"); root "/" or empty is
// the live system.
QString RootPath(const QString &root, const QString &relative);

// At most maxBytes of the file; empty when it cannot be read or is no
// regular file.
QByteArray ReadHead(const QString &path, qint64 maxBytes = 65536, TLinks links = TLinks::Follow);
// The file's first line, trimmed; empty when it cannot be read. Attribute
// files of /sys hold one short value each.
QString ReadValue(const QString &path, TLinks links = TLinks::Follow);
// Names in the folder (no "." or ".."), sorted, so that listings keep their
// order from one collection to the next; at most MaxFolderEntries of them.
QStringList SortedEntries(const QString &folder);
bool Exists(const QString &path);

// path, a name under root, with every symbolic link on its way resolved as
// if root were the whole file system: a link to "/x" leads to root + "/x",
// and ".." never climbs above root. The result is empty when a part is
// missing, when the links go round, or when the end lies outside the folder
// within (relative to root; empty for the whole root). So a tree of links
// such as /sys can be walked without leaving it.
QString ResolveInside(const QString &root, const QString &path, const QString &within);
// The last part of the name a symbolic link holds ("pci" for a link to
// "../../bus/pci"); empty for anything that is no link.
QString LinkTargetName(const QString &path);

// Hands every regular file of the folder whose name ends in suffix, in name
// order, and with recursive the files of its subfolders after them (at most
// eight levels), to visit with its name and content. The folder is base
// followed by the parts in below; neither those parts nor anything found in
// the folder is followed when it is a symbolic link, so a folder that
// somebody else may write cannot lead the reader to a file it does not
// hold. Files over maxBytes are passed over; at most maxFiles are handed.
void ReadTreeFiles(const QString &base, const QStringList &below, const QString &suffix, bool recursive,
                   qint64 maxBytes, int maxFiles,
                   const std::function<void(const QString &fileName, const QByteArray &bytes)> &visit);

// Outside strings (hardware names, file values) trimmed, with every
// character below 32 written as "?".
QString CleanText(const QString &text);
// CleanText, cut to MaxNameLength characters.
QString CleanName(const QString &text);

} // namespace SysFilesUnit
