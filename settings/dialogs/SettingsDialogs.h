#pragma once
// The windows of the settings and map records, reached from the model
// through the joins that Install sets. What the dialogs need of units above
// this one comes in through the joins below, which the desktop's wiring
// installs; anything left uninstalled is simply not offered.
#include "Join.h"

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

// The installed probe plug-ins, in their order.
extern TJoin<QList<IPluginInfo *>()> Plugins;
extern TJoin<TPluginNeeds(const IPluginInfo &plugin)> PluginNeeds;
// Probes the selected devices of the current map at once, so that a device
// just given an address shows its state without waiting for the cycle.
extern TJoin<void()> ProbeSelected;
// Opens the editor of the line-type list; True when the list changed.
extern TJoin<bool()> EditLineTypes;

// Installs the dialogs of device types, line types, external commands,
// devices, lines and labels, the placeholder prompt and the lock wizard
// into the records' joins.
void Install();
// Removes them again: the records go back to answering False. The joins
// above are their installer's to remove.
void Uninstall();

} // namespace SettingsDialogs
