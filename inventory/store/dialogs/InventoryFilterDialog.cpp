/*
 * Edits what the collection gathers: one check list of the collection filters and one of the
 * device classes. FilterItems is built once from InventoryFilterDefs, sorted by Row. The
 * constructor, Load and Store all index edFilters by that same vector, so row i always stands for
 * filter i. The hardware list is sorted by caption, so each of its items carries its class Key and
 * is matched to its class by that key. ChangeData runs the dialog over the configuration's filters
 * and saves them on OK.
 */
#include "InventoryFilterDialog.h"
#include "DebugUnit.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "LockFormUnit.h"
#include "FormTextsUnit.h"
#include "ObjectDialogUnit.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// A check list laid out in three columns.
QListWidget *checkList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    // Top-to-bottom flow with wrapping and Adjust makes the items run down one column and then on
    // into the next as the width allows.
    list->setViewMode(QListView::ListMode);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    // The lists ask for a custom menu, so that the form can show its one shared pop-up instead of
    // a default one.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

void addFilterCheck(QListWidget *list, const QString &text, bool checked, const QVariant &data = {})
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The role holds the class Key for hardware items and stays empty for filter items.
    item->setData(Qt::UserRole, data);
}

} // namespace

namespace InventoryFilterDialog {

const std::vector<TFilterItem> &FilterItems()
{
    // Built once on first use; the initialization of a function-local static is thread-safe in
    // C++11.
    static const std::vector<TFilterItem> items = [] {
        std::vector<TFilterItem> rows(std::begin(InventoryFilterDefs), std::end(InventoryFilterDefs));
        // std::sort is not stable: for two definitions with the same Row, their order is left
        // unspecified.
        std::sort(rows.begin(), rows.end(), [](const TFilterItem &a, const TFilterItem &b) { return a.Row < b.Row; });
        return rows;
    }();
    return items;
}

} // namespace InventoryFilterDialog

TInventoryFilterForm::TInventoryFilterForm(QWidget *parent) : QDialog(parent)
{
    Trace("IFD.TIFF.FormCreate");
    setObjectName(QStringLiteral("InventoryFilterForm"));
    setWindowTitle(QStringLiteral("Inventory Filters"));
    auto *all = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("You may collect only that information, which is necessary for you.\r\n"
                                           "It will speed up the inventory process."),
                            this);
    note->setObjectName(QStringLiteral("Label1"));
    all->addWidget(note);
    edFilters = checkList(this, "edFilters");
    all->addWidget(ObjectDialog::Label(this, "Label2", "&Choose information, which is necessary for you:", edFilters));
    all->addWidget(edFilters, 1);
    edHardWare = checkList(this, "edHardWare");
    // Sorting means the row order is not the class order, which is why each item stores its key.
    edHardWare->setSortingEnabled(true);
    // The device classes, in the words of their messages.
    SetDataItems(edHardWare);
    all->addWidget(ObjectDialog::Label(this, "Label3", "&Hardware:", edHardWare));
    all->addWidget(edHardWare, 2);

    menuPopup = new QMenu(this);
    menuPopup->setObjectName(QStringLiteral("menuPopup"));
    QAction *selectAll = menuPopup->addAction(QStringLiteral("&Select All"));
    selectAll->setObjectName(QStringLiteral("menuSelectAll"));
    QAction *unselectAll = menuPopup->addAction(QStringLiteral("&Unselect All"));
    unselectAll->setObjectName(QStringLiteral("menuUnselectAll"));
    connect(selectAll, &QAction::triggered, this, [this] { menuSelectAllClick(true); });
    connect(unselectAll, &QAction::triggered, this, [this] { menuSelectAllClick(false); });
    for (QListWidget *list : {edFilters, edHardWare})
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint &pos) { ShowMenu(list, list->viewport()->mapToGlobal(pos)); });

    for (const auto &f : InventoryFilterDialog::FilterItems())
        addFilterCheck(edFilters, QLatin1String(f.Text), false);
    for (int i = 0; i < DeviceClassUnit::DeviceClassCount(); ++i) {
        const TDeviceClass *c = DeviceClassUnit::DeviceClassAt(i);
        addFilterCheck(edHardWare, c->Caption, c->Collect, c->Key);
    }

    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventoryCfg"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    ObjectDialog::Translate(this);
    resize(640, 520);
}

void TInventoryFilterForm::Load(const TInventoryFilters &filters)
{
    const auto &items = InventoryFilterDialog::FilterItems();
    for (size_t i = 0; i < items.size(); ++i)
        edFilters->item(int(i))->setCheckState(filters.*items[i].Flag ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < edHardWare->count(); ++i) {
        QListWidgetItem *item = edHardWare->item(i);
        // An item whose key matches no class is shown unchecked.
        const TDeviceClass *c = DeviceClassUnit::FindDeviceClassByKey(item->data(Qt::UserRole).toString());
        item->setCheckState(c && c->Collect ? Qt::Checked : Qt::Unchecked);
    }
}

void TInventoryFilterForm::Store(TInventoryFilters &filters) const
{
    Trace("IFD.TIFF.Store");
    const auto &items = InventoryFilterDialog::FilterItems();
    for (size_t i = 0; i < items.size(); ++i)
        filters.*items[i].Flag = edFilters->item(int(i))->checkState() == Qt::Checked;
    for (int i = 0; i < edHardWare->count(); ++i) {
        const QListWidgetItem *item = edHardWare->item(i);
        // Items whose key matches no class are skipped, so only known classes change.
        if (TDeviceClass *c = DeviceClassUnit::FindDeviceClassByKey(item->data(Qt::UserRole).toString()))
            c->Collect = item->checkState() == Qt::Checked;
    }
}

void TInventoryFilterForm::ShowMenu(QListWidget *list, const QPoint &globalPos)
{
    Trace("IFD.TIFF.ShowMenu");
    menuList_ = list;
    // The list is remembered before the menu opens, because the menu's actions do not say which
    // list they act on.
    menuPopup->popup(globalPos);
}

void TInventoryFilterForm::menuSelectAllClick(bool check)
{
    Trace("IFD.TIFF.menuSelectAllClick");
    // Nothing is done if the menu has never been opened on a list.
    if (!menuList_)
        return;
    for (int i = 0; i < menuList_->count(); ++i)
        menuList_->item(i)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
}

namespace InventoryFilterDialog {

bool ChangeData(QWidget *parent)
{
    Trace("IFD.CDChangeData");
    TInventoryFilterForm form(parent);
    TInventoryOptions &o = InventoryConfigUnit::Options();
    form.Load(o.Filters);
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The settings change only after OK; Cancel returns before Store.
    form.Store(o.Filters);
    InventoryConfigUnit::SaveInventoryConfig();
    return true;
}

} // namespace InventoryFilterDialog
