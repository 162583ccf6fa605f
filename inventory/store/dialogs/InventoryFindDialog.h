#pragma once
// "Find": the criteria of the search in the inventory window, kept in
// [Search] of "Inventory.ini".
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct TInventoryOptions;

class TInventoryFindForm : public QDialog {
    Q_OBJECT
public:
    explicit TInventoryFindForm(QWidget *parent = nullptr);

    void Load(const TInventoryOptions &o);
    void Store(TInventoryOptions &o) const;

    QLineEdit *edTextToFind;
    QCheckBox *cbCaseSensitive;
    QCheckBox *cbWholeWordsOnly;
    QRadioButton *cbFromCursor;
    QRadioButton *cbEntireScope;
    QCheckBox *cbByHostName;
    QCheckBox *cbByUserName;
    QCheckBox *cbByIPAddress;
    QCheckBox *cbByMACAddress;
    QCheckBox *cbByHardwareName;
    QCheckBox *cbBySoftwareName;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;
};

namespace InventoryFindDialog {
// The dialog over the search settings; on OK they are taken over and saved.
// True on OK.
bool Process(QWidget *parent);
} // namespace InventoryFindDialog
