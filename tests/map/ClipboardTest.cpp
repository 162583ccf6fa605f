// Cut, copy and paste of map objects through the program's own clipboard:
// the copies taken, IDs and bindings after pasting into the same or another
// map.
#include "ClipboardUnit.h"
#include "GrObjectsUnit.h"
#include "MapModelFixture.h"
#include "UndoRedoUnit.h"

namespace {

using maptest::TMapModelTest;

class ClipboardTest : public TMapModelTest {
protected:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        ClipboardUnit::Destroy();
    }
    void TearDown() override
    {
        ClipboardUnit::ClearClipboard();
        TMapModelTest::TearDown();
    }

    // The map "office": Router (1) and Uplink (2, bound to 1 and to 5) and
    // a line and a label are selected; Far (5) and a second line are not.
    TMap *office()
    {
        TMap *map = newMap(true);
        TDevice *router = addDevice(*map, 1, kProbed, "Router", "10.0.0.1");
        router->SetPos(100, 50);
        router->Addresses.SetAddressesFromStr("10.0.1.1; core-b");
        router->Addresses.SetPositionsFromStr("[-5;3][30;0]");
        router->Hint = QStringLiteral("Core router\r\nMüller's rack");
        TDevice *uplink = addDevice(*map, 2, kBound, "Uplink", {}, "1;5");
        uplink->SetPos(200, 50);
        addDevice(*map, 5, kProbed, "Far", "10.0.0.50");
        link(*map);
        TPolyLine *line = addLine(*map, {{110, 60}, {210, 60}, {210, -20}});
        line->Color = clRed;
        line->Thickness = 2;
        line->TypeID = 101;
        line->Length = 25;
        line->CabiningDate = "2021-03-04";
        line->Hint = "Fibre";
        addLine(*map, {{0, 0}, {9, 9}});
        TGrLabel *label = addLabel(*map, "Rack A", 90, 20);
        router->SetSelected(true);
        uplink->SetSelected(true);
        line->SetSelected(true);
        label->SetSelected(true);
        UndoRedoUnit::Clear();
        return map;
    }

    // What the main window does after a cut: the selected objects go, and
    // with a device every binding to it.
    static void deleteSelected(TMap &map)
    {
        for (int i = map.Devices.Count() - 1; i >= 0; --i) {
            TDevice *d = map.Devices.Get(i);
            if (!d->Selected)
                continue;
            const int id = d->ID;
            map.Devices.Remove(d);
            for (TDevice *other : map.Devices)
                std::erase(other->BindedDevices, id);
        }
        std::erase_if(map.Lines, [](const auto &l) { return l->Selected; });
        std::erase_if(map.GrLabels, [](const auto &l) { return l->Selected; });
    }

    static std::vector<int> ids(const TMap &map, bool selectedOnly = false)
    {
        std::vector<int> out;
        for (const TDevice *d : map.Devices) {
            if (!selectedOnly || d->Selected)
                out.push_back(d->ID);
        }
        return out;
    }
};

TEST_F(ClipboardTest, CopiesAreTheSelectionInMapOrderUnselected)
{
    TMap *map = office();
    ClipboardUnit::CopyToClipboard(false);
    ASSERT_EQ(ClipboardUnit::Count(), 4);
    const auto *router = dynamic_cast<const TDevice *>(ClipboardUnit::Get(0));
    const auto *uplink = dynamic_cast<const TDevice *>(ClipboardUnit::Get(1));
    const auto *line = dynamic_cast<const TPolyLine *>(ClipboardUnit::Get(2));
    const auto *label = dynamic_cast<const TGrLabel *>(ClipboardUnit::Get(3));
    ASSERT_TRUE(router && uplink && line && label);
    EXPECT_EQ(ClipboardUnit::Get(4), nullptr);
    // A copy lies 10 pixels right of and below its original, not selected.
    EXPECT_EQ(router->Name, QStringLiteral("Router"));
    EXPECT_EQ(router->Left, 110);
    EXPECT_EQ(router->Top, 60);
    EXPECT_FALSE(router->Selected);
    EXPECT_EQ(uplink->BindedDevices, (std::vector<int>{1, 5}));
    ASSERT_EQ(line->NodeCount(), 3);
    EXPECT_EQ(line->GetNode(0)->X, 120);
    EXPECT_EQ(line->GetNode(0)->Y, 70);
    EXPECT_EQ(label->Text, QStringLiteral("Rack A"));
    EXPECT_TRUE(ClipboardUnit::CanPaste());
    // The originals stay where and as they were.
    EXPECT_EQ(map->Devices.FindByID(1)->Left, 100);
    EXPECT_TRUE(map->Devices.FindByID(1)->Selected);
    EXPECT_FALSE(map->NeedSave());

    // A cut keeps the places.
    ClipboardUnit::CopyToClipboard(true);
    ASSERT_EQ(ClipboardUnit::Count(), 4);
    EXPECT_EQ(ClipboardUnit::Get(0)->GetLeft(), 100);
    EXPECT_EQ(dynamic_cast<const TPolyLine *>(ClipboardUnit::Get(2))->GetNode(0)->X, 110);
}

