// Authenticated mail end to end: user and password typed into the Options
// dialog's mail page, a rule fires, and a server that requires AUTH LOGIN
// accepts the log-in and receives the mail. The password file keeps no
// clear text.
#include "../notify/NotifyFixture.h"
#include "Config.h"
#include "OptionsDialog.h"
#include "OptionsPagesUnit.h"
#include "ScriptedUiHost.h"
#include "SmtpPeer.h"
#include "SmtpUnit.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the Options dialog's mail page to store an SMTP user and password, then checks that
// neither the settings file nor the reopened dialog holds the password in clear text or Base64. It
// then makes a rule fire, so that mail goes through a local SMTP peer that demands those
// credentials. The fixture points XDG_CONFIG_HOME into the test home, installs a scripted UI host
// and saves the global mail and config values. TearDown puts everything back in the reverse order
// of SetUp.
class MailLoginTest : public notifytest::TNotifyTest {
protected:
    void SetUp() override
    {
        TNotifyTest::SetUp();
        // qgetenv returns a null array when the variable is unset, which TearDown uses to tell
        // unset apart from empty.
        oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/cfg")));
        SetUiHost(&host);
        savedMail = NotificationUnit::EMailCfg();
        savedValues = Config::Values();
    }
    void TearDown() override
    {
        // The dialog and Init write into these globals, so restoring them keeps later tests on the
        // saved state.
        NotificationUnit::EMailCfg() = savedMail;
        Config::Values() = savedValues;
        SmtpUnit::SetTimeouts({});
        SetUiHost(nullptr);
        if (oldConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
        TNotifyTest::TearDown();
    }

    TScriptedUiHost host;
    QByteArray oldConfigHome;
    TEMailCfg savedMail;
    TConfigValues savedValues;
};

TEST_F(MailLoginTest, PasswordTypedInOptionsLogsInWhenARuleFires)
{
    const QString password = QStringLiteral("Pa55 w:rd!");
    testutil::TSmtpPeer peer({QStringLiteral("--user"), QStringLiteral("monitor"), QStringLiteral("--password"),
                              password});
    // Port 0 means the peer did not come up, and nothing below could connect.
    ASSERT_NE(peer.Port(), 0);
    // Routes notification mail to the real SMTP sender, so the peer sees the actual AUTH exchange.
    NotificationUnit::EMailHook.Install(SmtpUnit::SendMail);
    SmtpUnit::SetTimeouts({5000, 5000, 5000});

    {
        TCfgForm form;
        form.show();
        TMailServerPage &page = *form.MailServer;
        page.edAddress->setText(QStringLiteral("127.0.0.1:%1").arg(peer.Port()));
        page.edReplyTo->setText(QStringLiteral("quorvel@test"));
        page.cbAuthorization->setChecked(true);
        page.edSMTPUserName->setText(QStringLiteral("monitor"));
        // Typed key by key rather than set with setText, so the password goes through the field's
        // own input handling.
        QTest::keyClicks(page.edSMTPPassword, password);
        form.btOK->click();
        // Writes the settings to Notification.ini, which is read back just below.
        form.StoreAll();
    }
    const QByteArray file = testutil::readBytes(home.filePath(QStringLiteral("Notification.ini")));
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains(password.toUtf8()));
    // Base64 would slip past the plain search above, so it is checked as well.
    EXPECT_FALSE(file.contains(password.toUtf8().toBase64()));

    // Reopened, the page shows no stored password, and OK keeps it.
    {
        TCfgForm form;
        form.show();
        EXPECT_FALSE(form.MailServer->edSMTPPassword->text().contains(password));
        EXPECT_FALSE(form.MailServer->edSMTPPassword->text().contains(QString::fromLatin1(password.toUtf8().toBase64())));
        // Storing with the password field left untouched must keep the stored password, because
        // the mail below still has to log in.
        form.StoreAll();
    }
    // Clearing the globals first proves the credentials are read from the file and not from
    // memory.
    NotificationUnit::EMailCfg() = TEMailCfg();
    NotificationUnit::Init(); // read back from the file

    const QString path = home.filePath(QStringLiteral("m.map"));
    ASSERT_TRUE(testutil::writeBytes(path, QByteArray()));
    TMap *map = newMap(true);
    map->SetFileName(path);
    map->Loaded = true;
    TDevice *d = addDevice(*map, 1, kProbed, QStringLiteral("web"), QStringLiteral("127.0.0.9"));
    TNotification *r = addRule(true, 1, false, false);
    r->Map = map->FileName;
    r->SendEmail = true;
    r->SendTo = QStringLiteral("admin@test");
    NotificationUnit::LinkNotifications();
    // Setting Alive and then clearing it with NotifyState 1 hands Process a device that has just
    // gone down.
    d->Alive = true;
    d->NotifyState = 1;
    d->Alive = false;
    NotificationUnit::Process(d);
    NotificationUnit::DoNotify();
    // Waits, with a limit of 20000, for SmtpUnit to finish before the peer's log is read.
    ASSERT_TRUE(SmtpUnit::WaitIdle(20000));

    const auto events = peer.Events();
    // Expects exactly two events, the AUTH attempt and the delivered message; the error list is
    // printed to explain any mismatch.
    ASSERT_EQ(events.size(), 2u) << ErrorList().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(events[0].value(QStringLiteral("event")).toString(), QStringLiteral("auth"));
    EXPECT_TRUE(events[0].value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(events[1].value(QStringLiteral("event")).toString(), QStringLiteral("message"));
    EXPECT_TRUE(events[1].value(QStringLiteral("authenticated")).toBool());
    EXPECT_EQ(events[1].value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QStringLiteral("admin@test")});
    EXPECT_TRUE(ErrorList().isEmpty()) << ErrorList().join(QLatin1Char('\n')).toStdString();
}

} // namespace
