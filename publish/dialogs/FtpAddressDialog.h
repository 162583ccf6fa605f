#pragma once
// The "FTP Properties" window: an "ftp://" address taken apart into host,
// port, user, password and the remote file or folder, and put together
// again on OK.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFTPForm : public QDialog {
    Q_OBJECT
public:
    // isFile: the path names a file ("File"), else a folder ("Directory").
    TFTPForm(bool isFile, QWidget *parent = nullptr);

    QLineEdit *edHost;
    QSpinBox *edPort;
    QPushButton *btDefaultPort;
    QLineEdit *edUserName;
    QLineEdit *edPassword;
    QLineEdit *edRemoteFile;
    QLabel *lbRemoteFile;
    QLabel *lbRemoteDir;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // Fills the fields from an address (a local path starts them empty but
    // for the path).
    void SetAddress(const QString &address);
    QString Address() const;
};

namespace FtpAddressDialog {
// Edits address in the window; true on OK with address rebuilt.
bool EditFTPAddress(QString &address, bool isFile, QWidget *parent = nullptr);
} // namespace FtpAddressDialog
