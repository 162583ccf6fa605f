/*
 * Checks how the program lock guards the OK buttons of dialogs and how the lock wizard sets the
 * lock. A dialog passed through LockUnit::Process while the program is locked asks the scripted
 * host for the password when OK would make a change the lock forbids; the right password lifts the
 * lock, a wrong one keeps the dialog open and stores nothing. The wizard, TLockForm, is driven
 * through LockUnit::Lock with OnNextModal and leaves the mode, auto-unlock flag and password check
 * in LockUnit::State, writing the lock block to the config file when it finishes.
 */
#include "DialogTestUtil.h"

#include "AddressesFormUnit.h"
#include "AddressesUnit.h"
#include "Config.h"
#include "GrLabelCfgUnit.h"
#include "GrLabelUnit.h"
#include "LockFormUnit.h"
#include "MyIniFileUnit.h"
#include "PasswordUnit.h"
#include "TestUtil.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

using namespace dialogtest;

namespace {

class LockDialogsTest : public TDialogTest {
protected:
    // Opens the label dialog, types a new text and presses OK; True when it
    // closed with OK.
    bool editLabel(TGrLabel &label, const QString &text)
    {
        // Armed before Configure, which blocks in the modal; text is captured by value because the
        // lambda runs inside Configure.
        OnNextModal([text](QDialog &d) {
            auto &form = static_cast<TGrLabelCfgForm &>(d);
            form.edText->setPlainText(text);
            form.btOK->click();
            // A dialog the lock kept open is cancelled, as the user would.
            if (form.isVisible())
                form.reject();
        });
        return label.Configure();
    }

    // The new label starts as "before", so a test can tell whether its dialog stored anything.
    TGrLabel &newLabel()
    {
        map->GrLabels.push_back(std::make_unique<TGrLabel>());
        map->GrLabels.back()->Text = QStringLiteral("before");
        // The reference stays valid while the owning pointer stays in the map's list.
        return *map->GrLabels.back();
    }
};

} // namespace

TEST_F(LockDialogsTest, OnlyForbiddenChangesGuardTheOKButton)
{
    struct Row {
        bool locked;
        quint8 mode;
        bool asks;
    };
    // The whole-program lock guards dialogs too: a hot key opens some of
    // them without showing the locked window.
    for (const Row &r : {Row{false, LockUnit::ModeChanges, false}, Row{true, LockUnit::ModeWholeApp, true},
                         Row{true, LockUnit::ModeChanges, true}, Row{true, LockUnit::ModeMoving, false}}) {
        // Reset for each row so an unlock by the row before does not carry over.
        LockUnit::State() = LockUnit::TLockState();
        if (r.locked)
            lock(r.mode);
        host.Calls.clear();
        TGrLabel &label = newLabel();
        // The right password at the question.
        host.Texts = {QStringLiteral("Müller")};
        EXPECT_TRUE(editLabel(label, QStringLiteral("after"))) << int(r.mode);
        EXPECT_EQ(label.Text, QStringLiteral("after"));
        // Only the whole-program and changes locks ask; a lock on moving lets a text change
        // through without a question.
        EXPECT_EQ(host.Calls.size(), r.asks ? 1 : 0) << host.Calls.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(LockUnit::IsChangesLocked()) << "the right password unlocks the program";
        // After a question the right password clears Locked; the moving-lock row never asks and so
        // stays locked.
        EXPECT_EQ(LockUnit::State().Locked, r.locked && !r.asks);
        host.Texts.clear();
    }
}

TEST_F(LockDialogsTest, AWrongPasswordKeepsTheDialogOpenAndStoresNothing)
{
    lock(LockUnit::ModeChanges);
    TGrLabel &label = newLabel();
    // The entry differs from the password only in letter case and is refused, so the check tells
    // cases apart.
    host.Texts = {QStringLiteral("müller")}; // then Cancel
    int lockChanges = 0;
    // Counts every lock-state change reported to the main window.
    LockUnit::LockChangedHook.Install([&] { ++lockChanges; });
    bool stayedOpen = false;
    OnNextModal([&](QDialog &d) {
        auto &form = static_cast<TGrLabelCfgForm &>(d);
        form.edText->setPlainText(QStringLiteral("after"));
        form.btOK->click();
        stayedOpen = form.isVisible();
        form.reject();
    });
    // Configure returns false and the text keeps "before", as the rejected dialog stored nothing.
    EXPECT_FALSE(label.Configure());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(label.Text, QStringLiteral("before"));
    EXPECT_TRUE(LockUnit::IsChangesLocked());
    EXPECT_EQ(lockChanges, 0);
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("Error: Wrong password."))) << host.Calls.join('|').toStdString();

    // The right one lifts the lock and tells the main window.
    host.Texts = {QStringLiteral("Müller")};
    // Same label, now with the right password: the lock lifts and the hook fires once.
    EXPECT_TRUE(editLabel(label, QStringLiteral("after")));
    EXPECT_EQ(lockChanges, 1);
    // Removed here because the hook captures lockChanges by reference and must not outlive it.
    LockUnit::LockChangedHook.Install(nullptr);
}

TEST_F(LockDialogsTest, ADialogOpenedBeforeLockingIsNotGuarded)
{
    TAddressesForm form;
    // Processed while unlocked, so this form gets no guard even though the lock is set just after.
    LockUnit::Process(&form);
    lock(LockUnit::ModeChanges);
    form.show();
    form.btOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(host.Calls.isEmpty());
    EXPECT_TRUE(LockUnit::IsChangesLocked());

    // One made while locked is.
    TAddressesForm guarded;
    LockUnit::Process(&guarded);
    guarded.show();
    // The guard asks once; the host has no text, the question fails, and the form stays open.
    guarded.btOK->click();
    EXPECT_TRUE(guarded.isVisible());
    EXPECT_EQ(host.Calls.size(), 1);
}

