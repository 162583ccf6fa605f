#pragma once
// The "Map Information" window: the current map's modification time and
// author, and counts of its devices by type and of its lines by line type;
// a row can be selected on the map.
#include "MapStatisticsUnit.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TMap;

namespace MapInfoUnit {

// Returns True when the window closed with OK and the author was changed
// (author then holds the new text). An invalid time shows no date.
bool ChangeData(const QDateTime &modificationTime, QString &author, QWidget *parent = nullptr);
// The window's entry for the current map: a changed author is kept with
// the map, which then needs saving.
bool ShowMapInformation(QWidget *parent = nullptr);

} // namespace MapInfoUnit

class TMapInfoForm : public QDialog
{
    Q_OBJECT
public:
    TMapInfoForm(TMap &map, QWidget *parent = nullptr);

    QLineEdit *edDate;
    QLineEdit *edAuthor;
    QCheckBox *cbOnlySelected;
    QTreeWidget *edDevices;
    QTreeWidget *edLines;
    QPushButton *btSelect;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // Counts again as the check box says.
    void UpdateStatistics();
    // Selects on the map the objects of the current row of the list that
    // has the focus last (devices first).
    void SelectRow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMap &map_;
    MapStatisticsUnit::TStatistics stats_;
    QTreeWidget *lastList_ = nullptr;
};
