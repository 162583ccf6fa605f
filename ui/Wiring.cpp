#include "Wiring.h"

#include "APIUnit.h"
#include "ActionHandlers.h"
#include "ActionsUnit.h"
#include "CollectionControl.h"
#include "CoreWiring.h"
#include "Config.h"
#include "DNSUnit.h"
#include "DevicePopup.h"
#include "SearchUnit.h"
#include "FormTextsUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryAction.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryFindDialog.h"
#include "InventoryWindow.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "MainCore.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MainWindowHooks.h"
#include "MapEditing.h"
#include "MapsServer.h"
#include "MapsServerLoginDialog.h"
#include "MapsUnit.h"
#include "MessageNotificationUnit.h"
#include "MinimizeMainUnit.h"
#include "NotifyDialogsUnit.h"
#include "OptionsDialog.h"
#include "PictureExport.h"
#include "PluginsUnit.h"
#include "ProbeDialogs.h"
#include "SettingsDialogs.h"
#include "SharewickDialogs.h"
#include "SuperHintUnit.h"
#include "SysUnit.h"
#include "WaveSound.h"
#include "WindowPickerUnit.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

namespace {

// The pages of the options dialog a join opens directly.
constexpr int kLinesPage = 3;
constexpr int kMailServerPage = 8;

// A dialog opened from another one stacks on it.
QWidget *dialogParent(QWidget *form)
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal ? modal : form;
}

bool modalOpen()
{
    return QApplication::activeModalWidget() != nullptr;
}

QMetaObject::Connection g_sessionEnd;

// --- the desktop --------------------------------------------------------------

void wireDialogs(TQuorvelMainCore &core, TQuorvelMainForm &form)
{
    TQuorvelMainCore *c = &core;
    TQuorvelMainForm *f = &form;
    // A language chosen at run time retranslates the open windows.
    LanguageUnit::RetranslateHook.Install(RetranslateOpenWindows);
    // A save picker open while the program began closing lets the close go on.
    CloseMainWindowHandler.Install([f] { QTimer::singleShot(0, f, [f] { f->close(); }); });
    // The sound thread asks for it; the desktop's beep belongs to the main thread.
    WaveSound::BeepFallback.Install([] { QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }); });
    // A newer master copy is offered, and an external request served, only
    // when no other box is open.
    MapsServer::ModalCheck.Install(modalOpen);
    APIUnit::ModalCheck.Install(modalOpen);
    MapsServer::AskLogin.Install([](QString &user, QString &password) {
        return MapsServerLoginDialog::AskLogin(user, password, QApplication::activeWindow());
    });
    // The notifications show their message window; a line's device is
    // pointed out on the map.
    NotifyDialogs::Install();
    MessageNotificationUnit::SelectDeviceHook.Install([c](TDevice *device) {
        c->ShowAppMainForm();
        c->SuperSelectDevice(device);
    });
    // The mail server of the notifications is edited on the options
    // dialog's mail page.
    NotifyDialogs::EMailOptionsHook.Install([f, c] {
        Config::Values().LastCfgPage = quint8(kMailServerPage);
        OptionsDialog::ChangeData(dialogParent(f));
        c->Cycle().Reset();
    });
    // The record dialogs, and what they learn of the plug-ins.
    SettingsDialogs::Install();
    SettingsDialogs::Plugins.Install([] {
        QList<IPluginInfo *> list;
        for (TPlugin *p : PluginsUnit::Plugins())
            list << p;
        return list;
    });
    SettingsDialogs::PluginNeeds.Install([](const IPluginInfo &info) {
        SettingsDialogs::TPluginNeeds needs;
        if (const auto *p = dynamic_cast<const TPlugin *>(&info)) {
            needs.Port = p->PortRequired;
            needs.UserName = p->UserNameRequired;
            needs.Password = p->PasswordRequired;
            needs.Params = p->ParamsRequired;
        }
        return needs;
    });
    // A device just given an address shows its state without waiting for
    // the cycle.
    SettingsDialogs::ProbeSelected.Install([c] { c->Cycle().actPingDeviceExecute(); });
    // The line dialog's type button edits the list on the options dialog's
    // line-type page.
    SettingsDialogs::EditLineTypes.Install([f] {
        Config::Values().LastCfgPage = quint8(kLinesPage);
        return OptionsDialog::ChangeData(dialogParent(f));
    });
    // The probe dialogs keep their changes only past the lock.
    ProbeDialogs::CanChangeHook.Install(LockUnit::CheckCanClose);
    // The share watcher's window; the tray follows each merge.
    SharewickDialogs::Install();
    SharewickDialogs::Changed.Install([c](bool, bool) { c->UpdateTrayIcon(); });
    SharewickDialogs::SelectOnMap.Install([c](const QString &computer) {
        TDevice *device = SearchUnit::FindComputer(computer);
        if (device)
            c->SuperSelectDevice(device);
        return device != nullptr;
    });
    SharewickDialogs::PickAppTitle.Install(
        [](QString &title, QWidget *parent) { return GetAppTitleUnit::GetAppTitle(title, parent); });
    SharewickDialogs::CanChange.Install(LockUnit::CheckCanClose);
    // The maps server's master copy of the current map enables its command.
    ActionsUnit::HasServerCopy.Install([] { return MapsServer::CurrentMapHasMaster(); });
    // The inventory window and its collection control learn the open map.
    CollectionControl::MapTypes.Install(InventoryAction::MapTypes);
    CollectionControl::MarkTypeUsed.Install(InventoryAction::MarkTypeUsed);
    CollectionControl::MapComputers.Install(InventoryAction::MapComputers);
    CollectionControl::SameHost.Install([](const QString &a, const QString &b) { return DNSUnit::Compare(a, b); });
    TInventoryWindow::MapLink.Install(
        [c](const QStringList &addresses) { return InventoryAction::SelectOnMap(*c, addresses); });
    // The hint of that device while the mouse is over a computer.
    TInventoryWindow::MapHint.Install([](const QStringList &addresses) {
        const TDevice *device = SearchUnit::GetDeviceByAddresses(addresses);
        return device ? device->GetHint() : QString();
    });
    TInventoryWindow::OptionsDialog.Install(InventoryAction::OpenOptions);
    TInventoryWindow::FindDialog.Install(InventoryFindDialog::Process);
    // The device menu's Inventory opens the window on that computer.
    TDevicePopup::ShowInventoryHook.Install([f](TDevice *device) { InventoryAction::ShowFor(f, device); });
    // The daily database export shows its dialog, which closes by itself.
    InventoryDatabaseUnit::AutomaticExportHandler.Install([] { InventoryADOFormUnit::BeginADOExport(true); });
    // Minimising the scanner, the wizard or the share watcher minimises the
    // program.
    MinimizeMainUnit::MinimizeMainHandler.Install([c] { c->MinimizeMainForm(); });
    // The Lock command's caption and the tray's menu follow the lock.
    LockUnit::LockChangedHook.Install([f] { f->UpdateLockState(); });
    // A refused password while the whole program is locked puts the window
    // away again.
    LockUnit::WholeAppRefusedHandler.Install([c] { c->MinimizeMainForm(); });
}

