#pragma once
// The editor of a device's extra addresses.
#include <QDialog>

class QListWidget;
class QPushButton;
class TAddresses;

class TAddressesForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddressesForm(QWidget *parent = nullptr);

    QListWidget *edAddresses;
    QPushButton *btAdd;
    QPushButton *btEdit;
    QPushButton *btDelete;
    QPushButton *btClear;
    QPushButton *btCopy;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(const TAddresses &addresses);
    // Every address new: positions and states start at their defaults.
    void Store(TAddresses &addresses) const;
    QStringList Texts() const;

    void btAddClick();
    void btEditClick();
    void btDeleteClick();
    void btClearClick();
    void btCopyClick();

private:
    void updateButtons();
    // The row holding the address, letter case ignored; -1 when none.
    int find(const QString &address) const;
};

namespace AddressesUnit {
// The dialog on the list; True on OK, the list then rebuilt from it.
bool ChangeData(TAddresses &addresses);
} // namespace AddressesUnit
