#pragma once
// Pieces the inventory's options dialog and its field and journal editors
// build with alike.
#include "InventoryOptionsDialog.h"

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QListWidget;
class QPushButton;
class QWidget;

namespace InventoryOptionsParts {

QPushButton *button(QWidget *parent, const char *name, const char *text);
// A list with a column of buttons at its right; only the buttons named are
// made ("Add", "Delete", "Edit", "Up", "Down", "Clear").
TListButtons listPanel(QWidget *parent, QBoxLayout *layout, const char *name,
                       std::initializer_list<const char *> buttons);
// Enables the buttons as the selection allows.
void updatePanel(const TListButtons &p);
// The captions of the group's fields, the row select chosen (kept in range).
void fillGroup(QListWidget *list, const TICPEditors &group, int select);
// Add, Delete, Edit, Up and Down of a list of fields, on the group that
// group() gives at the time of the click.
void wireFields(QWidget *owner, const TListButtons &p, std::function<TICPEditors *()> group);

} // namespace InventoryOptionsParts
