#pragma once
// Switches the automatic exports on and off: the daily database export and
// the web-site update after each received inventory.
#include <QDialog>

class QCheckBox;
class QPushButton;

class TInventorySchedulerForm : public QDialog {
    Q_OBJECT
public:
    explicit TInventorySchedulerForm(QWidget *parent = nullptr);

    QCheckBox *cbADODatabase;
    QCheckBox *cbWebSite;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;
};

namespace InventorySchedulerFormUnit {
// The dialog; on OK the two settings are taken over and saved. No daily
// export starts while it is open. True on OK.
bool ChangeData(QWidget *parent);
} // namespace InventorySchedulerFormUnit
