#include "DialogHooks.h"

#include "DeviceUnit.h"
#include "FARUnit.h"
#include "LumchatUnit.h"
#include "MapsServer.h"
#include "MapsServerLoginDialog.h"
#include "PluginsUnit.h"
#include "SettingsDialogs.h"
#include "TotalCmdUnit.h"

#include <QApplication>

void InstallDialogHooks(bool withWindows)
{
    DeviceUnit::SetHandOffs({TotalCmdUnit::Open, FARUnit::Open, LumchatUnit::SelectInLumchat});
    if (!withWindows)
        return;
    // A newer master copy is offered only when no other box is open.
    MapsServer::SetModalCheck([] { return QApplication::activeModalWidget() != nullptr; });
    MapsServer::SetAskLogin([](QString &user, QString &password) {
        return MapsServerLoginDialog::AskLogin(user, password, QApplication::activeWindow());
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
        if (const auto *p = dynamic_cast<const TPlugin *>(&info)) {
            needs.Port = p->PortRequired;
            needs.UserName = p->UserNameRequired;
            needs.Password = p->PasswordRequired;
            needs.Params = p->ParamsRequired;
        }
        return needs;
    };
    SettingsDialogs::Install(std::move(hooks));
}
