// The rule, recipients and options dialogs and the message window, offscreen.
#include "../NotifyFixture.h"
#include "ControlsUnit.h"
#include "DeviceUnit.h"
#include "FtpAddressDialog.h"
#include "LockUnit.h"
#include "SysUnit.h"
#include "WaveSound.h"
#include "MessageNotificationUnit.h"
#include "NotifyDialogsUnit.h"
#include "ScriptedUiHost.h"
#include "SettingsNotice.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Acts on the next modal dialog once it shows; one left open is cancelled
// after a while so that a failing test ends.
template <class TForm>
void onNextModal(std::function<void(TForm &)> act)
{
    auto *poll = new QTimer(qApp); // freed with the application if never used
    poll->setInterval(5);
    auto started = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, started] {
        auto *form = qobject_cast<TForm *>(QApplication::activeModalWidget());
        if (!form) {
            if (++*started > 2000)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        QPointer<TForm> guarded(form);
        act(*form);
        if (guarded && guarded->isVisible())
            QTimer::singleShot(3000, guarded, [guarded] {
                if (guarded)
                    guarded->reject();
            });
    });
    poll->start();
}

class NotifyDialogsTest : public notifytest::TNotifyTest {
protected:
    void SetUp() override
    {
        TNotifyTest::SetUp();
        SetUiHost(&host);
    }
    void TearDown() override
    {
        NotifyDialogs::Uninstall();
        MessageNotificationUnit::SelectDeviceHook.Uninstall();
        SetUiHost(nullptr);
        TNotifyTest::TearDown();
    }
    TScriptedUiHost host;
};

// The rule's fields go in and, on OK only, come back out trimmed; the
// recipients and sound of an accepted rule become the next rule's defaults.
TEST_F(NotifyDialogsTest, RuleDialogOkAndCancel)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        NotificationUnit::Options().DefaultSendTo = QStringLiteral("root@localhost");
        TNotification rule;
        rule.SendTo = QStringLiteral("old@test");
        rule.Parameters = QStringLiteral("Send Admin %Name");
        onNextModal<TAddEventForm>([ok](TAddEventForm &f) {
            EXPECT_EQ(f.edSendTo->text(), QStringLiteral("old@test"));
            EXPECT_FALSE(f.edSendTo->isEnabled());
            f.cbSendEmail->setChecked(true);
            EXPECT_TRUE(f.edSendTo->isEnabled());
            f.edSendTo->setText(QStringLiteral("  new@test  "));
            f.cbPlaySound->setChecked(true);
            f.edSoundFile->setText(QStringLiteral("Sounds\\Connect.wav"));
            f.cbOnlyOnce->setChecked(true);
            f.cbSaveToLogFile->setChecked(false);
            QTest::mouseClick(ok ? f.btOK : f.btCancel, Qt::LeftButton);
        });
        EXPECT_EQ(NotifyDialogs::Configure(rule), ok);
        EXPECT_EQ(rule.SendEmail, ok);
        EXPECT_EQ(rule.SendTo, ok ? QStringLiteral("new@test") : QStringLiteral("old@test"));
        EXPECT_EQ(rule.PlaySound, ok);
        EXPECT_EQ(rule.OnlyOnce, ok);
        EXPECT_EQ(rule.SaveToLogFile, !ok);
        EXPECT_EQ(rule.Parameters, QStringLiteral("Send Admin %Name"));
        EXPECT_EQ(NotificationUnit::Options().DefaultSendTo, ok ? QStringLiteral("new@test") : QStringLiteral("root@localhost"));
    }
}

// A new rule made from a device: its verification can be set only while the
// device is found and has a state of its own.
TEST_F(NotifyDialogsTest, VerifyOnlyForAFoundDeviceOfItsOwnState)
{
    const QString path = home.filePath(QStringLiteral("a.map"));
    ASSERT_TRUE(testutil::writeBytes(path, QByteArray()));
    TMap *map = newMap(true);
    map->SetFileName(path);
    map->Loaded = true;
    addDevice(*map, 1, 0, QStringLiteral("pc"), QStringLiteral("127.0.0.1"));
    struct TCase {
        bool ByDevice;
        int ID;
        bool Enabled;
    } const cases[] = {{true, 1, true}, {true, 99, false}, {false, 0, false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.ID);
        TNotification rule;
        rule.ByHostName = c.ByDevice;
        rule.Map = map->FileName;
        (c.ByDevice ? rule.DeviceID : rule.GroupID) = c.ID;
        rule.Verify = true;
        TAddEventForm form;
        form.Load(rule);
        EXPECT_EQ(form.cbVerify->isEnabled(), c.Enabled);
        EXPECT_EQ(form.edVerifyCount->isEnabled(), c.Enabled);
    }
}

