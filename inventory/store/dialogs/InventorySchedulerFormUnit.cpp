/*
 * Shows the two automatic-export switches, loaded from the inventory options. On OK it writes them
 * back and saves the inventory configuration; on Cancel it changes nothing.
 */
#include "InventorySchedulerFormUnit.h"
#include "DebugUnit.h"

#include "InventoryConfigUnit.h"
#include "InventoryDatabaseUnit.h"
#include "LockFormUnit.h"
#include "ObjectDialogUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

TInventorySchedulerForm::TInventorySchedulerForm(QWidget *parent) : QDialog(parent)
{
    Trace("ISFU.TISF.FormCreate");
    setObjectName(QStringLiteral("InventorySchedulerForm"));
    setWindowTitle(QStringLiteral("Scheduler"));
    auto *note = new QLabel(
        QStringLiteral("You must export inventory data at least once manually\r\nto specify parameters for export."), this);
    note->setObjectName(QStringLiteral("Label1"));
    cbADODatabase = new QCheckBox(QStringLiteral("Every day launch automatic export to database using ADO"), this);
    cbADODatabase->setObjectName(QStringLiteral("cbADODatabase"));
    cbWebSite = new QCheckBox(QStringLiteral("Update web site as new information becomes available"), this);
    cbWebSite->setObjectName(QStringLiteral("cbWebSite"));
    auto *all = new QVBoxLayout(this);
    all->addWidget(note);
    all->addSpacing(8);
    all->addWidget(cbADODatabase);
    all->addWidget(cbWebSite);
    all->addStretch(1);
    // "InventoryAutoExport" is the key passed for the OK, Cancel and Help buttons. Translate runs
    // after every named widget exists.
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("InventoryAutoExport"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    ObjectDialog::Translate(this);
}

namespace InventorySchedulerFormUnit {

bool ChangeData(QWidget *parent)
{
    Trace("ISFU.CDChangeData");
    TInventoryOptions &o = InventoryConfigUnit::Options();
    // Export is marked busy before the dialog is built. It is cleared right after exec, whether
    // the user chose OK or Cancel, so no daily export starts while the switches are being changed.
    InventoryDatabaseUnit::SetExportBusy(true);
    TInventorySchedulerForm form(parent);
    form.cbADODatabase->setChecked(o.bADODatabase);
    form.cbWebSite->setChecked(o.bWebSite);
    LockUnit::Process(&form);
    const bool ok = form.exec() == QDialog::Accepted;
    InventoryDatabaseUnit::SetExportBusy(false);
    // On Cancel the options stay as they were and nothing is saved.
    if (!ok)
        return false;
    o.bADODatabase = form.cbADODatabase->isChecked();
    o.bWebSite = form.cbWebSite->isChecked();
    InventoryConfigUnit::SaveInventoryConfig();
    return true;
}

} // namespace InventorySchedulerFormUnit
