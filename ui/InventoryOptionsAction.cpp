#include "InventoryOptionsAction.h"

#include "InventoryOptionsDialog.h"

#include <QPointer>
#include <QWidget>

namespace InventoryOptionsAction {

void Install(ActionsUnit::THandlerScope &handlers, QWidget *window)
{
    QPointer<QWidget> parent(window);
    handlers.Set(QStringLiteral("actInventoryOptions"), [parent] {
        // A second press while the dialog is open (the key reaches the main
        // window) must not stack another copy over the first.
        static bool open = false;
        if (open)
            return;
        open = true;
        InventoryOptionsDialog::ChangeData(parent);
        open = false;
    });
}

} // namespace InventoryOptionsAction
