// The options dialog and the kick-list entry dialog, driven offscreen.
#include "WindowFixture.h"

#include "SharewickAPIUnit.h"
#include "SharewickOptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>

using namespace sharetest;

namespace {

class SharewickOptions : public TWindowTest {
protected:
    // Runs work on the entry dialog once it is open modally.
    static void OnKickDialog(std::function<void(TKickCfgForm &)> work)
    {
        // A zero-delay single shot runs only when the event loop next turns, and that happens
        // inside the modal dialog opened by the click that follows the call. Queuing the work
        // before the click is what lets it reach the dialog; queued after, it would run only once
        // the dialog had already closed.
        QTimer::singleShot(0, [work] {
            // The entry dialog is found as the active modal widget, since the test never holds a
            // pointer to it.
            auto *form = qobject_cast<TKickCfgForm *>(QApplication::activeModalWidget());
            // If no TKickCfgForm is active, the test fails here and returns rather than
            // dereferencing null; the dialog, if any, is then left open.
            if (!form) {
                ADD_FAILURE() << "no entry dialog";
                return;
            }
            work(*form);
        });
    }
};

// Renders the watcher's own kick list, one line per entry: Use, AnyComputer, Computer in quotes,
// AnyUser, User in quotes. The tests compare these lines, with flags printed as 0 or 1, so an
// unused entry for any user on 10.0.0.* reads "0 0 '10.0.0.*' 1 ''".
QStringList kickLines()
{
    QStringList out;
    for (const TKick *k : SharewickOptionsUnit::Kicks())
        out << QString("%1 %2 '%3' %4 '%5'")
                   .arg(k->Use)
                   .arg(k->AnyComputer)
                   .arg(k->Computer)
                   .arg(k->AnyUser)
                   .arg(k->User);
    return out;
}

} // namespace

