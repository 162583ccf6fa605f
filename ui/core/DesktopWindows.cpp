#include "DesktopWindows.h"

#include "ErrorsUnit.h"
#include "X11WindowList.h"

#include <atomic>

namespace {

std::atomic_bool g_reported{false};

} // namespace

namespace DesktopWindows {

std::vector<TWindowTitle> TopLevelTitles(const QByteArray &display)
{
    QList<TX11Window> windows;
    QString error;
    std::vector<TWindowTitle> titles;
    if (!X11WindowList::TopLevelWindows(windows, error, display)) {
        // Kicking goes on by the other rules; saying so at every poll would
        // only bury the error list.
        if (!g_reported.exchange(true))
            AddError(QStringLiteral("Sharewick: the application-window rule cannot see the desktop's windows (%1); "
                                    "it needs an X11 display.")
                         .arg(error));
        return titles;
    }
    titles.reserve(size_t(windows.size()));
    for (const TX11Window &w : windows) {
        TWindowTitle t;
        t.Title = w.Title;
        t.Pid = w.Pid;
        // The list holds only visible windows that belong to no other.
        t.Visible = true;
        t.HasParent = false;
        titles.push_back(std::move(t));
    }
    return titles;
}

void ResetReported() { g_reported = false; }

} // namespace DesktopWindows
