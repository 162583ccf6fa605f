#pragma once
// The user-name and password rows of the FTP windows.
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace LoginFields {

// Adds a user-name row and a masked password row to rows, the widgets owned
// by parent. The password's caption is the caller's, so that its accelerator
// is one the window has free.
inline void AddRows(QWidget *parent, QFormLayout *rows, QLineEdit *&userName, QLineEdit *&password,
                    const QString &passwordCaption)
{
    userName = new QLineEdit(parent);
    userName->setObjectName(QStringLiteral("edUserName"));
    password = new QLineEdit(parent);
    password->setObjectName(QStringLiteral("edPassword"));
    password->setEchoMode(QLineEdit::Password);
    auto *lbUserName = new QLabel(QStringLiteral("&User name:"), parent);
    lbUserName->setObjectName(QStringLiteral("lbUserName"));
    lbUserName->setBuddy(userName);
    auto *lbPassword = new QLabel(passwordCaption, parent);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    lbPassword->setBuddy(password);
    rows->addRow(lbUserName, userName);
    rows->addRow(lbPassword, password);
}

} // namespace LoginFields
