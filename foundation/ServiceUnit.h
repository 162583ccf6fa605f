#pragma once
// Late-bound system functions and the wait-window status line they report to.
// A function that may be missing from the system is bound by name at its
// first call from a shared library; when the library or the function is
// missing, that is shown in the please-wait window and the caller fails
// cleanly instead of the program failing to start.
#include <QString>
#include <atomic>
#include <functional>

namespace ServiceUnit {

// While the please-wait window is showing, its status line becomes
// "Collecting" + ": " + text. Nothing happens while it is not showing.
void ShowWaitStatus(const QString &text);
// The please-wait window installs its status setter while it shows and
// removes it (nullptr) when it hides.
void SetWaitStatusHandler(std::function<void(const QString &)> handler);

// Binds function from library once: a cached address is used as it is;
// otherwise the library is loaded (and never unloaded) and the function
// looked up. On failure shows "Library not found: ..." or "Function not
// found: library::function" and answers False; the next call tries again.
bool BindFunction(std::atomic<void *> &cached, const QString &library, const char *function);

} // namespace ServiceUnit
