// Devices: IDs, bound-state propagation, kinds, captions and geometry.
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "MapTestUtil.h"
#include "MapsUnit.h"

#include <gtest/gtest.h>

namespace {

// Device types used below: 1 always on, 2 bound, 3 probed, 4 probed with
// the name on the right.
class DeviceTest : public ::testing::Test {
protected:
    // Groups is a shared registry, so it is emptied first and sorted only once all four types are
    // in, before any device links to its type.
    void SetUp() override
    {
        GroupUnit::Groups().Clear();
        addType(1, 0);
        addType(2, 1);
        addType(3, 2);
        addType(4, 2)->Right = true;
        GroupUnit::Groups().Sort();
    }
    // Clearing again keeps these four types from leaking into tests that use the same registry.
    void TearDown() override { GroupUnit::Groups().Clear(); }

    // Groups takes ownership, so the returned pointer stays valid only while the registry keeps
    // the type, which is until TearDown or the next Clear.
    static TGroup *addType(int id, int pollMode)
    {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->PollMode = quint8(pollMode);
        TGroup *raw = g.get();
        GroupUnit::Groups().Add(std::move(g));
        return raw;
    }

    // d: type, state 'u' up, 'd' down, '?' no result, 'v' being verified.
    TDevice *add(int id, int type, char state = 'u', const char *binded = "", const char *address = "h")
    {
        auto d = std::make_unique<TDevice>();
        d->ID = id;
        d->GroupID = type;
        d->Address = QString::fromLatin1(address);
        // LinkGroup runs after GroupID is set, so the device resolves the type chosen by the
        // caller.
        d->LinkGroup();
        d->Alive = state == 'u';
        // 'u' and 'd' both give NotifyState 1, '?' gives 0 and 'v' gives 2, so only the up/down
        // flag tells 'u' from 'd'.
        d->NotifyState = state == '?' ? 0 : state == 'v' ? 2 : 1;
        d->Binded = QString::fromLatin1(binded);
        return devices.Add(std::move(d));
    }
    // The list is sorted before any device resolves its Binded text against it, so the whole list
    // is in ID order while lookups run.
    void link()
    {
        devices.Sort();
        for (const auto &d : devices)
            d->LinkBinded(devices);
    }

    // The fixture owns this list; table-driven tests reuse it and empty it with Clear before each
    // case.
    TDevices devices;
};

TEST_F(DeviceTest, BoundStatePropagation)
{
    struct Case {
        const char *what;
        std::vector<std::tuple<int, int, char, const char *>> devices; // id, type, state, binded
        bool startAlive;
        std::vector<std::pair<int, bool>> expected; // id, alive
    };
    // In the ring case, 10 depends on 11, and 11 depends on 10 and on probed device 1. Device 1 is
    // down, so both end up down even though each refers back to the other.
    const Case cases[] = {
        {"one up, one down: up", {{1, 3, 'u', ""}, {2, 3, 'd', ""}, {10, 2, 'd', "1;2"}}, false, {{10, true}}},
        {"all down: down", {{1, 3, 'd', ""}, {2, 3, 'd', ""}, {10, 2, 'u', "1;2"}}, true, {{10, false}}},
        {"no members: down", {{10, 2, 'u', ""}}, true, {{10, false}}},
        {"undecided member keeps the state", {{1, 3, 'u', ""}, {2, 3, '?', ""}, {10, 2, 'd', "1;2"}}, false,
         {{10, false}}},
        {"member being verified keeps the state", {{1, 3, 'v', ""}, {10, 2, 'u', "1"}}, true, {{10, true}}},
        {"chain through bound devices",
         {{1, 3, 'u', ""}, {10, 2, 'd', "11"}, {11, 2, 'd', "12"}, {12, 2, 'd', "1"}}, false,
         {{10, true}, {11, true}, {12, true}}},
        {"ring of bound devices with one probed",
         {{1, 3, 'd', ""}, {10, 2, 'u', "11"}, {11, 2, 'u', "10;1"}}, true, {{10, false}, {11, false}}},
        {"dangling and self IDs are ignored", {{1, 3, 'u', ""}, {10, 2, 'd', "10;99;x;1"}}, false, {{10, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        devices.Clear();
        for (const auto &[id, type, state, binded] : c.devices)
            add(id, type, state, binded, type == 2 ? "" : "h");
        link();
        // This overrides the Alive value that add derived from the state letter, so for bound
        // devices the letter affects only NotifyState.
        for (const auto &d : devices) {
            if (d->IsBindedKind())
                d->Alive = c.startAlive;
        }
        std::vector<int> notified;
        const auto token = MapHooks::StateChanged().Subscribe([&](TDevice *d) { notified.push_back(d->ID); });
        devices.UpdateBindedStates(true);
        // The lambda captures the local vector by reference, so it must be unsubscribed before the
        // vector goes out of scope.
        MapHooks::StateChanged().Unsubscribe(token);
        for (const auto &[id, alive] : c.expected) {
            ASSERT_NE(devices.FindByID(id), nullptr);
            EXPECT_EQ(devices.FindByID(id)->Alive, alive) << id;
            // A device must be notified exactly once if its state flipped and never otherwise. In
            // the first case, 10 starts false and ends true, so it is counted once.
            const bool flipped = alive != c.startAlive;
            EXPECT_EQ(std::count(notified.begin(), notified.end(), id), flipped ? 1 : 0) << id;
        }
    }
}

// Subscribers are called in the order they subscribed, and an unsubscribed one is no longer
// called.
TEST_F(DeviceTest, StateChangesReachEverySubscriber)
{
    add(1, 3, 'u');
    add(10, 2, 'd', "1", "");
    link();
    std::vector<std::string> calls;
    MapHooks::TStateSubscribers &changed = MapHooks::StateChanged();
    const auto notify = changed.Subscribe([&](TDevice *d) { calls.push_back("notify " + std::to_string(d->ID)); });
    const auto publish = changed.Subscribe([&](TDevice *d) { calls.push_back("publish " + std::to_string(d->ID)); });
    devices.UpdateBindedStates(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"notify 10", "publish 10"}));

    calls.clear();
    changed.Unsubscribe(notify);
    // Taking the only member down makes 10 flip back to down, which raises exactly one change.
    devices.FindByID(1)->Alive = false;
    devices.UpdateBindedStates(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"publish 10"}));
    changed.Unsubscribe(publish);
}

