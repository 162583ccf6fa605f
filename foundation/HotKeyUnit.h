#pragma once
// The program's system-wide hot key ("HotKey" setting): pressing it anywhere
// on the desktop posts a HotKey::THotKeyEvent with the identifier to the
// window that registered it.
#include "HotKey.h"
#include "ShortcutUnit.h"

class QObject;

namespace HotKeyUnit {

// Drops the window's old key first, then registers the shortcut when it has
// at least one of Shift, Ctrl, Alt (a bare key would take that key from
// every other program). registered tells whether a key is now held.
void InitHotKey(QObject *window, int id, TShortCut shortCut, bool &registered);
// Unregisters the key when registered, and clears registered.
void DeleteHotKey(QObject *window, int id, bool &registered);

} // namespace HotKeyUnit
