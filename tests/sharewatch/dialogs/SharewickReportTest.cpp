// The report of one connection: rendered from the shipped template against
// a hand-written page, and made through the window into the private folder
// and handed to the opener.
#include "WindowFixture.h"

#include "LaunchRecorder.h"
#include "SharewickReport.h"

#include <QAction>
#include <QFileInfo>

#include <sys/stat.h>

using namespace sharetest;

namespace {

// Builds a connection, a report header and the shipped template, which the tests render directly
// or through the window.
class SharewickReportTest : public TWindowTest {
protected:
    // A user whose name is markup, a file whose name reads like a marker,
    // a share without files.
    static std::unique_ptr<TConnection> Hostile()
    {
        auto c = std::make_unique<TConnection>();
        c->Computer = "10.0.0.7";
        c->User = "<b>&x";
        c->IP = "10.0.0.7";
        c->OS = "SMB3_11";
        // Adds a share to the connection and returns the added share, so files can be attached to
        // it.
        const auto share = [&](const char *name, const char *path) {
            auto s = std::make_unique<TShare>();
            s->Name = name;
            s->Path = path;
            return c->Shares->Add(std::move(s));
        };
        const auto file = [](TShare *s, const QString &path, const char *time, int permission) {
            auto f = std::make_unique<TFileInfo>();
            f->Path = path;
            f->TimeText = time;
            f->Permission = permission;
            s->Files->Add(std::move(f));
        };
        TShare *docs = share("docs", "/srv/docs");
        // Rights are bit flags; this file is Read and Write.
        file(docs, "/srv/docs/%DATE%.txt", "2024-05-06 09:58:01", PermRead | PermWrite);
        file(docs, "/srv/docs/a&b's \"plan\".txt", "2024-05-06 09:59:30", PermRead);
        // A share with no open files, so it gives no item rows.
        share("empty", "/srv/empty");
        file(share("pub<i>", "/srv/pub"), "/srv/pub/run.sh", "2024-05-06 09:59:59", PermRead | PermExecute);
        return c;
    }

    // The header: an encoding text, the report time (%DATE%), the host name and the local address
    // (%LOCAL_IP_ADDRESS%).
    static SharewickReport::THead Head()
    {
        return {Msg("Encoding"), "2024-05-06 10:00:00", "watch-host", "192.0.2.10"};
    }

    // Reads the template from the source tree, not from the home folder.
    static QString Template()
    {
        return QString::fromUtf8(testutil::readBytes(QUORVEL_SOURCE_DIR "/resources/Templates/Sharewick.htm"));
    }
};

} // namespace

TEST_F(SharewickReportTest, EqualsTheHandWrittenPage)
{
    QString html;
    QString missing;
    // Render returns false and fills missing when the template lacks a marker.
    ASSERT_TRUE(SharewickReport::Render(Template(), Head(), *Hostile(), html, missing));
    // Compared as whole text, so any change in escaping, spacing or row order fails.
    EXPECT_EQ(html.toStdString(), testutil::readBytes(testutil::fixture("sharewatch/Report.htm")).toStdString());
}

