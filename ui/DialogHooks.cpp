#include "DialogHooks.h"

#include "DeviceUnit.h"
#include "FARUnit.h"
#include "InventoryADOFormUnit.h"
#include "InventoryDatabaseUnit.h"
#include "LumchatUnit.h"
#include "PluginsUnit.h"
#include "SettingsDialogs.h"
#include "TotalCmdUnit.h"

void InstallDialogHooks(bool withWindows)
{
    DeviceUnit::SetHandOffs({TotalCmdUnit::Open, FARUnit::Open, LumchatUnit::SelectInLumchat});
    if (!withWindows)
        return;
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
    // The daily database export shows its dialog, which closes by itself.
    InventoryDatabaseUnit::SetAutomaticExportHandler([] { InventoryADOFormUnit::BeginADOExport(true); });
}
