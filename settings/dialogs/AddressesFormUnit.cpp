/*
 * Edits a list of address texts in a modal dialog. Load fills the list widget from a TAddresses,
 * the side buttons add, edit, delete, clear and copy rows, and Store rebuilds the TAddresses from
 * the rows' texts in row order. Changes to the selection or to the row count end in updateButtons,
 * which enables Edit, Delete and Copy only while a row is current and Clear only while rows exist.
 * ChangeData hands the whole round trip to ObjectDialog::Edit with this form type.
 */
#include "AddressesFormUnit.h"
#include "DebugUnit.h"

#include "AddressesUnit.h"
#include "ControlsUnit.h"
#include "LanguageUnit.h"
#include "ObjectDialogUnit.h"
#include "ProductUnit.h"
#include "UiHost.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TAddressesForm::TAddressesForm(QWidget *parent) : QDialog(parent)
{
    Trace("AFU.TAF.FormCreate");
    setObjectName(QStringLiteral("AddressesForm"));
    setWindowTitle(QStringLiteral("Additional Addresses"));

    edAddresses = new QListWidget(this);
    edAddresses->setObjectName(QStringLiteral("edAddresses"));
    // Every side button gets its object name and has autoDefault turned off, so pressing Enter
    // while a side button has focus does not press it.
    auto button = [this](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btAdd = button("btAdd", "&Add...");
    btEdit = button("btEdit", "&Edit...");
    btDelete = button("btDelete", "&Delete");
    btClear = button("btClear", "C&lear");
    btCopy = button("btCopy", "&Copy");

    auto *side = new QVBoxLayout;
    // Copy sits apart from the four list-changing buttons, below a 12-pixel gap.
    for (QPushButton *b : {btAdd, btEdit, btDelete, btClear})
        side->addWidget(b);
    side->addSpacing(12);
    side->addWidget(btCopy);
    side->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addWidget(edAddresses, 1);
    top->addLayout(side);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("Addresses"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    resize(380, 300);

    connect(btAdd, &QPushButton::clicked, this, &TAddressesForm::btAddClick);
    connect(btEdit, &QPushButton::clicked, this, &TAddressesForm::btEditClick);
    connect(btDelete, &QPushButton::clicked, this, &TAddressesForm::btDeleteClick);
    connect(btClear, &QPushButton::clicked, this, &TAddressesForm::btClearClick);
    connect(btCopy, &QPushButton::clicked, this, &TAddressesForm::btCopyClick);
    // A double-click edits only through ClickIfEnabled, so it does nothing while Edit is disabled.
    connect(edAddresses, &QListWidget::itemDoubleClicked, this, [this] { ClickIfEnabled(btEdit); });
    connect(edAddresses, &QListWidget::currentRowChanged, this, &TAddressesForm::updateButtons);

    ObjectDialog::Translate(this);
    // Sets the state for the still empty list, in which only Add is enabled.
    updateButtons();
}

void TAddressesForm::Load(const TAddresses &addresses)
{
    edAddresses->clear();
    for (const TAddress *a : addresses)
        edAddresses->addItem(a->Address);
    // The first row is made current so that Edit, Delete and Copy are ready at once.
    if (edAddresses->count() > 0)
        edAddresses->setCurrentRow(0);
    updateButtons();
}

QStringList TAddressesForm::Texts() const
{
    QStringList texts;
    for (int i = 0; i < edAddresses->count(); ++i)
        texts << edAddresses->item(i)->text();
    return texts;
}

void TAddressesForm::Store(TAddresses &addresses) const
{
    // The rows replace the whole list in row order; nothing of the old entries is kept.
    addresses.Clear();
    for (const QString &text : Texts())
        addresses.AddAddress(text);
}

int TAddressesForm::find(const QString &address) const
{
    for (int i = 0; i < edAddresses->count(); ++i)
        if (edAddresses->item(i)->text().compare(address, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TAddressesForm::btAddClick()
{
    QString address;
    // Cancelling the prompt, or entering only spaces, adds nothing.
    if (!UiHost().InputQuery(Product::Name, Msg(QStringLiteral("Address")), address))
        return;
    address = address.trimmed();
    if (address.isEmpty())
        return;
    // An address already listed in any letter case is selected rather than added again. With
    // "Host1" listed, entering " host1 " is trimmed to "host1", find returns 0, and row 0 becomes
    // current.
    int row = find(address);
    if (row < 0) {
        edAddresses->addItem(address);
        row = edAddresses->count() - 1;
    }
    edAddresses->setCurrentRow(row);
    updateButtons();
}

void TAddressesForm::btEditClick()
{
    QListWidgetItem *item = edAddresses->currentItem();
    if (!item)
        return;
    QString address = item->text();
    if (!UiHost().InputQuery(Product::Name, Msg(QStringLiteral("Address")), address))
        return;
    address = address.trimmed();
    // A blank result keeps the old text rather than emptying the row.
    if (!address.isEmpty())
        item->setText(address);
}

void TAddressesForm::btDeleteClick()
{
    const int row = edAddresses->currentRow();
    // With no current row, or on a No to the prompt, the list is left untouched.
    if (row < 0 || !AskYesNo(Msg(QStringLiteral("DeleteSelectedRecord"))))
        return;
    // takeItem removes the item from the list and returns it, so it is deleted here.
    delete edAddresses->takeItem(row);
    updateButtons();
}

void TAddressesForm::btClearClick()
{
    // An empty list asks no question and is not cleared.
    if (edAddresses->count() == 0 || !AskYesNo(Msg(QStringLiteral("ClearAddressesList"))))
        return;
    edAddresses->clear();
    updateButtons();
}

void TAddressesForm::btCopyClick()
{
    // Only the current row's text goes to the clipboard.
    if (QListWidgetItem *item = edAddresses->currentItem())
        QApplication::clipboard()->setText(item->text());
}

void TAddressesForm::updateButtons()
{
    const bool selected = edAddresses->currentRow() >= 0;
    btEdit->setEnabled(selected);
    btDelete->setEnabled(selected);
    btCopy->setEnabled(selected);
    btClear->setEnabled(edAddresses->count() > 0);
}

namespace AddressesUnit {

bool ChangeData(TAddresses &addresses)
{
    Trace("AFU.CDChangeData");
    return ObjectDialog::Edit<TAddressesForm>(addresses);
}

} // namespace AddressesUnit
