/*
 * A dialog for a map polyline's pen style, colour, thickness, type, length, cabling date and hint.
 * Load fills the controls from the line and, for a view-only dialog, disables them and OK. Store
 * writes the controls back to the line and also into the defaults for the next new line and into
 * the configuration values. The type list is rebuilt by fillTypes on Load and after the line types
 * are edited through the "..." button, and it keeps the chosen type where it still exists.
 * LineCfgUnit::Configure runs the dialog through ObjectDialog::ConfigureOnMap.
 */
#include "LineCfgUnit.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "Config.h"
#include "ControlsUnit.h"
#include "HintEditorUnit.h"
#include "LanguageUnit.h"
#include "LineTypeUnit.h"
#include "LineUnit.h"
#include "ObjectDialogUnit.h"
#include "QtConvertUnit.h"
#include "SettingsDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// A short stretch of line in one of the five pen styles.
QIcon styleIcon(int style)
{
    // A style index from 0 to 4 picks the pen; Load clamps a line's style into this range before
    // calling here.
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    // The pixmap matches the 36 by 12 icon size set on the buttons, and its line runs across the
    // middle row.
    QPixmap pm(36, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1, styles[style]));
    p.drawLine(1, 6, 34, 6);
    return QIcon(pm);
}

} // namespace

TCfgLineForm::TCfgLineForm(QWidget *parent) : QDialog(parent)
{
    Trace("LCU.TCLF.FormCreate");
    setObjectName(QStringLiteral("CfgLineForm"));
    setWindowTitle(QStringLiteral("Line Properties"));

    auto *gbStyle = new QGroupBox(QStringLiteral("Style"), this);
    gbStyle->setObjectName(QStringLiteral("gbStyle"));
    auto *styles = new QHBoxLayout(gbStyle);
    // A button group is exclusive, so exactly one style can be checked. Each button's id equals
    // its index in btStyle.
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        btStyle[i] = new QToolButton(gbStyle);
        btStyle[i]->setObjectName(QStringLiteral("btStyle%1").arg(i));
        btStyle[i]->setCheckable(true);
        btStyle[i]->setIcon(styleIcon(i));
        btStyle[i]->setIconSize(QSize(36, 12));
        group->addButton(btStyle[i], i);
        styles->addWidget(btStyle[i]);
    }
    styles->addStretch(1);

    clColor = new TColorBox(this);
    clColor->setObjectName(QStringLiteral("clColor"));
    edThickness = new QSpinBox(this);
    edThickness->setObjectName(QStringLiteral("edThickness"));
    // A line is always at least 1 thick.
    edThickness->setRange(1, 65535);
    edType = new QComboBox(this);
    edType->setObjectName(QStringLiteral("edType"));
    edType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btCfgType = new QToolButton(this);
    btCfgType->setObjectName(QStringLiteral("btCfgType"));
    btCfgType->setText(QStringLiteral("..."));
    btCfgType->setToolTip(QStringLiteral("Types of lines"));
    edLength = new QSpinBox(this);
    edLength->setObjectName(QStringLiteral("edLength"));
    edLength->setRange(0, INT_MAX);
    edLength->setSuffix(QStringLiteral(" m"));
    // Whether the cabling date is stored at all depends on this box, not on the date edit.
    cbCabiningDate = new QCheckBox(this);
    cbCabiningDate->setObjectName(QStringLiteral("cbCabiningDate"));
    edCabiningDate = new QDateEdit(this);
    edCabiningDate->setObjectName(QStringLiteral("edCabiningDate"));
    edCabiningDate->setCalendarPopup(true);
    HintEditor = new THintEditor(this);

    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(edType, 1);
    typeRow->addWidget(btCfgType);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(cbCabiningDate);
    dateRow->addWidget(edCabiningDate, 1);
    // Columns 0 and 3 hold labels, columns 1 and 4 hold the stretching fields, and column 2 is a
    // gap of at least 16 pixels.
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 16);
    grid->setColumnStretch(4, 1);
    grid->addWidget(ObjectDialog::Label(this, "lbColor", "&Color:", clColor), 0, 0);
    grid->addWidget(clColor, 0, 1);
    grid->addWidget(ObjectDialog::Label(this, "lbThickness", "&Thickness:", edThickness), 0, 3);
    grid->addWidget(edThickness, 0, 4);
    grid->addWidget(ObjectDialog::Label(this, "lbType", "T&ype:", edType), 1, 0);
    grid->addLayout(typeRow, 1, 1);
    grid->addWidget(ObjectDialog::Label(this, "lbLength", "&Length:", edLength), 1, 3);
    grid->addWidget(edLength, 1, 4);
    grid->addWidget(ObjectDialog::Label(this, "lbCabiningDate", "Cabling &date:", edCabiningDate), 2, 0);
    grid->addLayout(dateRow, 2, 1);

    // The mnemonic leads into the text editor inside the hint widget, not into its toolbar.
    auto *lbHint = ObjectDialog::Label(this, "lbHint", "&Hint:", HintEditor->Editor);
    auto *all = new QVBoxLayout(this);
    all->addWidget(gbStyle);
    all->addLayout(grid);
    all->addSpacing(4);
    all->addWidget(lbHint);
    all->addWidget(HintEditor, 1);
    // AddButtons names the OK button "btOK", the name LockUnit::Process looks up.
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("LineProps"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    resize(460, 420);

    // These are the controls disabled when the dialog is view only. The hint editor is left out
    // because SetReadOnly handles it.
    properties_ = {gbStyle, clColor, edThickness, edType, btCfgType, edLength, cbCabiningDate, edCabiningDate};
    connect(cbCabiningDate, &QCheckBox::toggled, edCabiningDate, &QWidget::setEnabled);
    connect(btCfgType, &QToolButton::clicked, this, [this] {
        // The type is read before editing so that fillTypes can select it again. A type that was
        // deleted falls back to Undefined.
        const int id = SelectedTypeID();
        // The hook may be unset, so it is tested before it is called.
        if (SettingsDialogs::EditLineTypes && SettingsDialogs::EditLineTypes())
            fillTypes(id);
    });
    // Runs after every widget has its object name, since translation goes by name.
    ObjectDialog::Translate(this);
}

