#include "Wiring.h"

#include "APIUnit.h"
#include "ActionHandlers.h"
#include "ActionsUnit.h"
#include "CollectionControl.h"
#include "Config.h"
#include "DNSUnit.h"
#include "DeviceUnit.h"
#include "DevicePopup.h"
#include "SearchUnit.h"
#include "FARUnit.h"
#include "FormTextsUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryAction.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryWindow.h"
#include "LanguageUnit.h"
#include "LockUnit.h"
#include "LumchatUnit.h"
#include "MainCore.h"
#include "MainActions.h"
#include "MainFormUnit.h"
#include "MainWindowHooks.h"
#include "MapEditing.h"
#include "MapsServer.h"
#include "MapsServerLoginDialog.h"
#include "MapsUnit.h"
#include "MinimizeMainUnit.h"
#include "MsgTransport.h"
#include "NotifyDialogsUnit.h"
#include "OptionsDialog.h"
#include "PictureExport.h"
#include "PluginsUnit.h"
#include "ProbeDialogs.h"
#include "SettingsDialogs.h"
#include "SettingsNotice.h"
#include "SharewickDialogs.h"
#include "SuperHintUnit.h"
#include "SysUnit.h"
#include "TotalCmdUnit.h"
#include "TraceRoutePanel.h"
#include "WaveSound.h"
#include "WindowPickerUnit.h"
#include "X11WindowList.h"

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
SettingsNotice::TSubscribers::TToken g_settingsToken = 0;

// --- both shapes --------------------------------------------------------------

void wireModel(TQuorvelMainCore &core)
{
    // A language chosen at run time retranslates the open windows.
    InstallFormTranslation();
    // A device's address handed to outside programs.
    DeviceUnit::SetHandOffs({TotalCmdUnit::Open, FARUnit::Open, LumchatUnit::SelectInLumchat});
    // The chat program gets the address the name cache knows.
    LumchatUnit::SetNameCacheHook([](const QString &address) { return DNSUnit::Get(address); });
    // After a hit the chat program's window comes forward; one that shows
    // none, or a desktop without a window manager, is left as it is.
    LumchatUnit::SetBringForwardHook([](const QString &window) {
        QString error;
        X11WindowList::ActivateWindowOfProcess(MsgTransport::SocketPid(window), error);
    });
    // The cycle's picture exports.
    core.Cycle().ExportToFile = [](const QString &fileName, int format) {
        PictureExport::ExportToFile(fileName, format, false);
    };
    // Other programs of this user drive the model through the external
    // control interface, with or without a window.
    core.SetAPIRequestHandler(APIUnit::ProcessAPIRequest);
}

void unwireModel(TQuorvelMainCore &core)
{
    core.SetAPIRequestHandler(nullptr);
    core.Cycle().ExportToFile = nullptr;
    LumchatUnit::SetBringForwardHook(nullptr);
    LumchatUnit::SetNameCacheHook(nullptr);
    DeviceUnit::SetHandOffs({});
    LanguageUnit::SetRetranslateHook(nullptr);
}

// --- the desktop --------------------------------------------------------------

