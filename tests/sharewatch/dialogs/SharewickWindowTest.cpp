// The watcher window driven offscreen: its trees, status line, information
// panel and commands over listings merged by the model.
#include "WindowFixture.h"

#include <QTemporaryDir>

#include "SharewickOptionsUnit.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

using namespace sharetest;

namespace {

// Two clients: anna with two shares and three files, bert with one share and one file, so 2
// connections, 3 shares and 4 files.
const std::vector<TSession> kTwoClients = {
    {"10.0.0.7", "anna", {{"docs", {"a.txt", "b.txt"}}, {"pub", {"c.txt"}}}},
    {"10.0.0.9", "bert", {{"docs", {"d.txt"}}}},
};

class SharewickWindow : public TWindowTest {};

} // namespace

// Each Process call merges a listing into the model, and an open window must follow it without
// being reopened.
TEST_F(SharewickWindow, TreesAndStatusFollowEachMerge)
{
    SharewickUnit::Process(ListingOf(kTwoClients));
    TSharewickForm form;
    EXPECT_EQ(form.windowTitle(), "Tarnwell Sharewick");
    EXPECT_EQ(form.lbStatus->text(), "Connections: 2     Shares: 3     Files: 4");
    // Lines indents each node by one space per level.
    EXPECT_EQ(Lines(form.tvCurrent),
              (QStringList{"10.0.0.7 (anna)", " docs", "  /nonexistent/docs/a.txt", "  /nonexistent/docs/b.txt",
                           " pub", "  /nonexistent/pub/c.txt", "10.0.0.9 (bert)", " docs",
                           "  /nonexistent/docs/d.txt"}));
    // What the merge brought is opened.
    EXPECT_TRUE(form.tvCurrent->topLevelItem(0)->isExpanded());
    // child(1) is anna's pub share.
    EXPECT_TRUE(form.tvCurrent->topLevelItem(0)->child(1)->isExpanded());
    // After the first merge, the history holds the same nodes as the current tree.
    EXPECT_EQ(Lines(form.tvFormer), Lines(form.tvCurrent));

    // bert leaves and anna closes a file: the current tree and the status
    // follow, the history keeps both.
    ASSERT_TRUE(form.SelectPath(0, {"10.0.0.9 (bert)"}));
    SharewickUnit::Process(ListingOf({{"10.0.0.7", "anna", {{"docs", {"a.txt"}}, {"pub", {"c.txt"}}}}}));
    EXPECT_EQ(form.lbStatus->text(), "Connections: 1     Shares: 2     Files: 2");
    EXPECT_EQ(Lines(form.tvCurrent), (QStringList{"10.0.0.7 (anna)", " docs", "  /nonexistent/docs/a.txt", " pub",
                                                  "  /nonexistent/pub/c.txt"}));
    EXPECT_EQ(form.tvFormer->topLevelItemCount(), 2);
    // Bert's node was selected and has gone, so no connection is selected and the panel is
    // emptied.
    EXPECT_EQ(form.SelectedConnection(), nullptr);
    EXPECT_TRUE(Info(form).isEmpty());

    // An empty listing clears the current tree but not the history.
    SharewickUnit::Process(TRawListing());
    EXPECT_EQ(form.lbStatus->text(), "Connections: 0     Shares: 0     Files: 0");
    EXPECT_EQ(form.tvCurrent->topLevelItemCount(), 0);
}

