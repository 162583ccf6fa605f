// Group operations on a map's devices: the arrange grid, the scopes, the
// type, name and address replacements, and their undo step.
#include "GroupOperationsUnit.h"
#include "MainWindowHooks.h"
#include "MapModelFixture.h"
#include "UndoRedoUnit.h"

#include <map>

namespace {

using maptest::TMapModelTest;
using namespace GroupOperationsUnit;

class GroupOperationsTest : public TMapModelTest {
protected:
    maptest::TMeasurerScope measurer;

    // Names chosen for their widths (6 px a character): 42 and 84 pixels,
    // added out of order so that the sort shows.
    TMap *fourDevices()
    {
        TMap *map = newMap(true);
        addDevice(*map, 1, kProbed, "ddddddd", "127.0.0.4");
        addDevice(*map, 2, kProbed, "bbbbbbbbbbbbbb", "127.0.0.2");
        addDevice(*map, 3, kBound, "aaaaaaa");
        addDevice(*map, 4, kProbed, "ccccccc", "127.0.0.3");
        UndoRedoUnit::Clear();
        return map;
    }
    static std::map<QString, QPoint> places(const TMap &map)
    {
        std::map<QString, QPoint> out;
        for (const TDevice *d : map.Devices)
            out[d->Name] = QPoint(d->FullLeft(), d->Top);
        return out;
    }
};

// Cells are as wide as the widest device (84) and as high as the highest
// (20 + indent 1 - 3 + 13 = 31 below the name); each device is centred in
// its cell unless names stand to the right; a row or column ends once the
// next cell would leave the client area.
TEST_F(GroupOperationsTest, ArrangeGridTable)
{
    struct Case {
        const char *what;
        bool topDown;
        bool right;
        QSize client;
        std::map<QString, QPoint> expected;
    };
    const Case cases[] = {
        {"rows first, three to a row", false, false, {300, 200},
         {{"aaaaaaa", {31, 10}}, {"bbbbbbbbbbbbbb", {104, 10}}, {"ccccccc", {219, 10}}, {"ddddddd", {31, 51}}}},
        {"columns first, two to a column", true, false, {300, 100},
         {{"aaaaaaa", {31, 10}}, {"bbbbbbbbbbbbbb", {10, 51}}, {"ccccccc", {125, 10}}, {"ddddddd", {125, 51}}}},
        // Names to the right: the full width is 20 + 1 - 3 + 84 = 102 and the
        // height the picture's 20; devices start at the cell's left edge.
        {"names to the right", false, true, {300, 200},
         {{"aaaaaaa", {10, 10}}, {"bbbbbbbbbbbbbb", {122, 10}}, {"ccccccc", {10, 40}}, {"ddddddd", {122, 40}}}},
        {"a narrow client still takes one per row", false, false, {50, 400},
         {{"aaaaaaa", {31, 10}}, {"bbbbbbbbbbbbbb", {10, 51}}, {"ccccccc", {31, 92}}, {"ddddddd", {31, 133}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMap *map = fourDevices();
        map->Devices.Get(0)->SetSelected(true);
        map->Lines.clear();
        addLine(*map, {{0, 0}, {5, 5}})->SetSelected(true);
        Arrange(*map, CollectDevices(*map, TScope::All), c.topDown, c.right, c.client);
        EXPECT_EQ(places(*map), c.expected);
        for (const TDevice *d : map->Devices)
            EXPECT_FALSE(d->Selected);
        EXPECT_FALSE(map->Lines.front()->Selected);
        for (const TGroup *g : GroupUnit::Groups()) {
            if (g->ID == kProbed || g->ID == kBound) {
                EXPECT_EQ(g->Right, c.right);
            }
        }
        MapsUnit::Maps().FreeAndClear();
        MapsUnit::SetCurrentMap(nullptr);
    }
}

TEST_F(GroupOperationsTest, NarrowDeviceSitsCentredInWideCell)
{
    TMap *map = newMap(true);
    TDevice *wide = addDevice(*map, 1, kProbed, "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"); // 216
    TDevice *narrow = addDevice(*map, 2, kProbed, "x");                                     // picture 20
    Arrange(*map, {wide, narrow}, false, false, {1000, 1000});
    // "w..." < "x": the wide one comes first; the next cell starts at 10 + 216 + 10.
    EXPECT_EQ(wide->FullLeft(), 10);
    EXPECT_EQ(narrow->Left, 236 + 108 - 10);
}

TEST_F(GroupOperationsTest, EqualCaptionsKeepMapOrderAndEmptyListOnlyDeselects)
{
    TMap *map = newMap(true);
    TDevice *first = addDevice(*map, 1, kProbed, "same");
    TDevice *second = addDevice(*map, 2, kProbed, "same");
    first->SetPos(500, 500);
    second->SetPos(700, 700);
    second->SetSelected(true);
    Arrange(*map, {}, false, false, {800, 600});
    EXPECT_FALSE(second->Selected);
    EXPECT_EQ(first->Left, 500);
    EXPECT_EQ(second->Left, 700);

    Arrange(*map, {first, second}, false, false, {800, 600});
    EXPECT_LT(first->Left, second->Left);
}

TEST_F(GroupOperationsTest, ScopesCollectInMapOrder)
{
    TMap *map = newMap(true);
    TDevice *a = addDevice(*map, 1, kProbed, "a");
    TDevice *b = addDevice(*map, 2, kBound, "b");
    TDevice *c = addDevice(*map, 3, 99, "c"); // a type that does not exist
    TDevice *d = addDevice(*map, 4, kProbed, "d");
    b->SetSelected(true);
    d->SetSelected(true);
    using V = std::vector<TDevice *>;
    EXPECT_EQ(CollectDevices(*map, TScope::All), (V{a, b, c, d}));
    EXPECT_EQ(CollectDevices(*map, TScope::Selected), (V{b, d}));
    EXPECT_EQ(CollectDevices(*map, TScope::OfType, kProbed), (V{a, d}));
    EXPECT_EQ(CollectDevices(*map, TScope::Unknown), (V{c}));

    EXPECT_TRUE(AnySelectedDevice(*map));
    EXPECT_TRUE(AnyDeviceWithoutType(*map));
    EXPECT_EQ(TypesOnMap(*map), (QList<int>{kProbed, kBound}));
    // The first selected device with a type gives the preselected type.
    EXPECT_EQ(PreselectedTypeID(*map), kBound);
    b->SetSelected(false);
    d->SetSelected(false);
    // None selected: type 2 when it exists.
    EXPECT_EQ(PreselectedTypeID(*map), kBound);
    EXPECT_FALSE(AnySelectedDevice(*map));
}

TEST_F(GroupOperationsTest, ReplacementsAndTheirUndoStep)
{
    MapHooks::ResolveHook.Install([](const QString &name) {
        return name == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1") : name;
    });
    TMap *map = newMap(true);
    TDevice *named = addDevice(*map, 1, kProbed, "router", "localhost");
    TDevice *empty = addDevice(*map, 2, kProbed, "printer", "");
    TDevice *unknown = addDevice(*map, 3, kProbed, "nas", "nas.invalid");
    UndoRedoUnit::Clear();

    TGroupOperation op;
    op.Operation = TOperation::Addresses;
    Apply(*map, op, {800, 600});
    EXPECT_EQ(named->Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(unknown->Address, QStringLiteral("nas.invalid")) << "an address that does not resolve stays";
    EXPECT_TRUE(map->NeedSave());

    op.Operation = TOperation::Names;
    Apply(*map, op, {800, 600});
    EXPECT_EQ(named->Name, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(empty->Name, QString()) << "an empty address gives an empty name";

    op.Operation = TOperation::ChangeType;
    op.Scope = TScope::OfType;
    op.ScopeTypeID = kProbed;
    op.NewTypeID = kAlwaysOn;
    Apply(*map, op, {800, 600});
    for (const TDevice *d : map->Devices) {
        EXPECT_EQ(d->GroupID, kAlwaysOn);
        EXPECT_EQ(d->Group, GroupUnit::Groups().Find(kAlwaysOn));
    }

    UndoRedoUnit::Undo();
    EXPECT_EQ(map->Devices.Get(0)->GroupID, kProbed);
    EXPECT_EQ(map->Devices.Get(0)->Name, QStringLiteral("127.0.0.1"));
    UndoRedoUnit::Undo();
    UndoRedoUnit::Undo();
    EXPECT_EQ(map->Devices.Get(0)->Address, QStringLiteral("localhost"));
    EXPECT_FALSE(map->NeedSave());
    MapHooks::ResolveHook.Install(nullptr);
}

} // namespace

namespace {

// The options dialog's edited copy of the device types takes over: every
// open map's devices point at the new type of their ID (none where the ID is
// gone), the list is sorted and the next new ID stays where it was.
TEST_F(GroupOperationsTest, ReplacedDeviceTypesRelinkTheDevicesOfEveryOpenMap)
{
    TMap *a = newMap(true);
    TMap *b = newMap();
    TDevice *router = addDevice(*a, 1, kProbed, "Router", "127.0.0.1");
    TDevice *lamp = addDevice(*b, 2, kAlwaysOn, "Lamp");
    GroupUnit::Groups().NextGroupID = 40;
    std::vector<std::unique_ptr<TGroup>> edited;
    for (const int id : {int(kProbed), 7}) {
        auto g = std::make_unique<TGroup>();
        g->ID = id;
        g->Name = QStringLiteral("type %1").arg(id);
        edited.push_back(std::move(g));
    }
    std::swap(edited[0], edited[1]);
    const TGroup *newProbed = edited[1].get();
    MapsUnit::ReplaceDeviceTypes(std::move(edited));
    ASSERT_EQ(GroupUnit::Groups().Count(), 2);
    EXPECT_EQ(GroupUnit::Groups().Get(0)->ID, kProbed);
    EXPECT_EQ(GroupUnit::Groups().Get(1)->ID, 7);
    EXPECT_EQ(GroupUnit::Groups().NextGroupID, 40);
    EXPECT_EQ(router->Group, newProbed);
    EXPECT_EQ(lamp->Group, nullptr);
}

} // namespace
