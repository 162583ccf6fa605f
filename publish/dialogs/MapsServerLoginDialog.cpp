/*
 * Builds a small log-in dialog from the shared user-name and password rows and returns what was
 * typed. SetUser must run before exec, since it fills the user field and places the focus.
 * AskLogin ties the two together around a modal run.
 */
#include "MapsServerLoginDialog.h"
#include "DebugUnit.h"

#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "LoginFields.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMapsServerForm::TMapsServerForm(QWidget *parent) : QDialog(parent)
{
    Trace("MSLD.TMSF.FormCreate");
    setObjectName(QStringLiteral("MapsServerForm"));
    setWindowTitle(QStringLiteral("Connect to FTP server"));

    // Created without a parent; adding it to the main layout below gives it its owner.
    auto *fields = new QFormLayout;
    LoginFields::AddRows(this, fields, edUserName, edPassword, QStringLiteral("&Password:"));

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *all = new QVBoxLayout(this);
    all->addLayout(fields);
    all->addSpacing(8);
    all->addLayout(buttons);
    setMinimumWidth(320);

    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (Strings)
        ProcessForm(*Strings, this);
}

void TMapsServerForm::SetUser(const QString &user)
{
    edUserName->setText(user);
    // The comparison ignores case, so Anonymous or ANONYMOUS also counts as the anonymous user.
    QLineEdit *first = user.compare(QStringLiteral("anonymous"), Qt::CaseInsensitive) == 0 ? edUserName : edPassword;
    first->setFocus();
}

namespace MapsServerLoginDialog {

bool AskLogin(QString &user, QString &password, QWidget *parent)
{
    TMapsServerForm form(parent);
    form.SetUser(user);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The user name is trimmed, but the password is taken as typed. On Cancel, both arguments keep
    // their old values.
    user = form.edUserName->text().trimmed();
    password = form.edPassword->text();
    return true;
}

} // namespace MapsServerLoginDialog
