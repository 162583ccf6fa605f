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
#include "HookRegistry.h"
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
    QString name = type.Name;
    if (!UiHost().InputQuery(Msg(QStringLiteral("LineTypeProperties")), Msg(QStringLiteral("Name")), name))
        return false;
    type.Name = name;
    return true;
}

} // namespace

THooks &Hooks()
{
    static THooks hooks;
    return hooks;
}

void Install(THooks hooks)
{
    HookRegistry::Note("SettingsDialogs.h:Install", bool(hooks.Plugins));
    Hooks() = std::move(hooks);
    TGroup::ConfigureHook = GroupCfgUnit::Configure;
    TLineType::ConfigureHook = configureLineType;
    TExternalCommand::ConfigureHook = ExternalCommandCfgUnit::Configure;
    TDevice::ConfigureHook = DeviceCfgUnit::Configure;
    TPolyLine::ConfigureHook = LineCfgUnit::Configure;
    TGrLabel::ConfigureHook = GrLabelCfgUnit::Configure;
    GetKeysUnit::SetGetKeysHook(GetKeysFormUnit::GetKeys);
    LockUnit::SetLockWizard(LockUnit::RunLockWizard);
}

void Uninstall()
{
    HookRegistry::Note("SettingsDialogs.h:Install", false);
    Hooks() = THooks();
    TGroup::ConfigureHook = nullptr;
    TLineType::ConfigureHook = nullptr;
    TExternalCommand::ConfigureHook = nullptr;
    TDevice::ConfigureHook = nullptr;
    TPolyLine::ConfigureHook = nullptr;
    TGrLabel::ConfigureHook = nullptr;
    GetKeysUnit::SetGetKeysHook(nullptr);
    LockUnit::SetLockWizard(nullptr);
}

} // namespace SettingsDialogs
