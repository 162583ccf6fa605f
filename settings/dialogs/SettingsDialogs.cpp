/*
 * Points each record type's configure hook, the key prompt and the lock wizard to their dialogs,
 * and defines the joins through which those dialogs reach the plug-in list, plug-in needs, probing
 * and the line-type editor. Install and Uninstall affect the same eight hooks, while the four
 * joins defined here are left to whoever installs them.
 */
#include "SettingsDialogs.h"

#include "DeviceCfgUnit.h"
#include "DeviceUnit.h"
#include "ExternalCommandCfgUnit.h"
#include "ExternalCommandUnit.h"
#include "GetKeysFormUnit.h"
#include "GetKeysUnit.h"
#include "GrLabelCfgUnit.h"
#include "GrLabelUnit.h"
#include "GroupCfgUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "LineCfgUnit.h"
#include "LineTypeUnit.h"
#include "LineUnit.h"
#include "LockFormUnit.h"
#include "LockUnit.h"
#include "UiHost.h"

namespace SettingsDialogs {

namespace {

// A line type has only its name to edit.
bool configureLineType(TLineType &type)
{
    // Edits a copy, so a cancelled prompt leaves the type's name unchanged and false tells the
    // caller nothing changed.
    QString name = type.Name;
    if (!UiHost().InputQuery(Msg(QStringLiteral("LineTypeProperties")), Msg(QStringLiteral("Name")), name))
        return false;
    type.Name = name;
    return true;
}

} // namespace

TJoin<QList<IPluginInfo *>()> Plugins{"SettingsDialogs::Plugins", TJoinBy::Window};
TJoin<TPluginNeeds(const IPluginInfo &plugin)> PluginNeeds{"SettingsDialogs::PluginNeeds", TJoinBy::Window};
TJoin<void()> ProbeSelected{"SettingsDialogs::ProbeSelected", TJoinBy::Window};
TJoin<bool()> EditLineTypes{"SettingsDialogs::EditLineTypes", TJoinBy::Window};

void Install()
{
    TGroup::ConfigureHook.Install(GroupCfgUnit::Configure);
    TLineType::ConfigureHook.Install(configureLineType);
    TExternalCommand::ConfigureHook.Install(ExternalCommandCfgUnit::Configure);
    TDevice::ConfigureHook.Install(DeviceCfgUnit::Configure);
    TPolyLine::ConfigureHook.Install(LineCfgUnit::Configure);
    TGrLabel::ConfigureHook.Install(GrLabelCfgUnit::Configure);
    GetKeysUnit::GetKeysHook.Install(GetKeysFormUnit::GetKeys);
    LockUnit::LockWizard.Install(LockUnit::RunLockWizard);
}

void Uninstall()
{
    // Removes exactly the eight hooks that Install set, so a hook added to Install needs its own
    // Uninstall line here too.
    TGroup::ConfigureHook.Uninstall();
    TLineType::ConfigureHook.Uninstall();
    TExternalCommand::ConfigureHook.Uninstall();
    TDevice::ConfigureHook.Uninstall();
    TPolyLine::ConfigureHook.Uninstall();
    TGrLabel::ConfigureHook.Uninstall();
    GetKeysUnit::GetKeysHook.Uninstall();
    LockUnit::LockWizard.Uninstall();
}

} // namespace SettingsDialogs