void TCfgLineForm::fillTypes(int typeID)
{
    edType->clear();
    // "Undefined" is always item 0 with id 0, and it is chosen when typeID is not in the list.
    edType->addItem(Msg(QStringLiteral("Undefined")), 0);
    for (const TLineType *t : TLineTypeUnit::LineTypes())
        edType->addItem(t->Name, t->ID);
    const int at = edType->findData(typeID);
    edType->setCurrentIndex(at < 0 ? 0 : at);
}

void TCfgLineForm::Load(const TPolyLine &line, bool editable)
{
    // A style outside 0 to 4, such as 7 or -1, shows as style 0.
    const int style = line.Style >= 0 && line.Style <= 4 ? line.Style : 0;
    btStyle[style]->setChecked(true);
    clColor->SetSelected(line.Color);
    edThickness->setValue(line.Thickness);
    fillTypes(line.TypeID);
    edLength->setValue(line.Length);
    // The date is stored as ISO text. An empty or malformed string gives an invalid date, so the
    // box is unchecked and the disabled edit shows today.
    const QDate date = QDate::fromString(line.CabiningDate, Qt::ISODate);
    cbCabiningDate->setChecked(date.isValid());
    edCabiningDate->setDate(date.isValid() ? date : CurrentClock().Now().date());
    edCabiningDate->setEnabled(date.isValid());
    HintEditor->SetTagText(line.Hint);
    // The button is enabled only when the line types can be edited. A view-only dialog then
    // disables it again through properties_.
    btCfgType->setEnabled(bool(SettingsDialogs::EditLineTypes));
    if (editable)
        return;
    for (QWidget *w : properties_)
        w->setEnabled(false);
    HintEditor->SetReadOnly(true);
    // ConfigureOnMap also ignores OK on a view-only dialog; disabling it keeps the user from
    // trying.
    btOK->setEnabled(false);
    ObjectDialog::MarkViewOnly(this);
}

int TCfgLineForm::SelectedStyle() const
{
    for (int i = 0; i < 5; ++i)
        if (btStyle[i]->isChecked())
            return i;
    // Reached only when no style is checked.
    return 0;
}

int TCfgLineForm::SelectedTypeID() const
{
    // Index 0 (Undefined) and -1 (empty list) both give type 0.
    return edType->currentIndex() <= 0 ? 0 : edType->currentData().toInt();
}

void TCfgLineForm::Store(TPolyLine &line) const
{
    line.Style = SelectedStyle();
    line.Color = clColor->Selected();
    line.Thickness = edThickness->value();
    line.Length = edLength->value();
    line.CabiningDate =
        cbCabiningDate->isChecked() ? edCabiningDate->date().toString(Qt::ISODate) : QString();
    line.Hint = HintEditor->TagText();
    line.TypeID = SelectedTypeID();
    // The next new line is drawn like this one.
    TLineDefaults &next = LineUnit::NewLineDefaults();
    next.Color = line.Color;
    next.Style = line.Style;
    next.Thickness = line.Thickness;
    next.TypeID = line.TypeID;
    // The same four values also go into the configuration values.
    TConfigValues &config = Config::Values();
    config.LineColor = line.Color;
    config.LineStyle = line.Style;
    config.LineThickness = line.Thickness;
    config.LineTypeID = line.TypeID;
}

namespace LineCfgUnit {

bool Configure(TPolyLine &line)
{
    return ObjectDialog::ConfigureOnMap<TCfgLineForm>(line);
}

} // namespace LineCfgUnit
