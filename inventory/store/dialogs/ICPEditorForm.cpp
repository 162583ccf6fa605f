/*
 * Edits one field editor: its caption, one of eight types, the settings of that type on a stacked
 * page, and, for the list type, the list of values. Toggling a type radio switches the stacked
 * page, and the list buttons add, remove and edit items while updateButtons keeps them enabled
 * only when they apply. Each list item carries its record ID in Qt::UserRole, 0 for an item added
 * here. Load fills the widgets from a TICPEditor and Store writes them back, rebuilding the list
 * so existing IDs survive.
 */
#include "InventoryOptionsDialog.h"
#include "DebugUnit.h"
#include "InventoryOptionsParts.h"

#include "ObjectDialogUnit.h"
#include "OptionsPagesUnit.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <memory>

using OptionsPages::Edit;
using OptionsPages::Spin;

namespace {

// The index of each caption is the type value kept in TICPEditor::Type, so the order must match
// the page table in the toggle handler and the loops of 8.
const char *const kTypeCaptions[] = {"&String", "String from &list", "&Text",    "&Integer number",
                                     "Real &number", "&Date",             "&File",  "&Picture"};

} // namespace

// ------------------------------------------------------------ field dialog

TICPEditorForm::TICPEditorForm(QWidget *parent) : QDialog(parent)
{
    Trace("IEF.TEF.FormCreate");
    setObjectName(QStringLiteral("ICPEditorForm"));
    setWindowTitle(QStringLiteral("Editor Properties"));
    auto *all = new QVBoxLayout(this);
    edCaption = Edit(this, "edCaption");
    all->addWidget(ObjectDialog::Label(this, "lbCaption", "&Caption", edCaption));
    all->addWidget(edCaption);
    auto *body = new QHBoxLayout;
    auto *types = new QGroupBox(QStringLiteral("Type"), this);
    types->setObjectName(QStringLiteral("rgType"));
    auto *tl = new QVBoxLayout(types);
    // Buttons are pushed in caption order, so an index into rbTypes is a type number.
    for (int i = 0; i < 8; ++i) {
        auto *r = new QRadioButton(QLatin1String(kTypeCaptions[i]), types);
        r->setObjectName(QStringLiteral("rbType%1").arg(i));
        tl->addWidget(r);
        rbTypes.push_back(r);
    }
    body->addWidget(types);
    pcTypes = new QStackedWidget(this);
    pcTypes->setObjectName(QStringLiteral("pcTypes"));
    // Page 0: nothing to set.
    pcTypes->addWidget(new QWidget(pcTypes));
    auto *listPage = new QWidget(pcTypes);
    auto *ll = new QVBoxLayout(listPage);
    edList = new QListWidget(listPage);
    edList->setObjectName(QStringLiteral("edList"));
    ll->addWidget(ObjectDialog::Label(listPage, "lbList", "List of values", edList));
    ll->addWidget(edList, 1);
    edListItem = Edit(listPage, "edListItem");
    ll->addWidget(edListItem);
    auto *lb = new QHBoxLayout;
    btAdd = InventoryOptionsParts::button(listPage, "btAdd", "&Add");
    btRemove = InventoryOptionsParts::button(listPage, "btRemove", "&Remove");
    btEdit = InventoryOptionsParts::button(listPage, "btEdit", "&Edit");
    for (QPushButton *b : {btAdd, btRemove, btEdit})
        lb->addWidget(b);
    ll->addLayout(lb);
    pcTypes->addWidget(listPage);
    auto *textPage = new QWidget(pcTypes);
    auto *txl = new QFormLayout(textPage);
    edHeight = Spin(textPage, "edHeight", 1, 100);
    txl->addRow(ObjectDialog::Label(textPage, "lbHeight", "&Visible quantity of lines", edHeight), edHeight);
    pcTypes->addWidget(textPage);
    auto *realPage = new QWidget(pcTypes);
    auto *rl = new QFormLayout(realPage);
    edPrecision = Spin(realPage, "edPrecision", 1, 10);
    rl->addRow(ObjectDialog::Label(realPage, "lbPrecision", "&Precision", edPrecision), edPrecision);
    pcTypes->addWidget(realPage);
    auto *filePage = new QWidget(pcTypes);
    auto *fl = new QVBoxLayout(filePage);
    edFilter = new QPlainTextEdit(filePage);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    fl->addWidget(ObjectDialog::Label(filePage, "lbFilter", "&Filter", edFilter));
    fl->addWidget(edFilter, 1);
    pcTypes->addWidget(filePage);
    body->addWidget(pcTypes, 1);
    all->addLayout(body, 1);

    for (int i = 0; i < 8; ++i)
        connect(rbTypes[size_t(i)], &QRadioButton::toggled, this, [this](bool on) {
            // toggled also fires for the radio being unchecked; only the newly checked one
            // switches the page.
            if (!on)
                return;
            // The page of the type: list, text, real and file have settings.
            static const int page[] = {0, 1, 2, 0, 3, 0, 4, 0};
            pcTypes->setCurrentIndex(page[type()]);
        });
    // Only enabled while the entry line has text, so an added item is never empty; it is made
    // editable so btEdit can rename it in place.
    connect(btAdd, &QPushButton::clicked, this, [this] {
        auto *item = new QListWidgetItem(edListItem->text(), edList);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // A fresh ID when the dialog is confirmed.
        item->setData(Qt::UserRole, 0);
        edListItem->clear();
        edList->setCurrentItem(item);
        updateButtons();
    });
    connect(btRemove, &QPushButton::clicked, this, [this] {
        const int row = edList->currentRow();
        delete edList->takeItem(row);
        // Keeps the same row selected, or the new last row: removing row 2 of 3 leaves 2 items and
        // selects min(2, 1) = 1; an emptied list gives -1, no selection.
        edList->setCurrentRow(std::min(row, edList->count() - 1));
        updateButtons();
    });
    connect(btEdit, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = edList->currentItem())
            edList->editItem(item);
    });
    connect(edListItem, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    connect(edList, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });

    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventoryCfg"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    ObjectDialog::Translate(this);
    updateButtons();
}

