#pragma once
// The collection-control dialog: stored computers whose inventory is old, and
// devices of the open map that have no inventory at all.
#include "InventoryMergeUnit.h"
#include "Join.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QSpinBox;

namespace CollectionControl {

// A device type of the open map that can count as a computer.
struct TDeviceType {
    QString Caption;
    // Use in inventory control.
    bool Used = false;
};
// What the dialog learns of the open map; the desktop's wiring installs each.
// The types used by the map's devices, once each.
extern TJoin<std::vector<TDeviceType>()> MapTypes;
// Writes the flag of the type at that index of MapTypes.
extern TJoin<void(int index, bool used)> MarkTypeUsed;
// The map's devices whose type counts and that have an address.
extern TJoin<std::vector<InventoryMergeUnit::TMapComputer>()> MapComputers;
extern TJoin<bool(const QString &mapAddress, const QString &recordAddress)> SameHost;

} // namespace CollectionControl

class TCollectionControlForm : public QDialog {
    Q_OBJECT
public:
    explicit TCollectionControlForm(QWidget *parent = nullptr);

    // Refills the chosen halves.
    void UpdateData(bool collected, bool uncollected);

    QSpinBox *edDays;
    QListWidget *lbTypes;
    QListWidget *lbCollected;
    QLabel *lbCollectedTotal;
    QListWidget *lbUncollected;
    QLabel *lbUncollectedTotal;

private:
    int updating_ = 0;
};

namespace CollectionControl {
// The dialog, modal; its changes are kept as they are made.
void ViewCollectionControl(QWidget *parent);
} // namespace CollectionControl
