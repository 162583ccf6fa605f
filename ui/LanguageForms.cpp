// The fresh language file: the message block, then the block of every window
// the program has, each made offscreen (never shown) when no instance is
// open, so that a translator finds every dialog's texts in the file.
#include "LanguageForms.h"
#include "DebugUnit.h"
#include "MainFormUnit.h"

#include "AboutUnit.h"
#include "AddressesFormUnit.h"
#include "CollectionControl.h"
#include "ConnectionFormUnit.h"
#include "CrashForm.h"
#include "DeviceClassUnit.h"
#include "DeviceCfgUnit.h"
#include "ErrorsForm.h"
#include "ExportToSQLFormUnit.h"
#include "ExternalCommandCfgUnit.h"
#include "FormTextsUnit.h"
#include "FtpAddressDialog.h"
#include "GetKeysFormUnit.h"
#include "GrLabelCfgUnit.h"
#include "GroupCfgUnit.h"
#include "GroupOperationsForm.h"
#include "InvUniteForm.h"
#include "InventoryConfigUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryFilterDialog.h"
#include "InventoryFindDialog.h"
#include "InventoryOptionsDialog.h"
#include "InventorySchedulerFormUnit.h"
#include "InventoryWindow.h"
#include "KitWizard.h"
#include "LanguageUnit.h"
#include "LineCfgUnit.h"
#include "LockFormUnit.h"
#include "PluginsFormUnit.h"
#include "MapInfoUnit.h"
#include "MapsServerLoginDialog.h"
#include "MapsUnit.h"
#include "MessageNotificationUnit.h"
#include "NotificationFormUnit.h"
#include "NotifyDialogsUnit.h"
#include "OptionsDialog.h"
#include "PasswordForm.h"
#include "PrintUnit.h"
#include "ScanFormUnit.h"
#include "SharewickForm.h"
#include "SharewickOptionsDialog.h"
#include "ToolBarCfgUnit.h"
#include "WindowPickerUnit.h"
#include "WizardFormUnit.h"

#include <QPrinter>

#include <memory>

TWindowsState::TWindowsState()
    : classes_(DeviceClassUnit::DeviceClassCount() == 0), inventory_(!InventoryConfigUnit::Loaded())
{
    Trace("LF.TWS.FormCreate");
    if (classes_)
        DeviceClassUnit::RegisterDeviceClasses(false);
    if (inventory_)
        InventoryConfigUnit::Init(InventoryConfigUnit::LocalHostName());
}

TWindowsState::~TWindowsState()
{
    if (inventory_)
        InventoryConfigUnit::Destroy();
    if (classes_)
        DeviceClassUnit::ClearDeviceClasses();
}

std::vector<std::function<QWidget *()>> ProgramWindowMakers(TMap &map, QPrinter &printer)
{
    return {
        // The main window's dialogs.
        [] { return new TCfgForm; },
        [&map] { return new TMapInfoForm(map); },
        [&printer, &map] { return new TPrintForm(printer, map); },
        [&map] { return new TGroupOperationsForm(map); },
        [] { return new TAppTitleForm; },
        // Map objects, device types, commands and the lock.
        [] { return new TDeviceCfgDialog; },
        [] { return new TCfgLineForm; },
        [] { return new TGrLabelCfgForm; },
        [] { return new TCfgGroupForm; },
        [] { return new TExternalCommandCfgForm; },
        [] { return new TGetKeysForm(QString(), QStringList()); },
        [] { return new TAddressesForm; },
        [] { return new TLockForm; },
        [] { return new TPluginsForm({}); },
        // Port scan and discovery.
        [] { return new TScanForm; },
        [] { return new TWizardForm; },
        // Notifications.
        [] { return new TNotificationForm; },
        [] { return new TNotificationCfgForm; },
        [] { return new TAddEventForm; },
        [] { return new TRecipientsCfgForm; },
        [] { return new TMessageNotificationForm; },
        // Publishing.
        [] { return new TFTPForm(false); },
        [] { return new TMapsServerForm; },
        [] { return new TCreateSetupForm; },
        // The share watcher.
        [] { return new TSharewickForm; },
        [] { return new TSharewickOptionsDialog; },
        [] { return new TKickCfgForm; },
        // The inventory.
        [] { return new TInventoryWindow; },
        [] { return new TInventoryConfigForm; },
        [] { return new TICPEditorForm; },
        [] { return new TICPEditorsForm; },
        [] { return new TInventoryFilterForm; },
        [] { return new TInventoryFindForm; },
        [] { return new TCollectionControlForm; },
        [] { return new TInvUniteForm; },
        [] { return new TExportToSQLForm; },
        [] { return new TInventoryADOForm; },
        [] { return new TInventorySchedulerForm; },
        [] { return new TConnectionForm; },
        // Boxes of the program as a whole.
        [] { return new TErrorsForm; },
        [] { return new TPasswordForm; },
        [] { return new TDebugForm(QString()); },
        [] { return new TAboutBox; },
    };
}

QStringList GetCurrentLngList()
{
    QStringList lines;
    if (!Strings)
        return lines;
    // In English whatever language is chosen, and from windows made only for
    // their texts, never from the open ones: a file is the same from
    // "/updatelng", with or without a display, and from the Language page of
    // a program that runs with its settings, its maps and its dialogs open.
    const LanguageUnit::TBuiltInTextsScope english;
    Strings->Fill(lines);
    // The map's pop-up menus and the trace-route panel come with the core;
    // a window made only for its texts gets them without one (no command of
    // it runs, and it takes over nothing of the running window's).
    TQuorvelMainForm form;
    form.SetCore(nullptr);
    FillForm(lines, nullptr, true, &form);
    // The customise dialog lists the window's own tool bars and commands.
    FillForm(
        lines, [&form] { return new TToolBarCfgForm(form.Actions); }, false);

    // Windows about one map get an empty one of their own.
    TMap map;
    QPrinter printer;
    const TWindowsState state;
    for (const auto &make : ProgramWindowMakers(map, printer))
        FillForm(lines, make, false);
    return lines;
}
