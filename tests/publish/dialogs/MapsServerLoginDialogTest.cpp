// The log-in asked when a maps-server upload address carries no password.
#include "MapsServerLoginDialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

TEST(MapsServerLoginDialog, PasswordFieldTakesTheFocusUnlessAnonymous)
{
    struct Row {
        const char *user;
        bool passwordFocused;
    };
    const Row rows[] = {{"u1", true}, {"anonymous", false}, {"Anonymous", false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.user);
        TMapsServerForm form;
        form.SetUser(QString::fromLatin1(r.user));
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Connect to FTP server"));
        EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.focusWidget(), r.passwordFocused ? form.edPassword : form.edUserName);
    }
}

TEST(MapsServerLoginDialog, AnswersOnlyOnOK)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QString user = QStringLiteral("anonymous");
        QString password;
        QTimer::singleShot(0, [ok] {
            auto *form = qobject_cast<TMapsServerForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->edUserName->setText(QStringLiteral(" u1 "));
            form->edPassword->setText(QStringLiteral("p 1"));
            (ok ? form->btOK : form->btCancel)->click();
        });
        EXPECT_EQ(MapsServerLoginDialog::AskLogin(user, password), ok);
        EXPECT_EQ(user, ok ? QStringLiteral("u1") : QStringLiteral("anonymous"));
        EXPECT_EQ(password, ok ? QStringLiteral("p 1") : QString());
    }
}

// For looking at the window: QUORVEL_SHOTS names a folder for its picture.
TEST(MapsServerLoginDialog, Picture)
{
    const QString folder = qEnvironmentVariable("QUORVEL_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUORVEL_SHOTS is not set";
    TMapsServerForm form;
    form.SetUser(QStringLiteral("publisher"));
    form.edPassword->setText(QStringLiteral("secret"));
    form.show();
    form.adjustSize();
    ASSERT_TRUE(form.grab().save(QDir(folder).filePath(QStringLiteral("MapsServerLoginDialog.png"))));
}
