#include "HotKey.h"

#include <QMutex>
#include <memory>

namespace HotKey {
namespace {

QMutex g_lock;
IHotKeyRegistrar *g_installed = nullptr;
std::unique_ptr<IHotKeyRegistrar> g_automatic;

} // namespace

QEvent::Type THotKeyEvent::Type()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

IHotKeyRegistrar &Registrar()
{
    QMutexLocker lock(&g_lock);
    if (g_installed)
        return *g_installed;
    if (!g_automatic) {
        g_automatic.reset(CreateX11Registrar());
        if (!g_automatic)
            g_automatic = std::make_unique<TNoHotKeyRegistrar>();
    }
    return *g_automatic;
}

void SetRegistrar(IHotKeyRegistrar *registrar)
{
    QMutexLocker lock(&g_lock);
    g_installed = registrar;
}

quint32 KeySymOf(unsigned key)
{
    // Letters map to their lower-case symbols: the grab is on the key, and
    // Shift is a modifier of its own.
    if (key >= 'A' && key <= 'Z')
        return key - 'A' + 'a';
    if (key >= '0' && key <= '9')
        return key;
    if (key >= 0x70 && key <= 0x7B)
        return 0xFFBE + (key - 0x70); // F1..F12
    switch (key) {
    case 8: return 0xFF08;   // BackSpace
    case 9: return 0xFF09;   // Tab
    case 13: return 0xFF0D;  // Return
    case 27: return 0xFF1B;  // Escape
    case 32: return 0x0020;  // space
    case 33: return 0xFF55;  // Prior
    case 34: return 0xFF56;  // Next
    case 35: return 0xFF57;  // End
    case 36: return 0xFF50;  // Home
    case 37: return 0xFF51;  // Left
    case 38: return 0xFF52;  // Up
    case 39: return 0xFF53;  // Right
    case 40: return 0xFF54;  // Down
    case 45: return 0xFF63;  // Insert
    case 46: return 0xFFFF;  // Delete
    default: return 0;
    }
}

} // namespace HotKey
