#pragma once
// The windows of the settings and map records, reached from the model
// through the hooks that Install sets. What the dialogs need of units above
// this one comes in through THooks; anything left unset is simply not
// offered.
#include <QList>
#include <functional>

class IPluginInfo;

namespace SettingsDialogs {

// What a probe plug-in asks of the devices that use it.
struct TPluginNeeds {
    bool Port = false;
    bool UserName = false;
    bool Password = false;
    bool Params = false;
};

struct THooks {
    // The installed probe plug-ins, in their order.
    std::function<QList<IPluginInfo *>()> Plugins;
    std::function<TPluginNeeds(const IPluginInfo &plugin)> PluginNeeds;
    // Probes the selected devices of the current map at once, so that a device
    // just given an address shows its state without waiting for the cycle.
    std::function<void()> ProbeSelected;
    // Opens the editor of the line-type list; True when the list changed.
    std::function<bool()> EditLineTypes;
};

// Installs the dialogs of device types, line types, external commands,
// devices, lines and labels, the placeholder prompt and the lock wizard, and
// keeps the hooks.
void Install(THooks hooks = {});
// Removes them again: the records go back to answering False.
void Uninstall();
THooks &Hooks();

} // namespace SettingsDialogs
