/*
 * Tests the error list and the crash-report window through a UI host, and checks what the crash
 * mail hand-off passes to the program opener that launchtest::Recorder records. The first test
 * drives AddError, ShowErrors and an indicator label, and SetClosing switches the quiet mode. The
 * second opens the modal report window and runs its checks from a zero-delay timer. The third
 * calls SendCrashReport directly. SetUiHost sets shared state, so each test that installs a host
 * sets it back to nullptr at the end.
 */
#include "CrashForm.h"
#include "CrashUnit.h"
#include "ErrorsForm.h"
#include "ErrorsUnit.h"
#include "LaunchRecorder.h"
#include "QtUiHost.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

TEST(ErrorList, ShowsAndEmptiesTheListAndStaysQuietWhileClosing)
{
    TScriptedUiHost host;
    SetUiHost(&host);
    SetClosing(false);
    QLabel indicator;
    AttachErrorIndicator(&indicator);
    AddError("disk full");
    EXPECT_FALSE(indicator.isHidden());
    ShowErrors();
    EXPECT_TRUE(indicator.isHidden());
    EXPECT_TRUE(ErrorList().isEmpty());
    EXPECT_EQ(LastError(), "");
    // ShowErrors makes exactly one host call here, whose text starts with "Info: " and ends with
    // the error.
    ASSERT_EQ(host.Calls.size(), 1);
    EXPECT_TRUE(host.Calls[0].startsWith("Info: ") && host.Calls[0].endsWith(": disk full"));
    AddError("disk full"); // listed again after the list was shown
    EXPECT_EQ(ErrorList().size(), 1);

    // With closing set, ShowErrors makes no host call and leaves the hidden indicator hidden, and
    // the list still holds one entry.
    SetClosing(true);
    indicator.hide();
    AddError("while closing");
    ShowErrors();
    EXPECT_TRUE(indicator.isHidden());
    EXPECT_EQ(ErrorList().size(), 1);
    EXPECT_EQ(host.Calls.size(), 1);
    SetClosing(false);
    SetUiHost(nullptr);
}

TEST(CrashReport, MailHandOffReachesTheOpenerEncoded)
{
    launchtest::Recorder rec;
    QTemporaryDir home;
    const QString oldFolder = ProgramFolder();
    SetProgramFolder(home.path());
    // The folder goes with the test: the next launch must not start in it.
    struct TRestore {
        QString folder;
        ~TRestore() { SetProgramFolder(folder); }
    } restore{oldFolder};
    TQtUiHost qtHost;
    SetUiHost(&qtHost);
    SetCrashReportAddress("crash@quorvel.example");
    const QString report = "a&b=c+d #e %41 \"q\" ?x é. Stack: T.A; ";

    bool secondDropped = false;
    // ShowCrashReport blocks in the modal window's loop, so the timer's checks run inside that
    // loop and end it by clicking send.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TDebugForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Tarnwell Vantel");
        EXPECT_EQ(form->edErrorData->toPlainText(), report);
        EXPECT_TRUE(form->edErrorData->isHidden());
        // The data box starts hidden, and this handler reveals it.
        form->clClickHereClick();
        EXPECT_FALSE(form->edErrorData->isHidden());
        // A second report while one is open is expected to leave the same form as the active modal
        // widget.
        ShowCrashReport("second"); // dropped while this one is open
        secondDropped = QApplication::activeModalWidget() == form;
        form->btSendErrorReport->click();
    });
    ShowCrashReport(report);
    SetUiHost(nullptr);
    EXPECT_TRUE(secondDropped);

    const auto calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].args.size(), 1);
    const QString arg = calls[0].args[0];
    EXPECT_TRUE(arg.startsWith("mailto:crash@quorvel.example?subject=")) << arg.toStdString();
    // mid(7) skips "mailto:", so blanks, quotes, "#", non-ASCII letters and "+" must appear only
    // percent-encoded in the rest.
    for (const char *raw : {" ", "\"", "#", "é", "+"})
        EXPECT_FALSE(arg.mid(7).contains(raw)) << raw << " in " << arg.toStdString();
    // StrictMode rejects unencoded characters that a URL may not hold, so a valid result confirms
    // the encoding.
    const QUrl url(arg, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    const QUrlQuery q(url);
    // Subject and body both arrive wrapped in double quotes, and they are the only two query
    // items.
    EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "\"Quorvel 5.0.1 Error Report\"");
    EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), "\"" + report + "\"");
    EXPECT_EQ(q.queryItems().size(), 2);
}

// The report carries outside text; its percent escapes must not be read as
// environment variables ("é" is "%C3%A9" in the address).
TEST(CrashReport, MailHandOffNeverExpandsVariables)
{
    launchtest::Recorder rec;
    qputenv("C3", "LEAKED");
    EXPECT_TRUE(SendCrashReport(QString::fromUtf8("é é")));
    qunsetenv("C3");
    const auto calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].args.size(), 1);
    EXPECT_FALSE(calls[0].args[0].contains("LEAKED")) << calls[0].args[0].toStdString();
    // The escapes must arrive literally, with the blank sent as %20.
    EXPECT_TRUE(calls[0].args[0].contains("%C3%A9%20%C3%A9")) << calls[0].args[0].toStdString();
}
