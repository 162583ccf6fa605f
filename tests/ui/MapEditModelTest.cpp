// Editing a map without widgets: the grid, moving with its limits, aligning,
// distributing, turning, reversing, deleting, and the mouse editor's gestures
// (drag threshold, axis, grid, panning, double click, line drawing).
#include "Config.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "GrLabelUnit.h"
#include "LanguageUnit.h"
#include "LineUnit.h"
#include "MapEditModel.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace MapEditModel;

namespace {

// The caption sits 20 below the picture with no width, matching the cases' reading of each device
// as 20 x 20.
TDevice *addDevice(TMap &map, int id, int left, int top)
{
    auto d = std::make_unique<TDevice>();
    d->ID = id;
    d->Left = left;
    d->Top = top;
    // No caption: the full extent is the picture.
    d->CaptionLeft = left;
    d->CaptionTop = top + 20;
    TDevice *p = map.Devices.Add(std::move(d));
    // Devices is sorted after every add, so tests keep the returned pointer rather than relying on
    // an index.
    map.Devices.Sort();
    return p;
}

// Nodes are added in list order, so node index i is the i-th point given; the line is owned by
// map.Lines.
TPolyLine *addLine(TMap &map, const QList<QPoint> &nodes)
{
    auto l = std::make_unique<TPolyLine>();
    for (const QPoint &n : nodes)
        l->AddNode(n.x(), n.y());
    map.Lines.push_back(std::move(l));
    return map.Lines.back().get();
}

TGrLabel *addLabel(TMap &map, int left, int top, int width, int height)
{
    auto l = std::make_unique<TGrLabel>();
    // With AutoSize off the given width and height stand, so the label's box is exactly the one
    // passed in.
    l->AutoSize = false;
    l->Left = left;
    l->Top = top;
    l->Width = width;
    l->Height = height;
    map.GrLabels.push_back(std::move(l));
    return map.GrLabels.back().get();
}

QPoint pos(const TDevice *d)
{
    return QPoint(d->Left, d->Top);
}

QPoint node(const TPolyLine *l, int i)
{
    return QPoint(l->GetNode(i)->X, l->GetNode(i)->Y);
}

// Positive values round to the nearest 10 with halves going up (15 -> 20, 14 -> 10); negative
// values drop toward zero to the next multiple of 10 (-19 -> -10, -6 -> 0).
TEST(MapEditModel, RoundToGridRoundsHalvesUpAndNegativesTowardZero)
{
    const struct {
        int in, out;
    } cases[] = {{0, 0},     {4, 0},     {5, 10},    {14, 10},   {15, 20},   {16, 20},  {25, 30},
                 {-4, 0},    {-5, 0},    {-6, 0},    {-14, -10}, {-15, -10}, {-16, -10}, {-19, -10},
                 {-20, -20}, {-25, -20}, {-26, -20}, {1234, 1230}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundToGrid(c.in), c.out) << c.in;
}

TEST(MapEditModel, AlignTakesTheBoxOfThePicturesAndLeavesLinesAlone)
{
    const struct {
        TAlign how;
        QPoint a, b;
        QPoint label;
    } cases[] = {
        // Devices 20 x 20 at (40,60) and (100,30); a label 30 x 10 at (70,90).
        // Box: left 40, top 30, right 120, bottom 100.
        {TAlign::Left, {40, 60}, {40, 30}, {40, 90}},
        {TAlign::Right, {100, 60}, {100, 30}, {90, 90}},
        {TAlign::Top, {40, 30}, {100, 30}, {70, 30}},
        {TAlign::Bottom, {40, 80}, {100, 80}, {70, 90}},
        // Centre 80 (160 div 2); 65 (130 div 2).
        {TAlign::CenterHor, {70, 60}, {70, 30}, {65, 90}},
        {TAlign::CenterVert, {40, 55}, {100, 55}, {70, 60}},
    };
    for (const auto &c : cases) {
        TMap map;
        TDevice *a = addDevice(map, 1, 40, 60);
        TDevice *b = addDevice(map, 2, 100, 30);
        TGrLabel *label = addLabel(map, 70, 90, 30, 10);
        TPolyLine *line = addLine(map, {{0, 0}, {300, 300}});
        a->SetSelected(true);
        b->SetSelected(true);
        label->SetSelected(true);
        line->SetSelected(true);
        // The selected line does not widen the box: its node at 300 would otherwise set the right
        // edge; each object keeps its size, so Right gives the device 120 - 20 and the label 120 -
        // 30.
        ASSERT_TRUE(Align(map, c.how));
        EXPECT_EQ(pos(a), c.a) << int(c.how);
        EXPECT_EQ(pos(b), c.b) << int(c.how);
        EXPECT_EQ(QPoint(label->Left, label->Top), c.label) << int(c.how);
        EXPECT_EQ(node(line, 1), QPoint(300, 300));
    }
    TMap lines;
    addLine(lines, {{0, 0}, {10, 10}})->SetSelected(true);
    // Align refuses, returning false, when no device or label is selected.
    EXPECT_FALSE(Align(lines, TAlign::Left)) << "a line alone cannot be aligned";
}

TEST(MapEditModel, ArrangeSpreadsTheMiddleObjectsEvenlyAndNeedsThree)
{
    TMap two;
    addDevice(two, 1, 0, 0)->SetSelected(true);
    addDevice(two, 2, 100, 0)->SetSelected(true);
    // Fewer than three selected objects leave nothing in the middle to spread, so the call refuses
    // and moves nothing.
    EXPECT_FALSE(Arrange(two, true, false));
    EXPECT_EQ(pos(two.Devices.Get(1)), QPoint(100, 0));

    // Four devices of 20 between 0 and 120 (span 120, widths 80): gaps of
    // 40 / 3 = 13.33, so 33.33 -> 33 and 66.67 -> 67.
    TMap map;
    TDevice *a = addDevice(map, 1, 0, 5);
    // Order is by left edge, not by ID or by adding: d, added second, is rightmost and stays at
    // 100 with a; b and c land at 0 + 20 + 13.33 and twice that plus 20, and each keeps its top.
    TDevice *d = addDevice(map, 2, 100, 7);
    TDevice *b = addDevice(map, 3, 10, 9);
    TDevice *c = addDevice(map, 4, 90, 11);
    for (TDevice *x : map.Devices)
        x->SetSelected(true);
    ASSERT_TRUE(Arrange(map, true, false));
    EXPECT_EQ(pos(a), QPoint(0, 5));
    EXPECT_EQ(pos(b), QPoint(33, 9));
    EXPECT_EQ(pos(c), QPoint(67, 11));
    EXPECT_EQ(pos(d), QPoint(100, 7));
    // Upright, by top edges 0 .. 220 with heights 80: gaps of 140 / 3.
    TMap column;
    TDevice *top = addDevice(column, 1, 9, 0);
    TDevice *second = addDevice(column, 2, 9, 60);
    // Third (top 50) is above second (top 60), so it takes the first middle place: 20 + 46.67 =
    // 66.67 -> 67, then 133.33 -> 133; the left edges are not touched.
    TDevice *third = addDevice(column, 3, 9, 50);
    TDevice *bottom = addDevice(column, 4, 9, 200);
    for (TDevice *x : column.Devices)
        x->SetSelected(true);
    ASSERT_TRUE(Arrange(column, false, false));
    EXPECT_EQ(top->Top, 0);
    EXPECT_EQ(third->Top, 67);
    EXPECT_EQ(second->Top, 133);
    EXPECT_EQ(bottom->Top, 200);
    EXPECT_EQ(second->Left, 9);
}

TEST(MapEditModel, AlignToGridRoundsEdgesAndLineNodesOrOnlyTheActiveNode)
{
    TMap map;
    TDevice *d = addDevice(map, 1, 15, 14);
    TGrLabel *label = addLabel(map, -15, -16, 30, 10);
    TPolyLine *whole = addLine(map, {{25, -25}, {-14, 4}});
    TPolyLine *one = addLine(map, {{33, 33}, {47, 47}});
    TDevice *other = addDevice(map, 2, 33, 33);
    d->SetSelected(true);
    label->SetSelected(true);
    whole->SetSelected(true);
    one->SetSelected(true);
    one->SetActiveNode(1);
    ASSERT_TRUE(AlignToGrid(map));
    // The device's corner rounds 15 -> 20 and 14 -> 10; the label's negative corner drops to -10,
    // -10.
    EXPECT_EQ(pos(d), QPoint(20, 10));
    EXPECT_EQ(QPoint(label->Left, label->Top), QPoint(-10, -10));
    EXPECT_EQ(node(whole, 0), QPoint(30, -20));
    // Every node of a selected line without an active node is rounded: 25 -> 30, -25 -> -20, -14
    // -> -10, 4 -> 0.
    EXPECT_EQ(node(whole, 1), QPoint(-10, 0));
    EXPECT_EQ(node(one, 0), QPoint(33, 33));
    // With an active node only that node is rounded (47 -> 50); node 0 keeps 33.
    EXPECT_EQ(node(one, 1), QPoint(50, 50));
    EXPECT_EQ(pos(other), QPoint(33, 33)) << "unselected";
}

TEST(MapEditModel, RotateTurnsCentresAndNodesAboutTheUsedAreaMirrorAndFlipReverseIt)
{
    // The far node makes the used area: right 300 + 5, bottom 200 + 5.
    const struct {
        const char *name;
        std::function<void(TMap &)> run;
        // Rotation turns (x, y) into (205 - y, x) clockwise or (y, 305 - x) counter-clockwise,
        // using the device centre; mirror and flip reflect across 0..300 and 0..200, so a device's
        // new left is 300 - left - width.
        QPoint device, far, near;
    } cases[] = {
        // Centre (50,70) -> (205 - 70, 50) = (135,50): left 125, top 40.
        {"clockwise", [](TMap &m) { Rotate(m, true); }, {125, 40}, {5, 300}, {185, 10}},
        // Centre (50,70) -> (70, 305 - 50) = (70,255): left 60, top 245.
        {"counter-clockwise", [](TMap &m) { Rotate(m, false); }, {60, 245}, {200, 5}, {20, 295}},
        {"mirror", [](TMap &m) { Mirror(m); }, {300 - 40 - 20, 60}, {0, 200}, {290, 20}},
        {"flip", [](TMap &m) { Flip(m); }, {40, 200 - 60 - 20}, {300, 0}, {10, 180}},
    };
    for (const auto &c : cases) {
        TMap map;
        TDevice *d = addDevice(map, 1, 40, 60);
        TPolyLine *line = addLine(map, {{300, 200}, {10, 20}});
        TGrLabel *label = addLabel(map, 5, 5, 10, 10);
        c.run(map);
        EXPECT_EQ(pos(d), c.device) << c.name;
        EXPECT_EQ(node(line, 0), c.far) << c.name;
        EXPECT_EQ(node(line, 1), c.near) << c.name;
        EXPECT_EQ(QPoint(label->Left, label->Top), QPoint(5, 5)) << c.name << ": labels stay";
    }
}

TEST(MapEditModel, MovingStopsAtTheLeftAndTopEdgesAxisByAxis)
{
    const struct {
        QPoint at;
        int dx, dy;
        // True when either axis moved; each axis stops at 0 on its own, and a step that would
        // cross 0 is cut to reach 0 (5 - 10 -> 0).
        bool moved;
        QPoint to;
    } cases[] = {
        {{0, 0}, -10, -10, false, {0, 0}},
        {{0, 50}, -10, -10, true, {0, 40}},
        {{50, 0}, -10, -10, true, {40, 0}},
        {{5, 50}, -10, 3, true, {0, 53}},
        {{30, 30}, 7, -4, true, {37, 26}},
    };
    for (const auto &c : cases) {
        TMap map;
        TDevice *d = addDevice(map, 1, c.at.x(), c.at.y());
        TLinkedNodes linked;
        // The device starts unselected, and moving it leaves it selected.
        EXPECT_EQ(MoveSelection(map, d, c.dx, c.dy, true, false, linked), c.moved);
        EXPECT_EQ(pos(d), c.to);
        EXPECT_TRUE(d->Selected);
    }
}

TEST(MapEditModel, LineEndsOnADraggedDeviceFollowItWhileLinesFollowDevices)
{
    for (const bool follow : {true, false}) {
        Config::Values().LinkLines = follow;
        TMap map;
        TDevice *d = addDevice(map, 1, 100, 100);
        // The first node lies inside the device's 20 x 20 picture; the same linked set is passed
        // to both steps of 10, so that end follows by 20 when LinkLines is on.
        TPolyLine *line = addLine(map, {{110, 110}, {300, 300}});
        TLinkedNodes linked;
        ASSERT_TRUE(MoveSelection(map, d, 10, 0, true, false, linked));
        ASSERT_TRUE(MoveSelection(map, d, 10, 0, false, false, linked));
        EXPECT_EQ(node(line, 0), follow ? QPoint(130, 110) : QPoint(110, 110)) << follow;
        EXPECT_EQ(node(line, 1), QPoint(300, 300));
    }
    // Config::Values() is shared by later tests, so the default is restored.
    Config::Values().LinkLines = true;
}

TEST(MapEditModel, DeletingAsksOnceAboutTheFirstKindSelected)
{
    const struct {
        const char *name;
        bool device, line, label;
        bool answer;
        QStringList asked;
        TDeleteResult result;
        // The one question takes its key from the first selected kind in the order device, line,
        // label, and the answer covers every kind: with only a line and a label selected, both go
        // after the lines question.
        int devices, lines, labels;
    } cases[] = {
        {"devices and lines", true, true, false, true, {"DeleteConfirm"}, TDeleteResult::Deleted, 1, 1, 1},
        {"refused", true, true, true, false, {"DeleteConfirm"}, TDeleteResult::Refused, 2, 2, 1},
        {"lines only", false, true, true, true, {"DeleteLines"}, TDeleteResult::Deleted, 2, 1, 0},
        {"labels only", false, false, true, true, {"DeleteLabels"}, TDeleteResult::Deleted, 2, 2, 0},
        {"nothing", false, false, false, true, {}, TDeleteResult::NothingSelected, 2, 2, 1},
    };
    for (const auto &c : cases) {
        TMap map;
        TDevice *keep = addDevice(map, 1, 0, 0);
        TDevice *gone = addDevice(map, 2, 50, 0);
        // The kept device takes its state from the deleted one.
        keep->BindedDevices = {2};
        addLine(map, {{0, 0}, {5, 5}});
        TPolyLine *line = addLine(map, {{0, 9}, {5, 9}});
        TGrLabel *label = addLabel(map, 0, 0, 10, 10);
        gone->SetSelected(c.device);
        line->SetSelected(c.line);
        label->SetSelected(c.label);
        QStringList asked;
        const TDeleteResult result = DeleteSelected(map, true, [&](const QString &key) {
            asked << key;
            return c.answer;
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(map.Devices.Count(), c.devices) << c.name;
        EXPECT_EQ(int(map.Lines.size()), c.lines) << c.name;
        EXPECT_EQ(int(map.GrLabels.size()), c.labels) << c.name;
        if (c.devices == 1) {
            EXPECT_TRUE(keep->BindedDevices.empty()) << c.name;
        }
    }
}

// The pop-up menu's edits: suspend only what can be suspended and is
// selected; Tab walks the nodes back to the whole line; the colour goes to
// the selected lines and the clicked one; a node taken off a two-node line
// takes the line with it.
TEST(MapEditModel, ThePopupMenuEditsSuspendWalkNodesColourAndDeleteNodes)
{
    TMap map;
    TGroup probed;
    probed.PollMode = 2;
    TGroup alwaysOn;
    alwaysOn.PollMode = 0;
    TDevice *a = addDevice(map, 1, 0, 0);
    TDevice *b = addDevice(map, 2, 50, 0);
    TDevice *c = addDevice(map, 3, 100, 0);
    TDevice *d = addDevice(map, 4, 150, 0);
    a->Group = b->Group = d->Group = &probed;
    c->Group = &alwaysOn;
    a->SetSelected(true);
    c->SetSelected(true);
    // Only a is suspended: b is not selected and c's group is never probed.
    SuspendSelected(map, true);
    EXPECT_TRUE(a->SuspendPing);
    EXPECT_FALSE(b->SuspendPing);  // not selected
    EXPECT_FALSE(c->SuspendPing);  // never probed
    EXPECT_FALSE(d->SuspendPing);
    SuspendSelected(map, false);
    EXPECT_FALSE(a->SuspendPing);

    TPolyLine *line = addLine(map, {{0, 0}, {10, 0}, {20, 0}});
    QList<int> walked;
    for (int i = 0; i < 4; ++i) {
        NextLineNode(*line);
        walked << line->ActiveNode;
    }
    // Each call moves the active node on by one; after the last node it goes to -1, the whole
    // line, and leaves the line selected.
    EXPECT_EQ(walked, (QList<int>{0, 1, 2, -1}));
    EXPECT_TRUE(line->Selected);

    TPolyLine *selected = addLine(map, {{0, 30}, {10, 30}});
    TPolyLine *other = addLine(map, {{0, 60}, {10, 60}});
    line->SetSelected(false);
    selected->SetSelected(true);
    const TColor before = other->Color;
    // The clicked line is coloured even though it was deselected just above, along with every
    // selected line; unselected others keep their colour.
    SetLinesColor(map, line, clRed);
    EXPECT_EQ(line->Color, clRed);
    EXPECT_EQ(selected->Color, clRed);
    EXPECT_EQ(other->Color, before);

    // Taking the middle node off a three-node line keeps the line, and the call returns false; the
    // old node 2 becomes node 1.
    EXPECT_FALSE(DeleteLineNode(map, *line, 1));
    EXPECT_EQ(line->NodeCount(), 2);
    EXPECT_EQ(node(line, 1), QPoint(20, 0));
    ASSERT_EQ(map.Lines.size(), 3u);
    // A two-node line losing a node is removed, so the call returns true; the remaining lines keep
    // their order.
    EXPECT_TRUE(DeleteLineNode(map, *other, 0));
    ASSERT_EQ(map.Lines.size(), 2u);
    EXPECT_EQ(map.Lines[0].get(), line);
    EXPECT_EQ(map.Lines[1].get(), selected);
}

TEST(MapEditModel, TheUsedAreaReachesTheFarthestNodeOfALine)
{
    TMap map;
    addDevice(map, 1, 10, 10);
    // A line whose nodes lie far from the origin: its right and bottom edges
    // are its nodes', not its width and height.
    addLine(map, {{200, 300}, {400, 350}});
    // The farthest node plus 5 on each axis, the same margin as the used area in the rotation
    // cases; the device ends at 30 and does not count.
    EXPECT_EQ(MaxPos(map), QSize(405, 355));
}

TEST(MapEditModel, HitTestingFindsWhatIsDrawnLastAndSelectedHandlesFirst)
{
    TMap map;
    TGrLabel *label = addLabel(map, 0, 0, 200, 200);
    label->AutoSize = true;
    TPolyLine *line = addLine(map, {{10, 100}, {190, 100}});
    TDevice *under = addDevice(map, 1, 90, 90);
    TDevice *over = addDevice(map, 2, 95, 95);
    // Both devices cover (100,100); the one added later is drawn on top and found first, while
    // (92,92) lies only on the lower one.
    EXPECT_EQ(FindSelected(map, 100, 100).Device, over);
    EXPECT_EQ(FindSelected(map, 92, 92).Device, under);
    // A point 1 below the line's y of 100 still hits it.
    EXPECT_EQ(FindSelected(map, 40, 101).Line, line);
    EXPECT_EQ(FindSelected(map, 40, 40).Label, label);
    EXPECT_FALSE(FindSelected(map, 300, 300).Any());
    // A selected line's node handle comes before the device on it.
    line->SetSelected(true);
    // Once the line is selected its node handle at (190,100) is found, with the node's index.
    const THit node = FindSelected(map, 190, 100);
    EXPECT_EQ(node.Line, line);
    EXPECT_EQ(node.Node, 1);
}

TEST(MapEditModel, TheBandSelectsWhatLiesWhollyInsideAndShiftFlipsIt)
{
    TMap map;
    TDevice *in = addDevice(map, 1, 10, 10);
    TDevice *out = addDevice(map, 2, 100, 10);
    TPolyLine *line = addLine(map, {{12, 50}, {40, 50}});
    // The device at 10..30 and both line nodes (12..40, 50) lie inside 0..50 by 0..60; the device
    // at 100 does not.
    SelectInBand(map, QRect(QPoint(0, 0), QPoint(50, 60)), false);
    EXPECT_TRUE(in->Selected);
    EXPECT_FALSE(out->Selected);
    EXPECT_TRUE(line->Selected);
    // The line reaches x 40, past 35, so it is not wholly inside and Shift leaves it as it was.
    SelectInBand(map, QRect(QPoint(0, 0), QPoint(35, 35)), true);
    EXPECT_FALSE(in->Selected) << "Shift flips what is inside";
    EXPECT_TRUE(line->Selected) << "and keeps the rest";
    // An empty band at a point with nothing clears the whole selection.
    SelectInBand(map, QRect(QPoint(500, 500), QPoint(500, 500)), false);
    EXPECT_FALSE(line->Selected) << "a click on nothing clears the selection";
}

// --- the mouse editor ---------------------------------------------------------

class TRecordingEditView : public IMapEditView
{
public:
    // The recording view answers the editor: Moving feeds EnableMoving and Picking feeds
    // DevicePicked, and each callback leaves a line in Calls or counts a change.
    bool Moving = true;
    QPoint Scroll;
    QSize Range{1000, 1000};
    QSize Client;
    QRect VisibleArea() const override { return QRect(Scroll, Client); }
    QStringList Calls;
    int Changes = 0;
    bool EnableMoving() const override { return Moving; }
    QPoint ScrollPosition() const override { return Scroll; }
    void SetScrollPosition(const QPoint &p) override
    {
        // Scrolling is clamped to 0..Range on each axis, as a scroll bar would be, so panning
        // never goes negative.
        Scroll = QPoint(std::clamp(p.x(), 0, Range.width()), std::clamp(p.y(), 0, Range.height()));
    }
    void Repaint() override {}
    void ShowPopupMenu(const QPoint &p) override { Calls << QStringLiteral("popup %1,%2").arg(p.x()).arg(p.y()); }
    void DeviceDoubleClick(TDevice *d) override { Calls << QStringLiteral("double %1").arg(d->ID); }
    void ConfigureLine(TPolyLine *) override { Calls << QStringLiteral("line dialog"); }
    void ConfigureLabel(TGrLabel *) override { Calls << QStringLiteral("label dialog"); }
    void Status(const QString &text) override { Calls << QStringLiteral("status ") + text; }
    void Changed() override { ++Changes; }
    bool Picking = false;
    bool DevicePicked() override
    {
        if (Picking)
            Calls << QStringLiteral("picked");
        return Picking;
    }
};

class MapEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor reads shared program state and the current map; TearDown clears the current
        // map and the found line and label records because map_ dies with the fixture.
        SetStarted(true);
        SetClosing(false);
        map_.EditMode = true;
        MapsUnit::SetCurrentMap(&map_);
        device_ = addDevice(map_, 1, 100, 100);
        other_ = addDevice(map_, 2, 200, 100);
    }
    void TearDown() override
    {
        MapsUnit::SetCurrentMap(nullptr);
        LineUnit::ClearFound();
        GrLabelUnit::Found() = {};
        SetStarted(false);
    }
    // Press at from, move through the points, release at the last one.
    void Drag(const QPoint &from, const QList<QPoint> &to, TMapEditor::TKeys keys = {},
              TMapEditor::TButton button = TMapEditor::Left)
    {
        editor_.Press(from, from, button, keys);
        for (const QPoint &p : to)
            editor_.Move(p, p, keys);
        // With no moves the release is at the press point, which makes a plain click.
        editor_.Release(to.isEmpty() ? from : to.back(), button, keys);
    }
    TMap map_;
    TDevice *device_ = nullptr;
    TDevice *other_ = nullptr;
    TRecordingEditView view_;
    // Declared after view_, so the view exists before the editor is built with it.
    TMapEditor editor_{view_};
};

TEST_F(MapEditorTest, DragsMoveTheDeviceOnceBeyondFivePixelsWithShiftAndCtrlConstraints)
{
    const struct {
        const char *name;
        QList<QPoint> path;
        TMapEditor::TKeys keys;
        QPoint to;
        int changes;
    } cases[] = {
        {"5 px is a click", {{113, 110}, {114, 113}}, {}, {100, 100}, 0},
        {"6 px moves", {{116, 110}}, {}, {106, 100}, 1},
        {"diagonal", {{130, 150}}, {}, {120, 140}, 1},
        {"Shift keeps the larger axis (x)", {{140, 120}}, {true, false, false}, {130, 100}, 1},
        {"Shift keeps the larger axis (y)", {{115, 150}}, {true, false, false}, {100, 140}, 1},
        {"Ctrl moves by the grid", {{117, 123}}, {false, true, false}, {110, 110}, 1},
        {"up-left stops at the edge", {{0, 0}, {-50, -80}}, {}, {0, 0}, 1},
    };
    for (const auto &c : cases) {
        // Position and caption are reset to addDevice's layout so each case starts from the same
        // device.
        device_->SetPos(100, 100);
        device_->CaptionLeft = 100;
        device_->CaptionTop = 120;
        view_.Changes = 0;
        Drag({110, 110}, c.path, c.keys);
        EXPECT_EQ(pos(device_), c.to) << c.name;
        EXPECT_EQ(view_.Changes, c.changes) << c.name;
        EXPECT_EQ(pos(other_), QPoint(200, 100)) << c.name;
    }
}

TEST_F(MapEditorTest, NothingMovesOutsideEditMode)
{
    view_.Moving = false;
    Drag({110, 110}, {{150, 150}});
    EXPECT_EQ(pos(device_), QPoint(100, 100));
    EXPECT_EQ(view_.Changes, 0);
}

TEST_F(MapEditorTest, ClicksSelectShiftClicksFlipAndTheBandSelectsAnArea)
{
    Drag({110, 110}, {});
    EXPECT_TRUE(device_->Selected);
    Drag({210, 110}, {}, {true, false, false});
    EXPECT_TRUE(device_->Selected);
    EXPECT_TRUE(other_->Selected);
    Drag({210, 110}, {}, {true, false, false});
    EXPECT_FALSE(other_->Selected);
    // A band from empty space round the second device only.
    Drag({190, 90}, {{230, 130}});
    EXPECT_FALSE(device_->Selected);
    EXPECT_TRUE(other_->Selected);
    EXPECT_FALSE(editor_.RubberBand());
    EXPECT_EQ(view_.Changes, 0) << "selecting is no change of the map";
    // The band stays as the map's selection rectangle, which printing can
    // print; a click without dragging leaves an empty one.
    Drag({450, 420}, {{300, 300}});
    // A band dragged up and left is normalised: corner (300,300), size 150 by 120.
    EXPECT_EQ(editor_.SelectionArea(), QRect(300, 300, 150, 120));
    Drag({450, 420}, {});
    EXPECT_TRUE(editor_.SelectionArea().isEmpty());
}

TEST_F(MapEditorTest, RightDragPansWithoutMenuAndARightClickOpensIt)
{
    view_.Scroll = QPoint(300, 300);
    // The mouse moved -30, -40 in all, so the view scrolls by +30, +40 and no menu opens.
    Drag({50, 50}, {{40, 45}, {20, 10}}, {}, TMapEditor::Right);
    EXPECT_EQ(view_.Scroll, QPoint(330, 340));
    EXPECT_TRUE(view_.Calls.filter(QStringLiteral("popup")).isEmpty());
    // A right press and release 2 px apart is a click, so the menu opens at the release point and
    // the device under it is selected.
    Drag({110, 110}, {{112, 111}}, {}, TMapEditor::Right);
    EXPECT_EQ(view_.Calls.filter(QStringLiteral("popup")), QStringList{QStringLiteral("popup 112,111")});
    EXPECT_TRUE(device_->Selected) << "the device under a right click is the selection";
}

TEST_F(MapEditorTest, TheRealDoubleClickSequenceRunsTheDeviceOnceAndIgnoresItsRelease)
{
    other_->SetSelected(true);
    // Qt: press, release, double click (instead of the second press), release.
    editor_.Press({110, 110}, {110, 110}, TMapEditor::Left, {});
    // The first release selects device_ and clears other_, which is why other_ is selected again
    // before the double click.
    editor_.Release({110, 110}, TMapEditor::Left, {});
    editor_.DoubleClick({110, 110});
    other_->SetSelected(true);
    // The release after the double click is ignored, so other_ keeps its selection and the device
    // runs only once.
    editor_.Release({110, 110}, TMapEditor::Left, {});
    EXPECT_EQ(view_.Calls, QStringList{QStringLiteral("double 1")});
    EXPECT_TRUE(other_->Selected) << "the second release selected nothing";
    // The next press is a press again.
    other_->SetSelected(false);
    Drag({210, 110}, {});
    EXPECT_FALSE(device_->Selected);
    EXPECT_TRUE(other_->Selected);
}

TEST_F(MapEditorTest, LinesAreDrawnNodeByNodeFinishedByRightClickAndCancelled)
{
    editor_.StartLine();
    Drag({10, 10}, {});
    // Ctrl snaps the click (57,13) to the grid node (60,10).
    Drag({57, 13}, {}, {false, true, false});
    Drag({90, 90}, {});
    ASSERT_EQ(map_.Lines.size(), 1u);
    TPolyLine *line = map_.Lines.front().get();
    EXPECT_EQ(line->NodeCount(), 3);
    EXPECT_EQ(node(line, 1), QPoint(60, 10)) << "Ctrl puts the node on the grid";
    // No change is reported while nodes are added; the right click that finishes the line counts
    // as the one change and posts a status text.
    EXPECT_EQ(view_.Changes, 0);
    Drag({0, 0}, {}, {}, TMapEditor::Right);
    EXPECT_FALSE(editor_.DrawingLine());
    EXPECT_EQ(view_.Changes, 1);
    EXPECT_TRUE(view_.Calls.contains(QStringLiteral("status ") + Msg(QStringLiteral("LineColorChange"))));

    const struct {
        const char *name;
        int leftClicks;
    } cancels[] = {{"right click before the first node", 0}, {"right click with one node", 1}};
    for (const auto &c : cancels) {
        editor_.StartLine();
        for (int i = 0; i < c.leftClicks; ++i)
            Drag({300, 300}, {});
        // A right click with fewer than two nodes cancels the line: no new line and no change
        // counted.
        Drag({0, 0}, {}, {}, TMapEditor::Right);
        EXPECT_FALSE(editor_.DrawingLine()) << c.name;
        EXPECT_EQ(map_.Lines.size(), 1u) << c.name;
        EXPECT_EQ(view_.Changes, 1) << c.name;
    }
}

TEST_F(MapEditorTest, AltClicksBindDevicesToTheSelectedBoundKindDeviceAndUnbindThem)
{
    TGroup bound;
    bound.PollMode = 1;
    TGroup probed;
    probed.PollMode = 2;
    device_->Group = &bound;
    other_->Group = &probed;
    TDevice *hub = addDevice(map_, 3, 300, 100);
    hub->Group = &bound;
    const TMapEditor::TKeys alt{false, false, true};
    const auto ids = [](const TDevice *d) { return QList<int>(d->BindedDevices.begin(), d->BindedDevices.end()); };

    // A plain click selects device_, whose group (PollMode 1) makes it the bound-kind source
    // returned below.
    Drag({110, 110}, {});
    ASSERT_EQ(UpdateShowAsBinded(map_), device_);
    // Alt-clicking another device binds it one way, marks it ShowAsBinded and leaves the source
    // selected.
    Drag({210, 110}, {}, alt);
    EXPECT_EQ(ids(device_), QList<int>{2});
    EXPECT_TRUE(other_->ShowAsBinded);
    EXPECT_TRUE(device_->Selected) << "the source stays the selection";
    EXPECT_FALSE(other_->Selected);
    // A bound-kind device is bound both ways.
    Drag({310, 110}, {}, alt);
    EXPECT_EQ(ids(device_), (QList<int>{2, 3}));
    EXPECT_EQ(ids(hub), QList<int>{1});
    // A second Alt-click on the hub removes the binding on both sides.
    Drag({310, 110}, {}, alt);
    EXPECT_EQ(ids(device_), QList<int>{2});
    EXPECT_TRUE(ids(hub).isEmpty());
    // The source itself never joins; outside edit mode nothing binds.
    Drag({110, 110}, {}, alt);
    EXPECT_EQ(ids(device_), QList<int>{2});
    map_.EditMode = false;
    Drag({310, 110}, {}, alt);
    EXPECT_EQ(ids(device_), QList<int>{2});
    // Three binding edits count: two binds and one unbind; the Alt-click on the source itself and
    // the one outside edit mode do not.
    EXPECT_EQ(view_.Changes, 3);
    // Without a bound-kind source an Alt-click is a click.
    map_.EditMode = true;
    // The selected device's group is PollMode 2, not bound kind, so there is no source and the
    // marks are cleared.
    Drag({210, 110}, {});
    EXPECT_EQ(UpdateShowAsBinded(map_), nullptr);
    EXPECT_FALSE(other_->ShowAsBinded);
}

TEST_F(MapEditorTest, DraggingPastTheVisibleAreaScrollsTwentyPixelsThatWay)
{
    view_.Client = QSize(300, 200);
    // The visible area is x 100..400 and y 100..300; a move past an edge scrolls 20 toward it on
    // that axis only, and a move inside does not scroll.
    view_.Scroll = QPoint(100, 100);
    const struct {
        const char *name;
        QPoint from, to;
        QPoint scroll;
    } cases[] = {
        {"band past the right edge", {150, 150}, {450, 250}, {120, 100}},
        {"band past the bottom-right corner", {150, 150}, {450, 350}, {120, 120}},
        {"band past the top-left corner", {150, 150}, {50, 60}, {80, 80}},
        {"band inside", {150, 150}, {350, 250}, {100, 100}},
        {"a device dragged past the bottom", {110, 110}, {120, 400}, {100, 120}},
    };
    for (const auto &c : cases) {
        view_.Scroll = QPoint(100, 100);
        editor_.Press(c.from, c.from, TMapEditor::Left, {});
        editor_.Move(c.to, c.to, {});
        editor_.Release(c.to, TMapEditor::Left, {});
        EXPECT_EQ(view_.Scroll, c.scroll) << c.name;
        // Past the throttle for the next case.
        QTest::qWait(15);
    }
}

TEST_F(MapEditorTest, ADeviceClickedForAWaitingRuleGoesToItAndOpensNoMenu)
{
    view_.Picking = true;
    // While a rule waits for a device, a right click selects the device, hands it to the rule and
    // opens no menu.
    Drag({210, 110}, {}, {}, TMapEditor::Right);
    EXPECT_TRUE(other_->Selected);
    EXPECT_EQ(view_.Calls, QStringList{QStringLiteral("picked")});
    view_.Picking = false;
    view_.Calls.clear();
    Drag({110, 110}, {}, {}, TMapEditor::Right);
    EXPECT_EQ(view_.Calls, QStringList{QStringLiteral("popup 110,110")});
}

} // namespace