TEST_F(SharewickWindow, InformationPanelDescribesTheSelectedNode)
{
    TRawListing listing = ListingOf(kTwoClients);
    listing.Sessions[0].ClientType = "SMB3_11";
    // 3725 seconds shows as 1:02:05 (3600 + 120 + 5); the idle time of 59 shows as 0:00:59.
    listing.Sessions[0].Time = 3725;
    listing.Sessions[0].IdleTime = 59;
    // The second file of the listing is b.txt; bits 1, 2 and 8 read "Read; Write; Execute".
    listing.Files[1].Permissions = PermRead | PermWrite | PermExecute;
    // Session times reach known connections: the second poll brings them.
    SharewickUnit::Process(listing);
    // The first merge only creates the connections; the times reach them on the second.
    SharewickUnit::Process(listing);
    TSharewickForm form;
    // The merge stamped the items at 10:00:00; the clock moved on.
    clock_.Time = clock_.Time.addSecs(90);

    ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (anna)"}));
    // No name cache runs here: the address is still being looked for.
    EXPECT_EQ(Info(form), (QStringList{"Name: 10.0.0.7", "IP: Resolving...", "User: anna", "OS: SMB3_11",
                                       "Time: 1:02:05", "Idle: 0:00:59", "Connected: 0:01:30"}));
    ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (anna)", "docs"}));
    EXPECT_EQ(Info(form), (QStringList{"Name: docs", "Path: /nonexistent/docs"}));
    ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (anna)", "docs", "/nonexistent/docs/b.txt"}));
    EXPECT_EQ(Info(form), (QStringList{"Path: /nonexistent/docs/b.txt", "Time: 2024-05-06 10:00:00",
                                       "Rights: Read; Write; Execute"}));
    EXPECT_TRUE(form.actOpenFile->isEnabled());
    // A file's connection is the one the kick-list commands take.
    EXPECT_EQ(form.SelectedConnection()->User, "anna");

    // The history page shows no session times.
    form.Pages->setCurrentIndex(1);
    // Tree 1 is the history; a former connection shows no session times, and its OS is empty in
    // this listing.
    ASSERT_TRUE(form.SelectPath(1, {"10.0.0.9 (bert)"}));
    EXPECT_EQ(Info(form), (QStringList{"Name: 10.0.0.9", "IP: Resolving...", "User: bert", "OS: "}));
    // Only what is connected now can be kicked.
    EXPECT_FALSE(form.actKick->isEnabled());
    EXPECT_FALSE(form.actOpenFile->isEnabled());
}

// Add on a connection reuses or re-enables a matching entry before it creates one, and Delete then
// takes anna's entries out of force. Each case starts from its own kick list.
TEST_F(SharewickWindow, KickListCommandsOnTheSelectedConnection)
{
    struct TCase {
        const char *name;
        std::vector<TKick> before;
        std::vector<TKick> afterAdd;
    };
    // Builds a TKick by value with all five fields that the comparison below checks.
    const auto kick = [](bool use, bool anyComputer, const char *computer, bool anyUser, const char *user) {
        TKick k;
        k.Use = use;
        k.AnyComputer = anyComputer;
        k.Computer = computer;
        k.AnyUser = anyUser;
        k.User = user;
        return k;
    };
    const TKick other = kick(true, false, "10.0.0.99", true, "");
    const TKick unusedMatch = kick(false, true, "", false, "AN*");
    const TKick usedMatch = kick(true, false, "10.0.0.*", true, "");
    const TKick added = kick(true, false, "10.0.0.7", false, "anna");
    auto reenabled = unusedMatch;
    reenabled.Use = true;
    const TCase cases[] = {
        {"none matches: a new entry for this computer and user", {other}, {other, added}},
        {"an unused entry matches: it is used again", {other, unusedMatch}, {other, reenabled}},
        {"a used entry matches: nothing changes", {usedMatch, unusedMatch}, {usedMatch, unusedMatch}},
    };
    // Compares the watcher's kick list with the wanted one, in order and field by field.
    const auto same = [](const std::vector<TKick> &want) {
        const TOwnedList<TKick> &have = SharewickOptionsUnit::Kicks();
        if (have.Count() != int(want.size()))
            return false;
        for (int i = 0; i < have.Count(); ++i) {
            const TKick &a = *have.Get(i);
            const TKick &b = want[size_t(i)];
            if (a.Use != b.Use || a.AnyComputer != b.AnyComputer || a.Computer != b.Computer ||
                a.AnyUser != b.AnyUser || a.User != b.User)
                return false;
        }
        return true;
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        SharewickUnit::Process(ListingOf(kTwoClients));
        SharewickOptionsUnit::Kicks().Clear();
        for (const TKick &k : c.before)
            SharewickOptionsUnit::Kicks().Add(std::make_unique<TKick>(k));
        TSharewickForm form;
        // A share is selected; Add acts on the connection it belongs to.
        ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (anna)", "pub"}));
        ASSERT_TRUE(form.actAdd->isEnabled());
        form.actAdd->trigger();
        EXPECT_TRUE(same(c.afterAdd));
        // Changing the kick list starts a poll, which must finish before the next merge.
        ASSERT_TRUE(WaitForPoll());
        // Delete takes every used entry that selects anna out of force, and
        // only those.
        SharewickUnit::Process(ListingOf(kTwoClients));
        ASSERT_TRUE(form.SelectPath(0, {"10.0.0.7 (anna)"}));
        form.actDelete->trigger();
        // In every case the only entry expected to stay in force is one that the first Compare
        // selects and the second does not (here "other"). Every entry that selects anna must end
        // unused, and entries that were unused stay unused.
        for (const TKick *k : SharewickOptionsUnit::Kicks())
            EXPECT_EQ(k->Use, k->Compare("10.0.0.99", "zed", false) && !k->Compare("10.0.0.7", "anna", false));
        ASSERT_TRUE(WaitForPoll());
    }
}