// Seeds the stored options and one kick entry, checks that the dialog shows them, edits two of
// them, then cancels; neither the options nor the file may change.
TEST_F(SharewickOptions, ShowsTheOptionsAndCancelKeepsThem)
{
    TSharewickOptions &o = SharewickOptionsUnit::Options();
    // RefreshRate is held in milliseconds and shown in seconds, so 2500 appears as 2.5 in the spin
    // box.
    o.RefreshRate = 2500;
    o.ConnectionsToRemember = 12;
    o.IsWhiteList = true;
    o.KickStatus = 1;
    o.AppList = {"Backup"};
    // AnyComputer keeps its default, which the list's first column shows as "All"; only the user
    // is named.
    auto k = std::make_unique<TKick>();
    k->Use = false;
    k->AnyUser = false;
    k->User = "guest";
    SharewickOptionsUnit::Kicks().Add(std::move(k));
    // A snapshot of everything the unit would save, compared once the dialog is gone.
    const QString before = SharewickOptionsUnit::SaveToText();
    {
        TSharewickOptionsDialog d;
        EXPECT_EQ(d.windowTitle(), "Sharewick Options");
        EXPECT_DOUBLE_EQ(d.edRefreshRate->value(), 2.5);
        EXPECT_EQ(d.edConnectionsToRemember->value(), 12);
        // FilesToRemember and the two sound options are not set here, so these checks see the
        // defaults reach the dialog.
        EXPECT_EQ(d.edFilesToRemember->value(), 100);
        EXPECT_TRUE(d.rbWhiteList->isChecked());
        EXPECT_TRUE(d.btKickAccordingToKicklist->isChecked());
        EXPECT_TRUE(d.cbSoundOnFirstFileOpened->isChecked());
        EXPECT_FALSE(d.cbSoundOnConnection->isChecked());
        ASSERT_EQ(d.edKickList->topLevelItemCount(), 1);
        EXPECT_EQ(d.edKickList->topLevelItem(0)->text(0), "All");
        EXPECT_EQ(d.edKickList->topLevelItem(0)->text(1), "guest");
        EXPECT_EQ(d.edKickList->topLevelItem(0)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(d.edAppList->count(), 1);
        // Both edits touch only the dialog's copies; Cancel must drop them.
        d.edConnectionsToRemember->setValue(5);
        d.edKickList->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(d.btCancel, Qt::LeftButton);
    }
    // The dialog was destroyed at the closing brace, so anything it wrote back on Cancel or on
    // destruction would show here.
    EXPECT_EQ(SharewickOptionsUnit::SaveToText(), before);
    EXPECT_FALSE(QFile::exists(SharewickOptionsUnit::ConfigFileName()));
}

// Sets a value on each page, builds the kick list through the entry dialog, and checks that OK
// copies all of it to the options and writes the file at once.
TEST_F(SharewickOptions, OkStoresEveryPageAndSavesTheFile)
{
    auto unused = std::make_unique<TKick>();
    unused->Use = false;
    unused->AnyComputer = false;
    unused->Computer = "10.0.0.*";
    SharewickOptionsUnit::Kicks().Add(std::move(unused));
    TSharewickOptionsDialog d;
    // Page 2 is the kick-list page.
    d.ShowPage(2);
    EXPECT_EQ(d.Stack->currentWidget()->objectName(), "tsKicklist");
    // Stored as 1500 milliseconds on OK.
    d.edRefreshRate->setValue(1.5);
    d.edFilesToRemember->setValue(7);
    d.cbRememberWithFilesOnly->setChecked(true);
    d.cbSoundOnConnection->setChecked(true);
    d.cbSoundOnFirstFileOpened->setChecked(false);
    d.cbBalloon->setChecked(true);
    // The kick-status buttons are exclusive: choosing Everybody unchecks Nobody, and OK stores it
    // as KickStatus 2.
    QTest::mouseClick(d.btKickEverybody, Qt::LeftButton);
    EXPECT_FALSE(d.btKickNobody->isChecked());
    // The unused entry is put in force by its check box.
    d.edKickList->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // A new entry through its own dialog: a specific user on any computer.
    OnKickDialog([](TKickCfgForm &f) {
        // A new entry starts in force and for any computer, with the user field disabled because
        // any user is chosen too.
        EXPECT_TRUE(f.cbUse->isChecked());
        EXPECT_TRUE(f.rbAnyComputer->isChecked());
        EXPECT_FALSE(f.edUser->isEnabled());
        // Choosing a specific user enables its field, while the computer field stays disabled
        // because any computer is still chosen.
        f.rbUser->setChecked(true);
        EXPECT_TRUE(f.edUser->isEnabled());
        EXPECT_FALSE(f.edComputer->isEnabled());
        // The spaces are trimmed on OK. The computer text is not kept because any computer is
        // chosen, so the stored entry ends with an empty Computer.
        f.edUser->setText("  qvsmb1 ");
        f.edComputer->setText("ignored");
        QTest::mouseClick(f.btOK, Qt::LeftButton);
    });
    // This click opens the entry dialog modally; the work queued above runs inside it.
    QTest::mouseClick(d.btKickAdd, Qt::LeftButton);
    ASSERT_EQ(d.edKickList->topLevelItemCount(), 2);
    EXPECT_EQ(d.edKickList->topLevelItem(1)->text(1), "qvsmb1");
    // With QUORVEL_SHOTS_DIR set, the page is kept as a picture to look at.
    const QByteArray shots = qgetenv("QUORVEL_SHOTS_DIR");
    if (!shots.isEmpty()) {
        d.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.grab().save(QString::fromLocal8Bit(shots) + "/sharewick-options-kicklist.png"));
    }
    // Cancelled edits change nothing.
    OnKickDialog([](TKickCfgForm &f) {
        f.cbUse->setChecked(false);
        QTest::mouseClick(f.btCancel, Qt::LeftButton);
    });
    QTest::mouseClick(d.btKickEdit, Qt::LeftButton);
    // Nothing is kept before OK.
    EXPECT_EQ(kickLines(), (QStringList{"0 0 '10.0.0.*' 1 ''"}));
    // The fixture's scripted text answer: the application Add asks for a name and receives "Backup
    // tool".
    ui_.Texts = {"Backup tool"};
    QTest::mouseClick(d.btAppAdd, Qt::LeftButton);
    d.cbKickAllWhileExecutedApp->setChecked(true);
    d.cbRemote->setChecked(true);
    d.edRemoteComputer->setText(" fileserver ");
    // The Remote page names the file the RPC route logs on with.
    const QLabel *authFile = d.findChild<QLabel *>(QStringLiteral("lbAuthFile"));
    ASSERT_TRUE(authFile);
    EXPECT_TRUE(authFile->text().contains(SharewickAPIUnit::RpcAuthFileName())) << authFile->text().toStdString();
    d.rbOpenInWord->setChecked(true);
    d.edHotKey->setKeySequence(QKeySequence("Ctrl+Shift+W"));
    // The page showing when OK is pressed is stored as CfgPage.
    d.ShowPage(5);
    QTest::mouseClick(d.btOK, Qt::LeftButton);

    const TSharewickOptions &o = SharewickOptionsUnit::Options();
    EXPECT_EQ(o.RefreshRate, 1500);
    EXPECT_EQ(o.FilesToRemember, 7);
    EXPECT_TRUE(o.RememberWithFilesOnly);
    EXPECT_TRUE(o.SoundOnConnection);
    EXPECT_FALSE(o.SoundOnFirstFileOpened);
    EXPECT_TRUE(o.Balloon);
    EXPECT_EQ(o.KickStatus, 2);
    EXPECT_EQ(o.AppList, QStringList{"Backup tool"});
    EXPECT_TRUE(o.KickAllWhileExecutedApp);
    EXPECT_TRUE(o.Remote);
    EXPECT_EQ(o.RemoteComputer, "fileserver");
    EXPECT_TRUE(o.OpenReportsInWord);
    // The hot key comes back as Shift+Ctrl+W although it was entered as Ctrl+Shift+W; the saved
    // text uses the same order.
    EXPECT_EQ(ShortCutToText(o.HotKey), "Shift+Ctrl+W");
    EXPECT_EQ(SharewickOptionsUnit::CfgPage(), 5);
    // Both entries are now in force, the first by its check box and the second as added, with any
    // computer and the trimmed user.
    EXPECT_EQ(kickLines(), (QStringList{"1 0 '10.0.0.*' 1 ''", "1 1 '' 0 'qvsmb1'"}));
    // With Remote on, the caption gains the remote computer's trimmed name in brackets.
    EXPECT_EQ(SharewickOptionsUnit::WatcherCaption(), "Tarnwell Sharewick [fileserver]");
    // Written at once, as held.
    EXPECT_EQ(QString::fromUtf8(testutil::readBytes(SharewickOptionsUnit::ConfigFileName())),
              SharewickOptionsUnit::SaveToText());
    // The saved text holds the refresh rate in seconds, not milliseconds.
    const QString text = SharewickOptionsUnit::SaveToText();
    for (const char *line : {"RefreshRate=1.5", "KickStatus=2", "CfgPage=5", "HotKey=Shift+Ctrl+W"})
        EXPECT_TRUE(text.contains(line)) << line;
}

