#include "Join.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>

namespace {

// Built on first use, so joins defined anywhere find it while they are
// built; it outlives every join built after it.
struct TTable {
    QMutex Lock;
    std::vector<const TJoinBase *> Joins;
};

TTable &table()
{
    static TTable t;
    return t;
}

QStringList names(std::initializer_list<TJoinBy> by, bool installed)
{
    QStringList list;
    for (const JoinRegistry::TEntry &e : JoinRegistry::Joins())
        if (e.Installed == installed && std::find(by.begin(), by.end(), e.By) != by.end())
            list << e.Name;
    list.sort();
    return list;
}

} // namespace

TJoinBase::TJoinBase(const char *name, TJoinBy by) : name_(name), by_(by)
{
    TTable &t = table();
    QMutexLocker lock(&t.Lock);
    t.Joins.push_back(this);
}

TJoinBase::~TJoinBase()
{
    TTable &t = table();
    QMutexLocker lock(&t.Lock);
    t.Joins.erase(std::remove(t.Joins.begin(), t.Joins.end(), this), t.Joins.end());
}

namespace JoinRegistry {

std::vector<TEntry> Joins()
{
    TTable &t = table();
    QMutexLocker lock(&t.Lock);
    std::vector<TEntry> list;
    list.reserve(t.Joins.size());
    for (const TJoinBase *j : t.Joins)
        list.push_back({QLatin1String(j->Name()), j->By(), j->Installed()});
    std::sort(list.begin(), list.end(), [](const TEntry &a, const TEntry &b) { return a.Name < b.Name; });
    return list;
}

bool Installed(const QString &name)
{
    for (const TEntry &e : Joins())
        if (e.Name == name)
            return e.Installed;
    return false;
}

QStringList NotInstalled(std::initializer_list<TJoinBy> by) { return names(by, false); }

QStringList StillInstalled(std::initializer_list<TJoinBy> by) { return names(by, true); }

} // namespace JoinRegistry
