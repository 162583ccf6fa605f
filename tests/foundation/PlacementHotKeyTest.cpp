/*
 * Tests two things: how a window placement is stored in and read back from an ini section, and how
 * a global hot key is registered through a registrar that can be swapped out. The placement tests
 * check what Load does to fields when keys are missing, which left/top/width/height values IsValid
 * accepts, and which keys Save writes and in what order. The hot-key tests put a recording
 * registrar in place for each test and take it out again afterwards. They then compare the exact
 * order of register and unregister calls that InitHotKey and DeleteHotKey make.
 */
#include "HotKeyUnit.h"
#include "MyIniFileUnit.h"
#include "PlacementUnit.h"

#include <gtest/gtest.h>

namespace {

// Lists the keys of the ini's current section in their stored order, so a test can check both
// which keys were written and their order.
QStringList KeysOf(const TMyIniFile &ini)
{
    QStringList keys;
    for (const TIniEntry &e : ini.Current->Entries)
        keys << e.Key;
    return keys;
}

TEST(Placement, ValidityAndLoadDefaults)
{
    // An empty section, as a first start leaves it.
    TMyIniFile ini(QString{});
    ini.AddSection(QStringLiteral("Window"));
    TFormPlacement p;
    // The fields start with values other than the defaults, so the checks below show that Load
    // overwrites them rather than leaving them as they were.
    p.Left = p.Top = 5;
    p.Maximized = true;
    p.Load(ini);
    EXPECT_EQ(p.Left, -1);
    EXPECT_EQ(p.Height, -1);
    EXPECT_FALSE(p.Maximized);
    EXPECT_FALSE(p.IsValid());

    // Only -1 in Left or Top fails, so -300 still counts as a place; a width or height of 0 fails.
    struct Case { int l, t, w, h; bool valid; };
    const Case cases[] = {
        {0, 0, 1, 1, true},
        {-300, -20, 10, 10, true},  // off the desktop, still a place
        {10, 10, 0, 100, false},
        {10, 10, 100, 0, false},
        {-1, 10, 100, 100, false},
        {10, -1, 100, 100, false},
    };
    for (const Case &c : cases) {
        p.Left = c.l, p.Top = c.t, p.Width = c.w, p.Height = c.h;
        EXPECT_EQ(p.IsValid(), c.valid) << c.l << " " << c.t << " " << c.w << " " << c.h;
    }
}

TEST(Placement, SaveWritesMaximizedOnlyWhenTrueAndLoadsBack)
{
    for (bool maximized : {false, true}) {
        TMyIniFile ini(QString{});
        ini.AddSection(QStringLiteral("MapInfo"));
        TFormPlacement p;
        p.Left = 12, p.Top = 34, p.Width = 560, p.Height = 78, p.Maximized = maximized;
        p.Save(ini);
        // Maximized is written only when it is true, and it then comes first, ahead of the four
        // Form keys.
        QStringList expected{"FormLeft", "FormTop", "FormWidth", "FormHeight"};
        if (maximized)
            expected.prepend("Maximized");
        EXPECT_EQ(KeysOf(ini), expected);

        TMyIniFile back(QString{});
        // The ini goes out to text and back, and OpenSection selects the section that Load then
        // reads.
        back.LoadFromText(ini.SaveToText());
        ASSERT_TRUE(back.OpenSection(QStringLiteral("MapInfo")));
        TFormPlacement q;
        q.Load(back);
        EXPECT_EQ(q.Left, 12);
        EXPECT_EQ(q.Top, 34);
        EXPECT_EQ(q.Width, 560);
        EXPECT_EQ(q.Height, 78);
        EXPECT_EQ(q.Maximized, maximized);
    }
}

// Records each call as text holding the id, the key and the modifiers; accept sets what Register
// returns, so a test can act out a key that another program already holds.
class FakeRegistrar : public HotKey::IHotKeyRegistrar {
public:
    QStringList calls;
    bool accept = true;
    bool Register(QObject *, int id, unsigned key, unsigned modifiers) override
    {
        calls << QStringLiteral("register %1 %2 %3").arg(id).arg(key).arg(modifiers);
        return accept;
    }
    void Unregister(QObject *, int id) override { calls << QStringLiteral("unregister %1").arg(id); }
};

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override { HotKey::SetRegistrar(&fake); }
    // Clearing the registrar keeps later code from calling the fake after this fixture is
    // destroyed.
    void TearDown() override { HotKey::SetRegistrar(nullptr); }
    FakeRegistrar fake;
    QObject window;
};

TEST_F(HotKeyTest, ChangingTheKeyUnregistersTheOldOneFirst)
{
    bool registered = false;
    HotKeyUnit::InitHotKey(&window, 7, scCtrl | scAlt | 'Q', registered);
    EXPECT_TRUE(registered);
    HotKeyUnit::InitHotKey(&window, 7, scShift | 0x74 /* F5 */, registered);
    EXPECT_TRUE(registered);
    // 'Q' is 81 and 0x74 is 116, and the modifiers are passed on their own: Ctrl+Alt gives 6 and
    // Shift gives 1. The old id 7 is unregistered before the new key is registered.
    EXPECT_EQ(fake.calls, QStringList({"register 7 81 6", "unregister 7", "register 7 116 1"}));

    HotKeyUnit::DeleteHotKey(&window, 7, registered);
    EXPECT_FALSE(registered);
    HotKeyUnit::DeleteHotKey(&window, 7, registered);
    EXPECT_EQ(fake.calls.size(), 4) << "a key not held is not unregistered again";
}

TEST_F(HotKeyTest, KeyWithoutModifierOrRefusedIsNotRegistered)
{
    bool registered = false;
    HotKeyUnit::InitHotKey(&window, 1, scCtrl | 'A', registered);
    // A key with no modifier still drops the old registration, but it is never registered itself.
    HotKeyUnit::InitHotKey(&window, 1, 0x74 /* F5 alone */, registered);
    EXPECT_FALSE(registered);
    EXPECT_EQ(fake.calls, QStringList({"register 1 65 2", "unregister 1"}));

    fake.accept = false;
    HotKeyUnit::InitHotKey(&window, 1, scAlt | 'B', registered);
    EXPECT_FALSE(registered) << "a key another program holds";
}

} // namespace
