#pragma once

#include <QByteArray>
#include <QString>

// A file of the program's own folders opened only when it is a regular file
// standing under its name: never through a link, and never waited on (a
// pipe or a device under the name is refused at once).
namespace PlainFile {
enum class TMode { Read, Append };
// The file's descriptor, or -1; errno ENOENT when there is none, else why
// (EINVAL when something else stands under the name). Append makes a
// missing file, owner-only.
int Open(const QString &path, TMode mode);
// The whole file; false when it cannot be read.
bool ReadAll(int fd, QByteArray &bytes);
// Writes every byte; false when the system stops taking them.
bool WriteAll(int fd, const QByteArray &bytes);
void Close(int fd);
} // namespace PlainFile