// Each of 200000 bound devices depends on the next, and the last one depends on probed device 0,
// so the up state must travel the whole chain.
TEST_F(DeviceTest, LongChainNeedsNoDeepRecursion)
{
    const int n = 200000;
    add(0, 3, 'u');
    for (int i = 1; i <= n; ++i)
        add(i, 2, 'd', nullptr, "");
    // BindedDevices is filled directly with IDs, bypassing LinkBinded, so only sorting is needed.
    devices.Sort();
    for (int i = 1; i <= n; ++i)
        devices.FindByID(i)->BindedDevices = {i == n ? 0 : i + 1};
    devices.UpdateBindedStates(false);
    EXPECT_TRUE(devices.FindByID(1)->Alive);
    EXPECT_TRUE(devices.FindByID(n)->Alive);
}

// The cases show these rules. A negative ID or an earlier duplicate gets a new ID counted up from
// the maximum plus one, and the list ends strictly ascending. IDsChanged is set only if some ID
// was replaced. For example, {3, 7, 3} becomes 8, 7, 3 and the next new ID is 9.
TEST_F(DeviceTest, CheckIDs)
{
    struct Case {
        std::vector<int> ids; // in file order
        std::vector<int> expected; // the same devices' IDs afterwards
        bool changed;
        int nextNew;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, false, 6},
        {{3, 7, 3}, {8, 7, 3}, true, 9},          // the last of equal IDs keeps it
        {{-1, 4, -1}, {5, 4, 6}, true, 7},
        {{-7, 2}, {3, 2}, true, 4},               // any negative ID is none
        {{}, {}, false, 0},
        {{5, 5, 5}, {6, 7, 5}, true, 8},
        {{2, 9, 4}, {2, 9, 4}, false, 10},       // valid but out of order: sorted
        {{1, 5, 9}, {1, 5, 9}, false, 10},
        {{1, 5, 5}, {1, 6, 5}, true, 7},         // ascending until a repeat
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ids));
        TDevices list;
        // CheckIDs reorders the list, so these pointers keep each device's original file position
        // for the checks.
        std::vector<TDevice *> inFileOrder;
        for (int id : c.ids) {
            auto d = std::make_unique<TDevice>();
            d->ID = id;
            inFileOrder.push_back(list.Add(std::move(d)));
        }
        list.CheckIDs();
        for (size_t i = 0; i < inFileOrder.size(); ++i)
            EXPECT_EQ(inFileOrder[i]->ID, c.expected[i]) << i;
        for (int i = 0; i + 1 < list.Count(); ++i)
            EXPECT_LT(list.Get(i)->ID, list.Get(i + 1)->ID);
        EXPECT_EQ(list.IDsChanged, c.changed);
        EXPECT_EQ(list.NewID(), c.nextNew);
    }
    // A spent counter gives the smallest free ID instead of overflowing.
    TDevices full;
    for (int id : {0, 1, 3, INT_MAX}) {
        auto d = std::make_unique<TDevice>();
        d->ID = id;
        full.Add(std::move(d));
    }
    full.CheckIDs();
    EXPECT_EQ(full.NewID(), 2);
}

