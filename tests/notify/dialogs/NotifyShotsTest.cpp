// Renders the message window and the rule dialog as a person sees them and
// checks that each drew something of substance. With QUORVEL_SHOTS_DIR set
// the pictures are kept there as PNG files; under an X server they are taken
// from the screen (QT_QPA_PLATFORM=xcb under xvfb-run -a, running
// build/tests/test_notify_dialogs --gtest_filter='NotifyShots*').
#include "../NotifyFixture.h"
#include "DeviceUnit.h"
#include "MessageNotificationUnit.h"
#include "NotifyDialogsUnit.h"
#include "TestUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTest>

namespace {

class NotifyShotsTest : public notifytest::TNotifyTest {
protected:
    static QImage shoot(QWidget &window, const char *name)
    {
        window.show();
        window.raise();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        QImage shot;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QRect frame = window.frameGeometry();
            shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        }
        if (shot.isNull())
            shot = window.grab().toImage();
        const QByteArray dir = qgetenv("QUORVEL_SHOTS_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
        }
        return shot;
    }
    static int colours(const QImage &image)
    {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                seen.insert(image.pixel(x, y));
        return int(seen.size());
    }
};

TEST_F(NotifyShotsTest, MessageWindow)
{
    TMap *map = newMap(true);
    addDevice(*map, 1, 0, QStringLiteral("Mail server"), QStringLiteral("127.0.0.1"))->Alive = true;
    addDevice(*map, 2, 0, QStringLiteral("Router"), QStringLiteral("127.0.0.2"))->Alive = false;
    const std::vector<TMessageLine> lines{{QStringLiteral("Router (127.0.0.2) is down"), map->SeqNo, 2},
                                          {QStringLiteral("Mail server (127.0.0.1) is up"), map->SeqNo, 1}};
    MessageNotificationUnit::DoMessageNotify(QStringLiteral("You asked to be notified when..."), &lines);
    ASSERT_NE(MessageNotificationUnit::Form(), nullptr);
    const QImage shot = shoot(*MessageNotificationUnit::Form(), "message-window");
    EXPECT_GT(colours(shot), 20);
    MessageNotificationUnit::Destroy();
}

TEST_F(NotifyShotsTest, RuleDialog)
{
    TNotification rule;
    rule.GroupID = 0;
    rule.ByHostName = false;
    rule.SendEmail = true;
    rule.SendTo = QStringLiteral("admin@example.test; noc@example.test");
    rule.PlaySound = true;
    rule.SoundFile = QStringLiteral("Sounds\\GoesDown.wav");
    TAddEventForm form;
    form.Load(rule);
    const QImage shot = shoot(form, "rule-dialog");
    EXPECT_GT(colours(shot), 20);
}

} // namespace
