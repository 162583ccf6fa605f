#pragma once
// Entry points of the share watcher's windows for the main window, and the
// hooks through which the windows reach what lies above them.
#include "Join.h"

#include <QString>
#include <functional>

class QWidget;

namespace SharewickDialogs {

// What the windows need of the program above them; the desktop's wiring
// installs each.
// After each merge, once the open watcher window has shown it: the tray
// icon of the main window.
extern TJoin<void(bool currentChanged, bool formerChanged)> Changed;
// Selects the device of that computer on the open maps; false when none
// is found. Without it the window offers no such command.
extern TJoin<bool(const QString &computer)> SelectOnMap;
// Picks a window title (fragment) for the applications list; true with
// the title on OK. Without it the title is typed in an input box.
extern TJoin<bool(QString &title, QWidget *parent)> PickAppTitle;
// Asked before the options dialog keeps its changes (the lock).
extern TJoin<bool()> CanChange;

// Installs the watcher's changed hook, which keeps an open window's trees
// current and then calls Changed, for as long as the desktop's wiring lasts.
void Install();
void Uninstall();

// The watcher window, modal ("SharewickForm"). While it is open, a failing
// server is reported once. Opening it again while it is open raises it.
void ShowWatcher(QWidget *parent);
// The options dialog, modal; the options are saved on OK. True on OK.
bool ShowWatcherOptions(QWidget *parent);

} // namespace SharewickDialogs
