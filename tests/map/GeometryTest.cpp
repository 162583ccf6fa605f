// Map-object geometry that does not need a map: segment hit tests, line
// nodes, label corners and layout, extra-address text forms.
#include "AddressesUnit.h"
#include "GrLabelUnit.h"
#include "LineUnit.h"
#include "MapTestUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(VectorInPosTest, Table)
{
    struct Case {
        QPoint n1, n2, p;
        bool hit;
        const char *what;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {0, 0}, true, "on the first end node"},
        {{0, 0}, {10, 0}, {10, 0}, true, "on the last end node"},
        {{0, 0}, {10, 0}, {5, 2}, true, "2 px beside the middle"},
        {{0, 0}, {10, 0}, {5, 4}, false, "4 px beside the middle"},
        {{0, 0}, {10, 0}, {5, -4}, false, "4 px on the other side"},
        {{0, 0}, {10, 0}, {12, 0}, true, "2 px beyond the end, on the line"},
        {{0, 0}, {10, 0}, {13, 0}, false, "3 px beyond the end, on the line"},
        {{5, 5}, {5, 5}, {5, 5}, false, "zero-length segment, point on it"},
        {{5, 5}, {5, 5}, {6, 5}, false, "zero-length segment, point beside"},
        // Rounding makes the triangle's area formula slightly negative here.
        {{0, 0}, {4, 4}, {1, 1}, true, "exactly on a diagonal"},
        {{0, 0}, {8, 8}, {3, 3}, true, "exactly on a longer diagonal"},
        {{-10, -10}, {-10, 20}, {-12, 0}, true, "negative coordinates, 2 px off"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VectorInPos(c.n1, c.n2, c.p), c.hit);
    }
}

TPolyLine *makeLine(std::initializer_list<QPoint> points)
{
    auto *line = new TPolyLine;
    for (const QPoint &p : points)
        line->AddNode(p.x(), p.y());
    return line;
}

TEST(PolyLineTest, ExtentBandAndSegmentHits)
{
    std::unique_ptr<TPolyLine> line(makeLine({{10, 40}, {-5, 7}, {30, 7}}));
    EXPECT_EQ(line->GetLeft(), -5);
    EXPECT_EQ(line->GetTop(), 7);
    EXPECT_EQ(line->GetWidth(), 35);
    EXPECT_EQ(line->GetHeight(), 33);
    EXPECT_EQ(line->FullWidth(), 35);
    EXPECT_FALSE(line->CanAlign());

    // A band must hold every node, edges included.
    line->OnSelect(-5, 7, 29, 40, false);
    EXPECT_FALSE(line->Selected);
    line->OnSelect(-5, 7, 30, 40, false);
    EXPECT_TRUE(line->Selected);
    line->OnSelect(-5, 7, 30, 40, true); // extending toggles
    EXPECT_FALSE(line->Selected);

    LineUnit::ClearFound();
    EXPECT_TRUE(line->LineInPos(20, 8));
    EXPECT_EQ(LineUnit::Found().Segment, 1);
    EXPECT_FALSE(line->LineInPos(100, 100));
}

TEST(PolyLineTest, ActiveNodeAndHandles)
{
    std::unique_ptr<TPolyLine> line(makeLine({{0, 0}, {10, 0}, {20, 0}}));
    line->SetSelected(true);
    for (const auto &n : line->Nodes)
        EXPECT_TRUE(n->Marked);

    line->SetActiveNode(1);
    EXPECT_FALSE(line->GetNode(0)->Marked);
    EXPECT_TRUE(line->GetNode(1)->Marked);

    // Inserting before the active node keeps the same node active.
    line->InsertNode(0, -10, 0);
    EXPECT_EQ(line->ActiveNode, 2);
    EXPECT_EQ(line->GetNode(2)->X, 10);

    // An index past the end makes node 0 active.
    line->SetActiveNode(9);
    EXPECT_EQ(line->ActiveNode, 0);

    // Deleting leaves no active node and every handle shown while selected.
    line->DeleteNode(0);
    EXPECT_EQ(line->ActiveNode, -1);
    for (const auto &n : line->Nodes)
        EXPECT_TRUE(n->Marked);

    // The handle found is the last marked node whose 3 px box holds the point.
    std::unique_ptr<TPolyLine> close(makeLine({{0, 0}, {4, 0}}));
    EXPECT_FALSE(close->ProcessFindSelected(2, 0)); // not selected
    close->SetSelected(true);
    EXPECT_TRUE(close->ProcessFindSelected(2, 0));
    EXPECT_EQ(LineUnit::Found().Node, 1);
    EXPECT_FALSE(close->ProcessFindSelected(8, 0));
}

