/*
 * Builds the unlock dialog: a group box holding a masked password line, plus OK and Cancel
 * buttons. OK arms a check before it accepts. done then tests the typed text against the verifier
 * and keeps the dialog open while it does not match, with the text selected and an error shown.
 */
#include "PasswordForm.h"
#include "DebugUnit.h"

#include "FormTextsUnit.h"
#include "GuardTexts.h"
#include "LanguageUnit.h"
#include "PasswordUnit.h"
#include "UiHost.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordForm::TPasswordForm(const QString &verifier, QWidget *parent)
    : QDialog(parent), verifier_(verifier)
{
    Trace("PF.TPF.FormCreate");
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowTitle(UnlockCaption());
    gbPassword = new QGroupBox(UnlockPrompt(), this);
    gbPassword->setObjectName(QStringLiteral("gbPassword"));
    lbPassword = new QLabel(QStringLiteral("&Password"), gbPassword);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    edPassword = new QLineEdit(gbPassword);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    // The buddy lets the label's &P shortcut move the focus to the password field.
    lbPassword->setBuddy(edPassword);
    auto *row = new QHBoxLayout(gbPassword);
    row->addWidget(lbPassword);
    row->addWidget(edPassword, 1);

    btOK = new QPushButton(GuardText("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(GuardText("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(gbPassword);
    main->addLayout(buttons);

    connect(btOK, &QPushButton::clicked, this, &TPasswordForm::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Applied only when Strings is set; otherwise the built-in texts stay.
    if (Strings)
        ProcessForm(*Strings, this);
    edPassword->setFocus();
}

void TPasswordForm::btOKClick()
{
    // Arming just before accept marks this close as one that OK started, for done.
    checkArmed_ = true;
    accept();
}

void TPasswordForm::done(int result)
{
    // Only a close that OK started is checked; Cancel, Escape and the title
    // bar close the window as they are.
    if (checkArmed_ && !verifier_.isEmpty()) {
        checkArmed_ = false;
        if (!VerifyLockPassword(edPassword->text(), verifier_)) {
            edPassword->selectAll();
            ShowError(GuardText("IncorrectPassword"));
            return;
        }
    }
    // Also cleared when the verifier is empty, so a later Cancel or Escape is never taken for an
    // OK close.
    checkArmed_ = false;
    QDialog::done(result);
}