// Small templates, each rendered against a trimmed copy of the connection; on success the page is
// checked, and on failure the name of the missing marker.
TEST_F(SharewickReportTest, TemplateParts)
{
    const struct {
        const char *name;
        QString templateText;
        bool ok;
        QString want;
    } cases[] = {
        {"no open files: head and tail only", "<h1>%USER_NAME%</h1><!--ITEM_BEGIN-->[%FILE%]<!--ITEM_END--><p>%OS%",
         true, "<h1>&lt;b&gt;&amp;x</h1><p>SMB3_11"},
        {"item fields beside the connection's; unknown markers and lone % stay",
         "%DATE%|<!--ITEM_BEGIN-->%COMPUTER_NAME% %SHARE% %RIGHTS% %NOPE% 5%<!--ITEM_END-->|%LOCAL_IP_ADDRESS%", true,
         "2024-05-06 10:00:00|10.0.0.7 docs Read %NOPE% 5%|192.0.2.10"},
        {"no item start", "<html>%DATE%<!--ITEM_END--></html>", false, "<!--ITEM_BEGIN-->"},
        {"no item end", "<html><!--ITEM_BEGIN-->%FILE%</html>", false, "<!--ITEM_END-->"},
        {"end before start", "<!--ITEM_END--><!--ITEM_BEGIN-->", false, "<!--ITEM_END-->"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Hostile();
        // The first case empties every share, so the item section is never repeated and only the
        // text around it remains.
        if (QString(c.name).startsWith("no open files")) {
            for (int s = 0; s < connection->Shares->Count(); ++s)
                connection->Shares->Get(s)->Files->Clear();
        } else {
            // The other cases drop the %DATE% file and the pub share's file, leaving one row: the
            // plan file in docs, readable only, which gives "docs Read".
            connection->Shares->Get(0)->Files->Delete(0);
            connection->Shares->Get(2)->Files->Clear();
        }
        QString html;
        QString missing;
        EXPECT_EQ(SharewickReport::Render(c.templateText, Head(), *connection, html, missing), c.ok);
        // With "end before start", the end marker is the one reported, although both markers are
        // present.
        EXPECT_EQ(c.ok ? html : missing, c.want);
    }
}

TEST_F(SharewickReportTest, PermissionWords)
{
    // Each of the low four bits maps to one word, joined by "; " from low to high. Higher bits are
    // ignored: 0x30 gives nothing, and 0x1A = 16 + 8 + 2 gives "Write; Execute".
    const std::pair<int, const char *> cases[] = {
        {0, ""}, {1, "Read"}, {2, "Write"}, {4, "Create"}, {8, "Execute"}, {15, "Read; Write; Create; Execute"},
        {0x30, ""}, {0x1A, "Write; Execute"}};
    for (const auto &[bits, words] : cases)
        EXPECT_EQ(SharewickReport::PermissionText(bits), words) << bits;
}

// The report is written as Report.htm in a directory only the effective user can enter, and its
// path is handed to the opener as the single argument.
TEST_F(SharewickReportTest, WindowWritesThePrivateReportAndOpensIt)
{
    launchtest::Recorder opener;
    TRawListing listing = ListingOf({{"10.0.0.7", "<b>&x", {{"docs", {"a.txt"}}}}});
    SharewickUnit::Process(listing);
    TSharewickForm form;
    // The tree shows the user name raw in the node label; only the report escapes it.
    ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (<b>&x)", "docs"}));
    form.actReport->trigger();
    const QList<launchtest::Call> calls = opener.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].args.size(), 1);
    const QString file = calls[0].args[0];
    EXPECT_EQ(QFileInfo(file).fileName(), "Report.htm");
    struct stat st {};
    // lstat does not follow a symlink, so a link standing where the directory should be would fail
    // the S_ISDIR check.
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(file).path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    const QString html = QString::fromUtf8(testutil::readBytes(file));
    EXPECT_TRUE(html.contains("<h1>Files open by &lt;b&gt;&amp;x on 10.0.0.7</h1>"));
    // ListingOf places shares under /nonexistent, and the merge stamps each file with the fixture
    // clock's 10:00:00.
    EXPECT_TRUE(html.contains("<td class=\"file\">/nonexistent/docs/a.txt</td>"
                              "<td class=\"time\">2024-05-06 10:00:00</td><td class=\"rights\">Read</td>"));
    EXPECT_FALSE(html.contains("<b>&x"));
    // A report that succeeds shows no message.
    EXPECT_TRUE(ui_.Calls.isEmpty()) << ui_.Calls.join("\n").toStdString();
}

