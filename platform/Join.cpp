/*
 * Keeps one process-wide list of every join object and, per owner name, a count of the objects of
 * that name that are alive. One mutex guards both. Joins add and remove themselves in their
 * constructor and destructor, and owners raise and lower their count. Joins() takes a snapshot
 * sorted by name, with each join's installer, whether its owner lives and whether it is installed.
 * NotInstalled and StillInstalled then judge such a snapshot against the installers asked about.
 */
#include "Join.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <map>
#include <string>

namespace {

// Built on first use, so joins defined anywhere find it while they are
// built; it outlives every join built after it.
struct TTable {
    QMutex Lock;
    std::vector<const TJoinBase *> Joins;
    // How many objects of each owner name live now.
    std::map<std::string, int> Owners;
};

// A function-local static is built once, on the first call, and the language makes that first
// build thread-safe even when a join in another file triggers it during static initialisation.
TTable &table()
{
    static TTable t;
    return t;
}

// An Owner join is due while its owner lives, whichever installers are
// asked about.
bool due(const JoinRegistry::TEntry &e, std::initializer_list<TJoinBy> by)
{
    if (e.By == TJoinBy::Owner)
        return e.OwnerLives;
    return std::find(by.begin(), by.end(), e.By) != by.end();
}

// Unlike due, this counts an Owner join as asked about whether or not its owner lives;
// StillInstalled then keeps only those whose owner is gone.
bool asked(const JoinRegistry::TEntry &e, std::initializer_list<TJoinBy> by)
{
    return e.By == TJoinBy::Owner || std::find(by.begin(), by.end(), e.By) != by.end();
}


} // namespace

TJoinBase::TJoinBase(const char *name, TJoinBy by, const char *owner) : name_(name), by_(by), owner_(owner)
{
    Q_ASSERT((by == TJoinBy::Owner) == (owner != nullptr));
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

TJoinOwner::TJoinOwner(const char *name) : name_(name) { JoinRegistry::OwnerBegins(name_); }

TJoinOwner::~TJoinOwner() { JoinRegistry::OwnerEnds(name_); }

namespace JoinRegistry {

std::vector<TEntry> Joins()
{
    TTable &t = table();
    QMutexLocker lock(&t.Lock);
    std::vector<TEntry> list;
    list.reserve(t.Joins.size());
    for (const TJoinBase *j : t.Joins) {
        const char *owner = j->Owner();
        // An owner counts as alive only while its name is still a key of Owners, because OwnerEnds
        // erases the key when its count reaches zero.
        const auto lives = owner ? t.Owners.find(owner) : t.Owners.end();
        list.push_back({QLatin1String(j->Name()), j->By(), owner ? QLatin1String(owner) : QString(),
                        lives != t.Owners.end(), j->Installed()});
    }
    std::sort(list.begin(), list.end(), [](const TEntry &a, const TEntry &b) { return a.Name < b.Name; });
    return list;
}

bool Installed(const QString &name)
{
    // Takes a full snapshot under the lock and searches it one entry at a time.
    for (const TEntry &e : Joins())
        if (e.Name == name)
            return e.Installed;
    return false;
}

QStringList NotInstalled(const std::vector<TEntry> &state, std::initializer_list<TJoinBy> by)
{
    QStringList list;
    for (const TEntry &e : state)
        if (!e.Installed && due(e, by))
            list << e.Name;
    list.sort();
    return list;
}

QStringList NotInstalled(std::initializer_list<TJoinBy> by) { return NotInstalled(Joins(), by); }

QStringList StillInstalled(const std::vector<TEntry> &state, std::initializer_list<TJoinBy> by)
{
    QStringList list;
    for (const TEntry &e : state)
        if (e.Installed && asked(e, by) && !(e.By == TJoinBy::Owner && e.OwnerLives))
            list << e.Name;
    list.sort();
    return list;
}

QStringList StillInstalled(std::initializer_list<TJoinBy> by) { return StillInstalled(Joins(), by); }

void OwnerBegins(const char *name)
{
    TTable &t = table();
    QMutexLocker lock(&t.Lock);
    // operator[] starts a new name at zero, so the first begin gives 1, and two live objects of
    // one name count 2.
    ++t.Owners[name];
}

void OwnerEnds(const char *name)
{
    TTable &t = table();
    QMutexLocker lock(&t.Lock);
    const auto it = t.Owners.find(name);
    // An end for a name that never began is ignored, and the entry goes only when the last live
    // object ends, so OwnerLives stays true until then.
    if (it != t.Owners.end() && --it->second == 0)
        t.Owners.erase(it);
}

} // namespace JoinRegistry
