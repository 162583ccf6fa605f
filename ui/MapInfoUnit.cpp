/*
 * Shows a dialog with the current map's modification date, its editable author, and counts of
 * devices by type (on, off and total) and of lines by type (count and length), optionally only of
 * selected objects. ChangeData fills the dialog, runs it modally, keeps its placement and the
 * only-selected setting, and returns true only when the dialog is accepted with a different
 * author; ShowMapInformation then writes that author into the map and marks it changed. The
 * statistics are computed again when the checkbox is toggled, and the Select button or a double
 * click selects on the map the objects of the current row of the list used last.
 */
#include "MapInfoUnit.h"
#include "DebugUnit.h"

#include "Config.h"
#include "FormPlacementUnit.h"
#include "FormTextsUnit.h"
#include "LockFormUnit.h"
#include "MapsUnit.h"
#include "MyStrUnit.h"
#include "SysUnit.h"
#include "ObjectDialogUnit.h"
#include "UndoRedoUnit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The first column stretches to fill the width; the others are sized to their contents by
// UpdateStatistics.
QTreeWidget *statList(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    SetOwnColumnTitles(list);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setStretchLastSection(false);
    return list;
}

} // namespace

// The lists stay empty until UpdateStatistics is called; ChangeData calls it after setting the
// checkbox.
TMapInfoForm::TMapInfoForm(TMap &map, QWidget *parent) : QDialog(parent), map_(map)
{
    Trace("MIU.TMIF.FormCreate");
    setObjectName(QStringLiteral("MapInfoForm"));
    setWindowTitle(QStringLiteral("Map Information"));
    setSizeGripEnabled(true);
    auto *top = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edDate = new QLineEdit(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setReadOnly(true);
    edAuthor = new QLineEdit(this);
    edAuthor->setObjectName(QStringLiteral("edAuthor"));
    form->addRow(ObjectDialog::Label(this, "lbDate", "Modification date", edDate), edDate);
    form->addRow(ObjectDialog::Label(this, "lbAuthor", "&Author", edAuthor), edAuthor);
    top->addLayout(form);
    cbOnlySelected = new QCheckBox(QStringLiteral("&Take into account only selected objects"), this);
    cbOnlySelected->setObjectName(QStringLiteral("cbOnlySelected"));
    top->addWidget(cbOnlySelected);
    edDevices = statList(this, "edDevices",
                         {QStringLiteral("Devices type"), QStringLiteral("On"), QStringLiteral("Off"),
                          QStringLiteral("Total")});
    edLines = statList(this, "edLines", {QStringLiteral("Lines type"), QStringLiteral("Count"), QStringLiteral("Length")});
    top->addWidget(edDevices, 3);
    top->addWidget(edLines, 2);
    auto *row = new QHBoxLayout;
    btSelect = new QPushButton(QStringLiteral("&Select"), this);
    btSelect->setObjectName(QStringLiteral("btSelect"));
    btSelect->setAutoDefault(false);
    row->addWidget(btSelect);
    row->addStretch(1);
    top->addLayout(row);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, top, QStringLiteral("MapInfo"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;

    // lastList_ follows the list whose current row changed or was double-clicked last, which
    // SelectRow acts on.
    for (QTreeWidget *list : {edDevices, edLines}) {
        list->installEventFilter(this);
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this, list] {
            lastList_ = list;
            SelectRow();
        });
        connect(list, &QTreeWidget::currentItemChanged, this, [this, list] { lastList_ = list; });
    }
    connect(cbOnlySelected, &QCheckBox::toggled, this, &TMapInfoForm::UpdateStatistics);
    connect(btSelect, &QPushButton::clicked, this, &TMapInfoForm::SelectRow);
    resize(460, 440);
    ObjectDialog::Translate(this);
}

// stats_ is kept so SelectRow can turn a row index back into its record; the rows are added in the
// same order.
void TMapInfoForm::UpdateStatistics()
{
    stats_ = MapStatisticsUnit::Compute(map_, cbOnlySelected->isChecked());
    edDevices->clear();
    for (const auto &r : stats_.Devices)
        edDevices->addTopLevelItem(new QTreeWidgetItem({r.Caption, r.On, r.Off, r.Total}));
    edLines->clear();
    for (const auto &r : stats_.Lines)
        edLines->addTopLevelItem(
            new QTreeWidgetItem({r.Caption, QString::number(r.Count), QString::number(r.Length)}));
    for (QTreeWidget *list : {edDevices, edLines})
        for (int c = 1; c < list->columnCount(); ++c)
            list->resizeColumnToContents(c);
}

void TMapInfoForm::SelectRow()
{
    // Falls back to the devices list when neither list was used; with no current row, index -1
    // ends it.
    QTreeWidget *list = lastList_ ? lastList_ : edDevices;
    const int row = list->indexOfTopLevelItem(list->currentItem());
    if (row < 0)
        return;
    const bool only = cbOnlySelected->isChecked();
    // The row is checked against stats_ so a row past the stored records selects nothing.
    if (list == edDevices && row < int(stats_.Devices.size()))
        MapStatisticsUnit::SelectDeviceRow(map_, stats_.Devices[size_t(row)], only);
    else if (list == edLines && row < int(stats_.Lines.size()))
        MapStatisticsUnit::SelectLineRow(map_, stats_.Lines[size_t(row)], only);
}

// Installed only on the two lists: Escape there closes the dialog as a cancel.
bool TMapInfoForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace MapInfoUnit {

bool ChangeData(const QDateTime &modificationTime, QString &author, QWidget *parent)
{
    Trace("MIU.CDChangeData");
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    TMapInfoForm form(*map, parent);
    LockUnit::Process(&form);
    TConfigValues &values = Config::Values();
    ApplyPlacement(values.MapInfo, &form);
    form.edDate->setText(modificationTime.isValid() ? DateTimeToStrYMDHMS(modificationTime) : QString());
    form.edAuthor->setText(author);
    // The checkbox is enabled only when some device, line or label is selected, but the saved
    // value is set on it either way.
    const bool anySelected = std::any_of(map->Devices.begin(), map->Devices.end(),
                                         [](const TDevice *d) { return d->Selected; }) ||
                             std::any_of(map->Lines.begin(), map->Lines.end(),
                                         [](const auto &l) { return l->Selected; }) ||
                             std::any_of(map->GrLabels.begin(), map->GrLabels.end(),
                                         [](const auto &l) { return l->Selected; });
    form.cbOnlySelected->setEnabled(anySelected);
    {
        // Signals are blocked so setting the saved value does not compute the statistics here as
        // well; they are computed once just after.
        const QSignalBlocker block(form.cbOnlySelected);
        form.cbOnlySelected->setChecked(values.bOnlySelected);
    }
    form.UpdateStatistics();
    const int result = form.exec();
    // The placement is not read back while the program is closing; the only-selected setting is
    // kept whether the dialog was accepted or not.
    if (!IsClosing())
        ReadPlacement(values.MapInfo, &form);
    values.bOnlySelected = form.cbOnlySelected->isChecked();
    // OK with an unchanged author still returns false, so the map is not marked changed.
    if (result != QDialog::Accepted || form.edAuthor->text() == author)
        return false;
    author = form.edAuthor->text();
    return true;
}

bool ShowMapInformation(QWidget *parent)
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    QString author = map->Author;
    // A copy of the author is edited; the map gets it only when ChangeData returns true.
    if (!ChangeData(map->ModificationTime, author, parent))
        return false;
    map->Author = author;
    map->OnChanged();
    return true;
}

} // namespace MapInfoUnit
