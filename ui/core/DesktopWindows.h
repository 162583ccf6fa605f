#pragma once
// The desktop's top-level windows as the share watcher's application-window
// rule reads them: the X11 display's windows. Where no X11 display can be
// opened (no display, Wayland without X11) there are none, and the error
// list says once per run that the rule cannot see the windows.
#include "SharewickUnit.h"

#include <QByteArray>
#include <vector>

namespace DesktopWindows {

// display is the X11 display name ("" takes $DISPLAY).
std::vector<TWindowTitle> TopLevelTitles(const QByteArray &display = {});
// For tests: the "cannot see windows" line may be given again.
void ResetReported();

} // namespace DesktopWindows
