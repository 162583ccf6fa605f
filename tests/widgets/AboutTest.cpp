/*
 * Tests the about box and the product actions by pointing the program folder at a launch
 * recorder's root and the web site at a test base, then reading back what the recorder saw
 * launched. Every test relies on SetUp swapping those two settings and on TearDown restoring them
 * and clearing the current language, so no test leaks state into another. nextOpened counts
 * launches across a whole test, so each action must cause exactly one launch before the next
 * check.
 */
#include "AboutUnit.h"
#include "ControlsUnit.h"
#include "LanguageUnit.h"
#include "LaunchRecorder.h"
#include "SysUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The saved folder and site are restored in TearDown, which gtest runs even after a failed
        // assertion.
        LanguageUnit::Init();
        oldFolder = ProgramFolder();
        oldSite = WebSite();
        SetProgramFolder(rec.root());
        SetWebSite(QStringLiteral("http://site.test/"));
    }
    void TearDown() override
    {
        SetProgramFolder(oldFolder);
        SetWebSite(oldSite);
        // ProductActionsOpenTheirPages sets the language to Russian; clearing it keeps later tests
        // on the default history file.
        CurrentLanguage.clear();
    }

    // The one argument of the opener's next launch.
    QString nextOpened()
    {
        // Waits for one more call than seen so far. If fewer arrived, or the last launch had other
        // than one argument, a marker string is returned, so the expectation fails with a readable
        // value instead of indexing out of range; the second check in a test waits for 2 calls and
        // reads calls[1].
        const QList<launchtest::Call> calls = rec.waitCalls(++launches);
        if (calls.size() != launches || calls.last().args.size() != 1)
            return QStringLiteral("<no single launch>");
        return calls.last().args.first();
    }

    static void click(QWidget *w)
    {
        // Press and release at local point (2, 2), with the global point from mapToGlobal, are
        // sent directly, so the label sees a full left click without being shown.
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }

    launchtest::Recorder rec;
    QString oldFolder, oldSite;
    int launches = 0;
};

TEST_F(AboutTest, BoxShowsProductAndItsLinksOpenTheConfiguredEndpoints)
{
    AboutUnit::SetSupportEMail(QStringLiteral("help@site.test"));
    TAboutBox box;
    EXPECT_EQ(box.lbProductName->text(), "Tarnwell Vantel");
    EXPECT_TRUE(box.lbVersion->text().endsWith("5.0.1"));
    EXPECT_EQ(box.lbWebSite->text(), "http://site.test/quorvel/");
    EXPECT_EQ(box.lbEMail->text(), "help@site.test");

    click(box.lbWebSite);
    EXPECT_EQ(nextOpened(), "http://site.test/quorvel/");
    click(box.lbEMail);
    const QUrl mail(nextOpened(), QUrl::StrictMode);
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "help@site.test");
    // The query is fully decoded so the quotes around name and version compare as plain
    // characters.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), "\"Tarnwell Vantel 5.0.1\"");

    box.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &esc);
    EXPECT_FALSE(box.isVisible());
    // The support address is process-wide; it is reset so this test's value does not carry into
    // later tests.
    AboutUnit::SetSupportEMail(QStringLiteral("support@quorvel.example"));
}

TEST_F(AboutTest, ProductActionsOpenTheirPages)
{
    AboutUnit::ParticipateInForum();
    EXPECT_EQ(nextOpened(), "http://site.test/rus/quorvel/forum.php");
    AboutUnit::ShowDemo();
    EXPECT_EQ(nextOpened(), "http://site.test/quorvel/preview.htm");
    // Changing the site mid-test shows each page address is built from the current setting on
    // every call, with a slash put between a base lacking one and the page path.
    SetWebSite(QStringLiteral("https://other.test/base"));
    AboutUnit::VisitWebSite();
    EXPECT_EQ(nextOpened(), "https://other.test/base/quorvel/");

    testutil::writeBytes(rec.root() + "/History.txt", "5.0.1\n");
    testutil::writeBytes(rec.root() + "/Languages/History.rus", "5.0.1\n");
    // With both history files present, the language picks which opens: no language gives the
    // folder's History.txt, Russian the copy under Languages.
    AboutUnit::ShowWhatsNew();
    EXPECT_EQ(nextOpened(), rec.root() + "/History.txt");
    CurrentLanguage = QStringLiteral("Russian");
    AboutUnit::ShowWhatsNew();
    EXPECT_EQ(nextOpened(), rec.root() + "/Languages/History.rus");
}

// "Our Products..." starts the program folder's installer stub with "/p".
TEST_F(AboutTest, OurProductsStartsTheStubWithP)
{
    // The stub goes into the recorder's root, which SetUp made the program folder, so the launch
    // and its arguments are captured.
    launchtest::Recorder::install(rec.root() + "/Uninstal.exe");
    AboutUnit::DisplayOurProducts();
    const QList<launchtest::Call> calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{"/p"});
}

// With QUORVEL_SCREENSHOT set (run under xvfb-run on the xcb platform), the
// box as the display shows it is saved there as PNG for a person to look at.
TEST_F(AboutTest, Screenshot)
{
    const QString target = qEnvironmentVariable("QUORVEL_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "QUORVEL_SCREENSHOT not set";
    TAboutBox box;
    box.show();
    // Waiting for exposure and then pumping events twenty more times lets the box be placed and
    // painted first; grabWindow(0) takes the whole screen and the copy cuts out the frame with its
    // decorations.
    launchtest::Recorder::waitUntil([&] { return box.isVisible() && box.windowHandle()->isExposed(); });
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = box.screen()->grabWindow(0).copy(box.frameGeometry());
    ASSERT_TRUE(shot.save(target, "PNG"));
}

} // namespace
