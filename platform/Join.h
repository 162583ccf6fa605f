#pragma once
// A join: a unit calls what a unit above it installs (a function, or an
// object behind an interface). Every join is declared in one form, an object
// of this class, which registers itself when it is built, with the name of
// its unit and its own and with who installs it. A check of the program's
// wiring thus sees every join that exists, installed or not.
//
//     extern TJoin<void(const QString &file)> SoundHook;           // header
//     TJoin<void(const QString &file)> SoundHook{"SharewickUnit::SoundHook", TJoinBy::Core};
//     SharewickUnit::SoundHook.Install(SoundUnit::PlaySoundFile);  // installer
//     if (SoundHook) SoundHook(file);                               // caller
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

// Who installs a join.
enum class TJoinBy {
    Core,   // the headless core's wiring, at the core's start
    Window, // the desktop's wiring, on top of the core's
    Unit,   // a unit for itself, for one phase of its work only (its comment
            // names it); the guard cannot tell when it is due. A join that
            // lasts as long as the program runs is the core's.
    Owner,  // an object for as long as it lives: the join names it, and the
            // object announces itself with a TJoinOwner
    Tests,  // only tests: the join replaces a working default
};

class TJoinBase {
public:
    TJoinBase(const TJoinBase &) = delete;
    TJoinBase &operator=(const TJoinBase &) = delete;
    const char *Name() const { return name_; }
    TJoinBy By() const { return by_; }
    // The owner of an Owner join, else nullptr.
    const char *Owner() const { return owner_; }
    virtual bool Installed() const = 0;

protected:
    TJoinBase(const char *name, TJoinBy by, const char *owner);
    virtual ~TJoinBase();

private:
    const char *name_;
    TJoinBy by_;
    const char *owner_;
};

// An object that installs Owner joins names itself their owner for as long
// as it lives (a member declared before the others), so that the guard
// checks them meanwhile and finds them gone afterwards. Several objects of
// one name may live at once.
class TJoinOwner {
public:
    explicit TJoinOwner(const char *name);
    ~TJoinOwner();
    TJoinOwner(const TJoinOwner &) = delete;
    TJoinOwner &operator=(const TJoinOwner &) = delete;

private:
    const char *name_;
};

// A join to an interface: the installer's object, which it keeps owning.
template <class I>
class TJoin final : public TJoinBase {
public:
    TJoin(const char *name, TJoinBy by, const char *owner = nullptr) : TJoinBase(name, by, owner) {}
    // nullptr removes what was installed.
    void Install(I *object) { object_.store(object); }
    void Uninstall() { object_.store(nullptr); }
    bool Installed() const override { return object_.load() != nullptr; }
    explicit operator bool() const { return Installed(); }
    I *Get() const { return object_.load(); }
    I *operator->() const { return object_.load(); }

private:
    std::atomic<I *> object_{nullptr};
};

// A join to a function. Workers may call it while the main thread installs
// it: a call runs a copy taken under the lock, so an installer may also
// change the join from inside a call.
template <class R, class... A>
class TJoin<R(A...)> final : public TJoinBase {
public:
    using TFunction = std::function<R(A...)>;
    TJoin(const char *name, TJoinBy by, const char *owner = nullptr) : TJoinBase(name, by, owner) {}
    // An empty function removes what was installed.
    void Install(TFunction function)
    {
        std::lock_guard lock(lock_);
        function_.swap(function);
    }
    void Uninstall() { Install(nullptr); }
    bool Installed() const override
    {
        std::lock_guard lock(lock_);
        return bool(function_);
    }
    explicit operator bool() const { return Installed(); }
    // Without an installed function the call does nothing and answers an
    // empty value: a join taken away between a check and the call is no
    // crash.
    R operator()(A... args) const
    {
        const TFunction function = Function();
        if constexpr (std::is_void_v<R>) {
            if (function)
                function(std::forward<A>(args)...);
        } else {
            return function ? function(std::forward<A>(args)...) : R();
        }
    }
    TFunction Function() const
    {
        std::lock_guard lock(lock_);
        return function_;
    }

private:
    mutable std::mutex lock_;
    TFunction function_;
};

namespace JoinRegistry {

struct TEntry {
    QString Name;
    TJoinBy By;
    QString Owner;   // of an Owner join
    bool OwnerLives; // some object of that name lives now
    bool Installed;
};
// Every join and subscription that exists now, by name.
std::vector<TEntry> Joins();
// False for a name no join has.
bool Installed(const QString &name);
// The guard. The names, sorted, of what ought to be installed in `state`
// and is not: every join of those installers, and each Owner join while its
// owner lives.
QStringList NotInstalled(const std::vector<TEntry> &state, std::initializer_list<TJoinBy> by);
QStringList NotInstalled(std::initializer_list<TJoinBy> by);
// The names, sorted, of what is installed in `state` though its installer
// is done: every join of those installers, and each Owner join whose owner
// is gone.
QStringList StillInstalled(const std::vector<TEntry> &state, std::initializer_list<TJoinBy> by);
QStringList StillInstalled(std::initializer_list<TJoinBy> by);
// The owner as it starts and ends to live, for one that is no object of its
// own (TJoinOwner does this for an object).
void OwnerBegins(const char *name);
void OwnerEnds(const char *name);

} // namespace JoinRegistry