// Recipients: the rule's addresses checked, the standard ones after them
// unchecked; an address added and then unchecked stays in the standard list
// only.
TEST_F(NotifyDialogsTest, RecipientsCheckedAndUnchecked)
{
    NotificationUnit::Options().StdRecipients = {QStringLiteral("c@test"), QStringLiteral("a@test")};
    host.Answers = {true};
    host.Texts = {QStringLiteral("  d@test ")};
    onNextModal<TRecipientsCfgForm>([](TRecipientsCfgForm &f) {
        ASSERT_EQ(f.edList->count(), 3);
        EXPECT_EQ(f.edList->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(f.edList->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(f.edList->item(2)->text(), QStringLiteral("c@test"));
        EXPECT_EQ(f.edList->item(2)->checkState(), Qt::Unchecked);
        f.btAddClick();
        ASSERT_EQ(f.edList->count(), 4);
        EXPECT_EQ(f.edList->item(3)->text(), QStringLiteral("d@test"));
        EXPECT_EQ(f.edList->item(3)->checkState(), Qt::Checked);
        f.edList->item(3)->setCheckState(Qt::Unchecked);
        f.edList->item(2)->setCheckState(Qt::Checked);
        QTest::mouseClick(f.btOK, Qt::LeftButton);
    });
    QString text = QStringLiteral("a@test; b@test;a@test");
    ASSERT_TRUE(NotifyDialogs::ChangeRecipients(text));
    EXPECT_EQ(text, QStringLiteral("a@test; b@test; c@test"));
    EXPECT_EQ(NotificationUnit::Options().StdRecipients,
              (QStringList{QStringLiteral("a@test"), QStringLiteral("b@test"), QStringLiteral("c@test"),
                           QStringLiteral("d@test")}));
}

// "%Events" only for the header and the body; a placeholder replaces the
// selection of the text control that had the focus; OK saves the options.
TEST_F(NotifyDialogsTest, OptionsPlaceholdersAndSave)
{
    onNextModal<TNotificationCfgForm>([](TNotificationCfgForm &f) {
        EXPECT_EQ(f.Pages->currentIndex(), 1);
        f.activateWindow();
        EXPECT_FALSE(f.btEvents->isEnabled());
        struct TStep {
            QWidget *Edit;
            bool Events;
        } const steps[] = {{f.edWhenGoesDown, false}, {f.edHeader, true}, {f.edBody, true}, {f.edWhenWakesUp, false}};
        for (const TStep &s : steps) {
            QFocusEvent focusIn(QEvent::FocusIn);
            QApplication::sendEvent(s.Edit, &focusIn);
            EXPECT_EQ(f.btEvents->isEnabled(), s.Events) << s.Edit->objectName().toStdString();
        }
        f.edWhenWakesUp->setText(QStringLiteral("X is up"));
        f.edWhenWakesUp->setSelection(0, 1);
        f.InsertPlaceholder(QStringLiteral("%Name"));
        EXPECT_EQ(f.edWhenWakesUp->text(), QStringLiteral("%Name is up"));
        f.cbHideMessage->setChecked(true);
        EXPECT_TRUE(f.edMessageTimeOut->isEnabled());
        f.edMessageTimeOut->setValue(9);
        QTest::mouseClick(f.btOK, Qt::LeftButton);
    });
    ASSERT_TRUE(NotifyDialogs::ChangeOptions(1));
    EXPECT_EQ(NotificationUnit::Options().EventUpTemplate, QStringLiteral("%Name is up"));
    EXPECT_TRUE(NotificationUnit::Options().HideMessage);
    EXPECT_EQ(NotificationUnit::Options().MessageTimeOut, 9);
    const QString saved = QString::fromUtf8(testutil::readBytes(NotificationUnit::NotificationFileName()));
    EXPECT_TRUE(saved.contains(QStringLiteral("%Name is up"))) << saved.toStdString();
}

// The message window shown takes the time-out the options dialog stored; a
// notice of another settings file leaves it as it is.
TEST_F(NotifyDialogsTest, StoredOptionsReachTheMessageWindowShown)
{
    TMap *map = newMap(true);
    addDevice(*map, 1, 0, QStringLiteral("up"), QStringLiteral("127.0.0.1"))->Alive = true;
    NotificationUnit::Options().HideMessage = false;
    const std::vector<TMessageLine> lines{{QStringLiteral("up is up"), map->SeqNo, 1}};
    MessageNotificationUnit::DoMessageNotify(QStringLiteral("Caption"), &lines);
    const QPointer<TMessageNotificationForm> shown = MessageNotificationUnit::Form();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->Timer1->isActive());

    NotificationUnit::Options().HideMessage = true;
    SettingsNotice::Changed().Publish(TSettingsFile::Program);
    EXPECT_EQ(MessageNotificationUnit::Form(), shown.data());
    EXPECT_FALSE(shown->Timer1->isActive());
    NotificationUnit::Options().HideMessage = false;

    onNextModal<TNotificationCfgForm>([](TNotificationCfgForm &f) {
        f.cbHideMessage->setChecked(true);
        f.edMessageTimeOut->setValue(9);
        QTest::mouseClick(f.btOK, Qt::LeftButton);
    });
    ASSERT_TRUE(NotifyDialogs::ChangeOptions(0));
    TMessageNotificationForm *now = MessageNotificationUnit::Form();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->isVisible());
    EXPECT_EQ(now->windowTitle(), QStringLiteral("Caption"));
    ASSERT_EQ(now->Labels.size(), 1u);
    EXPECT_EQ(now->Labels[0]->text(), QStringLiteral("up is up"));
    EXPECT_TRUE(now->Timer1->isActive());
    EXPECT_EQ(now->Timer1->interval(), 9000);
    // The window it replaced goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown);
}

