/*
 * Keeps one process-wide table from hook name to an installed flag, guarded by a single mutex.
 * Note overwrites the flag for a name, Installed reads it (false by default), and Names returns
 * every key sorted.
 */
#include "HookRegistry.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_lock;
QHash<QString, bool> &table()
{
    static QHash<QString, bool> t;
    return t;
}
} // namespace

namespace HookRegistry {

void Note(const char *name, bool installed)
{
    QMutexLocker lock(&g_lock);
    table().insert(QLatin1String(name), installed);
}

bool Installed(const QString &name)
{
    QMutexLocker lock(&g_lock);
    return table().value(name, false);
}

QStringList Names()
{
    QMutexLocker lock(&g_lock);
    QStringList names = table().keys();
    names.sort();
    return names;
}

} // namespace HookRegistry
