#pragma once
// The properties of a text label: text, alignment, font, fill and frame.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TColorBox;
class TFontButton;
class TGrLabel;

class TGrLabelCfgForm : public QDialog {
    Q_OBJECT
public:
    explicit TGrLabelCfgForm(QWidget *parent = nullptr);

    QPlainTextEdit *edText;
    QComboBox *cbHAlign;
    QComboBox *cbVAlign;
    TFontButton *btFont;
    QCheckBox *cbAutoSize;
    QCheckBox *cbBrush;
    TColorBox *clBrush;
    QSpinBox *edShadow;
    QCheckBox *cbFrame;
    TColorBox *clFrame;
    QSpinBox *edThickness;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    void Load(const TGrLabel &label, bool editable);
    // An empty text is never auto-sized; an empty label without fill keeps
    // its frame, so that it stays visible.
    void Store(TGrLabel &label) const;

private:
    void updateEnabled();
    bool editable_ = true;
};

namespace GrLabelCfgUnit {
// True on OK, the label then changed and an undo step recorded.
bool Configure(TGrLabel &label);
} // namespace GrLabelCfgUnit
