#include "SharewickDialogs.h"

#include "FormPlacementUnit.h"
#include "HookRegistry.h"
#include "SharewickForm.h"
#include "SharewickOptionsDialog.h"
#include "SharewickUnit.h"

#include <QTabWidget>

namespace {

SharewickDialogs::THooks g_hooks;

// What the window showed when it was last closed: its page and the node
// chosen on each page, as paths of comments.
int g_lastPage = 0;
QStringList g_lastSelection[2];

} // namespace

namespace SharewickDialogs {

void Install(THooks hooks)
{
    HookRegistry::Note("SharewickDialogs.h:Install", bool(hooks.Changed));
    g_hooks = std::move(hooks);
    SharewickUnit::SetChangedHook([](bool currentChanged, bool formerChanged) {
        if (TSharewickForm *form = TSharewickForm::Instance())
            form->OnChanged(currentChanged, formerChanged);
        if (g_hooks.Changed)
            g_hooks.Changed(currentChanged, formerChanged);
    });
}

const THooks &Hooks() { return g_hooks; }

void ShowWatcher(QWidget *parent)
{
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
    TSharewickOptionsDialog dialog(parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    SharewickOptionsUnit::CfgPage() = dialog.Page();
    return ok;
}

} // namespace SharewickDialogs
