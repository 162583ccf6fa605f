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
#include "WindowTestUtil.h"


namespace {

class NotifyShotsTest : public notifytest::TNotifyTest {};

TEST_F(NotifyShotsTest, MessageWindow)
{
    TMap *map = newMap(true);
    addDevice(*map, 1, 0, QStringLiteral("Mail server"), QStringLiteral("127.0.0.1"))->Alive = true;
    addDevice(*map, 2, 0, QStringLiteral("Router"), QStringLiteral("127.0.0.2"))->Alive = false;
    const std::vector<TMessageLine> lines{{QStringLiteral("Router (127.0.0.2) is down"), map->SeqNo, 2},
                                          {QStringLiteral("Mail server (127.0.0.1) is up"), map->SeqNo, 1}};
    MessageNotificationUnit::DoMessageNotify(QStringLiteral("You asked to be notified when..."), &lines);
    ASSERT_NE(MessageNotificationUnit::Form(), nullptr);
    const QImage shot = testutil::Shoot(*MessageNotificationUnit::Form(), "message-window", false);
    EXPECT_GT(testutil::Colours(shot), 20);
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
    const QImage shot = testutil::Shoot(form, "rule-dialog", false);
    EXPECT_GT(testutil::Colours(shot), 20);
}

} // namespace
