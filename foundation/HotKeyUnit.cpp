/*
 * Splits a TShortCut into a key code and modifier bits and registers it through HotKey::Registrar.
 * The caller's registered flag is kept in step, so a key is unregistered only while one is held.
 */
#include "HotKeyUnit.h"

namespace HotKeyUnit {

void InitHotKey(QObject *window, int id, TShortCut shortCut, bool &registered)
{
    // Dropped first, so a refused or modifier-less shortcut leaves no old key held.
    DeleteHotKey(window, id, registered);
    const unsigned key = shortCut & ~(scShift | scCtrl | scAlt);
    const unsigned modifiers = (shortCut & scShift ? HotKey::ModShift : 0u)
                               | (shortCut & scCtrl ? HotKey::ModCtrl : 0u)
                               | (shortCut & scAlt ? HotKey::ModAlt : 0u);
    if (modifiers == 0) {
        registered = false;
        return;
    }
    registered = HotKey::Registrar().Register(window, id, key, modifiers);
}

void DeleteHotKey(QObject *window, int id, bool &registered)
{
    if (!registered)
        return;
    HotKey::Registrar().Unregister(window, id);
    registered = false;
}

} // namespace HotKeyUnit