void wireDialogs(TQuorvelMainCore &core, TQuorvelMainForm &form)
{
    TQuorvelMainCore *c = &core;
    TQuorvelMainForm *f = &form;
    // A save picker open while the program began closing lets the close go on.
    SetCloseMainWindowHandler([f] { QTimer::singleShot(0, f, [f] { f->close(); }); });
    // The sound thread asks for it; the desktop's beep belongs to the main thread.
    WaveSound::SetBeepFallback([] { QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }); });
    // A newer master copy is offered, and an external request served, only
    // when no other box is open.
    MapsServer::SetModalCheck(modalOpen);
    APIUnit::SetModalCheck(modalOpen);
    MapsServer::SetAskLogin([](QString &user, QString &password) {
        return MapsServerLoginDialog::AskLogin(user, password, QApplication::activeWindow());
    });
    // A notification message's device is pointed out on the map.
    NotifyDialogs::Install([c](TDevice *device) {
        c->ShowAppMainForm();
        c->SuperSelectDevice(device);
    });
    // The mail server of the notifications is edited on the options
    // dialog's mail page.
    NotifyDialogs::SetEMailOptionsHook([f, c] {
        Config::Values().LastCfgPage = quint8(kMailServerPage);
        OptionsDialog::ChangeData(dialogParent(f));
        c->Cycle().Reset();
    });
    // The record dialogs learn what the plug-ins need.
    SettingsDialogs::THooks hooks;
    hooks.Plugins = [] {
        QList<IPluginInfo *> list;
        for (TPlugin *p : PluginsUnit::Plugins())
            list << p;
        return list;
    };
    hooks.PluginNeeds = [](const IPluginInfo &info) {
        SettingsDialogs::TPluginNeeds needs;
        if (const auto *p = dynamic_cast<const TPlugin *>(&info)) {
            needs.Port = p->PortRequired;
            needs.UserName = p->UserNameRequired;
            needs.Password = p->PasswordRequired;
            needs.Params = p->ParamsRequired;
        }
        return needs;
    };
    // A device just given an address shows its state without waiting for
    // the cycle.
    hooks.ProbeSelected = [c] { c->Cycle().actPingDeviceExecute(); };
    // The line dialog's type button edits the list on the options dialog's
    // line-type page.
    hooks.EditLineTypes = [f] {
        Config::Values().LastCfgPage = quint8(kLinesPage);
        return OptionsDialog::ChangeData(dialogParent(f));
    };
    SettingsDialogs::Install(std::move(hooks));
    // New settings reach the trace-route panel's timer.
    g_settingsToken = SettingsNotice::Changed().Subscribe([f](TSettingsFile) {
        if (f->Editing)
            f->Editing->TraceRoute()->UpdateTraceRouteTimer();
    });
    // The probe dialogs keep their changes only past the lock.
    ProbeDialogs::SetCanChangeHook(LockUnit::CheckCanClose);
    // The share watcher's window; the tray follows each merge.
    SharewickDialogs::THooks watcher;
    watcher.Changed = [c](bool, bool) { c->UpdateTrayIcon(); };
    watcher.SelectOnMap = [c](const QString &computer) {
        TDevice *device = SearchUnit::FindComputer(computer);
        if (device)
            c->SuperSelectDevice(device);
        return device != nullptr;
    };
    watcher.PickAppTitle = [](QString &title, QWidget *parent) { return GetAppTitleUnit::GetAppTitle(title, parent); };
    watcher.CanChange = LockUnit::CheckCanClose;
    SharewickDialogs::Install(std::move(watcher));
    // The maps server's master copy of the current map enables its command.
    ActionsUnit::InputHooks().HasServerCopy = [] { return MapsServer::CurrentMapHasMaster(); };
    // The inventory window and its collection control learn the open map.
    CollectionControl::SetMapSource(InventoryAction::MapSource());
    TInventoryWindow::SetMapLink([c](const QStringList &addresses) { return InventoryAction::SelectOnMap(*c, addresses); });
    // The hint of that device while the mouse is over a computer.
    TInventoryWindow::SetMapHint([](const QStringList &addresses) {
        const TDevice *device = SearchUnit::GetDeviceByAddresses(addresses);
        return device ? device->GetHint() : QString();
    });
    TInventoryWindow::SetDialogs(InventoryAction::Dialogs());
    // The device menu's Inventory opens the window on that computer.
    TDevicePopup::SetShowInventoryHook([f](TDevice *device) { InventoryAction::ShowFor(f, device); });
    // The daily database export shows its dialog, which closes by itself.
    InventoryDatabaseUnit::SetAutomaticExportHandler([] { InventoryADOFormUnit::BeginADOExport(true); });
    // Minimising the scanner, the wizard or the share watcher minimises the
    // program.
    MinimizeMainUnit::SetMinimizeMainHandler([c] { c->MinimizeMainForm(); });
    // The Lock command's caption and the tray's menu follow the lock.
    LockUnit::SetLockChangedHook([f] { f->UpdateLockState(); });
    // A refused password while the whole program is locked puts the window
    // away again.
    LockUnit::SetWholeAppRefusedHandler([c] { c->MinimizeMainForm(); });
}

void unwireDialogs()
{
    SettingsDialogs::Uninstall();
    LockUnit::SetLockChangedHook(nullptr);
    LockUnit::SetWholeAppRefusedHandler(nullptr);
    MinimizeMainUnit::SetMinimizeMainHandler(nullptr);
    InventoryDatabaseUnit::SetAutomaticExportHandler(nullptr);
    TDevicePopup::SetShowInventoryHook(nullptr);
    TInventoryWindow::SetDialogs({});
    TInventoryWindow::SetMapLink(nullptr);
    TInventoryWindow::SetMapHint(nullptr);
    CollectionControl::SetMapSource({});
    ActionsUnit::InputHooks().HasServerCopy = nullptr;
    SharewickDialogs::Install({});
    ProbeDialogs::SetCanChangeHook(nullptr);
    SettingsNotice::Changed().Unsubscribe(g_settingsToken);
    NotifyDialogs::SetEMailOptionsHook(nullptr);
    MapsServer::SetAskLogin(nullptr);
    APIUnit::SetModalCheck(nullptr);
    MapsServer::SetModalCheck(nullptr);
    WaveSound::SetBeepFallback(nullptr);
    SetCloseMainWindowHandler(nullptr);
}

} // namespace

namespace Wiring {

void Wire(TQuorvelMainCore &core, TQuorvelMainForm *form)
{
    wireModel(core);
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
    unwireModel(core);
}

} // namespace Wiring