TEST_F(LockDialogsTest, TheWizardLocksInTheChosenWay)
{
    // The settings are read, as the program has them before any dialog.
    ASSERT_TRUE(Config::Init());
    struct Row {
        const char *button;
        quint8 mode;
        bool autoUnlock;
    };
    for (const Row &r : {Row{"rbLockTheWholeApp", LockUnit::ModeWholeApp, true},
                         Row{"rbForbitChanges", LockUnit::ModeChanges, false},
                         Row{"rbForbidMoving", LockUnit::ModeMoving, true}}) {
        LockUnit::State() = LockUnit::TLockState();
        OnNextModal([&r](QDialog &d) {
            auto &form = static_cast<TLockForm &>(d);
            EXPECT_EQ(form.Pages->currentIndex(), 0);
            EXPECT_FALSE(form.btBack->isEnabled());
            // The radio button names are used as they stand.
            Child<QRadioButton>(form, r.button)->setChecked(true);
            form.cbAutomaticallyUnlock->setChecked(r.autoUnlock);
            form.btNext->click();
            EXPECT_EQ(form.Pages->currentIndex(), 1);
            EXPECT_EQ(form.btNext->text(), QStringLiteral("&Finish"));
            EXPECT_EQ(form.edPassword1->echoMode(), QLineEdit::Password);
            EXPECT_EQ(form.edPassword2->echoMode(), QLineEdit::Password);
            // Typed, so that the edits see keys; the last letters are not ASCII.
            QTest::keyClicks(form.edPassword1, QStringLiteral("M"));
            form.edPassword1->insert(QStringLiteral("üller"));
            QTest::keyClicks(form.edPassword2, QStringLiteral("M"));
            form.edPassword2->insert(QStringLiteral("üller"));
            form.btNext->click();
        });
        // Lock returns true only when the wizard finishes, here after the second Next.
        EXPECT_TRUE(LockUnit::Lock()) << r.button;
        const LockUnit::TLockState &s = LockUnit::State();
        EXPECT_TRUE(s.Locked);
        EXPECT_EQ(s.Mode, r.mode);
        EXPECT_EQ(s.AutoUnlock, r.autoUnlock);
        EXPECT_TRUE(LockUnit::CheckPassword(QStringLiteral("Müller")));

        // Saved at once; the password only as its verifier, and only while the
        // lock outlives the program.
        const QString saved = QString::fromUtf8(testutil::readBytes(Config::ConfigFileName()));
        EXPECT_TRUE(saved.contains(QStringLiteral("[Lock]"))) << r.button;
        EXPECT_FALSE(saved.contains(QStringLiteral("Müller")));
        // The password's verifier is written only when the lock does not unlock by itself.
        EXPECT_EQ(saved.contains(QStringLiteral(" Password=")), !r.autoUnlock);
        // The mode is saved as its number.
        EXPECT_TRUE(saved.contains(QStringLiteral(" Mode=%1").arg(r.mode)));
    }
    // Matches Config::Init above so the next test starts with no settings.
    Config::Destroy();
}

TEST_F(LockDialogsTest, MismatchedEntriesKeepTheWizardOnItsPasswordPage)
{
    bool stayed = false;
    QString afterError1, afterError2;
    OnNextModal([&](QDialog &d) {
        auto &form = static_cast<TLockForm &>(d);
        // Next with the defaults reaches the password page.
        form.btNext->click();
        QTest::keyClicks(form.edPassword1, QStringLiteral("one"));
        QTest::keyClicks(form.edPassword2, QStringLiteral("two"));
        form.btNext->click();
        // The mismatch error keeps the wizard on page 1; both entries are then read back to check
        // they were emptied.
        stayed = form.isVisible() && form.Pages->currentIndex() == 1;
        afterError1 = form.edPassword1->text();
        afterError2 = form.edPassword2->text();
        // Back goes to the first page and the button is Next again.
        form.btBack->click();
        EXPECT_EQ(form.Pages->currentIndex(), 0);
        EXPECT_EQ(form.btNext->text(), QStringLiteral("&Next"));
        // Cancel makes Lock return false and leaves no password or lock state.
        form.btCancel->click();
    });
    EXPECT_FALSE(LockUnit::Lock());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(afterError1, QString());
    EXPECT_EQ(afterError2, QString());
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("Error: Your new password entries did not match.")));
    EXPECT_FALSE(LockUnit::State().Locked);
    EXPECT_TRUE(LockUnit::State().Password.isEmpty());
    // Config::Init is not called in this test, so a file here could only come from the wizard.
    EXPECT_FALSE(QFile::exists(Config::ConfigFileName())) << "Cancel saves nothing";
}

TEST_F(LockDialogsTest, AnEmptyPasswordIsAccepted)
{
    OnNextModal([](QDialog &d) {
        auto &form = static_cast<TLockForm &>(d);
        form.rbForbitChanges->setChecked(true);
        form.btNext->click();
        // Two Nexts with both edits empty finish the wizard: empty entries match each other.
        form.btNext->click();
    });
    EXPECT_TRUE(LockUnit::Lock());
    // The empty password is the one now checked against; any other text fails.
    EXPECT_TRUE(LockUnit::CheckPassword(QString()));
    EXPECT_FALSE(LockUnit::CheckPassword(QStringLiteral("x")));
}

TEST_F(LockDialogsTest, WithoutTheWizardNothingIsLocked)
{
    // With the dialogs removed Lock has no wizard to show, returns false and sets nothing.
    SettingsDialogs::Uninstall();
    EXPECT_FALSE(LockUnit::Lock());
    EXPECT_FALSE(LockUnit::State().Locked);
}
