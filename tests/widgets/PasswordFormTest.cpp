/*
 * Checks the unlock dialog built from a verifier made by MakeLockVerifier: a wrong password
 * reports one error through the scripted UI host and leaves the dialog open, the right one accepts
 * it, and Cancel rejects without checking.
 */
#include "PasswordForm.h"
#include "PasswordUnit.h"
#include "ScriptedUiHost.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(PasswordForm, StaysOpenOnAWrongPasswordAndClosesOnTheRightOne)
{
    TScriptedUiHost host;
    SetUiHost(&host);
    const QString v = MakeLockVerifier("right");
    TPasswordForm form(v);
    EXPECT_EQ(form.windowTitle(), "Unlock");
    form.show();
    form.edPassword->setText("wrong");
    form.btOK->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(host.Calls, QStringList{"Error: Wrong password."});

    form.edPassword->setText("right");
    form.btOK->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));

    // Cancel closes at once, whatever was typed.
    TPasswordForm other(v);
    other.show();
    other.edPassword->setText("wrong");
    other.btCancel->click();
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(other.result(), int(QDialog::Rejected));
    // One recorded call means Cancel never checked the typed text, so it reported no second error.
    EXPECT_EQ(host.Calls.size(), 1);
    SetUiHost(nullptr);
}

