#pragma once
// Windows that go with the main window: minimising one of them minimises
// the main window instead (into the tray or the task bar, as the settings
// say), so the program is put away as a whole.
#include "Join.h"

#include <functional>

class QWidget;

namespace MinimizeMainUnit {

// How the main window minimises itself; the desktop's wiring installs it.
extern TJoin<void()> MinimizeMainHandler;
// Minimises the main window; nothing without a handler.
void MinimizeMain();
// From now on the window's own minimise is the main window's: the window
// is restored and the main window minimised.
void FollowMainWindow(QWidget *window);

} // namespace MinimizeMainUnit