// The report file's FTP button edits the name as an FTP address, and the
// address is kept with its password enciphered.
TEST_F(NotifyDialogsTest, ReportFileFtpButtonEditsAnAddress)
{
    onNextModal<TNotificationCfgForm>([](TNotificationCfgForm &f) {
        f.cbWeb->setChecked(true);
        f.edFileName->setText(QStringLiteral("Notification.htm"));
        onNextModal<TFTPForm>([](TFTPForm &ftp) {
            ftp.edHost->setText(QStringLiteral("127.0.0.1"));
            ftp.edUserName->setText(QStringLiteral("web"));
            ftp.edPassword->setText(QStringLiteral("s3cret"));
            ftp.edRemoteFile->setText(QStringLiteral("pub/events.htm"));
            ftp.btOK->click();
        });
        f.edFileName->PressSecondButton();
        EXPECT_EQ(f.edFileName->text(), QStringLiteral("ftp://web:s3cret@127.0.0.1/pub/events.htm"));
        QTest::mouseClick(f.btOK, Qt::LeftButton);
    });
    ASSERT_TRUE(NotifyDialogs::ChangeOptions(0));
    EXPECT_EQ(NotificationUnit::Options().HTMLFile, QStringLiteral("ftp://web:s3cret@127.0.0.1/pub/events.htm"));
    const QString saved = QString::fromUtf8(testutil::readBytes(NotificationUnit::NotificationFileName()));
    EXPECT_TRUE(saved.contains(QStringLiteral("HTMLFile"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("s3cret"))) << saved.toStdString();
    NotificationUnit::Destroy();
    NotificationUnit::Init();
    EXPECT_EQ(NotificationUnit::Options().HTMLFile, QStringLiteral("ftp://web:s3cret@127.0.0.1/pub/events.htm"));
}

// The first window's bottom-right corner is 20 and 40 pixels inside the
// 800 x 600 screen; a replaced window keeps the stored corner, a closed one
// stores where it was; a corner off the screen comes back in.
TEST_F(NotifyDialogsTest, MessageWindowPlacement)
{
    TMap *map = newMap(true);
    TDevice *up = addDevice(*map, 1, 0, QStringLiteral("up"), QStringLiteral("127.0.0.1"));
    up->Alive = true;
    addDevice(*map, 2, 0, QStringLiteral("down"), QStringLiteral("127.0.0.2"))->Alive = false;
    std::vector<TDevice *> selected;
    NotifyDialogs::Install();
    MessageNotificationUnit::SelectDeviceHook.Install([&](TDevice *d) { selected.push_back(d); });
    TNotifyOptions &o = NotificationUnit::Options();
    const std::vector<TMessageLine> lines{{QStringLiteral("up is up"), map->SeqNo, 1},
                                          {QStringLiteral("down is down"), map->SeqNo, 2}};
    MessageNotificationUnit::DoMessageNotify(QStringLiteral("Caption"), &lines);
    TMessageNotificationForm *f = MessageNotificationUnit::Form();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Caption"));
    const QRect screen = QApplication::primaryScreen()->geometry();
    EXPECT_EQ(f->frameGeometry().right() + 1, screen.width() - 20);
    EXPECT_EQ(f->frameGeometry().bottom() + 1, screen.height() - 40);
    ASSERT_EQ(f->Labels.size(), 2u);
    EXPECT_TRUE(f->Labels[0]->styleSheet().contains(QStringLiteral("0,128,0")));
    EXPECT_TRUE(f->Labels[1]->styleSheet().contains(QStringLiteral("255,0,0"))) << f->Labels[1]->styleSheet().toStdString()
        << map->Devices.FindByID(2)->Alive;
    EXPECT_FALSE(f->Timer1->isActive());

    QTest::mouseClick(f->Labels[1], Qt::LeftButton);
    EXPECT_EQ(selected, std::vector<TDevice *>{map->Devices.FindByID(2)});

    // Moved by the user, then replaced: the corner stays.
    f->move(100, 100);
    o.HideMessage = true;
    MessageNotificationUnit::DoMessageNotify(QStringLiteral("Again"), &lines);
    EXPECT_EQ(o.MessageLeft, screen.width() - 20);
    f = MessageNotificationUnit::Form();
    EXPECT_TRUE(f->Timer1->isActive());
    // Moved and closed: the corner is where it was left.
    f->move(200, 150);
    const QRect r = f->frameGeometry();
    f->close();
    QApplication::processEvents();
    EXPECT_EQ(o.MessageLeft, r.right() + 1);
    EXPECT_EQ(o.MessageTop, r.bottom() + 1);
    EXPECT_EQ(MessageNotificationUnit::Form(), nullptr);

    // A device deleted since: its line does nothing when clicked.
    map->Devices.Remove(map->Devices.FindByID(2));
    // A corner on or past the screen's edge comes back in.
    struct TCorner {
        int Left, Top;
    } const corners[] = {{5000, 300}, {screen.width(), 300}, {300, screen.height()}};
    for (const TCorner &c : corners) {
        o.MessageLeft = c.Left;
        o.MessageTop = c.Top;
        MessageNotificationUnit::DoMessageNotify(QStringLiteral("Third"), &lines);
        f = MessageNotificationUnit::Form();
        EXPECT_EQ(f->frameGeometry().right() + 1, c.Left == 300 ? 300 : screen.width() - 20);
        EXPECT_EQ(f->frameGeometry().bottom() + 1, c.Top == 300 ? 300 : screen.height() - 40);
    }
    selected.clear();
    QTest::mouseClick(f->Labels[1], Qt::LeftButton);
    EXPECT_TRUE(selected.empty());
}

// Rec and Stop record from the capture device into the file the user picks;
// a device that refuses shows its error and stays ready for another try.
TEST_F(NotifyDialogsTest, RecordingIntoANewSoundFile)
{
    struct TCase {
        const char *Device;
        bool Recorded;
    } const cases[] = {{"null", true}, {"no_such_alsa_device", false}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Device);
        TAddEventForm::RecordDevice = QString::fromLatin1(c.Device);
        host.Calls.clear();
        host.Texts = {ExpandProgramPath(QStringLiteral("Sounds/Mine.wav"))};
        TNotification rule;
        rule.PlaySound = true;
        TAddEventForm form;
        form.Load(rule);
        form.show();
        form.btRecClick();
        EXPECT_EQ(form.btStop->isVisible(), c.Recorded);
        EXPECT_EQ(form.btRec->isVisible(), !c.Recorded);
        if (c.Recorded) {
            QTest::qWait(150);
            form.btStopClick();
            EXPECT_TRUE(form.btRec->isVisible());
            EXPECT_EQ(form.edSoundFile->text(), QStringLiteral("Sounds/Mine.wav"));
            WaveSound::TWave wave;
            ASSERT_TRUE(WaveSound::ReadWaveFile(ExpandProgramPath(QStringLiteral("Sounds/Mine.wav")), wave));
            EXPECT_EQ(wave.SampleRate, 22050);
        } else {
            ASSERT_EQ(host.Calls.size(), 1);
            EXPECT_TRUE(host.Calls[0].startsWith(QStringLiteral("Error: "))) << host.Calls[0].toStdString();
        }
        form.reject();
    }
    TAddEventForm::RecordDevice = QStringLiteral("default");
}

// While changes are locked, OK of each dialog asks for the unlock password
// first and closes only on the right one.
TEST_F(NotifyDialogsTest, LockGuardsOk)
{
    ASSERT_TRUE(LockUnit::SetPassword(QStringLiteral("pw")));
    for (const char *answer : {"wrong", "pw"}) {
        SCOPED_TRACE(answer);
        LockUnit::State().Locked = true;
        LockUnit::State().Mode = LockUnit::ModeChanges;
        TNotification rule;
        rule.OnlyOnce = false;
        host.Texts = {QString::fromLatin1(answer)};
        const bool right = QByteArray(answer) == "pw";
        onNextModal<TAddEventForm>([right](TAddEventForm &f) {
            f.cbOnlyOnce->setChecked(true);
            QTest::mouseClick(f.btOK, Qt::LeftButton);
            EXPECT_EQ(f.isVisible(), !right);
            if (f.isVisible())
                f.reject();
        });
        EXPECT_EQ(NotifyDialogs::Configure(rule), right);
        EXPECT_EQ(rule.OnlyOnce, right);
        EXPECT_EQ(LockUnit::IsChangesLocked(), !right);
    }
    LockUnit::State() = LockUnit::TLockState();
}

} // namespace
