#pragma once
// The lock wizard and the guard that the lock puts on every settings and
// properties dialog.
#include "LockUnit.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// Page 1 chooses the way of locking, page 2 takes the unlock password twice.
class TLockForm : public QDialog {
    Q_OBJECT
public:
    explicit TLockForm(QWidget *parent = nullptr);

    QLabel *lbNote;
    QStackedWidget *Pages;
    QRadioButton *rbLockTheWholeApp;
    QRadioButton *rbForbitChanges;
    QRadioButton *rbForbidMoving;
    QCheckBox *cbAutomaticallyUnlock;
    QLineEdit *edPassword1;
    QLineEdit *edPassword2;
    QPushButton *btBack;
    QPushButton *btNext;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(const LockUnit::TLockChoice &choice);
    void Store(LockUnit::TLockChoice &choice) const;

    void btNextClick();
    void btBackClick();
};

namespace LockUnit {
// Guards the form's "btOK" while changes are locked at this moment: its
// click then asks the unlock password first and closes the form with OK only
// on the right one. A form made while nothing was locked stays unguarded.
void Process(QWidget *form);
// The wizard for LockUnit::Lock.
bool RunLockWizard(TLockChoice &choice);
} // namespace LockUnit
