/*
 * Connects lower units to the dialogs, sound, mail and outside programs they cannot reach
 * themselves, by handing each unit's setter a callback that it calls later. The device hand-offs
 * and the notification sound and e-mail hooks are installed in every run. The beep fallback, the
 * maps server's modal check and login prompt, the notification dialogs' device selection, the
 * settings dialogs' plug-in queries and the automatic export handler are installed only with
 * windows.
 */
#include "DialogHooks.h"

#include "DeviceUnit.h"
#include "FARUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryDatabaseUnit.h"
#include "LumchatUnit.h"
#include "MainCore.h"
#include "MapsServer.h"
#include "MapsServerLoginDialog.h"
#include "NotifyDialogsUnit.h"
#include "PluginsUnit.h"
#include "SettingsDialogs.h"
#include "SmtpUnit.h"
#include "SoundUnit.h"
#include "TotalCmdUnit.h"
#include "WaveSound.h"

#include <QApplication>

void InstallDialogHooks(bool withWindows)
{
    // These three are set before the headless return, so a run without windows gets them too.
    DeviceUnit::SetHandOffs({TotalCmdUnit::Open, FARUnit::Open, LumchatUnit::SelectInLumchat});
    NotificationUnit::SetSoundHook(SoundUnit::PlaySoundFile);
    NotificationUnit::SetEMailHook(SmtpUnit::SendMail);
    if (!withWindows)
        return;
    // The sound thread asks for it; the desktop's beep belongs to the main thread.
    WaveSound::SetBeepFallback([] { QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }); });
    // A newer master copy is offered only when no other box is open.
    MapsServer::SetModalCheck([] { return QApplication::activeModalWidget() != nullptr; });
    // The dialog fills user and password through the references, and its result is what the server
    // gets back.
    MapsServer::SetAskLogin([](QString &user, QString &password) {
        return MapsServerLoginDialog::AskLogin(user, password, QApplication::activeWindow());
    });
    // The main form is brought forward only when the main window is the core; the device is then
    // selected on whatever main window exists, and with none nothing happens.
    NotifyDialogs::Install([](TDevice *device) {
        if (auto *core = dynamic_cast<TQuorvelMainCore *>(MapHooks::MainWindow()))
            core->ShowAppMainForm();
        if (IMainWindow *w = MapHooks::MainWindow())
            w->SuperSelectDevice(device);
    });
    SettingsDialogs::THooks hooks;
    hooks.Plugins = [] {
        QList<IPluginInfo *> list;
        for (TPlugin *p : PluginsUnit::Plugins())
            list << p;
        return list;
    };
    hooks.PluginNeeds = [](const IPluginInfo &info) {
        SettingsDialogs::TPluginNeeds needs;
        // Only a TPlugin carries the requirement flags; any other IPluginInfo yields a
        // default-constructed TPluginNeeds.
        if (const auto *p = dynamic_cast<const TPlugin *>(&info)) {
            needs.Port = p->PortRequired;
            needs.UserName = p->UserNameRequired;
            needs.Password = p->PasswordRequired;
            needs.Params = p->ParamsRequired;
        }
        return needs;
    };
    // The hooks are moved in, so the local must not be used after this call.
    SettingsDialogs::Install(std::move(hooks));
    // The daily database export shows its dialog, which closes by itself.
    InventoryDatabaseUnit::SetAutomaticExportHandler([] { InventoryADOFormUnit::BeginADOExport(true); });
}
