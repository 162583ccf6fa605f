#include "ProbeDialogs.h"

#include "MapsUnit.h"
#include "ScanFormUnit.h"
#include "WizardFormUnit.h"

namespace {

bool RunScanner(QWidget *parent, bool scanNow, const QString &address)
{
    if (ScanUnit::Ports().empty())
        ScanUnit::Init();
    TScanForm form(parent);
    if (!address.isEmpty())
        form.SetSingleAddress(address);
    if (scanNow) {
        form.ShowScanPage();
        form.show();
        form.Scan();
    } else {
        form.ShowOptionsPage();
    }
    return form.exec() == QDialog::Accepted;
}

} // namespace

namespace ProbeDialogs {

TJoin<bool()> CanChangeHook{"ProbeDialogs::CanChangeHook", TJoinBy::Window};

bool CanChange()
{
    const auto canChange = CanChangeHook.Function();
    return !canChange || canChange();
}

bool ShowPortScanner(QWidget *parent, bool scanNow) { return RunScanner(parent, scanNow, QString()); }

bool ShowPortScannerFor(QWidget *parent, const QString &address) { return RunScanner(parent, true, address); }

bool DoWizard(QWidget *parent, TWizardSettings &settings, TWizardResult &result)
{
    TWizardForm form(parent);
    form.SetSettings(settings);
    const bool finished = form.exec() == QDialog::Accepted;
    settings = form.Settings();
    if (finished)
        result = form.Result();
    return finished;
}

int RunDiscoveryWizard(QWidget *parent, TWizardSettings &settings, QSize client, const TNewMapFn &newMap)
{
    TWizardResult result;
    if (!DoWizard(parent, settings, result) || result.Names.isEmpty())
        return 0;
    TMap *map = result.NewMap && newMap ? newMap() : MapsUnit::CurrentMap();
    return map ? DiscoveryUnit::AddDevices(*map, result, client) : 0;
}

} // namespace ProbeDialogs
