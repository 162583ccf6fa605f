#pragma once
// The please-wait window's status line, and functions bound by name from a
// shared library at their first call. The inventory collection reports its
// steps on the line; the desktop's please-wait window (widgets/QtUiHost)
// installs the line while it shows. A function that may be missing from the
// system is bound late so that its absence is shown on the line and the
// caller fails cleanly instead of the program failing to start; no unit of
// the program binds one that way today.
#include <QString>
#include "Join.h"

#include <atomic>
#include <functional>

namespace ServiceUnit {

// While the please-wait window is showing, its status line becomes
// "Collecting" + ": " + text. Nothing happens while it is not showing.
void ShowWaitStatus(const QString &text);
// The please-wait window's status setter, installed by that window (its UI
// host) while it shows.
extern TJoin<void(const QString &)> WaitStatusHandler;

// Binds function from library once: a cached address is used as it is;
// otherwise the library is loaded (and never unloaded) and the function
// looked up. On failure shows "Library not found: ..." or "Function not
// found: library::function" and answers False; the next call tries again.
bool BindFunction(std::atomic<void *> &cached, const QString &library, const char *function);

// Installs (true) or removes (false) the program as the system service, as
// "-INSTALL" and "-UNINSTALL" do, and shows the outcome in a box; True when
// done. For windows below the unit that writes the service's unit file; the
// core's wiring installs it.
extern TJoin<bool(bool install)> SetUpService;

} // namespace ServiceUnit