TEST_F(SharewickWindow, KickStatusCommandsToggleAndCheck)
{
    TSharewickForm form;
    // The KickStatus digit followed by one letter for each checked action; a single letter shows
    // that the three actions are exclusive.
    const auto status = [&] {
        return QString::number(SharewickOptionsUnit::Options().KickStatus) +
               (form.actKickNobody->isChecked() ? "N" : "") +
               (form.actKickAccordingToKicklist->isChecked() ? "L" : "") +
               (form.actKickEverybody->isChecked() ? "E" : "");
    };
    EXPECT_EQ(status(), "0N");
    // Triggering the action already checked falls back to Nobody, so Everybody twice goes 2 then
    // 0, and According-to-list twice goes 1 then 0.
    const std::pair<QAction *, const char *> steps[] = {
        {form.actKickEverybody, "2E"}, {form.actKickEverybody, "0N"}, {form.actKickAccordingToKicklist, "1L"},
        {form.actKickEverybody, "2E"}, {form.actKickAccordingToKicklist, "1L"},
        {form.actKickAccordingToKicklist, "0N"}, {form.actKickEverybody, "2E"}, {form.actKickNobody, "0N"},
    };
    for (const auto &[action, want] : steps) {
        action->trigger();
        EXPECT_EQ(status(), want) << action->objectName().toStdString();
        // Every status change starts a poll, which must end before the next trigger.
        ASSERT_TRUE(WaitForPoll());
    }
    EXPECT_EQ(form.actKickEverybody->shortcut(), QKeySequence("Ctrl+1"));
    EXPECT_EQ(form.actKickAccordingToKicklist->shortcut(), QKeySequence("Ctrl+2"));
    EXPECT_EQ(form.actKickNobody->shortcut(), QKeySequence("Ctrl+3"));
    EXPECT_EQ(form.actExit->shortcuts(), (QList<QKeySequence>{QKeySequence("Alt+X"), QKeySequence("Esc")}));
}

TEST_F(SharewickWindow, ClearHistoryAsksAndLeavesTheCurrentTree)
{
    SharewickUnit::Process(ListingOf(kTwoClients));
    TSharewickForm form;
    const QStringList current = Lines(form.tvCurrent);
    // No keeps the history on the first Clear; Yes empties it on the second.
    ui_.Answers = {false, true};
    form.actClear->trigger();
    EXPECT_EQ(form.tvFormer->topLevelItemCount(), 2);
    EXPECT_EQ(SharewickUnit::Former().Count(), 2);
    form.actClear->trigger();
    EXPECT_EQ(ui_.Calls.join("\n").toStdString(), "YesNo: Clear former connections?\nYesNo: Clear former connections?");
    EXPECT_EQ(form.tvFormer->topLevelItemCount(), 0);
    EXPECT_EQ(SharewickUnit::Former().Count(), 0);
    EXPECT_EQ(Lines(form.tvCurrent), current);
    EXPECT_EQ(SharewickUnit::Current().Count(), 2);
}