// A home copy of the template overrides the shipped one. The copy is first unparsable and then
// removed, and each trigger must give one error message and no opener call.
TEST_F(SharewickReportTest, MissingOrBrokenTemplateIsReported)
{
    launchtest::Recorder opener;
    SharewickUnit::Process(ListingOf({{"10.0.0.7", "anna", {{"docs", {"a.txt"}}}}}));
    TSharewickForm form;
    ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (anna)"}));
    const QString templateFile = Home() + "Templates/Sharewick.htm";
    ASSERT_TRUE(testutil::writeBytes(templateFile, "<html>no rows</html>"));
    form.actReport->trigger();
    // Removing the copy makes the second trigger fail on opening instead of on parsing.
    ASSERT_TRUE(QFile::remove(templateFile));
    form.actReport->trigger();
    // The messages carry \r\n inside; the fixture joins the calls with \n.
    EXPECT_EQ(ui_.Calls.join("\n").toStdString(),
              ("Error: Unable to parse template file:\r\n\"" + templateFile +
               "\".\r\nParameter \"<!--ITEM_BEGIN-->\" not found.\n"
               "Error: Unable to open template file: \r\n\"" + templateFile + "\".")
                  .toStdString());
    // Lets any queued launch run before checking that none happened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opener.calls().isEmpty());
}

// Each case selects a node, chooses whether reports go to the word processor, triggers an action
// and checks the single argument that was started, or that nothing was.
TEST_F(SharewickReportTest, OpenersGetArgumentListsOfPlainTargets)
{
    launchtest::Recorder opener;
    // The word processor leaves its argument where xdg-open's calls are not; the rename
    // keeps the test from reading the file between its creation and its write.
    const QString word = opener.root() + "/lowriter.txt";
    // A fake lowriter in the recorder's bin folder. It writes its first argument to a .part file
    // and renames it, so the file appears only once complete.
    ASSERT_TRUE(testutil::writeBytes(opener.bin() + "/lowriter",
                                     "#!/bin/sh\nout=\"$QUORVEL_TEST_RECORDS/../lowriter.txt\"\n"
                                     "printf '%s' \"$1\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n"));
    // The script must be executable to be found and started.
    QFile::setPermissions(opener.bin() + "/lowriter", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TRawListing listing = ListingOf({{"10.0.0.7", "anna", {{"docs", {"a.txt"}}}}, {"odd name", "bert", {}}});
    SharewickUnit::Process(listing);
    TSharewickForm form;
    const struct {
        QStringList node;
        QAction *action;
        bool word;
        QStringList args;  // empty: nothing may be started
    } cases[] = {
        {{"10.0.0.7 (anna)", "docs", "/nonexistent/docs/a.txt"}, form.actOpenFile, false, {"/nonexistent/docs/a.txt"}},
        {{"10.0.0.7 (anna)"}, form.actOpenComputer, false, {"smb://10.0.0.7/"}},
        // A name that is no plain host name would change the address.
        {{"odd name (bert)"}, form.actOpenComputer, false, {}},
        {{"10.0.0.7 (anna)", "docs"}, form.actReport, true, {"Report.htm"}},
    };
    // Counts opener calls so far. Only cases that reach the opener raise it, so the word-processor
    // and refused cases check that the count stays put.
    int expected = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node.join("/").toStdString());
        SharewickOptionsUnit::Options().OpenReportsInWord = c.word;
        ASSERT_TRUE(form.SelectPath(0, c.node));
        c.action->trigger();
        // The report path lies in a private directory, so only its file name is compared, and the
        // opener must not have been called.
        if (c.word) {
            ASSERT_TRUE(launchtest::Recorder::waitUntil([&] { return QFile::exists(word); }));
            EXPECT_EQ(QFileInfo(QString::fromUtf8(testutil::readBytes(word))).fileName(), c.args[0]);
            EXPECT_EQ(opener.calls().size(), expected);
            continue;
        }
        if (c.args.isEmpty()) {
            // When nothing should start there is no call to wait for, so a fixed pause followed by
            // an event pass gives a stray launch time to show.
            QThread::msleep(300);
            QCoreApplication::processEvents();
            EXPECT_EQ(opener.calls().size(), expected);
            continue;
        }
        const QList<launchtest::Call> calls = opener.waitCalls(++expected);
        ASSERT_EQ(calls.size(), expected);
        const QStringList args = calls.last().args;
        ASSERT_EQ(args.size(), 1);
        EXPECT_EQ(args[0], c.args[0]);
    }
    EXPECT_TRUE(ui_.Calls.isEmpty()) << ui_.Calls.join("\n").toStdString();
}
