#pragma once
// The main window's inventory command: the inventory window, and what its
// collection control learns of the open map.
#include "ActionsUnit.h"

#include <functional>

class QWidget;

namespace InventoryAction {
// Installs the handler of "actInventory" through set.
void Install(QWidget *window, const std::function<void(const QString &, ActionsUnit::THandler)> &set);
} // namespace InventoryAction
