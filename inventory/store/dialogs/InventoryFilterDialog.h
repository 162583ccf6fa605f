#pragma once
// "Inventory Filters": what the collection gathers, the twelve filters of
// [Filters] and one check per device class. Both lists share one pop-up menu
// with "Select All" and "Unselect All" for the list it was opened on.
#include "InventoryCollectUnit.h"

#include <QDialog>
#include <vector>

class QListWidget;
class QMenu;
class QPushButton;

namespace InventoryFilterDialog {

// One collection filter as the lists show it (Text and Flag).
using TFilterItem = TInventoryFilterDef;
// The twelve filters in the order they are shown.
const std::vector<TFilterItem> &FilterItems();

} // namespace InventoryFilterDialog

class TInventoryFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TInventoryFilterForm(QWidget *parent = nullptr);

    // Checks the twelve filters and every class as the settings say.
    void Load(const TInventoryFilters &filters);
    // The filters and every class's Collect flag take the check states.
    void Store(TInventoryFilters &filters) const;
    // Opens the shared menu for a list (at the cursor; tests call the
    // entries through menuSelectAllClick).
    void ShowMenu(QListWidget *list, const QPoint &globalPos);
    // Checks or unchecks every item of the list the menu was opened on.
    void menuSelectAllClick(bool check);

    QListWidget *edFilters;
    QListWidget *edHardWare;
    QMenu *menuPopup;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

private:
    QListWidget *menuList_ = nullptr;
};

namespace InventoryFilterDialog {
// The dialog over the settings; on OK they are taken over and saved. True
// on OK.
bool ChangeData(QWidget *parent);
} // namespace InventoryFilterDialog
