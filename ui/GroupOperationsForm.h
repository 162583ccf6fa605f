#pragma once
// The "Group Operations" wizard on the devices of the current map: choose
// an operation, its details, and the devices it applies to.
#include "GroupOperationsUnit.h"

#include <QDialog>
#include <QSize>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TMap;

class TGroupOperationsForm : public QDialog
{
    Q_OBJECT
public:
    TGroupOperationsForm(const TMap &map, QWidget *parent = nullptr);

    QStackedWidget *Notebook;
    QLabel *lbHeader;
    // Page 1
    QRadioButton *cbArrange;
    QRadioButton *cbChangeType;
    QRadioButton *cbNames;
    QRadioButton *cbAddresses;
    // Page 2
    QRadioButton *cbFromLeft;
    QRadioButton *cbTopDown;
    QCheckBox *cbRight;
    // Page 3
    QComboBox *edGroups;
    // Page 4
    QRadioButton *cbAll;
    QRadioButton *cbSelected;
    QRadioButton *cbType;
    QComboBox *edFinalGroups;
    QRadioButton *cbUnknown;
    QPushButton *btBack;
    QPushButton *btNext;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // The choice as the controls show it.
    GroupOperationsUnit::TGroupOperation Operation() const;
    int Page() const;
    void Next();
    void Back();

private:
    void showPage(int page);
    void updateControls();
};

namespace GroupOperationsForm {

// The wizard on the current map; on Finish the operation is applied (with
// an undo step). client is the map area's size for arranging. True when
// something was applied.
bool Process(QSize client, QWidget *parent = nullptr);
// The arrange commands: every device of the current map, or the selected
// ones when some are selected, rows first or columns first.
void ArrangeDevices(bool topDown, bool right, QSize client);

} // namespace GroupOperationsForm
