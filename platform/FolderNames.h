#pragma once

#include <QStringList>

// The names in a folder, "." and ".." left out, in the order the file system
// gives them; empty when the folder cannot be read. Only the names: nothing
// is looked up about each entry, so listing costs a few calls however the
// entries are made.
QStringList FolderNames(const QString &folder);
