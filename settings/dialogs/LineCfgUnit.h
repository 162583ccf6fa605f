#pragma once
// The properties of a cable line: pen, type, length, cabling date and hint.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class TColorBox;
class THintEditor;
class TPolyLine;

class TCfgLineForm : public QDialog {
    Q_OBJECT
public:
    explicit TCfgLineForm(QWidget *parent = nullptr);

    QToolButton *btStyle[5];
    TColorBox *clColor;
    QSpinBox *edThickness;
    QComboBox *edType;
    QToolButton *btCfgType;
    QSpinBox *edLength;
    QCheckBox *cbCabiningDate;
    QDateEdit *edCabiningDate;
    THintEditor *HintEditor;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // editable False: view only, nothing can be changed or stored.
    void Load(const TPolyLine &line, bool editable);
    // Into the line, and into what the next new line takes.
    void Store(TPolyLine &line) const;
    int SelectedStyle() const;
    int SelectedTypeID() const;

private:
    void fillTypes(int typeID);
    QList<QWidget *> properties_;
};

namespace LineCfgUnit {
// The dialog on a line of an open map (view only unless the map is in edit
// mode); True on OK, the line then changed and an undo step recorded.
bool Configure(TPolyLine &line);
} // namespace LineCfgUnit
