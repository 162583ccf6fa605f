/*
 * The journal dialog: a name, an icon number from 0 to 999 and the journal's field list. Load puts
 * a copy of the journal into copy_, and the field panel's buttons edit that copy through the
 * getter given to wireFields. Store writes the copy back into a journal, then sets its name and
 * icon from the edits. Call Load before the dialog runs and Store only after OK, so that Cancel
 * leaves the caller's journal untouched.
 */
#include "InventoryOptionsDialog.h"
#include "DebugUnit.h"
#include "InventoryOptionsParts.h"

#include "ObjectDialogUnit.h"
#include "OptionsPagesUnit.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using OptionsPages::Edit;
using OptionsPages::Spin;

// ---------------------------------------------------------- journal dialog

TICPEditorsForm::TICPEditorsForm(QWidget *parent) : QDialog(parent)
{
    Trace("IEF.TEF.FormCreate");
    setObjectName(QStringLiteral("ICPEditorsForm"));
    setWindowTitle(QStringLiteral("Journal"));
    auto *all = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edName = Edit(this, "edName");
    form->addRow(ObjectDialog::Label(this, "lbName", "&Name", edName), edName);
    edIcon = Spin(this, "edIcon", 0, 999);
    form->addRow(ObjectDialog::Label(this, "lbIcon", "&Icon", edIcon), edIcon);
    all->addLayout(form);
    Fields = InventoryOptionsParts::listPanel(this, all, "edFields", {"Add", "Delete", "Edit", "Up", "Down"});
    // The getter is called each time a button acts, so the panel always edits the copy made by the
    // latest Load.
    InventoryOptionsParts::wireFields(this, Fields, [this] { return copy_.get(); });
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventoryCfg"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    ObjectDialog::Translate(this);
    resize(420, 360);
}

TICPEditorsForm::~TICPEditorsForm() = default;

void TICPEditorsForm::Load(const TICPEditors &journal)
{
    // The field panel works on this copy; the journal passed in stays as it was until Store.
    copy_ = journal.NewCopy();
    edName->setText(journal.Name);
    edIcon->setValue(journal.Icon);
    // The field list is filled from the copy, the same object the panel buttons change.
    InventoryOptionsParts::fillGroup(Fields.List, *copy_, 0);
    InventoryOptionsParts::updatePanel(Fields);
}

void TICPEditorsForm::Store(TICPEditors &journal) const
{
    // ID and Opened belong to the target, not to the copy: they are read before Assign and written
    // back after it, so the journal keeps its identity and open state.
    const int id = journal.ID;
    const bool opened = journal.Opened;
    journal.Assign(*copy_);
    journal.ID = id;
    journal.Opened = opened;
    journal.Name = edName->text();
    journal.Icon = edIcon->value();
}