TEST_F(ClipboardTest, CopyAndPasteTwiceInTheSameMap)
{
    TMap *map = office();
    map->Devices.FindByID(1)->SetPassword("secret");
    ClipboardUnit::CopyToClipboard(false);

    ClipboardUnit::PasteFromClipboard();
    ClipboardUnit::PasteFromClipboard();
    EXPECT_EQ(ids(*map), (std::vector<int>{1, 2, 5, 6, 7, 8, 9}));
    // Only the second set is selected.
    EXPECT_EQ(ids(*map, true), (std::vector<int>{8, 9}));
    for (int id : {6, 8}) {
        SCOPED_TRACE(id);
        const TDevice *router = map->Devices.FindByID(id);
        EXPECT_EQ(router->Name, QStringLiteral("Router"));
        EXPECT_EQ(QPoint(router->Left, router->Top), QPoint(110, 60));
        EXPECT_EQ(router->Password(), QStringLiteral("secret"));
        EXPECT_EQ(router->Addresses.GetAddressesAsStr(), QStringLiteral("10.0.1.1; core-b"));
        EXPECT_EQ(router->Map(), map);
        // The uplink copy is bound to the router copy beside it, and still
        // to the device that was not copied.
        EXPECT_EQ(map->Devices.FindByID(id + 1)->BindedDevices, (std::vector<int>{id, 5}));
    }
    EXPECT_EQ(map->Devices.FindByID(2)->BindedDevices, (std::vector<int>{1, 5}));
    ASSERT_EQ(map->Lines.size(), 4u);
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(map->Lines[i]->GetNode(2)->Y, -10);
        EXPECT_EQ(map->Lines[i]->Hint, QStringLiteral("Fibre"));
    }
    ASSERT_EQ(map->GrLabels.size(), 3u);
    EXPECT_EQ(map->GrLabels[2]->Left, 100);
    EXPECT_TRUE(map->GrLabels[2]->Selected);
    EXPECT_FALSE(map->GrLabels[1]->Selected);
    EXPECT_FALSE(map->GrLabels[0]->Selected);

    // Each paste is one undo step.
    EXPECT_EQ(map->UndoList->Count(), 3);
    UndoRedoUnit::Undo();
    UndoRedoUnit::Undo();
    EXPECT_EQ(ids(*map), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(map->Lines.size(), 2u);
    EXPECT_FALSE(map->NeedSave());
}

TEST_F(ClipboardTest, CutAndPasteIntoAnotherMap)
{
    TMap *source = office();
    ClipboardUnit::CopyToClipboard(true);
    deleteSelected(*source);
    EXPECT_EQ(ids(*source), std::vector<int>{5});

    // The other map has a device 5 of its own: the uplink must not take it
    // for the one left behind.
    TMap *target = newMap(true);
    addDevice(*target, 3, kProbed, "Three");
    addDevice(*target, 5, kProbed, "Stranger");
    ClipboardUnit::PasteFromClipboard();
    EXPECT_EQ(ids(*target), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(target->Devices.FindByID(2)->BindedDevices, std::vector<int>{1});
    EXPECT_EQ(target->Devices.FindByID(1)->Left, 100);
    EXPECT_EQ(target->Devices.FindByID(1)->Map(), target);
    EXPECT_EQ(target->Lines.size(), 1u);
    EXPECT_EQ(target->GrLabels.size(), 1u);

    // Into an empty map: the IDs are kept, and those given later pass them.
    TMap *empty = newMap(true);
    ClipboardUnit::PasteFromClipboard();
    EXPECT_EQ(ids(*empty), (std::vector<int>{1, 2}));
    EXPECT_EQ(empty->Devices.NewID(), 3);

    // A map whose IDs are taken: the copies get new ones, the binding follows
    // them, also to an ID the paste itself just gave.
    TMap *crowded = newMap(true);
    addDevice(*crowded, 1, kProbed, "One");
    ClipboardUnit::PasteFromClipboard();
    EXPECT_EQ(ids(*crowded), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(crowded->Devices.FindByID(2)->Name, QStringLiteral("Router"));
    EXPECT_EQ(crowded->Devices.FindByID(3)->BindedDevices, std::vector<int>{2});

    // Back into the map it was cut from: the device left behind is still
    // there, and so is the binding to it.
    MapsUnit::SetCurrentMap(source);
    ClipboardUnit::PasteFromClipboard();
    EXPECT_EQ(ids(*source), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(source->Devices.FindByID(2)->BindedDevices, (std::vector<int>{1, 5}));
    // The bound device's state follows the restored binding.
    setState(*source->Devices.FindByID(1), false);
    setState(*source->Devices.FindByID(5), true);
    source->Devices.UpdateBindedStates(false);
    EXPECT_TRUE(source->Devices.FindByID(2)->Alive);
}

TEST_F(ClipboardTest, CopyWithNothingSelectedEmptiesTheClipboard)
{
    TMap *map = office();
    ClipboardUnit::CopyToClipboard(false);
    ASSERT_TRUE(ClipboardUnit::CanPaste());
    TGrObjects(*map).ClearSelected();
    ClipboardUnit::CopyToClipboard(false);
    EXPECT_FALSE(ClipboardUnit::CanPaste());
    EXPECT_EQ(ClipboardUnit::Count(), 0);
    ClipboardUnit::PasteFromClipboard();
    EXPECT_EQ(ids(*map), (std::vector<int>{1, 2, 5}));
    EXPECT_FALSE(map->NeedSave());
}

} // namespace