// Both Clear buttons ask first. With the scripted answers No, Yes, No, Yes, each list survives the
// first click and is emptied by the second.
TEST_F(SharewickOptions, ListsAskBeforeClearing)
{
    SharewickOptionsUnit::Kicks().Add(std::make_unique<TKick>());
    SharewickOptionsUnit::Options().AppList = {"a", "b"};
    TSharewickOptionsDialog d;
    // The answers are taken in order, one per question.
    ui_.Answers = {false, true, false, true};
    QTest::mouseClick(d.btKickClear, Qt::LeftButton);
    EXPECT_EQ(d.KickCopies().size(), 1u);
    QTest::mouseClick(d.btKickClear, Qt::LeftButton);
    EXPECT_TRUE(d.KickCopies().empty());
    // Once the list is empty, its Clear button is disabled.
    EXPECT_FALSE(d.btKickClear->isEnabled());
    QTest::mouseClick(d.btAppClear, Qt::LeftButton);
    EXPECT_EQ(d.AppCopies().size(), 2);
    QTest::mouseClick(d.btAppClear, Qt::LeftButton);
    EXPECT_TRUE(d.AppCopies().isEmpty());
    EXPECT_EQ(ui_.Calls.join("\n").toStdString(), "YesNo: Clear kick list?\nYesNo: Clear kick list?\n"
                                                  "YesNo: Clear applications list?\nYesNo: Clear applications list?");
    // The lists of the watcher itself are only replaced on OK.
    EXPECT_EQ(SharewickOptionsUnit::Kicks().Count(), 1);
}
