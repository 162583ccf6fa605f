#pragma once
// The main window's inventory command: the inventory window, and what its
// collection control learns of the open map. Wiring.cpp joins them.
#include "ActionsUnit.h"
#include "CollectionControl.h"
#include "InventoryWindow.h"

#include <QStringList>

#include <functional>

class QWidget;
class TDevice;
class TQuorvelMainCore;

namespace InventoryAction {
// Installs the handler of "actInventory" through set.
void Install(QWidget *window, const std::function<void(const QString &, ActionsUnit::THandler)> &set);
// The open map's device types and computers, for the collection control.
std::vector<CollectionControl::TDeviceType> MapTypes();
void MarkTypeUsed(int index, bool used);
std::vector<InventoryMergeUnit::TMapComputer> MapComputers();
// Selects the map device of one of the addresses; false when none is found.
bool SelectOnMap(TQuorvelMainCore &core, const QStringList &addresses);
// The options dialog the inventory window opens, on that page (0: the last
// one shown).
bool OpenOptions(QWidget *parent, int page);
// The inventory window on that device's computer.
void ShowFor(QWidget *window, TDevice *device);
} // namespace InventoryAction
