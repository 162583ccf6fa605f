#pragma once

#include <QStringList>

// The names in a folder, "." and ".." left out, in the order the file system
// gives them; empty when the folder cannot be read. Only the names: nothing
// is looked up about each entry, so listing costs a few calls however the
// entries are made.
QStringList FolderNames(const QString &folder);

// The absolute path of an existing file or folder with every link resolved
// and no "." or ".." left; empty when there is none by that name. Asks the
// system where the name leads in one look, where resolving it part by part
// looks at every folder on the way.
QString CanonicalPath(const QString &path);