TEST(PolyLineTest, InsertNodeAtHitOrMidway)
{
    // Nothing hit: midway along the last-but-one segment, halves truncated.
    LineUnit::ClearFound();
    std::unique_ptr<TPolyLine> two(makeLine({{0, 0}, {-5, 11}}));
    LineUnit::InsertNodeInLine(*two);
    ASSERT_EQ(two->NodeCount(), 3);
    EXPECT_EQ(two->GetNode(1)->X, -2);
    EXPECT_EQ(two->GetNode(1)->Y, 5);

    // A segment hit puts the node at the hit point after the segment's start.
    std::unique_ptr<TPolyLine> three(makeLine({{0, 0}, {10, 0}, {10, 10}}));
    ASSERT_TRUE(three->LineInPos(10, 6));
    LineUnit::InsertNodeInLine(*three);
    ASSERT_EQ(three->NodeCount(), 4);
    EXPECT_EQ(three->GetNode(2)->Y, 6);
    LineUnit::ClearFound();
}

TEST(PolyLineTest, AssignCopiesNodesNotSharesThem)
{
    std::unique_ptr<TPolyLine> a(makeLine({{1, 2}, {3, 4}}));
    a->Color = clRed;
    a->Hint = QStringLiteral("Müller");
    a->CabiningDate = QStringLiteral("2020-01-02");
    auto copy = a->NewCopy();
    auto *b = dynamic_cast<TPolyLine *>(copy.get());
    ASSERT_NE(b, nullptr);
    a->Move(5, 5);
    EXPECT_EQ(b->GetNode(0)->X, 1);
    EXPECT_EQ(b->Color, clRed);
    EXPECT_EQ(b->Hint, a->Hint);
    EXPECT_EQ(b->CabiningDate, a->CabiningDate);
}

