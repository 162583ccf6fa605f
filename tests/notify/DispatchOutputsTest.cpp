// A confirmed change dispatched through the real outputs: one mail reaches
// the SMTP server, the log gets its line and the sound reaches the sound
// device.
#include "NotifyFixture.h"
#include "SmtpPeer.h"
#include "SmtpUnit.h"
#include "SoundUnit.h"
#include "TestUtil.h"
#include "WaveSound.h"

#include <QJsonArray>

namespace {

class DispatchOutputsTest : public notifytest::TNotifyTest {};

TEST_F(DispatchOutputsTest, DeviceGoingDownSendsOneMailLogsAndSounds)
{
    testutil::TSmtpPeer peer;
    ASSERT_NE(peer.Port(), 0);
    NotificationUnit::SoundHook.Install(SoundUnit::PlaySoundFile);
    NotificationUnit::EMailHook.Install(SmtpUnit::SendMail);
    const QString raw = home.filePath(QStringLiteral("sound.raw"));
    SoundUnit::SetDevice(QStringLiteral("file:FILE=%1,FORMAT=raw").arg(raw));
    WaveSound::TWave tone = WaveSound::BeepWave();
    tone.Data = tone.Data.left(2000);
    ASSERT_TRUE(testutil::writeBytes(home.filePath(QStringLiteral("Sounds/Down.wav")), WaveSound::WaveBytes(tone)));
    NotificationUnit::EMailCfg().SMTPAddress = QStringLiteral("127.0.0.1:%1").arg(peer.Port());
    NotificationUnit::EMailCfg().ReplyTo = QStringLiteral("quorvel@test");
    SmtpUnit::SetTimeouts({5000, 5000, 5000});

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
    r->PlaySound = true;
    r->SoundFile = QStringLiteral("Sounds/Down.wav");
    NotificationUnit::LinkNotifications();
    d->Alive = true;
    d->NotifyState = 1;
    d->Alive = false;
    NotificationUnit::Process(d);
    ASSERT_EQ(d->NotifyState, 3);
    NotificationUnit::DoNotify();
    NotificationUnit::DoNotify(); // nothing left to send
    ASSERT_TRUE(SmtpUnit::WaitIdle(20000));
    ASSERT_TRUE(SoundUnit::WaitIdle(10000));
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));

    const auto events = peer.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value(QStringLiteral("rcpt_tos")).toArray(), QJsonArray{QStringLiteral("admin@test")});
    const QByteArray data = QByteArray::fromHex(events[0].value(QStringLiteral("data")).toString().toLatin1());
    EXPECT_TRUE(data.contains("\r\nSubject: You asked to be notified when...\r\n")) << data.constData();
    const QByteArray body = data.mid(data.indexOf("\r\n\r\n") + 4);
    const QByteArray expected = "\r\n\r\nweb (127.0.0.9) is down\r\n\r\n---\r\nQuorvel Event Notification Service\r\n\r\n";
    EXPECT_TRUE(body.endsWith(expected)) << body.constData();
    // The dispatch time comes first, as the log writes it.
    const QByteArray time = body.left(body.size() - expected.size());
    EXPECT_FALSE(time.isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("- ") + QString::fromUtf8(time) + QLatin1Char('\t')));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("\tweb (127.0.0.9) is down\r\n"))) << logText().toStdString();
    EXPECT_TRUE(logText().startsWith(QStringLiteral("- ")));
    const QByteArray played = testutil::readBytes(raw);
    ASSERT_GE(played.size(), tone.Data.size());
    EXPECT_EQ(played.left(tone.Data.size()), tone.Data);
    EXPECT_TRUE(ErrorList().isEmpty()) << ErrorList().join(QLatin1Char('\n')).toStdString();
    SoundUnit::SetDevice(QStringLiteral("default"));
    SmtpUnit::SetTimeouts({});
}

} // namespace
