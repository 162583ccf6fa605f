// The guard's judgement over a state of the registry: what is due and
// missing, what is left behind, and when an owner counts as alive.
#include "Join.h"

#include <gtest/gtest.h>

namespace {

using JoinRegistry::TEntry;

TEST(JoinRegistry, GuardJudgesEachInstallerAndOwner)
{
    const auto entry = [](const char *name, TJoinBy by, bool ownerLives, bool installed) {
        return TEntry{QLatin1String(name), by, by == TJoinBy::Owner ? QStringLiteral("TPanel") : QString(), ownerLives,
                      installed};
    };
    const std::vector<TEntry> state = {
        entry("Core.In", TJoinBy::Core, false, true),
        entry("Core.Out", TJoinBy::Core, false, false),
        entry("Window.Out", TJoinBy::Window, false, false),
        entry("Unit.Out", TJoinBy::Unit, false, false),
        entry("Tests.Out", TJoinBy::Tests, false, false),
        entry("Owner.AliveOut", TJoinBy::Owner, true, false),
        entry("Owner.AliveIn", TJoinBy::Owner, true, true),
        entry("Owner.GoneOut", TJoinBy::Owner, false, false),
        entry("Owner.GoneIn", TJoinBy::Owner, false, true),
        entry("Window.In", TJoinBy::Window, false, true),
    };
    struct TCase {
        std::initializer_list<TJoinBy> by;
        QStringList missing;
        QStringList left;
    };
    const TCase cases[] = {
        // An owner's joins are due while it lives, whoever else is asked about.
        {{TJoinBy::Core}, {"Core.Out", "Owner.AliveOut"}, {"Core.In", "Owner.GoneIn"}},
        {{TJoinBy::Core, TJoinBy::Window}, {"Core.Out", "Owner.AliveOut", "Window.Out"},
         {"Core.In", "Owner.GoneIn", "Window.In"}},
        {{}, {"Owner.AliveOut"}, {"Owner.GoneIn"}},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(JoinRegistry::NotInstalled(state, c.by), c.missing);
        EXPECT_EQ(JoinRegistry::StillInstalled(state, c.by), c.left);
    }
}

TJoin<void()> g_paneJoin{"JoinRegistryTest::PaneJoin", TJoinBy::Owner, "JoinRegistryTest::Pane"};

TEST(JoinRegistry, OwnerLivesWhileAnyObjectOfItsNameLives)
{
    const auto due = [] { return JoinRegistry::NotInstalled({}).contains(QStringLiteral("JoinRegistryTest::PaneJoin")); };
    EXPECT_FALSE(due());
    {
        TJoinOwner first("JoinRegistryTest::Pane");
        EXPECT_TRUE(due());
        {
            TJoinOwner second("JoinRegistryTest::Pane");
            g_paneJoin.Install([] {});
            EXPECT_FALSE(due());
        }
        // One of two gone: the other still owns the join.
        g_paneJoin.Uninstall();
        EXPECT_TRUE(due());
    }
    EXPECT_FALSE(due());
    g_paneJoin.Install([] {});
    EXPECT_EQ(JoinRegistry::StillInstalled({}), QStringList{"JoinRegistryTest::PaneJoin"});
    g_paneJoin.Uninstall();
}

} // namespace
