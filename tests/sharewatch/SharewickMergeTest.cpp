// The merge of each poll into what is connected now and the history, the
// notification decision and the balloon.
#include "SharewickFixture.h"

using namespace sharetest;

namespace {

class SharewickMerge : public TSharewickTest {
protected:
    bool poll(const std::vector<TSession> &sessions) { return SharewickUnit::Process(ListingOf(sessions)); }
    static TSharewickOptions &options() { return SharewickOptionsUnit::Options(); }
    // Every alert condition off.
    static void quiet()
    {
        TSharewickOptions &o = options();
        o.SoundOnConnection = o.SoundOnFirstShareOpened = o.SoundOnAnyShareOpened = false;
        o.SoundOnFirstFileOpened = o.SoundOnAnyFileOpened = false;
    }
};

const TSession a0{"pcA", "ua", {}};
const TSession a1{"pcA", "ua", {{"s1", {}}}};
const TSession a2{"pcA", "ua", {{"s1", {"f1"}}}};
const TSession a3{"pcA", "ua", {{"s1", {"f1", "f2"}}}};
const TSession a4{"pcA", "ua", {{"s1", {"f1", "f2"}}, {"s2", {}}}};
const TSession b1{"pcB", "ub", {{"s1", {}}}};

} // namespace

// Which polls notify under each condition; a poll like the one before it
// never does.
TEST_F(SharewickMerge, NotificationConditions)
{
    struct TCase {
        const char *name;
        bool TSharewickOptions::*option;
        std::vector<std::vector<TSession>> polls;
        std::vector<bool> notify;
    };
    const TCase cases[] = {
        {"first file", &TSharewickOptions::SoundOnFirstFileOpened, {{a1}, {a2}, {a3}, {a3}, {}, {a2}}, {false, true, false, false, false, true}},
        {"connection", &TSharewickOptions::SoundOnConnection, {{a0}, {a0}, {a0, b1}, {a1, b1}}, {true, false, true, false}},
        {"any file", &TSharewickOptions::SoundOnAnyFileOpened, {{a1}, {a2}, {a2}, {a3}}, {false, true, false, true}},
        {"any share", &TSharewickOptions::SoundOnAnyShareOpened, {{a0}, {a1}, {a3}, {a4}}, {false, true, false, true}},
        {"first share", &TSharewickOptions::SoundOnFirstShareOpened, {{a0}, {a1}, {a4}, {b1}}, {false, true, false, true}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        SharewickUnit::Current().Clear();
        quiet();
        options().*c.option = true;
        sounds.clear();
        for (size_t i = 0; i < c.polls.size(); ++i)
            EXPECT_EQ(poll(c.polls[i]), c.notify[i]) << "poll " << i;
        const auto alerts = std::count(c.notify.begin(), c.notify.end(), true);
        EXPECT_EQ(sounds.size(), alerts);
    }
    EXPECT_EQ(sounds.value(0), Home() + "Sounds/Connect.wav");

    // No sound without "PlaySound", though the poll notifies.
    SharewickUnit::Current().Clear();
    quiet();
    options().SoundOnConnection = true;
    options().PlaySound = false;
    sounds.clear();
    EXPECT_TRUE(poll({a0}));
    EXPECT_TRUE(sounds.isEmpty());
}

// With "AccordingToKicklick" only polls where a new connection would be
// kicked count.
TEST_F(SharewickMerge, NotifyOnlyForSessionsTheKickListSelects)
{
    quiet();
    options().SoundOnConnection = true;
    options().AccordingToKicklick = true;
    auto kick = std::make_unique<TKick>();
    kick->AnyUser = false;
    kick->User = "ub";
    SharewickOptionsUnit::Kicks().Add(std::move(kick));
    EXPECT_FALSE(poll({a0}));
    EXPECT_TRUE(poll({a0, b1}));
}

TEST_F(SharewickMerge, CurrentFollowsEachPoll)
{
    poll({a3, b1});
    EXPECT_EQ(Dump(SharewickUnit::Current()),
              (QStringList{"pcA (ua)", " s1", "  /nonexistent/s1/f1", "  /nonexistent/s1/f2", "pcB (ub)", " s1"}));
    // A file closed, a share opened, a connection gone.
    clock_.Time = clock_.Time.addSecs(60);
    poll({{"pcA", "ua", {{"s1", {"f2"}}, {"s2", {"g"}}}}});
    EXPECT_EQ(Dump(SharewickUnit::Current()),
              (QStringList{"pcA (ua)", " s1", "  /nonexistent/s1/f2", " s2", "  /nonexistent/s2/g"}));
    const TConnection *a = SharewickUnit::Current().Get(0);
    // Items keep the time they were first seen.
    EXPECT_EQ(a->TimeText, "2024-05-06 10:00:00");
    EXPECT_EQ(a->Shares->Get(1)->TimeText, "2024-05-06 10:01:00");
    EXPECT_EQ(SharewickUnit::BalloonTitle(), "pcA (ua)");
    EXPECT_EQ(SharewickUnit::BalloonText(), "s2\r\n  /nonexistent/s2/g");

    // Nothing new: the balloon stays, the history is untouched.
    const QStringList former = Dump(SharewickUnit::Former());
    bool formerChanged = true;
    bool currentChanged = true;
    SharewickUnit::ChangedHook.Install([&](bool c, bool f) {
        currentChanged = c;
        formerChanged = f;
    });
    poll({{"pcA", "ua", {{"s1", {"f2"}}, {"s2", {"g"}}}}});
    SharewickUnit::ChangedHook.Install({});
    EXPECT_FALSE(currentChanged);
    EXPECT_FALSE(formerChanged);
    EXPECT_EQ(Dump(SharewickUnit::Former()), former);
    EXPECT_EQ(SharewickUnit::BalloonText(), "s2\r\n  /nonexistent/s2/g");
    EXPECT_EQ(SharewickUnit::New().Count(), 0);
}

// A connection that comes back merges into its history entry only when the
// entry lies within the first w = min(max(1, connections now), history)
// entries; otherwise it is a new entry at the top.
TEST_F(SharewickMerge, HistoryWindow)
{
    struct TCase {
        const char *name;
        std::vector<std::vector<TSession>> polls;
        QStringList former;
    };
    const TCase cases[] = {
        {"alone again: new entry", {{a0}, {b1}, {a0}}, {"pcA (ua)", "pcB (ub)", " s1", "pcA (ua)"}},
        {"beside the other: merged", {{a0}, {b1}, {a0, b1}}, {"pcB (ub)", " s1", "pcA (ua)"}},
        {"new share of a known entry", {{a0}, {a1}}, {"pcA (ua)", " s1"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        SharewickUnit::Current().Clear();
        SharewickUnit::Former().Clear();
        for (const auto &p : c.polls)
            poll(p);
        EXPECT_EQ(Dump(SharewickUnit::Former()), c.former);
    }
}

TEST_F(SharewickMerge, HistoryLimits)
{
    TConnections &former = SharewickUnit::Former();
    for (int i = 0; i < 40; ++i) {
        auto c = std::make_unique<TConnection>();
        c->Computer = QStringLiteral("old%1").arg(i);
        c->User = "u";
        former.Add(std::move(c));
    }
    options().ConnectionsToRemember = 33;
    options().FilesToRemember = 2;
    poll({{"pcN", "un", {{"s", {"f1", "f2", "f3"}}}}});
    ASSERT_EQ(former.Count(), 33);
    EXPECT_EQ(former.Get(0)->Computer, "pcN");
    EXPECT_EQ(former.Get(1)->Computer, "old0");
    EXPECT_EQ(former.Get(32)->Computer, "old31");
    EXPECT_EQ(Dump(former).mid(0, 4), (QStringList{"pcN (un)", " s", "  /nonexistent/s/f1", "  /nonexistent/s/f2"}));

    // Only entries with open files are kept.
    options().RememberWithFilesOnly = true;
    poll({{"pcN", "un", {{"s", {"f1"}}}}, {"pcM", "um", {{"s", {}}}}});
    EXPECT_EQ(former.Count(), 1);
    EXPECT_EQ(former.Get(0)->Computer, "pcN");
}

// The balloon stops after the line that first takes it beyond 400
// characters.
TEST_F(SharewickMerge, BalloonTextIsCut)
{
    QStringList files;
    for (int i = 0; i < 20; ++i)
        files << QStringLiteral("%1.txt").arg(i, 30, 10, QLatin1Char('0'));
    poll({{"pcA", "ua", {{"s1", files}, {"s2", {"x"}}}}});
    QString expected = "s1\r\n";
    int n = 0;
    while (expected.size() <= 400)
        expected += "  /nonexistent/s1/" + files[n++];
    EXPECT_EQ(n, 8);
    EXPECT_EQ(SharewickUnit::BalloonText(), expected);

    // A share line can end it too.
    SharewickUnit::Current().Clear();
    const QString longName(399, QLatin1Char('s'));
    poll({{"pcB", "ub", {{longName, {"f"}}, {"z", {}}}}});
    EXPECT_EQ(SharewickUnit::BalloonText(), longName + "\r\n");
}

TEST_F(SharewickMerge, HintSummarisesConnections)
{
    QString hint = "Quorvel";
    SharewickUnit::AddHint(hint);
    EXPECT_EQ(hint, "Quorvel");
    poll({a0, b1});
    SharewickUnit::AddHint(hint);
    EXPECT_EQ(hint, "Quorvel\r\nConnections: 2; pcA (ua)...");
}