void unwireDialogs()
{
    LockUnit::WholeAppRefusedHandler.Uninstall();
    LockUnit::LockChangedHook.Uninstall();
    MinimizeMainUnit::MinimizeMainHandler.Uninstall();
    InventoryDatabaseUnit::AutomaticExportHandler.Uninstall();
    TDevicePopup::ShowInventoryHook.Uninstall();
    TInventoryWindow::FindDialog.Uninstall();
    TInventoryWindow::OptionsDialog.Uninstall();
    TInventoryWindow::MapHint.Uninstall();
    TInventoryWindow::MapLink.Uninstall();
    CollectionControl::SameHost.Uninstall();
    CollectionControl::MapComputers.Uninstall();
    CollectionControl::MarkTypeUsed.Uninstall();
    CollectionControl::MapTypes.Uninstall();
    ActionsUnit::HasServerCopy.Uninstall();
    SharewickDialogs::CanChange.Uninstall();
    SharewickDialogs::PickAppTitle.Uninstall();
    SharewickDialogs::SelectOnMap.Uninstall();
    SharewickDialogs::Changed.Uninstall();
    SharewickDialogs::Uninstall();
    ProbeDialogs::CanChangeHook.Uninstall();
    SettingsDialogs::EditLineTypes.Uninstall();
    SettingsDialogs::ProbeSelected.Uninstall();
    SettingsDialogs::PluginNeeds.Uninstall();
    SettingsDialogs::Plugins.Uninstall();
    SettingsDialogs::Uninstall();
    NotifyDialogs::EMailOptionsHook.Uninstall();
    MessageNotificationUnit::SelectDeviceHook.Uninstall();
    // The message window goes with its join.
    NotifyDialogs::Uninstall();
    MapsServer::AskLogin.Uninstall();
    APIUnit::ModalCheck.Uninstall();
    MapsServer::ModalCheck.Uninstall();
    WaveSound::BeepFallback.Uninstall();
    CloseMainWindowHandler.Uninstall();
    LanguageUnit::RetranslateHook.Uninstall();
}

} // namespace

namespace Wiring {

void Wire(TQuorvelMainCore &core, TQuorvelMainForm *form)
{
    // Qt's own few texts follow the language table.
    InstallQtTextTranslation();
    // The core's own joins are made at its start; this one before it.
    CoreWiring::WireExternalControl(core);
    if (!form)
        return;
    // Every hint goes through the balloon hint window.
    TSuperHint::Install();
    // The window's own commands, then those of the features with windows.
    form->SetCore(&core);
    form->Actions->InstallOwnHandlers();
    InstallActionHandlers(*form, core);
    wireDialogs(core, *form);
    // The desktop session ends: the window closes as if forced, with the
    // questions about unsaved maps.
    g_sessionEnd = QObject::connect(qApp, &QGuiApplication::commitDataRequest, &core,
                                    [c = &core](QSessionManager &) { c->QueryEndSession(); });
}

void Unwire(TQuorvelMainCore &core, TQuorvelMainForm *form)
{
    if (form) {
        QObject::disconnect(g_sessionEnd);
        unwireDialogs();
    }
    CoreWiring::UnwireExternalControl(core);
}

} // namespace Wiring
