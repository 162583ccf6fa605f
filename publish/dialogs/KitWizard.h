#pragma once
// The "Create Setup" wizard: which settings files and whether the collected
// inventories go into the kit, then where the kit is written.
#include <QDialog>
#include <QString>

class QCheckBox;
class QPushButton;

class TCreateSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreateSetupForm(QWidget *parent = nullptr);

    QCheckBox *cbGeneral;
    QCheckBox *cbToolBar;
    QCheckBox *cbSharewick;
    QCheckBox *cbNotification;
    QCheckBox *cbPortScan;
    QCheckBox *cbInventory;
    QCheckBox *cbInventoryFolder;
    QPushButton *btHelp;
    QPushButton *btNext;
    QPushButton *btCancel;

    // The kit's file name once Next found one the user accepted.
    QString FileName;

private:
    void btNextClick();
};

namespace KitWizard {

// The wizard preset from the remembered choices; on OK the choices and the
// kit's name are remembered, the main settings saved and the kit written.
// True when a kit was asked for.
bool CreateSetup();

} // namespace KitWizard
