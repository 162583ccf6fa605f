#pragma once
// "Connect to FTP server": the log-in for a maps-server upload address that
// carries no password, asked when a map is locked.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TMapsServerForm : public QDialog {
    Q_OBJECT
public:
    explicit TMapsServerForm(QWidget *parent = nullptr);

    QLineEdit *edUserName;
    QLineEdit *edPassword;
    QPushButton *btOK;
    QPushButton *btCancel;

    // The user name to start from; the password field takes the focus
    // unless the user is the anonymous one.
    void SetUser(const QString &user);
};

namespace MapsServerLoginDialog {
// True on OK, with the user name and password typed.
bool AskLogin(QString &user, QString &password, QWidget *parent = nullptr);
} // namespace MapsServerLoginDialog
