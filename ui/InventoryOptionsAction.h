#pragma once
// The command "Inventory Options": opens the inventory's options dialog.
#include "ActionsUnit.h"

class QWidget;

namespace InventoryOptionsAction {
// Installs the command's handler in the scope; the dialog opens over window.
void Install(ActionsUnit::THandlerScope &handlers, QWidget *window);
} // namespace InventoryOptionsAction
