// The list of rules: rules added from a device or device type, their order,
// switching off and deleting.
#include "../NotifyFixture.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "NotificationFormUnit.h"
#include "NotifyDialogsUnit.h"
#include "ScriptedUiHost.h"
#include "TestUtil.h"
#include "UiHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Acts on the modal dialogs of the given kinds in turn as they show.
void onModals(std::vector<std::function<bool(QWidget *)>> steps)
{
    // The application owns it: a test that ends before every step ran
    // leaves no timer behind.
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    auto todo = std::make_shared<std::vector<std::function<bool(QWidget *)>>>(std::move(steps));
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, todo, ticks] {
        if (todo->empty() || ++*ticks > 3000) {
            poll->deleteLater();
            return;
        }
        if (QWidget *w = QApplication::activeModalWidget()) {
            // A step that does not know the window leaves it for the next tick.
            if (todo->front()(w))
                todo->erase(todo->begin());
        }
    });
    poll->start();
}

template <class TForm>
std::function<bool(QWidget *)> on(std::function<void(TForm &)> act)
{
    return [act](QWidget *w) {
        auto *f = qobject_cast<TForm *>(w);
        if (!f || !f->isVisible())
            return false;
        act(*f);
        return true;
    };
}

class NotificationFormTest : public notifytest::TNotifyTest {
protected:
    void SetUp() override
    {
        TNotifyTest::SetUp();
        SetUiHost(&host);
        const QString path = home.filePath(QStringLiteral("a.map"));
        ASSERT_TRUE(testutil::writeBytes(path, QByteArray()));
        map = newMap(true);
        map->SetFileName(path);
        map->Loaded = true;
        pc = addDevice(*map, 1, kProbed, QStringLiteral("pc"), QStringLiteral("127.0.0.1"));
        NotificationUnit::LinkNotifications();
    }
    void TearDown() override
    {
        SetUiHost(nullptr);
        TNotifyTest::TearDown();
    }
    static QStringList texts()
    {
        QStringList out;
        for (const auto &r : NotificationUnit::Notifications())
            out << r->GetFullComment(false) + (r->Notify ? QString() : QStringLiteral(" (off)"));
        return out;
    }
    TScriptedUiHost host;
    TMap *map = nullptr;
    TDevice *pc = nullptr;
};

// A rule made for a device: cancelled, nothing is left; accepted, it comes
// first and the list opens on it; asked again, the same rule is selected.
TEST_F(NotificationFormTest, RuleAddedFromADevice)
{
    TGroup *type = GroupUnit::Groups().Find(kProbed);
    auto *typeRule = addRule(false, kProbed, false);
    (void)typeRule;
    NotificationUnit::SortNotifications();
    onModals({on<TAddEventForm>([](TAddEventForm &f) { f.reject(); })});
    EXPECT_FALSE(NotifyDialogs::ChangeData(pc, nullptr, false));
    EXPECT_EQ(NotificationUnit::Notifications().size(), 1u);

    int rowShown = -1;
    onModals({on<TAddEventForm>([](TAddEventForm &f) {
                  f.cbSendEmail->setChecked(true);
                  f.accept();
              }),
              on<TNotificationForm>([&](TNotificationForm &f) {
                  rowShown = f.edList->currentRow();
                  f.accept();
              })});
    EXPECT_TRUE(NotifyDialogs::ChangeData(pc, nullptr, false));
    EXPECT_EQ(rowShown, 0);
    ASSERT_EQ(NotificationUnit::Notifications().size(), 2u);
    const TNotification &added = *NotificationUnit::Notifications()[0];
    EXPECT_TRUE(added.ByHostName);
    EXPECT_EQ(added.DeviceID, 1);
    EXPECT_TRUE(added.SendEmail);
    EXPECT_TRUE(added.Application.isEmpty());
    EXPECT_EQ(added.Parameters, QStringLiteral("Send Admin %Name (%Address) is down"));
    EXPECT_EQ(pc->Rules, std::vector<TRuleID>{added.ID});

    // No second rule: the list opens on the one there is.
    onModals({on<TNotificationForm>([&](TNotificationForm &f) {
        rowShown = f.edList->currentRow();
        f.reject();
    })});
    EXPECT_FALSE(NotifyDialogs::ChangeData(pc, nullptr, false));
    EXPECT_EQ(rowShown, 0);
    EXPECT_EQ(NotificationUnit::Notifications().size(), 2u);
    // The type's rule for its own menu.
    QStringList hints;
    onModals({on<TNotificationForm>([&](TNotificationForm &f) {
        rowShown = f.edList->currentRow();
        for (int i = 0; i < f.edList->count(); ++i)
            hints << f.edList->item(i)->toolTip();
        f.reject();
    })});
    NotifyDialogs::ChangeData(nullptr, type, false);
    EXPECT_EQ(rowShown, 1);
    ASSERT_EQ(hints.size(), 2);
    EXPECT_EQ(hints[0], pc->GetHint());
    EXPECT_TRUE(hints[1].contains(QStringLiteral("<b>") + type->Name + QStringLiteral("</b>"))) << hints[1].toStdString();
}

// Device rules stay above device-type rules; unchecked rules are kept and
// saved switched off; a deleted rule is gone; Cancel keeps everything.
TEST_F(NotificationFormTest, OrderSwitchingOffAndDeleting)
{
    addRule(true, 1, false)->Map = map->FileName;
    addRule(true, 1, true)->Map = map->FileName;
    addRule(false, kProbed, false);
    NotificationUnit::SortNotifications();
    const QStringList before = texts();
    host.Answers = {true};
    onModals({on<TNotificationForm>([&](TNotificationForm &f) {
        f.edList->setCurrentRow(1);
        f.btDownClick(); // onto the type's rule: refused
        EXPECT_EQ(f.edList->currentRow(), 1);
        f.btUpClick();
        EXPECT_EQ(f.edList->currentRow(), 0);
        f.edList->item(1)->setCheckState(Qt::Unchecked);
        f.edList->setCurrentRow(2);
        f.btDeleteClick();
        EXPECT_EQ(f.edList->currentRow(), 1);
        f.accept();
    })});
    ASSERT_TRUE(NotifyDialogs::ChangeData(nullptr, nullptr, false));
    EXPECT_EQ(texts(), (QStringList{before[1], before[0] + QStringLiteral(" (off)")}));
    ASSERT_EQ(host.Calls.size(), 2);
    EXPECT_EQ(host.Calls[0], QStringLiteral("Error: The priority of group can't be higher than a computer priority."));
    EXPECT_TRUE(host.Calls[1].startsWith(QStringLiteral("YesNo: Delete notification")));
    const QString saved = QString::fromUtf8(testutil::readBytes(NotificationUnit::NotificationFileName()));
    EXPECT_TRUE(saved.contains(QStringLiteral("Notify=0"))) << saved.toStdString();

    onModals({on<TNotificationForm>([](TNotificationForm &f) {
        f.edList->item(0)->setCheckState(Qt::Unchecked);
        f.reject();
    })});
    EXPECT_FALSE(NotifyDialogs::ChangeData(nullptr, nullptr, false));
    EXPECT_EQ(texts(), (QStringList{before[1], before[0] + QStringLiteral(" (off)")}));
}

} // namespace
