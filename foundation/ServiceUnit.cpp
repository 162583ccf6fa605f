#include "ServiceUnit.h"

#include "HookRegistry.h"
#include "LanguageUnit.h"

#include <QLibrary>

namespace ServiceUnit {
namespace {
std::function<void(const QString &)> g_waitStatus;
}

void ShowWaitStatus(const QString &text)
{
    if (g_waitStatus)
        g_waitStatus(Msg(QStringLiteral("Collecting")) + QStringLiteral(": ") + text);
}

void SetWaitStatusHandler(std::function<void(const QString &)> handler)
{
    HookRegistry::Note("ServiceUnit.h:SetWaitStatusHandler", bool(handler));
    g_waitStatus = std::move(handler);
}

bool BindFunction(std::atomic<void *> &cached, const QString &library, const char *function)
{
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
