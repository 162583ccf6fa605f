/*
 * Builds the "FTP Properties" dialog in code and converts between one address string and its
 * fields. SetAddress splits the address with ParseFTPAddress into the host, port, log-in and path
 * fields. Address joins the fields back together with BuildFTPAddress. EditFTPAddress runs the two
 * around a modal exec, so a caller deals only in the address before and after editing.
 */
#include "FtpAddressDialog.h"
#include "DebugUnit.h"

#include "FormTextsUnit.h"
#include "HelpUnit.h"
#include "LanguageUnit.h"
#include "LoginFields.h"
#include "MyFileUnit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFTPForm::TFTPForm(bool isFile, QWidget *parent) : QDialog(parent)
{
    Trace("FAD.TF.FormCreate");
    setObjectName(QStringLiteral("FTPForm"));
    setWindowTitle(QStringLiteral("FTP Properties"));

    auto *gbServer = new QGroupBox(QStringLiteral("Server"), this);
    gbServer->setObjectName(QStringLiteral("gbServer"));
    edHost = new QLineEdit(gbServer);
    edHost->setObjectName(QStringLiteral("edHost"));
    edPort = new QSpinBox(gbServer);
    edPort->setObjectName(QStringLiteral("edPort"));
    // The spin box clamps any value outside 1..65535, so a parsed port of 0 or 70000 shows as 1 or
    // 65535 and is written back that way.
    edPort->setRange(1, 65535);
    edPort->setValue(kDefaultFTPPort);
    btDefaultPort = new QPushButton(QStringLiteral("&Default"), gbServer);
    btDefaultPort->setObjectName(QStringLiteral("btDefaultPort"));
    // OK is the only default button. Turning auto-default off here, on Help and on Cancel keeps
    // Enter from pressing whichever of those buttons has the focus.
    btDefaultPort->setAutoDefault(false);
    auto *lbHost = new QLabel(QStringLiteral("&Host:"), gbServer);
    lbHost->setObjectName(QStringLiteral("lbHost"));
    lbHost->setBuddy(edHost);
    auto *lbPort = new QLabel(QStringLiteral("&Port:"), gbServer);
    lbPort->setObjectName(QStringLiteral("lbPort"));
    lbPort->setBuddy(edPort);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(edPort);
    portRow->addWidget(btDefaultPort);
    portRow->addStretch(1);
    auto *server = new QFormLayout(gbServer);
    server->addRow(lbHost, edHost);
    server->addRow(lbPort, portRow);

    auto *gbLogin = new QGroupBox(QStringLiteral("Log-in"), this);
    gbLogin->setObjectName(QStringLiteral("gbLogin"));
    // &P is the port's.
    LoginFields::AddRows(gbLogin, new QFormLayout(gbLogin), edUserName, edPassword, QStringLiteral("Pass&word:"));

    edRemoteFile = new QLineEdit(this);
    edRemoteFile->setObjectName(QStringLiteral("edRemoteFile"));
    lbRemoteFile = new QLabel(QStringLiteral("&File:"), this);
    lbRemoteFile->setObjectName(QStringLiteral("lbRemoteFile"));
    lbRemoteFile->setBuddy(edRemoteFile);
    lbRemoteDir = new QLabel(QStringLiteral("&Directory:"), this);
    lbRemoteDir->setObjectName(QStringLiteral("lbRemoteDir"));
    // Both captions point at the same path field. isFile shows exactly one of them, and the edit
    // behind them is the same in both modes.
    lbRemoteDir->setBuddy(edRemoteFile);
    lbRemoteFile->setVisible(isFile);
    lbRemoteDir->setVisible(!isFile);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(lbRemoteFile);
    pathRow->addWidget(lbRemoteDir);
    pathRow->addWidget(edRemoteFile, 1);

    btHelp = new QPushButton(QStringLiteral("Help"), this);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setAutoDefault(false);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *all = new QVBoxLayout(this);
    all->addWidget(gbServer);
    all->addWidget(gbLogin);
    all->addSpacing(4);
    all->addLayout(pathRow);
    all->addSpacing(8);
    all->addLayout(buttons);
    setMinimumWidth(420);

    // Resets only the port field; the host and log-in stay as typed.
    connect(btDefaultPort, &QPushButton::clicked, this, [this] { edPort->setValue(kDefaultFTPPort); });
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, [] { HelpUnit::ShowHelpTopic(QStringLiteral("FTP")); });

    // With Strings null, the English captions set above are the ones shown.
    if (Strings)
        ProcessForm(*Strings, this);
}

void TFTPForm::SetAddress(const QString &address)
{
    QString host, path, password, user;
    int port = kDefaultFTPPort;
    // port is preset to the default, which is what shows whenever ParseFTPAddress does not set it.
    ParseFTPAddress(address, host, port, path, password, user);
    edHost->setText(host);
    edPort->setValue(port);
    edUserName->setText(user);
    edPassword->setText(password);
    edRemoteFile->setText(path);
}

QString TFTPForm::Address() const
{
    QString address;
    // Host, user name and path are trimmed, but the password is passed as typed, so spaces at its
    // ends stay part of it. BuildFTPAddress writes the result into address.
    BuildFTPAddress(edHost->text().trimmed(), edPort->value(), edUserName->text().trimmed(), address,
                    edRemoteFile->text().trimmed(), edPassword->text());
    return address;
}

namespace FtpAddressDialog {

bool EditFTPAddress(QString &address, bool isFile, QWidget *parent)
{
    TFTPForm form(isFile, parent);
    form.SetAddress(address);
    // On Cancel, address is left exactly as it was passed in.
    if (form.exec() != QDialog::Accepted)
        return false;
    address = form.Address();
    return true;
}

} // namespace FtpAddressDialog
