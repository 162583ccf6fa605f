/*
 * Shows two lists side by side: stored computers not collected for at least the chosen number of
 * days, and devices of the open map that have no inventory. The constructor builds both halves,
 * fills the type checklist from MapTypes and connects the day spin box and the checklist so that
 * each change is written back at once and refills only its own half through UpdateData. The open
 * map is reached only through the joins below, and each is tested before use, so with none
 * installed the map half stays empty. The updating_ counter makes both handlers return while the
 * code itself is filling widgets.
 */
#include "CollectionControl.h"
#include "DebugUnit.h"
#include "FormTextsUnit.h"

#include "InventoryConfigUnit.h"
#include "LanguageUnit.h"
#include "ObjectDialogUnit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Builds the total line from the message named Total, so a count of 3 reads as that word, a colon
// and 3.
QString totalText(int count) { return Msg(QStringLiteral("Total")) + QStringLiteral(": ") + QString::number(count); }
} // namespace

namespace CollectionControl {
// Each join is empty until the desktop installs a function; code here tests it before calling.
TJoin<std::vector<TDeviceType>()> MapTypes{"CollectionControl::MapTypes", TJoinBy::Window};
TJoin<void(int index, bool used)> MarkTypeUsed{"CollectionControl::MarkTypeUsed", TJoinBy::Window};
TJoin<std::vector<InventoryMergeUnit::TMapComputer>()> MapComputers{"CollectionControl::MapComputers", TJoinBy::Window};
TJoin<bool(const QString &mapAddress, const QString &recordAddress)> SameHost{"CollectionControl::SameHost",
                                                                               TJoinBy::Window};
} // namespace CollectionControl

TCollectionControlForm::TCollectionControlForm(QWidget *parent) : QDialog(parent)
{
    Trace("CC.TCCF.FormCreate");
    setObjectName(QStringLiteral("CollectionControlForm"));
    setWindowTitle(QStringLiteral("Inventory Collection Control"));
    auto *all = new QVBoxLayout(this);
    auto *grid = new QGridLayout;

    auto *collected = new QGroupBox(QStringLiteral("List of computers sorted by collection time"), this);
    collected->setObjectName(QStringLiteral("gbCollected"));
    auto *cl = new QVBoxLayout(collected);
    auto *daysRow = new QHBoxLayout;
    edDays = new QSpinBox(this);
    edDays->setObjectName(QStringLiteral("edDays"));
    // Same range as the clamp at construction, so a stored value outside it, such as 0, is shown
    // as 1 instead.
    edDays->setRange(1, 65535);
    daysRow->addWidget(ObjectDialog::Label(this, "lbOlderThan", "Not collected for at least (&days):", edDays));
    daysRow->addWidget(edDays);
    daysRow->addStretch();
    cl->addLayout(daysRow);
    lbCollected = new QListWidget(this);
    lbCollected->setObjectName(QStringLiteral("lbCollected"));
    cl->addWidget(lbCollected, 1);
    lbCollectedTotal = new QLabel(this);
    lbCollectedTotal->setObjectName(QStringLiteral("lbCollectedTotal"));
    // The totals are counted as the lists fill, in the words of a message.
    SetDataTexts(lbCollectedTotal);
    cl->addWidget(lbCollectedTotal);

    auto *uncollected = new QGroupBox(QStringLiteral("Computers of the map without inventory"), this);
    uncollected->setObjectName(QStringLiteral("gbUncollected"));
    auto *ul = new QVBoxLayout(uncollected);
    lbTypes = new QListWidget(this);
    lbTypes->setObjectName(QStringLiteral("lbTypes"));
    lbTypes->setMaximumHeight(110);
    // The device types of the map.
    SetDataItems(lbTypes);
    ul->addWidget(ObjectDialog::Label(this, "lbTakeIntoAccount", "&Take into account:", lbTypes));
    ul->addWidget(lbTypes);
    lbUncollected = new QListWidget(this);
    lbUncollected->setObjectName(QStringLiteral("lbUncollected"));
    ul->addWidget(lbUncollected, 1);
    lbUncollectedTotal = new QLabel(this);
    lbUncollectedTotal->setObjectName(QStringLiteral("lbUncollectedTotal"));
    SetDataTexts(lbUncollectedTotal);
    ul->addWidget(lbUncollectedTotal);

    grid->addWidget(collected, 0, 0);
    grid->addWidget(uncollected, 0, 1);
    all->addLayout(grid, 1);
    ObjectDialog::AddButtons(this, all, QStringLiteral("Inventory"));

    // A counter rather than a flag, so nested fills (UpdateData runs inside this span's pattern
    // too) only release the handlers when the outermost one ends.
    ++updating_;
    edDays->setValue(qBound(1, InventoryConfigUnit::Options().OlderThanDays, 65535));
    if (CollectionControl::MapTypes) {
        for (const CollectionControl::TDeviceType &t : CollectionControl::MapTypes()) {
            // Rows are added in MapTypes order, so a row number later doubles as the index passed
            // to MarkTypeUsed.
            auto *item = new QListWidgetItem(t.Caption, lbTypes);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(t.Used ? Qt::Checked : Qt::Unchecked);
        }
    }
    --updating_;
    // The day count goes straight into the shared options, and only the collected half is
    // refilled, since the map half does not depend on it.
    connect(edDays, &QSpinBox::valueChanged, this, [this](int days) {
        if (updating_ > 0)
            return;
        InventoryConfigUnit::Options().OlderThanDays = days;
        UpdateData(true, false);
    });
    // Fires for check changes; the row maps back to the MapTypes index, and only the map half
    // depends on which types count.
    connect(lbTypes, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (updating_ > 0)
            return;
        if (CollectionControl::MarkTypeUsed)
            CollectionControl::MarkTypeUsed(lbTypes->row(item), item->checkState() == Qt::Checked);
        UpdateData(false, true);
    });
    ObjectDialog::Translate(this);
    // The stored inventory is loaded before the first fill of both halves below.
    InventoryDataUnit::LoadInventoryDatas();
    UpdateData(true, true);
    resize(720, 480);
}

// Each chosen half is cleared and rebuilt from scratch, and its total is recounted from the list
// itself.
void TCollectionControlForm::UpdateData(bool collected, bool uncollected)
{
    ++updating_;
    if (collected) {
        lbCollected->clear();
        for (const InventoryMergeUnit::TCollectedLine &line :
             InventoryMergeUnit::CollectedComputers(edDays->value()))
            lbCollected->addItem(line.Text);
        lbCollectedTotal->setText(totalText(lbCollected->count()));
    }
    if (uncollected) {
        lbUncollected->clear();
        // Without MapComputers installed the map list stays empty and its total shows 0.
        if (CollectionControl::MapComputers) {
            // With no SameHost installed, addresses match only when equal as strings, so "host"
            // and "HOST" count as different hosts.
            InventoryMergeUnit::TAddressCompare same = CollectionControl::SameHost.Function();
            if (!same)
                same = [](const QString &a, const QString &b) { return a == b; };
            lbUncollected->addItems(InventoryMergeUnit::UncollectedComputers(CollectionControl::MapComputers(), same));
        }
        lbUncollectedTotal->setText(totalText(lbUncollected->count()));
    }
    --updating_;
}

namespace CollectionControl {

void ViewCollectionControl(QWidget *parent)
{
    // Nothing is read back after exec, because the handlers already wrote the day count and the
    // type flags.
    TCollectionControlForm form(parent);
    form.exec();
}

} // namespace CollectionControl
