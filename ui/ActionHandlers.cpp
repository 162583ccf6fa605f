#include "ActionHandlers.h"

#include "ActionsUnit.h"
#include "Config.h"
#include "GroupOperationsForm.h"
#include "KitWizard.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MapEditing.h"
#include "MapInfoUnit.h"
#include "MapView.h"
#include "MapsServer.h"
#include "MapsUnit.h"
#include "NotificationFormUnit.h"
#include "NotifyDialogsUnit.h"
#include "OptionsDialog.h"
#include "PictureExport.h"
#include "PrintUnit.h"
#include "SharewickDialogs.h"
#include "ProbeDialogs.h"
#include "TraceRoutePanel.h"
#include "UiHost.h"
#include "WindowPickerUnit.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The pages of the options dialog that commands open directly.
enum TOptionsPage { pgAppearance = 0, pgExternalCommands = 4, pgPing = 5, pgLanguage = 12 };

// The dialog opens on the page it was left on last; a command that names a
// page puts it there first.
void runOptions(TQuorvelMainForm &form, TQuorvelMainCore &core, int page)
{
    if (page >= 0)
        Config::Values().LastCfgPage = quint8(page);
    core.Status(Msg(QStringLiteral("Configuring")));
    // Accepted options are probed with at once, changed or not: the user
    // expects OK to show the map as the settings now stand. (A save that
    // changed what probing uses has started the round already.)
    if (OptionsDialog::ChangeData(&form))
        core.Cycle().PingTotally();
    core.Cycle().Reset();
}

// After a window changed the map: drawn again, tabs and commands up to date.
void mapChanged(TQuorvelMainForm &form, TQuorvelMainCore &core)
{
    core.OnGroupOrDeviceChanged();
    form.PaintBox1->UpdateMaxPos();
    form.UpdateMapsTabs(core.MapTabs());
    form.Actions->UpdateActionsState();
}

void runWizard(TQuorvelMainForm &form, TQuorvelMainCore &core)
{
    core.Status(Msg(QStringLiteral("Wizard")));
    TConfigValues &config = Config::Values();
    TWizardSettings settings;
    settings.UseTimeOut = config.WizardUseTimeOut;
    settings.TimeOut = config.WizardTimeOut;
    settings.Range = config.WizardRange;
    // A refused save question keeps the current map and adds nothing.
    const ProbeDialogs::TNewMapFn newMap = [&core]() -> TMap * {
        return core.NewProject() ? MapsUnit::CurrentMap() : nullptr;
    };
    const int added = ProbeDialogs::RunDiscoveryWizard(&form, settings, form.ScrollBox1->viewport()->size(), newMap);
    config.WizardUseTimeOut = settings.UseTimeOut;
    config.WizardTimeOut = settings.TimeOut;
    config.WizardRange = settings.Range;
    if (added > 0) {
        mapChanged(form, core);
        form.ScrollBox1->horizontalScrollBar()->setValue(0);
        form.ScrollBox1->verticalScrollBar()->setValue(0);
    }
    core.Cycle().Reset();
}

void runPrint(TQuorvelMainForm &form)
{
    const TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    if (map->Devices.Count() == 0 && map->Lines.empty()) {
        UiHost().ShowInfo(Msg(QStringLiteral("ThereAreNoObjects")));
        return;
    }
    PrintUnit::Print(&form, form.Editing ? form.Editing->Editor().SelectionArea() : QRect());
}

} // namespace

void InstallActionHandlers(TQuorvelMainForm &form, TQuorvelMainCore &core)
{
    ActionsUnit::THandlerScope &h = form.Actions->Handlers();
    TQuorvelMainForm *f = &form;
    TQuorvelMainCore *c = &core;

    h.Set(QStringLiteral("actOptions"), [f, c] { runOptions(*f, *c, -1); });
    const std::pair<const char *, int> pages[] = {
        {"actAppearance", pgAppearance},
        {"actLanguage", pgLanguage},
        {"actPingOptions", pgPing},
        // The Options menu's item of the external commands.
        {"ExternalCommands1", pgExternalCommands},
    };
    for (const auto &[name, page] : pages)
        h.Set(QLatin1String(name), [f, c, page = page] { runOptions(*f, *c, page); });

    h.Set(QStringLiteral("actPrint"), [f] { runPrint(*f); });
    h.Set(QStringLiteral("actMapInfo"), [f, c] {
        if (MapInfoUnit::ShowMapInformation(f))
            mapChanged(*f, *c);
    });
    h.Set(QStringLiteral("actGroupOperation"), [f, c] {
        if (GroupOperationsForm::Process(f->ScrollBox1->viewport()->size(), f))
            mapChanged(*f, *c);
    });

    h.Set(QStringLiteral("actScan"), [f] { ProbeDialogs::ShowPortScanner(f, true); });
    h.Set(QStringLiteral("actScanOptions"), [f] { ProbeDialogs::ShowPortScanner(f, false); });
    h.Set(QStringLiteral("actWizard"), [f, c] { runWizard(*f, *c); });

    h.Set(QStringLiteral("actSaveAsImage"), [] { PictureExport::DoExport(); });
    h.Set(QStringLiteral("actCreateSetup"), [] { KitWizard::CreateSetup(); });

    h.Set(QStringLiteral("actNotifications"), [f] {
        NotifyDialogs::ChangeData(nullptr, nullptr, false);
        f->PaintBox1->RepaintDeviceWindow();
    });
    h.Set(QStringLiteral("actNotificationOptions"), [] { NotifyDialogs::ChangeOptions(0); });

    h.Set(QStringLiteral("actSharewick"), [f] { SharewickDialogs::ShowWatcher(f); });
    h.Set(QStringLiteral("actSharewickOptions"), [f] { SharewickDialogs::ShowWatcherOptions(f); });

    h.Set(QStringLiteral("actUpdateTheMap"), [f, c] {
        MapsServer::UpdateCurrentMap();
        mapChanged(*f, *c);
    });
}
