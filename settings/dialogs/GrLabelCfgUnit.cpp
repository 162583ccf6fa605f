/*
 * Edits a map text label. The constructor puts a text box beside three groups (text layout, fill,
 * frame) above the standard buttons. Load copies a TGrLabel into the widgets and fixes whether
 * they may change; Store copies them back with two adjustments. updateEnabled keeps the enabled
 * states in step with the editable flag and the fill and frame boxes. It runs at the end of each
 * Load and whenever either box toggles. Configure hands the form type to
 * ObjectDialog::ConfigureOnMap.
 */
#include "GrLabelCfgUnit.h"
#include "DebugUnit.h"

#include "ControlsUnit.h"
#include "GrLabelUnit.h"
#include "MyStrUnit.h"
#include "ObjectDialogUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TGrLabelCfgForm::TGrLabelCfgForm(QWidget *parent) : QDialog(parent)
{
    Trace("GLCU.TGLCF.FormCreate");
    setObjectName(QStringLiteral("GrLabelCfgForm"));
    setWindowTitle(QStringLiteral("Label Properties"));

    edText = new QPlainTextEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves focus instead of inserting a tab character into the text.
    edText->setTabChangesFocus(true);

    cbHAlign = new QComboBox(this);
    cbHAlign->setObjectName(QStringLiteral("cbHAlign"));
    // Item order is the stored index: 0 Left, 1 Center, 2 Right. Load and Store rely on it, as on
    // Top, Center, Bottom below.
    cbHAlign->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    cbVAlign = new QComboBox(this);
    cbVAlign->setObjectName(QStringLiteral("cbVAlign"));
    cbVAlign->addItems({QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")});
    btFont = new TFontButton(this);
    btFont->setObjectName(QStringLiteral("btFont"));
    cbAutoSize = new QCheckBox(QStringLiteral("&Auto size"), this);
    cbAutoSize->setObjectName(QStringLiteral("cbAutoSize"));

    auto *gbText = new QGroupBox(QStringLiteral("Text"), this);
    gbText->setObjectName(QStringLiteral("gbText"));
    auto *text = new QFormLayout(gbText);
    text->addRow(ObjectDialog::Label(gbText, "lbHAlign", "&Horizontal:", cbHAlign), cbHAlign);
    text->addRow(ObjectDialog::Label(gbText, "lbVAlign", "&Vertical:", cbVAlign), cbVAlign);
    text->addRow(btFont);
    text->addRow(cbAutoSize);

    auto *gbBrush = new QGroupBox(QStringLiteral("Fill"), this);
    gbBrush->setObjectName(QStringLiteral("gbBrush"));
    cbBrush = new QCheckBox(QStringLiteral("&Brush"), gbBrush);
    cbBrush->setObjectName(QStringLiteral("cbBrush"));
    clBrush = new TColorBox(gbBrush);
    clBrush->setObjectName(QStringLiteral("clBrush"));
    edShadow = new QSpinBox(gbBrush);
    edShadow->setObjectName(QStringLiteral("edShadow"));
    // Shadow may be 0; thickness below starts at 1, so an enabled frame is never zero wide.
    edShadow->setRange(0, 100);
    auto *brush = new QFormLayout(gbBrush);
    brush->addRow(cbBrush, clBrush);
    brush->addRow(ObjectDialog::Label(gbBrush, "lbShadow", "&Shadow:", edShadow), edShadow);

    auto *gbFrame = new QGroupBox(QStringLiteral("Frame"), this);
    gbFrame->setObjectName(QStringLiteral("gbFrame"));
    cbFrame = new QCheckBox(QStringLiteral("&Frame"), gbFrame);
    cbFrame->setObjectName(QStringLiteral("cbFrame"));
    clFrame = new TColorBox(gbFrame);
    clFrame->setObjectName(QStringLiteral("clFrame"));
    edThickness = new QSpinBox(gbFrame);
    edThickness->setObjectName(QStringLiteral("edThickness"));
    edThickness->setRange(1, 100);
    auto *frame = new QFormLayout(gbFrame);
    frame->addRow(cbFrame, clFrame);
    frame->addRow(ObjectDialog::Label(gbFrame, "lbThickness", "&Thickness:", edThickness), edThickness);

    auto *side = new QVBoxLayout;
    side->addWidget(gbText);
    side->addWidget(gbBrush);
    side->addWidget(gbFrame);
    side->addStretch(1);
    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(ObjectDialog::Label(this, "lbText", "&Text:", edText));
    textColumn->addWidget(edText, 1);
    auto *top = new QHBoxLayout;
    top->addLayout(textColumn, 1);
    top->addLayout(side);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("LabelProp"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    resize(520, 340);

    // Toggling either box reruns updateEnabled, so its colour and size controls follow it.
    connect(cbBrush, &QCheckBox::toggled, this, &TGrLabelCfgForm::updateEnabled);
    connect(cbFrame, &QCheckBox::toggled, this, &TGrLabelCfgForm::updateEnabled);
    ObjectDialog::Translate(this);
}

void TGrLabelCfgForm::updateEnabled()
{
    // The text box stays enabled even when view-only, so its text can still be read and scrolled.
    // Load makes it read-only instead.
    for (QWidget *w : {static_cast<QWidget *>(edText), static_cast<QWidget *>(cbHAlign),
                       static_cast<QWidget *>(cbVAlign), static_cast<QWidget *>(btFont),
                       static_cast<QWidget *>(cbAutoSize), static_cast<QWidget *>(cbBrush),
                       static_cast<QWidget *>(cbFrame)})
        w->setEnabled(editable_ || w == edText);
    // A colour or size control needs both edit rights and its own box checked.
    clBrush->setEnabled(editable_ && cbBrush->isChecked());
    edShadow->setEnabled(editable_ && cbBrush->isChecked());
    clFrame->setEnabled(editable_ && cbFrame->isChecked());
    edThickness->setEnabled(editable_ && cbFrame->isChecked());
}

void TGrLabelCfgForm::Load(const TGrLabel &label, bool editable)
{
    // Set first, because updateEnabled at the end reads it.
    editable_ = editable;
    edText->setPlainText(label.Text);
    // Out-of-range alignments are clamped. For example, HAlign 5 shows Right and -1 shows Left.
    // Store writes the shown index, so after OK the clamped value is saved.
    cbHAlign->setCurrentIndex(qBound(0, label.HAlign, 2));
    cbVAlign->setCurrentIndex(qBound(0, label.VAlign, 2));
    btFont->Font = label.Font;
    cbAutoSize->setChecked(label.AutoSize);
    cbBrush->setChecked(label.Brush);
    clBrush->SetSelected(label.BrushColor);
    // The spin boxes clamp to their ranges: Shadow 150 shows 100, and Thickness 0 shows 1.
    edShadow->setValue(label.Shadow);
    cbFrame->setChecked(label.Frame);
    clFrame->SetSelected(label.FrameColor);
    edThickness->setValue(label.Thickness);
    edText->setReadOnly(!editable);
    updateEnabled();
    if (editable)
        return;
    // A view-only form can only be closed without OK.
    btOK->setEnabled(false);
    ObjectDialog::MarkViewOnly(this);
}

void TGrLabelCfgForm::Store(TGrLabel &label) const
{
    // Trimmed first, because the AutoSize and Frame rules below test the trimmed text.
    label.Text = TrimRightCtl(edText->toPlainText());
    label.Font = btFont->Font;
    // Example: with Auto size checked but empty text, AutoSize is stored as false.
    label.AutoSize = cbAutoSize->isChecked() && !label.Text.isEmpty();
    label.HAlign = cbHAlign->currentIndex();
    label.VAlign = cbVAlign->currentIndex();
    label.Brush = cbBrush->isChecked();
    label.BrushColor = clBrush->Selected();
    label.Shadow = edShadow->value();
    // Example: empty text, Frame unchecked and no brush stores Frame true. With Brush checked it
    // stays false.
    label.Frame = cbFrame->isChecked() || (label.Text.isEmpty() && !label.Brush);
    label.FrameColor = clFrame->Selected();
    label.Thickness = edThickness->value();
}

namespace GrLabelCfgUnit {

bool Configure(TGrLabel &label)
{
    return ObjectDialog::ConfigureOnMap<TGrLabelCfgForm>(label);
}

} // namespace GrLabelCfgUnit
