// The "FTP Properties" window takes an address apart into its fields and
// puts the edited fields together again.
#include "FtpAddressDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

TEST(FtpAddressDialog, FieldsFromTheAddressAndBack)
{
    struct Row {
        const char *address;
        const char *host;
        int port;
        const char *user;
        const char *password;
        const char *path;
        const char *rebuilt; // the address OK gives back unchanged
    };
    const Row rows[] = {
        {"ftp://host", "host", 21, "anonymous", "", "", "ftp://host"},
        {"ftp://u:pw@h.example:2121/dir/map.gif", "h.example", 2121, "u", "pw", "dir/map.gif",
         "ftp://u:pw@h.example:2121/dir/map.gif"},
        {"FTP://:pw@10.0.0.5/up", "10.0.0.5", 21, "anonymous", "pw", "up", "ftp://:pw@10.0.0.5/up"},
        {"ftp://h:x/f", "h", 21, "anonymous", "", "f", "ftp://h/f"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.address);
        TFTPForm form(true);
        form.SetAddress(QString::fromLatin1(r.address));
        EXPECT_EQ(form.edHost->text(), QString::fromLatin1(r.host));
        EXPECT_EQ(form.edPort->value(), r.port);
        EXPECT_EQ(form.edUserName->text(), QString::fromLatin1(r.user));
        EXPECT_EQ(form.edPassword->text(), QString::fromLatin1(r.password));
        EXPECT_EQ(form.edRemoteFile->text(), QString::fromLatin1(r.path));
        EXPECT_EQ(form.Address(), QString::fromLatin1(r.rebuilt));
    }
}

TEST(FtpAddressDialog, ControlsOfTheWindow)
{
    for (bool isFile : {true, false}) {
        SCOPED_TRACE(isFile ? "file" : "directory");
        TFTPForm form(isFile);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("FTP Properties"));
        EXPECT_EQ(form.lbRemoteFile->isVisibleTo(&form), isFile);
        EXPECT_EQ(form.lbRemoteDir->isVisibleTo(&form), !isFile);
        EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.edPort->minimum(), 1);
        EXPECT_EQ(form.edPort->maximum(), 65535);
        form.edPort->setValue(2121);
        form.btDefaultPort->click();
        EXPECT_EQ(form.edPort->value(), 21);
    }
}

TEST(FtpAddressDialog, EditReturnsTheNewAddressOnlyOnOK)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QString address = QStringLiteral("ftp://u:pw@h/old.bmp");
        QTimer::singleShot(0, [ok] {
            auto *form = qobject_cast<TFTPForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->edHost->setText(QStringLiteral("127.0.0.1"));
            form->edPort->setValue(2121);
            form->edRemoteFile->setText(QStringLiteral("pub/new.bmp"));
            (ok ? form->btOK : form->btCancel)->click();
        });
        EXPECT_EQ(FtpAddressDialog::EditFTPAddress(address, true), ok);
        EXPECT_EQ(address, ok ? QStringLiteral("ftp://u:pw@127.0.0.1:2121/pub/new.bmp")
                              : QStringLiteral("ftp://u:pw@h/old.bmp"));
    }
}

// For looking at the window: QUORVEL_SHOTS names a folder for its picture.
TEST(FtpAddressDialog, Picture)
{
    const QString folder = qEnvironmentVariable("QUORVEL_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUORVEL_SHOTS is not set";
    for (bool isFile : {true, false}) {
        TFTPForm form(isFile);
        form.SetAddress(isFile ? QStringLiteral("ftp://publisher:secret@192.168.10.5:2121/maps/office.gif")
                               : QStringLiteral("ftp://192.168.10.5/Maps"));
        form.show();
        form.adjustSize();
        const QString name = isFile ? QStringLiteral("FtpAddressDialog.png") : QStringLiteral("FtpAddressDialogDir.png");
        ASSERT_TRUE(form.grab().save(QDir(folder).filePath(name)));
    }
}
