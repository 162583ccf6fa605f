// Undo and redo by whole-map snapshots, and when a map needs saving.
#include "MainWindowHooks.h"
#include "MapModelFixture.h"
#include "UndoRedoUnit.h"

#include <functional>
#include <map>

namespace {

using maptest::TMapModelTest;

class UndoTest : public TMapModelTest {
protected:
    // A map with two devices, a line and a label, with its first snapshot.
    TMap *richMap()
    {
        TMap *map = newMap(true);
        TDevice *a = addDevice(*map, 1, kProbed, "a", "10.0.0.1");
        a->Addresses.SetAddressesFromStr("10.0.1.1; 10.0.2.1");
        addDevice(*map, 2, kBound, "b", {}, "1");
        link(*map);
        addLine(*map, {{10, 10}, {50, 10}});
        addLabel(*map, "text", 5, 6);
        UndoRedoUnit::Clear();
        return map;
    }
};

TEST_F(UndoTest, HistoryStepsAndNeedSave)
{
    TMap *map = newMap(true);
    addDevice(*map, 1, kProbed, "a", "10.0.0.1");
    UndoRedoUnit::Clear();

    // Each step, then the map's text (by the name of the state it shows)
    // and the three flags.
    std::map<std::string, QString> states;
    states["loaded"] = map->SaveToText();
    const auto edit = [&](const char *state, const std::function<void()> &change) {
        return [&states, map, state, change] {
            change();
            map->OnChanged();
            states[state] = map->SaveToText();
        };
    };
    struct Step {
        const char *what;
        std::function<void()> run;
        const char *shows;
        bool needSave, canUndo, canRedo;
        int snapshots;
    };
    const Step steps[] = {
        {"move", edit("moved", [map] { map->Devices.Get(0)->SetPos(40, 50); }), "moved", true, true, false, 2},
        {"rename", edit("renamed", [map] { map->Devices.Get(0)->Name = "b"; }), "renamed", true, true, false, 3},
        {"undo", UndoRedoUnit::Undo, "moved", true, true, true, 3},
        {"undo to the loaded state", UndoRedoUnit::Undo, "loaded", false, false, true, 3},
        {"undo at the start does nothing", UndoRedoUnit::Undo, "loaded", false, false, true, 3},
        {"redo", UndoRedoUnit::Redo, "moved", true, true, true, 3},
        {"an edit drops the redo tail", edit("labelled", [this, map] { addLabel(*map, "x", 1, 2); }), "labelled",
         true, true, false, 3},
        {"redo at the end does nothing", UndoRedoUnit::Redo, "labelled", true, true, false, 3},
        {"undo once more", UndoRedoUnit::Undo, "moved", true, true, true, 3},
        {"redo to the new edit", UndoRedoUnit::Redo, "labelled", true, true, false, 3},
        {"clear after a save", UndoRedoUnit::Clear, "labelled", false, false, false, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(map->SaveToText(), states[step.shows]);
        EXPECT_EQ(map->NeedSave(), step.needSave);
        EXPECT_EQ(UndoRedoUnit::CanUndo(), step.canUndo);
        EXPECT_EQ(UndoRedoUnit::CanRedo(), step.canRedo);
        ASSERT_NE(map->UndoList, nullptr);
        EXPECT_EQ(map->UndoList->Count(), step.snapshots);
    }
}

TEST_F(UndoTest, NoHistoryNoChange)
{
    TMap *map = newMap(true);
    EXPECT_FALSE(map->NeedSave());
    EXPECT_FALSE(UndoRedoUnit::CanUndo());
    EXPECT_FALSE(UndoRedoUnit::CanRedo());
    // The first snapshot is the state to compare with, not a change.
    map->OnChanged();
    EXPECT_FALSE(map->NeedSave());
    EXPECT_EQ(map->UndoPos, 0);

    MapsUnit::SetCurrentMap(nullptr);
    EXPECT_EQ(UndoRedoUnit::UndoList(), nullptr);
    UndoRedoUnit::Undo();
    UndoRedoUnit::OnChanged();
    EXPECT_EQ(map->UndoList->Count(), 1);
}

TEST_F(UndoTest, UndoRestoresBindingsAndDerivedStates)
{
    TMap *map = newMap(true);
    setState(*addDevice(*map, 1, kProbed, "up", "10.0.0.1"), true);
    setState(*addDevice(*map, 2, kProbed, "down", "10.0.0.2"), false);
    addDevice(*map, 3, kBound, "bound", {}, "1");
    link(*map);
    ASSERT_TRUE(map->Devices.FindByID(3)->Alive);
    UndoRedoUnit::Clear();

    // Bound to the device that is down instead.
    map->Devices.FindByID(3)->BindedDevices = {2};
    map->Devices.UpdateBindedStates(false);
    map->OnChanged();
    ASSERT_FALSE(map->Devices.FindByID(3)->Alive);

    UndoRedoUnit::Undo();
    EXPECT_EQ(map->Devices.FindByID(3)->BindedDevices, std::vector<int>{1});
    EXPECT_TRUE(map->Devices.FindByID(3)->Alive);
    UndoRedoUnit::Redo();
    EXPECT_EQ(map->Devices.FindByID(3)->BindedDevices, std::vector<int>{2});
    EXPECT_FALSE(map->Devices.FindByID(3)->Alive);

    // Deleting the device it is bound to, and undoing that: the device
    // comes back and the binding with it.
    TDevice *bound = map->Devices.FindByID(3);
    map->Devices.Remove(map->Devices.FindByID(2));
    bound->BindedDevices.clear();
    map->Devices.UpdateBindedStates(false);
    map->OnChanged();
    EXPECT_FALSE(map->Devices.FindByID(3)->Alive); // bound to nothing
    UndoRedoUnit::Undo();
    ASSERT_NE(map->Devices.FindByID(2), nullptr);
    EXPECT_EQ(map->Devices.FindByID(3)->BindedDevices, std::vector<int>{2});
    EXPECT_EQ(map->Devices.Count(), 3);
}

TEST_F(UndoTest, UndoKeepsLineEnds)
{
    TMap *map = newMap(true);
    TDevice *device = addDevice(*map, 1, kProbed, "a", "10.0.0.1");
    device->SetPos(100, 100);
    TPolyLine *line = addLine(*map, {{110, 110}, {300, 300}});
    line->Nodes[0]->DeviceID = 1;
    UndoRedoUnit::Clear();

    // The line end follows the moved device.
    map->Devices.FindByID(1)->SetPosLinked(150, 120);
    map->OnChanged();
    ASSERT_EQ(map->Lines[0]->GetNode(0)->X, 160);

    const auto expectAt = [map](int left, int top, QPoint end) {
        EXPECT_EQ(map->Devices.FindByID(1)->Left, left);
        EXPECT_EQ(map->Devices.FindByID(1)->Top, top);
        ASSERT_EQ(map->Lines.size(), 1u);
        ASSERT_EQ(map->Lines[0]->NodeCount(), 2);
        EXPECT_EQ(QPoint(map->Lines[0]->GetNode(0)->X, map->Lines[0]->GetNode(0)->Y), end);
        EXPECT_EQ(QPoint(map->Lines[0]->GetNode(1)->X, map->Lines[0]->GetNode(1)->Y), QPoint(300, 300));
    };
    UndoRedoUnit::Undo();
    expectAt(100, 100, {110, 110});
    UndoRedoUnit::Redo();
    expectAt(150, 120, {160, 130});
}

TEST_F(UndoTest, ProbeResultsOutliveUndo)
{
    TMap *map = richMap();
    setState(*map->Devices.FindByID(1), true, "fine");
    map->Devices.FindByID(1)->SetPos(30, 30);
    map->OnChanged();

    // Results arrive after the edit; undoing the move keeps them.
    TDevice *device = map->Devices.FindByID(1);
    setState(*device, false, "timed out");
    device->Addresses.Get(1)->Alive = true;
    device->Addresses.Get(1)->StatusText = "second up";
    map->Devices.UpdateBindedStates(false);
    UndoRedoUnit::Undo();
    device = map->Devices.FindByID(1);
    EXPECT_EQ(device->Left, 0);
    EXPECT_FALSE(device->Alive);
    EXPECT_EQ(device->StatusText, QStringLiteral("timed out"));
    EXPECT_EQ(device->NotifyState, 1);
    EXPECT_TRUE(device->Addresses.Get(1)->Alive);
    EXPECT_EQ(device->Addresses.Get(1)->StatusText, QStringLiteral("second up"));
    EXPECT_FALSE(device->Addresses.Get(0)->Alive);
    // The bound device derives its state from them, not from the snapshot.
    EXPECT_FALSE(map->Devices.FindByID(2)->Alive);
}

// Every edit that shows in the map file is undone and redone, and only the
// edited object gets a copy of its own in the new snapshot.
TEST_F(UndoTest, EveryKindOfEditIsUndoneAndRedone)
{
    struct Case {
        const char *what;
        std::function<void(TMap &)> edit;
    };
    const auto dev = [](TMap &m) { return m.Devices.FindByID(1); };
    const Case cases[] = {
        {"device moved", [&](TMap &m) { dev(m)->SetPos(7, 8); }},
        {"device renamed", [&](TMap &m) { dev(m)->Name = "Müller"; }},
        {"address", [&](TMap &m) { dev(m)->Address = "10.9.9.9"; }},
        {"extra address", [&](TMap &m) { dev(m)->Addresses.Get(1)->Address = "10.0.3.1"; }},
        {"extra address moved", [&](TMap &m) { dev(m)->Addresses.Get(0)->X = -4; }},
        {"extra address added", [&](TMap &m) { dev(m)->Addresses.AddAddress("10.0.4.1"); }},
        {"port", [&](TMap &m) { dev(m)->Port = 8080; }},
        {"user name", [&](TMap &m) { dev(m)->UserName = "admin"; }},
        {"password", [&](TMap &m) { dev(m)->SetPassword("secret"); }},
        {"parameters", [&](TMap &m) { dev(m)->Params = "-v"; }},
        {"map file", [&](TMap &m) { dev(m)->MapFile = "Maps\\Sub.map"; }},
        {"image", [&](TMap &m) { dev(m)->Image = "Images\\x.png"; }},
        {"hint", [&](TMap &m) { dev(m)->Hint = "two\r\nlines"; }},
        {"type", [&](TMap &m) { dev(m)->GroupID = kAlwaysOn; }},
        {"binding", [](TMap &m) { m.Devices.FindByID(2)->BindedDevices.clear(); }},
        {"node moved", [](TMap &m) { m.Lines[0]->GetNode(1)->Y = -3; }},
        {"node added", [](TMap &m) { m.Lines[0]->AddNode(60, 70); }},
        {"line colour", [](TMap &m) { m.Lines[0]->Color = clRed; }},
        {"line style", [](TMap &m) { m.Lines[0]->Style = 2; }},
        {"line thickness", [](TMap &m) { m.Lines[0]->Thickness = 3; }},
        {"line length", [](TMap &m) { m.Lines[0]->Length = 40; }},
        {"cabling date", [](TMap &m) { m.Lines[0]->CabiningDate = "2020-01-02"; }},
        {"line type", [](TMap &m) { m.Lines[0]->TypeID = 101; }},
        {"line hint", [](TMap &m) { m.Lines[0]->Hint = "fibre"; }},
        {"label text", [](TMap &m) { m.GrLabels[0]->Text = "other"; }},
        {"label font", [](TMap &m) { m.GrLabels[0]->Font.size = 12; }},
        {"label sized by hand", [](TMap &m) { m.GrLabels[0]->AutoSize = false; }},
        {"label aligned", [](TMap &m) { m.GrLabels[0]->HAlign = 2; }},
        {"label aligned down", [](TMap &m) { m.GrLabels[0]->VAlign = 1; }},
        {"label without brush", [](TMap &m) { m.GrLabels[0]->Brush = false; }},
        {"label brush colour", [](TMap &m) { m.GrLabels[0]->BrushColor = clRed; }},
        {"label shadow", [](TMap &m) { m.GrLabels[0]->Shadow = 3; }},
        {"label without frame", [](TMap &m) { m.GrLabels[0]->Frame = false; }},
        {"label frame colour", [](TMap &m) { m.GrLabels[0]->FrameColor = clRed; }},
        {"label frame thickness", [](TMap &m) { m.GrLabels[0]->Thickness = 2; }},
        {"label moved", [](TMap &m) { m.GrLabels[0]->Move(1, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapsUnit::Maps().FreeAndClear();
        TMap *map = richMap();
        const QString before = map->SaveToText();
        c.edit(*map);
        map->OnChanged();
        const QString after = map->SaveToText();
        ASSERT_NE(before, after);

        const TUndo &first = *map->UndoList->Get(0);
        const TUndo &second = *map->UndoList->Get(1);
        ASSERT_EQ(first.Count(), 4);
        ASSERT_EQ(second.Count(), 4);
        int shared = 0;
        for (int i = 0; i < 4; ++i)
            shared += first.Get(i) == second.Get(i);
        EXPECT_EQ(shared, 3);

        UndoRedoUnit::Undo();
        EXPECT_EQ(map->SaveToText(), before);
        UndoRedoUnit::Redo();
        EXPECT_EQ(map->SaveToText(), after);
    }
}

TEST_F(UndoTest, SelectionAndSuspensionAreUndone)
{
    TMap *map = richMap();
    map->Devices.FindByID(1)->SetSelected(true);
    map->Devices.FindByID(1)->SuspendPing = true;
    map->Lines[0]->SetSelected(true);
    map->OnChanged();
    UndoRedoUnit::Undo();
    EXPECT_FALSE(map->Devices.FindByID(1)->Selected);
    EXPECT_FALSE(map->Devices.FindByID(1)->SuspendPing);
    EXPECT_FALSE(map->Lines[0]->Selected);
    UndoRedoUnit::Redo();
    EXPECT_TRUE(map->Devices.FindByID(1)->Selected);
    EXPECT_TRUE(map->Devices.FindByID(1)->SuspendPing);
    EXPECT_TRUE(map->Lines[0]->Selected);
    EXPECT_TRUE(map->Lines[0]->GetNode(0)->Marked);
}

TEST_F(UndoTest, RestoredDevicesFindTheirTypeAgain)
{
    TMap *map = richMap();
    map->Devices.FindByID(1)->SetPos(3, 3);
    map->OnChanged();
    // The device types are replaced (the options dialog does that): the
    // snapshot's copies still know the old ones.
    GroupUnit::Groups().Clear();
    TGroup *probed = addType(kProbed, 2, false);
    TGroup *bound = addType(kBound, 1, false);
    GroupUnit::Groups().Sort();
    for (TDevice *d : map->Devices)
        d->LinkGroup();
    UndoRedoUnit::Undo();
    EXPECT_EQ(map->Devices.FindByID(1)->Group, probed);
    EXPECT_EQ(map->Devices.FindByID(2)->Group, bound);
}

TEST_F(UndoTest, ShutdownEditsRecordNothing)
{
    TMap *map = richMap();
    map->Devices.FindByID(1)->SetPos(3, 3);
    SetClosing(true);
    map->OnChanged();
    UndoRedoUnit::OnChanged();
    EXPECT_EQ(map->UndoList->Count(), 1);
    EXPECT_FALSE(map->NeedSave());
    UndoRedoUnit::Clear();
    EXPECT_EQ(map->UndoList, nullptr);
}

TEST_F(UndoTest, MainWindowAndRulesFollow)
{
    struct Window : IMainWindow {
        int changed = 0, actions = 0;
        void OnGroupOrDeviceChanged() override { ++changed; }
        void SuperSelectDevice(TDevice *) override {}
        void Status(const QString &) override {}
        void DrawOnBitmap() override {}
        void UpdateActionsState() override { ++actions; }
    } window;
    int linked = 0;
    struct Hooks {
        Hooks(IMainWindow *window, int &linked)
        {
            MapHooks::Window.Install(window);
            MapHooks::LinkNotificationsHook.Install([&linked] { ++linked; });
        }
        ~Hooks()
        {
            MapHooks::Window.Install(nullptr);
            MapHooks::LinkNotificationsHook.Install(nullptr);
        }
    } hooks(&window, linked);

    TMap *map = richMap();
    TMap *other = newMap();
    EXPECT_EQ(window.actions, 1); // the first snapshot of the current map
    other->OnChanged();
    EXPECT_EQ(window.actions, 1); // not the current map
    map->OnChanged();
    EXPECT_EQ(window.actions, 2);
    UndoRedoUnit::Undo();
    EXPECT_EQ(window.actions, 3);
    EXPECT_EQ(window.changed, 1);
    EXPECT_EQ(linked, 1);
    UndoRedoUnit::Redo();
    EXPECT_EQ(window.changed, 2);
    EXPECT_EQ(linked, 2);
}

} // namespace