// Returns 0, the plain string, when no radio is checked yet, as before Load.
int TICPEditorForm::type() const
{
    for (size_t i = 0; i < rbTypes.size(); ++i)
        if (rbTypes[i]->isChecked())
            return int(i);
    return 0;
}

void TICPEditorForm::updateButtons()
{
    btAdd->setEnabled(!edListItem->text().isEmpty());
    btRemove->setEnabled(edList->currentRow() >= 0);
    btEdit->setEnabled(edList->currentRow() >= 0);
}

void TICPEditorForm::Load(const TICPEditor &editor)
{
    edCaption->setText(editor.Caption);
    // A stored type above 7 is shown as the last type, picture.
    rbTypes[std::min<size_t>(editor.Type, 7)]->setChecked(true);
    edList->clear();
    for (const TListRecord *r : editor.List) {
        auto *item = new QListWidgetItem(r->Text, edList);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // The record ID rides along with the item so Store can tell kept records from new ones.
        item->setData(Qt::UserRole, r->ID);
    }
    edHeight->setValue(editor.Height);
    edPrecision->setValue(editor.Precision);
    edFilter->setPlainText(editor.Filter);
    updateButtons();
}

void TICPEditorForm::Store(TICPEditor &editor) const
{
    editor.Caption = edCaption->text();
    // type() returns 0 to 7, so the narrowing cast keeps the value.
    editor.Type = quint8(type());
    editor.Height = edHeight->value();
    editor.Precision = edPrecision->value();
    editor.Filter = edFilter->toPlainText();
    TListRecords list;
    for (int i = 0; i < edList->count(); ++i) {
        const QListWidgetItem *item = edList->item(i);
        const int id = item->data(Qt::UserRole).toInt();
        // An item with a positive ID keeps that ID with its possibly edited text; an ID of 0, from
        // btAdd, goes through AddNew instead.
        if (id > 0)
            list.Add(std::make_unique<TListRecord>(TListRecord{id, item->text()}));
        else
            list.AddNew(item->text());
    }
    // The rebuilt list replaces the editor's list, so removed items disappear from it.
    editor.List.Assign(list);
}
