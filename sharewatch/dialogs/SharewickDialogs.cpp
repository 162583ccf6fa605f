/*
 * Opens the share watcher's modal windows and connects the watcher's change hook to them. After
 * each merge, Install's hook refreshes the open watcher window first and then calls Changed, if
 * the desktop installed it. ShowWatcher keeps one window at a time. It builds the window on the
 * stack, restores its placement, page and the selection on each page, runs it modally, and stores
 * the same things back once exec returns.
 */
#include "SharewickDialogs.h"
#include "DebugUnit.h"

#include "FormPlacementUnit.h"
#include "SharewickForm.h"
#include "SharewickOptionsDialog.h"
#include "SharewickUnit.h"

#include <QTabWidget>

namespace {

// What the window showed when it was last closed: its page and the node
// chosen on each page, as paths of comments.
int g_lastPage = 0;
// One selection path per page, indexed 0 for current connections and 1 for former ones.
QStringList g_lastSelection[2];

} // namespace

namespace SharewickDialogs {

TJoin<void(bool currentChanged, bool formerChanged)> Changed{"SharewickDialogs::Changed", TJoinBy::Window};
TJoin<bool(const QString &computer)> SelectOnMap{"SharewickDialogs::SelectOnMap", TJoinBy::Window};
TJoin<bool(QString &title, QWidget *parent)> PickAppTitle{"SharewickDialogs::PickAppTitle", TJoinBy::Window};
TJoin<bool()> CanChange{"SharewickDialogs::CanChange", TJoinBy::Window};

void Install()
{
    SharewickUnit::ChangedHook.Install([](bool currentChanged, bool formerChanged) {
        if (TSharewickForm *form = TSharewickForm::Instance())
            form->OnChanged(currentChanged, formerChanged);
        // Called after the open window has refilled, so Changed always sees the trees already
        // updated.
        if (const auto changed = Changed.Function())
            changed(currentChanged, formerChanged);
    });
}

void Uninstall() { SharewickUnit::ChangedHook.Uninstall(); }

void ShowWatcher(QWidget *parent)
{
    Trace("SD.SWShowWatcher");
    // A second call, for example from the tray while the dialog is open, only raises the existing
    // window.
    if (TSharewickForm *open = TSharewickForm::Instance()) {
        open->raise();
        open->activateWindow();
        return;
    }
    TSharewickForm form(parent);
    ApplyPlacement(SharewickOptionsUnit::Placement(), &form);
    for (int page : {0, 1})
        form.SelectPath(page, g_lastSelection[page]);
    form.Pages->setCurrentIndex(g_lastPage);
    form.exec();
    g_lastPage = form.Pages->currentIndex();
    for (int page : {0, 1})
        g_lastSelection[page] = form.SelectedPath(page);
    ReadPlacement(SharewickOptionsUnit::Placement(), &form);
}

bool ShowWatcherOptions(QWidget *parent)
{
    Trace("SD.SWOShowWatcherOptions");
    TSharewickOptionsDialog dialog(parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // The options dialog's last page is kept whether the dialog was accepted or cancelled.
    SharewickOptionsUnit::CfgPage() = dialog.Page();
    return ok;
}

} // namespace SharewickDialogs
