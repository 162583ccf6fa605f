/*
 * A dialog that picks two computers from one list of names: the old one and the new one it is to
 * be united with. Process sorts the names, gives both combo boxes the same list and preselects the
 * names passed in. It then runs the dialog modally and, on OK, writes the chosen names back into
 * the two in/out parameters. It only chooses the names; nothing is changed in the inventory here.
 */
#include "InvUniteForm.h"
#include "DebugUnit.h"

#include "LockFormUnit.h"
#include "ObjectDialogUnit.h"
#include "SortedTextUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

TInvUniteForm::TInvUniteForm(QWidget *parent) : QDialog(parent)
{
    Trace("IUF.TIUF.FormCreate");
    setObjectName(QStringLiteral("InvUniteForm"));
    setWindowTitle(QStringLiteral("Unite Two Computers"));
    auto *all = new QVBoxLayout(this);
    auto *info = new QLabel(this);
    info->setObjectName(QStringLiteral("lbInfo"));
    info->setWordWrap(true);
    info->setText(QStringLiteral(
        "A computer whose name was changed arrives as a new computer, while the old one stays in the "
        "inventory.\r\nThis assigns the additional information of the old computer (its values, users, "
        "journals and history) to the new one and removes the old one."));
    all->addWidget(info);
    auto *form = new QFormLayout;
    cbOld = new QComboBox(this);
    cbOld->setObjectName(QStringLiteral("cbOld"));
    cbNew = new QComboBox(this);
    cbNew->setObjectName(QStringLiteral("cbNew"));
    form->addRow(ObjectDialog::Label(this, "lbOld", "&Old computer:", cbOld), cbOld);
    form->addRow(ObjectDialog::Label(this, "lbNew", "&New computer:", cbNew), cbNew);
    all->addLayout(form);
    // Only the buttons are added; Process reads the result from the dialog's return value.
    ObjectDialog::AddButtons(this, all, QStringLiteral("Inventory"));
    ObjectDialog::Translate(this);
    resize(460, sizeHint().height());
}

namespace InvUniteForm {

bool Process(QWidget *parent, QStringList names, QString &oldName, QString &newName)
{
    Trace("IUF.PProcess");
    // The list is taken by value, so sorting it leaves the caller's list as it was.
    SortedTextUnit::SortIgnoringCase(names);
    TInvUniteForm form(parent);
    for (QComboBox *box : {form.cbOld, form.cbNew})
        box->addItems(names);
    // indexOf gives -1 for a name that is not in the list, and qMax turns that into the first
    // entry; for example, oldName "PC7" missing from the list gives index 0.
    form.cbOld->setCurrentIndex(qMax(0, names.indexOf(oldName)));
    form.cbNew->setCurrentIndex(qMax(0, names.indexOf(newName)));
    // Runs before exec, while the dialog is still hidden.
    LockUnit::Process(&form);
    if (form.exec() != QDialog::Accepted)
        return false;
    // On OK the in/out names are overwritten with the selected texts; on Cancel they keep their
    // values.
    oldName = form.cbOld->currentText();
    newName = form.cbNew->currentText();
    return true;
}

} // namespace InvUniteForm
