// The window as the user meets it locked as a whole, and closed by the
// service while the inventory window is open.
#include "ActionsUnit.h"
#include "Config.h"
#include "LaunchRecorder.h"
#include "LockFormUnit.h"
#include "LockUnit.h"
#include "MainWindowTestUtil.h"
#include "PasswordUnit.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace uitest;

namespace {

class WholeAppLockTest : public TMainWindowTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        SetUiHost(&host_);
    }
    void TearDown() override
    {
        CloseWindow();
        SetUiHost(nullptr);
        LockUnit::State() = LockUnit::TLockState();
        TCoreTest::TearDown();
    }
    // A settings file locked in mode 0 with the password "secret", kept
    // over the restart.
    void WriteLockedSettings()
    {
        LockUnit::State() = LockUnit::TLockState();
        ASSERT_TRUE(LockUnit::SetPassword(QStringLiteral("secret")));
        const QString verifier = StrToHex(LockUnit::State().Password);
        LockUnit::State() = LockUnit::TLockState();
        box_.write(QStringLiteral("Quorvel.ini"),
                   "[Lock]\r\n Locked=1\r\n Unlock=0\r\n Mode=0\r\n Password=" + verifier.toLatin1() + "\r\n");
    }
    // Opens the inventory window and stops the service stopAfterMs later,
    // then holds the event loop for holdMs.
    void StopWithTheInventoryWindowOpen(int stopAfterMs, int holdMs)
    {
        box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n PingPeriod=3600\r\n");
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        bool windowOpen = false;
        QTimer::singleShot(stopAfterMs, core_.get(), [&] {
            windowOpen = QApplication::activeModalWidget() != nullptr;
            dispatcher_.AnswerAll(core_->Cycle());
            core_->ServiceStop();
            QThread::msleep(holdMs);
        });
        ActionsUnit::RunAction(QStringLiteral("actInventory"));
        EXPECT_TRUE(windowOpen);
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    }
    int passwordQuestions() const
    {
        return int(host_.Calls.filter(QStringLiteral("Password: ")).size());
    }
};

TEST_F(WholeAppLockTest, TheShownWindowAsksThePasswordAndARefusalPutsItAway)
{
    ASSERT_NO_FATAL_FAILURE(WriteLockedSettings());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(LockUnit::IsWholeAppLocked());
    // Cancel: the window goes away again and the lock stays.
    ASSERT_TRUE(PumpUntil([this] { return passwordQuestions() == 1; }));
    EXPECT_TRUE(core_->Hidden());
    EXPECT_TRUE(LockUnit::IsWholeAppLocked());

    // Shown again: a wrong password is refused, the right one unlocks.
    host_.Texts = {QStringLiteral("guess"), QStringLiteral("secret")};
    core_->ShowAppMainForm();
    ASSERT_TRUE(PumpUntil([this] { return passwordQuestions() == 3; }));
    EXPECT_FALSE(core_->Hidden());
    EXPECT_FALSE(LockUnit::State().Locked);
    // Unlocked, showing the window asks nothing.
    core_->MinimizeMainForm();
    core_->ShowAppMainForm();
    ASSERT_TRUE(core_->Timer2.isActive());
    ASSERT_TRUE(PumpUntil([this] { return !core_->Timer2.isActive(); }));
    EXPECT_EQ(passwordQuestions(), 3);
}

// The online demonstration is offered once, when a user first sees the
// window unlocked: never while it is put away locked; Yes opens the
// demonstration page; after the answer it is not offered again.
TEST_F(WholeAppLockTest, TheDemonstrationIsOfferedOnceTheUnlockedWindowShows)
{
    launchtest::Recorder rec;
    const QString offer = QStringLiteral("YesNo: Would you want to see online demonstration?");
    ASSERT_NO_FATAL_FAILURE(WriteLockedSettings());
    OfferDemo = true;
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(PumpUntil([this] { return passwordQuestions() == 1; }));
    ASSERT_TRUE(core_->Hidden());
    EXPECT_FALSE(host_.Calls.contains(offer));
    EXPECT_FALSE(Config::Values().DemoAsked);

    host_.Texts = {QStringLiteral("secret")};
    host_.Answers = {true};
    core_->ShowAppMainForm();
    ASSERT_TRUE(PumpUntil([&] { return host_.Calls.contains(offer); }));
    EXPECT_TRUE(Config::Values().DemoAsked);
    const QList<launchtest::Call> calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{QStringLiteral("http://www.quorvel.example/quorvel/preview.htm")});

    core_->MinimizeMainForm();
    core_->ShowAppMainForm();
    ASSERT_TRUE(PumpUntil([this] { return !core_->Timer2.isActive(); }));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(host_.Calls.count(offer), 1);
}

TEST_F(WholeAppLockTest, ADialogsOkIsRefusedWithoutThePassword)
{
    ASSERT_NO_FATAL_FAILURE(WriteLockedSettings());
    host_.Texts = {QStringLiteral("secret")};
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(PumpUntil([this] { return passwordQuestions() == 1; }));
    ASSERT_FALSE(core_->Hidden());
    // Locked again in mode 0 while the window is open (as the wizard does).
    LockUnit::State().Locked = true;

    QDialog dialog(form_.get());
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("btOK"));
    bool ownOk = false;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        ownOk = true;
        dialog.accept();
    });
    LockUnit::Process(&dialog);
    dialog.show();

    // Without the password: the dialog stays, nothing of its own OK runs,
    // and the window is put away.
    ok->click();
    EXPECT_EQ(passwordQuestions(), 2);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(ownOk);
    EXPECT_TRUE(core_->Hidden());
    EXPECT_TRUE(LockUnit::IsWholeAppLocked());
    EXPECT_FALSE(LockUnit::CheckCanClose());

    host_.Texts = {QStringLiteral("secret")};
    ok->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_FALSE(LockUnit::State().Locked);
}

// The service's stop while the inventory window is open closes the window
// first; the window keeps its settings before they are freed.
TEST_F(WholeAppLockTest, AStopWithTheInventoryWindowOpenEndsCleanly)
{
    StopWithTheInventoryWindowOpen(300, 0);
}

// The stop's closing falling due together with the window's first refresh
// (which waits until the window is on screen): the refresh must not run on
// the settings the closing has freed. The closing is posted; holding the loop
// after the stop makes the refresh due by the time the closing runs, so both
// come out of one pass.
TEST_F(WholeAppLockTest, AStopDueWithTheWindowsFirstRefreshEndsCleanly)
{
    StopWithTheInventoryWindowOpen(50, 250);
}

} // namespace