TEST(GrLabelTest, CornerDragsKeepTheOppositeCorner)
{
    struct Case {
        int corner, dx, dy;
        QRect expected; // left, top, width, height
    };
    const Case cases[] = {
        {1, 5, 5, QRect(105, 105, 35, 15)},
        {1, 100, 100, QRect(130, 110, 10, 10)}, // shrinks to 10, right/bottom stay
        {2, 5, 5, QRect(100, 105, 45, 15)},
        {2, -50, 30, QRect(100, 110, 10, 10)},
        {3, -50, -50, QRect(100, 100, 10, 10)},
        {3, 7, 9, QRect(100, 100, 47, 29)},
        {4, -5, 5, QRect(95, 100, 45, 25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.corner);
        TGrLabel l;
        l.AutoSize = false;
        l.Left = 100;
        l.Top = 100;
        l.Width = 40;
        l.Height = 20;
        l.OnNodeNoved(c.corner, c.dx, c.dy);
        EXPECT_EQ(QRect(l.Left, l.Top, l.Width, l.Height), c.expected);
    }
    // A 10 x 10 label dragged at its top-left further in stays where it is.
    TGrLabel small;
    small.AutoSize = false;
    small.OnNodeNoved(1, 3, 4);
    EXPECT_EQ(QRect(small.Left, small.Top, small.Width, small.Height), QRect(10, 10, 10, 10));
    // An auto-sized label moves instead.
    TGrLabel autoSized;
    autoSized.OnNodeNoved(3, 3, 4);
    EXPECT_EQ(QRect(autoSized.Left, autoSized.Top, autoSized.Width, autoSized.Height), QRect(13, 14, 10, 10));
}

TEST(GrLabelTest, HitsAndHandles)
{
    TGrLabel l;
    l.Left = 100;
    l.Top = 100;
    l.Width = 40;
    l.Height = 20;
    // An auto-sized label is hit anywhere in its box, edges included.
    EXPECT_TRUE(l.ProcessFindSelectedWhole(120, 110));
    EXPECT_TRUE(l.ProcessFindSelectedWhole(140, 120));
    EXPECT_FALSE(l.ProcessFindSelectedWhole(141, 120));
    // A resizable one only within 2 px of an edge.
    l.AutoSize = false;
    EXPECT_FALSE(l.ProcessFindSelectedWhole(120, 110));
    EXPECT_TRUE(l.ProcessFindSelectedWhole(98, 110));
    EXPECT_TRUE(l.ProcessFindSelectedWhole(120, 122));
    EXPECT_FALSE(l.ProcessFindSelectedWhole(120, 123));

    // Corner handles only on a selected label.
    EXPECT_FALSE(l.ProcessFindSelectedNode(140, 120));
    l.SetSelected(true);
    EXPECT_TRUE(l.ProcessFindSelectedNode(143, 117));
    EXPECT_EQ(GrLabelUnit::Found().Corner, 3);
    EXPECT_TRUE(l.NodeInRectExist(QRect(QPoint(90, 115), QPoint(100, 125))));
    EXPECT_FALSE(l.NodeInRectExist(QRect(QPoint(110, 105), QPoint(130, 115))));
}

TEST(GrLabelTest, LayoutSizesAndAligns)
{
    maptest::TMeasurerScope scope;
    TGrLabel l;
    l.Text = QStringLiteral("ab\r\nabcd\r\nc");
    l.Thickness = 3;
    l.VAlign = 1;
    const TGrLabel::TLayout auto1 = l.Layout();
    // Width: 3 div 2 + 24 + 12; height: 1 + 3 x 13 + 12.
    EXPECT_EQ(l.Width, 37);
    EXPECT_EQ(l.Height, 52);
    ASSERT_EQ(auto1.Origins.size(), 3);
    // Centred block: top + (52 - 39) div 2; centred lines.
    EXPECT_EQ(auto1.Origins[0], QPoint(10 + (37 - 12) / 2, 10 + 6));
    EXPECT_EQ(auto1.Origins[1], QPoint(10 + (37 - 24) / 2, 10 + 6 + 13));

    l.AutoSize = false;
    l.Width = 100;
    l.Height = 100;
    l.HAlign = 2;
    l.VAlign = 2;
    const TGrLabel::TLayout fixed = l.Layout();
    EXPECT_EQ(l.Width, 100);
    EXPECT_EQ(fixed.Origins[2], QPoint(10 + 100 - 1 - 6 - 6, 10 + 100 - 1 - 6 - 39 + 26));
    l.HAlign = 0;
    l.VAlign = 0;
    EXPECT_EQ(l.Layout().Origins[0], QPoint(10 + 1 + 6, 10 + 1 + 6));
}

TEST(AddressesTest, TextForms)
{
    struct Case {
        const char *text;
        const char *joined;
    };
    const Case cases[] = {
        {"a;b;;a", "a; b"},
        {"a;b;;A", "a; b"},
        {"  10.0.0.1 ;router.lan;  ", "10.0.0.1; router.lan"},
        {"", ""},
        {";;", ""},
        {"Müller;MÜLLER", "Müller"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TAddresses list;
        list.SetAddressesFromStr(QString::fromUtf8(c.text));
        EXPECT_EQ(list.GetAddressesAsStr(), QString::fromUtf8(c.joined));
    }

    struct PosCase {
        int count;
        const char *text;
        QList<QPoint> expected;
    };
    const PosCase positions[] = {
        {2, "[-5;3][10;20]", {{-5, 3}, {10, 20}}},
        {3, "[1;2]", {{1, 2}, {0, 0}, {0, 0}}},        // fewer groups: rest stay 0,0
        {1, "[1;2][3;4]", {{1, 2}}},                   // extra groups ignored
        {2, "[ 7 ; x8 ][5-;--]", {{7, 8}, {0, 0}}},    // junk skipped, bad numbers 0
        {1, "[99999999999;1]", {{0, 1}}},              // does not convert
        {2, "[1\u0663;\uff12]", {{1, 0}, {0, 0}}},     // digits beyond ASCII are text
    };
    for (const PosCase &c : positions) {
        SCOPED_TRACE(c.text);
        TAddresses list;
        for (int i = 0; i < c.count; ++i)
            list.AddAddress(QString::number(i));
        list.SetPositionsFromStr(QString::fromUtf8(c.text));
        QList<QPoint> got;
        for (int i = 0; i < list.Count(); ++i)
            got.append(QPoint(list.Get(i)->X, list.Get(i)->Y));
        EXPECT_EQ(got, c.expected);
    }
    TAddresses list;
    list.SetAddressesFromStr(QStringLiteral("a;b"));
    list.SetPositionsFromStr(QStringLiteral("[-5;3][0;-1]"));
    EXPECT_EQ(list.GetPositionsAsStr(), QStringLiteral("[-5;3][0;-1]"));
    TAddresses copy(list);
    list.Get(0)->X = 9;
    EXPECT_EQ(copy.Get(0)->X, -5);
}

} // namespace