TEST_F(SharewickWindow, ServerFailureShownOncePerOpening)
{
    // A fake smbstatus that fails the way it does for a non-root user.
    tool("smbstatus", "#!/bin/sh\necho 'smbstatus only works as root!'\nexit 1\n");
    SetStarted(true);
    // Two openings of two polls each; the error must be shown once per opening, not once per poll.
    for (int opening = 0; opening < 2; ++opening) {
        TSharewickForm form;
        for (int poll = 0; poll < 2; ++poll) {
            form.actRefresh->trigger();
            ASSERT_TRUE(WaitForPoll());
        }
    }
    // Closed: nothing is shown.
    ASSERT_TRUE(SharewickUnit::Poll());
    ASSERT_TRUE(WaitForPoll());
    // Two messages, one per opening; the poll made while the window was closed adds none.
    ASSERT_EQ(ui_.Calls.size(), 2) << ui_.Calls.join("\n").toStdString();
    for (const QString &call : ui_.Calls)
        EXPECT_TRUE(call.startsWith("Error: Sharewick don't work.") && call.contains("work only as root."))
            << call.toStdString();
}

// Without Samba's tools every opening says which one is missing, on the
// local route and on the RPC route (before anything about credentials).
TEST_F(SharewickWindow, MissingToolToldAtEveryOpening)
{
    // PATH points at an empty directory, so neither Samba tool can be found.
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty.path()));
    SetStarted(true);
    const struct {
        bool remote;
        const char *text;
    } cases[] = {{false, "smbstatus is not installed (package samba)."},
                 {true, "rpcclient is not installed (package smbclient)."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The flag picks the route: false polls with smbstatus, true with rpcclient against
        // server9.
        SharewickOptionsUnit::SetRemoteComputer(c.remote, "server9");
        ui_.Calls.clear();
        // Every opening shows the cause once more, even though nothing changed between the polls.
        for (int opening = 1; opening <= 3; ++opening) {
            ASSERT_TRUE(SharewickUnit::Poll());
            ASSERT_TRUE(WaitForPoll());
            TSharewickForm form;
            QCoreApplication::processEvents();
            ASSERT_EQ(ui_.Calls.size(), opening) << ui_.Calls.join("\n").toStdString();
            EXPECT_TRUE(ui_.Calls.last().contains(c.text)) << ui_.Calls.last().toStdString();
        }
    }
    qputenv("PATH", path);
}

// The Changed hook gets two flags, for the current tree and for the history. Showing the watcher
// restores the last page, the selections and the size.
TEST_F(SharewickWindow, EntryRemembersPageSelectionAndPlaceAndPassesMergesOn)
{
    std::vector<std::pair<bool, bool>> changes;
    SharewickDialogs::Changed.Install([&](bool current, bool former) { changes.push_back({current, former}); });
    SharewickUnit::Process(ListingOf(kTwoClients));
    // The first merge changes both sets; the identical second merge changes neither.
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{true, true}}));
    SharewickUnit::Process(ListingOf(kTwoClients));
    EXPECT_EQ(changes.back(), std::make_pair(false, false));

    QStringList seen;
    // ShowWatcher returns only after the window has closed, as the Instance check below shows. The
    // work is therefore queued before the call, and it ends by triggering Exit.
    const auto whileOpen = [&](std::function<void(TSharewickForm &)> work) {
        QTimer::singleShot(0, [&seen, work] {
            TSharewickForm *form = TSharewickForm::Instance();
            ASSERT_NE(form, nullptr);
            // Each opening records the page index and the selected path in both trees as they are
            // first shown.
            seen << form->objectName() + " " + QString::number(form->Pages->currentIndex()) + " " +
                        form->SelectedPath(0).join("/") + " " + form->SelectedPath(1).join("/");
            work(*form);
            form->actExit->trigger();
        });
        SharewickDialogs::ShowWatcher(nullptr);
    };
    whileOpen([](TSharewickForm &form) {
        ASSERT_TRUE(form.SelectPath(0, {"10.0.0.9 (bert)", "docs"}));
        form.Pages->setCurrentIndex(1);
        ASSERT_TRUE(form.SelectPath(1, {"10.0.0.7 (anna)"}));
        form.resize(700, 400);
    });
    // The window's instance is cleared once it has closed.
    EXPECT_EQ(TSharewickForm::Instance(), nullptr);
    // The size is stored on closing, so the next opening can restore it.
    EXPECT_EQ(SharewickOptionsUnit::Placement().Width, 700);
    whileOpen([](TSharewickForm &) {});
    // The first opening starts on page 0 with nothing selected. The second starts on page 1, with
    // both selections restored.
    EXPECT_EQ(seen, (QStringList{"SharewickForm 0  ", "SharewickForm 1 10.0.0.9 (bert)/docs 10.0.0.7 (anna)"}));
}