TEST_F(DeviceTest, KindsCaptionAndGeometry)
{
    maptest::TMeasurerScope scope;
    TDevice *always = add(1, 1, 'd', "", "");
    // "%Address" is replaced by the address. This device's address is empty, so its caption
    // becomes "PC ".
    always->Name = QStringLiteral("PC %Address");
    TDevice *probed = add(2, 3, '?', "", "10.0.0.2");
    probed->Name = QStringLiteral("PC %Address");
    TDevice *typeless = add(3, 99, 'd', "", "10.0.0.3");
    typeless->SuspendPing = true;
    for (TDevice *d : {always, probed, typeless})
        d->Update();

    EXPECT_EQ(always->Caption, QStringLiteral("PC "));
    // Type 1 counts as alive even though it was added down, and it needs no probe.
    EXPECT_TRUE(always->Alive);
    EXPECT_FALSE(always->NeedProbe());
    EXPECT_EQ(probed->Caption, QStringLiteral("PC 10.0.0.2"));
    EXPECT_TRUE(probed->NeedProbe());
    EXPECT_EQ(probed->GetFullCaption(), QStringLiteral("PC 10.0.0.2 (10.0.0.2)"));
    // A device whose type is missing: 20 x 20, alive, never suspended.
    EXPECT_EQ(typeless->Width, 20);
    EXPECT_TRUE(typeless->Alive);
    EXPECT_FALSE(typeless->SuspendPing);

    // Caption under the body: centred, Indent (1) - 3 below.
    probed->SetPos(100, 50);
    EXPECT_EQ(probed->CaptionWidth, 66);
    EXPECT_EQ(probed->CaptionLeft, 100 + 10 - 33);
    EXPECT_EQ(probed->CaptionTop, 50 + 20 + 1 - 3);
    EXPECT_EQ(probed->FullLeft(), 77);
    EXPECT_EQ(probed->FullWidth(), 66);
    EXPECT_EQ(probed->FullHeight(), 20 + 1 - 3 + 13);

    // Name on the right: beside the body, centred vertically.
    TDevice *right = add(4, 4, 'u', "", "r");
    right->Name = QStringLiteral("ab\r\nabcd");
    right->Update();
    right->SetPos(0, 0);
    EXPECT_EQ(right->CaptionLeft, 20 + 1 - 3);
    EXPECT_EQ(right->CaptionTop, 10 - 13);
    EXPECT_EQ(right->FullWidth(), 18 + 24);
    EXPECT_EQ(right->FullHeight(), 26 - 3);
    // Line breaks in the caption text are shown as "; ".
    EXPECT_EQ(right->GetCaptionText(), QStringLiteral("ab; abcd"));
    // The CR of a CR LF pair takes no room, even on the widest line.
    TDevice *crFirst = add(5, 4, 'u', "", "r2");
    crFirst->Name = QStringLiteral("abcd\r\nab");
    crFirst->Update();
    EXPECT_EQ(crFirst->CaptionWidth, 24);
    EXPECT_EQ(crFirst->CaptionHeight, 26);

    // Hit tests: edges included; the image excludes a 3 px border.
    EXPECT_TRUE(right->HitTest(20, 20));
    EXPECT_FALSE(right->HitTest(21, 0));
    EXPECT_TRUE(right->PointInImage(3, 17));
    EXPECT_FALSE(right->PointInImage(2, 10));
    right->Addresses.SetAddressesFromStr(QStringLiteral("a;b"));
    right->Addresses.SetPositionsFromStr(QStringLiteral("[0;0][20;0]"));
    EXPECT_EQ(right->AddressAtPos(25, 5), 1);
    EXPECT_EQ(right->AddressAtPos(27, 5), -1); // distance 4 is outside
    // The later miss at 27,5 leaves the popup's index at the last hit, 1.
    EXPECT_EQ(DeviceUnit::Popup().AddressIndex, 1);
}

} // namespace
