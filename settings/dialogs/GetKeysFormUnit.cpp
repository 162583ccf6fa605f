/*
 * Asks the user for the values of an external command's keys that no device fills. The form builds
 * one labelled edit per such key and remembers each edit's key. Store then writes each text back
 * into values at the position of its key. GetKeys runs the form modally after passing it to
 * LockUnit::Process, and stores the texts whether or not the dialog was accepted.
 */
#include "GetKeysFormUnit.h"
#include "DebugUnit.h"

#include "GetKeysUnit.h"
#include "LockFormUnit.h"
#include "ObjectDialogUnit.h"
#include "QtUiHost.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGetKeysForm::TGetKeysForm(const QString &caption, const QStringList &keys, QWidget *parent) : QDialog(parent)
{
    Trace("GKFU.TGKF.FormCreate");
    setObjectName(QStringLiteral("GetKeysForm"));
    setWindowTitle(caption);
    auto *rows = new QFormLayout;
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const QString &key : keys) {
        // Device keys get no row, so Edits and EditKeys can be shorter than keys; they stay
        // parallel to each other.
        if (GetKeysUnit::IsDeviceKey(key))
            continue;
        auto *edit = new QLineEdit(this);
        if (GetKeysUnit::IsPasswordKey(key))
            edit->setEchoMode(QLineEdit::Password);
        // Keys hold only letters, digits and "_": no other mnemonic.
        auto *label = new QLabel(QLatin1Char('&') + key.mid(1), this);
        // The buddy lets the label's mnemonic move focus to this edit.
        label->setBuddy(edit);
        rows->addRow(label, edit);
        Edits.append(edit);
        EditKeys.append(key);
    }
    auto *all = new QVBoxLayout(this);
    all->addLayout(rows);
    all->addSpacing(10);
    all->addStretch(1);
    const ObjectDialog::TButtons b = ObjectDialog::AddButtons(this, all, QStringLiteral("ExtCmds"));
    btOK = b.btOK;
    btCancel = b.btCancel;
    btHelp = b.btHelp;
    setMinimumWidth(360);
    ObjectDialog::Translate(this);
    // Translation may name the window; the command's name wins.
    setWindowTitle(caption);
    if (!Edits.isEmpty())
        Edits.first()->setFocus();
}

void TGetKeysForm::Store(const QStringList &keys, QStringList &values) const
{
    // Pads values so every key has a slot; e.g. 3 keys and 1 value gets two empty strings
    // appended. Longer lists are left as they are.
    while (values.size() < keys.size())
        values.append(QString());
    for (qsizetype i = 0; i < Edits.size(); ++i) {
        // Lookup is by key text, so with duplicate keys only the first one's slot is written.
        // Values of device keys are never touched.
        const qsizetype at = keys.indexOf(EditKeys.at(i));
        if (at >= 0)
            values[at] = Edits.at(i)->text();
    }
}

namespace GetKeysFormUnit {

bool GetKeys(const QString &caption, const QStringList &keys, QStringList &values)
{
    TGetKeysForm form(caption, keys, QtUiHostParent());
    LockUnit::Process(&form);
    const bool ok = form.exec() == QDialog::Accepted;
    // Runs after Cancel as well, so values receive the typed texts in both cases; only the return
    // value tells OK apart.
    form.Store(keys, values);
    return ok;
}

} // namespace GetKeysFormUnit
