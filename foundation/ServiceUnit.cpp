/*
 * Routes status text to the please-wait window through an installable join, and binds a function
 * address from a shared library by name, caching it in an atomic the caller owns. ShowWaitStatus
 * does nothing unless a handler is installed. BindFunction reports each failure on that status
 * line and leaves the cache empty, so the next call tries the load again.
 */
#include "ServiceUnit.h"

#include "LanguageUnit.h"

#include <QLibrary>

namespace ServiceUnit {
TJoin<void(const QString &)> WaitStatusHandler{"ServiceUnit::WaitStatusHandler", TJoinBy::Owner, "TQtUiHost::WaitWindow"};
TJoin<bool(bool install)> SetUpService{"ServiceUnit::SetUpService", TJoinBy::Core};

void ShowWaitStatus(const QString &text)
{
    if (const auto status = WaitStatusHandler.Function())
        status(Msg(QStringLiteral("Collecting")) + QStringLiteral(": ") + text);
}

bool BindFunction(std::atomic<void *> &cached, const QString &library, const char *function)
{
    // The acquire load pairs with the release store below, so a cached address is used without
    // loading the library again.
    if (cached.load(std::memory_order_acquire))
        return true;
    // Kept loaded for the life of the process: bound addresses stay valid.
    QLibrary lib(library);
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib.load()) {
        ShowWaitStatus(QStringLiteral("  Library not found: ") + library);
        return false;
    }
    void *address = reinterpret_cast<void *>(lib.resolve(function));
    if (!address) {
        ShowWaitStatus(QStringLiteral("  Function not found: ") + library + QStringLiteral("::")
                       + QLatin1String(function));
        return false;
    }
    // Two threads binding at once store the same address.
    cached.store(address, std::memory_order_release);
    return true;
}

} // namespace ServiceUnit
