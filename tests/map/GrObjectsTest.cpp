// The one index over a map's devices, lines and labels, and the hint of a line.
#include "GrObjectsUnit.h"
#include "HintDataUnit.h"
#include "LineTypeUnit.h"
#include "MapModelFixture.h"

#include <QLocale>

namespace {

using maptest::TMapModelTest;

// newMap(true) makes a map current, which a default TGrObjects follows, while newMap() adds a map
// that is not current.
class GrObjectsTest : public TMapModelTest {};

TEST_F(GrObjectsTest, EmptyMapAndNoMap)
{
    // Without any current map, every call returns empty results, Add returns null, and freeing or
    // clearing does nothing.
    TGrObjects none;
    EXPECT_EQ(none.Map(), nullptr);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.Get(0), nullptr);
    EXPECT_EQ(none.Add(std::make_unique<TGrLabel>()), nullptr);
    none.FreeItems();
    none.ClearSelected();

    TMap *map = newMap(true);
    TGrObjects objects;
    EXPECT_EQ(objects.Map(), map);
    EXPECT_EQ(objects.Count(), 0);
    EXPECT_FALSE(objects.SelectionExist());
    EXPECT_EQ(objects.Get(0), nullptr);
    objects.ClearSelected();
    objects.FreeItems();
    EXPECT_EQ(objects.Count(), 0);
}

// Devices come first, then lines, then labels, and Get returns null outside that range. With 2
// devices, 1 line and 2 labels, indices 0 and 1 are devices, 2 is the line, 3 and 4 are labels,
// and 5 is null.
TEST_F(GrObjectsTest, OneIndexOverDevicesLinesAndLabels)
{
    struct Case {
        const char *what;
        int devices, lines, labels;
        int index;
        const char *kind; // of the object at index; "" none
    };
    const Case cases[] = {
        {"first device", 2, 1, 1, 0, "device"},
        {"just past the devices: the first line", 2, 1, 1, 2, "line"},
        {"just past the devices without lines: the first label", 2, 0, 1, 2, "label"},
        {"last label", 2, 1, 2, 4, "label"},
        {"past the end", 2, 1, 2, 5, ""},
        {"negative", 2, 1, 2, -1, ""},
        {"only labels", 0, 0, 1, 0, "label"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Maps are freed before each case, so the new map is the only one and is current.
        MapsUnit::Maps().FreeAndClear();
        TMap *map = newMap(true);
        for (int i = 0; i < c.devices; ++i)
            addDevice(*map, 10 - i, kProbed, "d");
        for (int i = 0; i < c.lines; ++i)
            addLine(*map, {{0, 0}, {5, 5}});
        for (int i = 0; i < c.labels; ++i)
            addLabel(*map, "l", 0, 0);
        TGrObjects objects;
        EXPECT_EQ(objects.Count(), c.devices + c.lines + c.labels);
        const TGrObject *object = objects.Get(c.index);
        const std::string kind = !object                               ? ""
                                 : dynamic_cast<const TDevice *>(object) ? "device"
                                 : dynamic_cast<const TPolyLine *>(object) ? "line"
                                                                         : "label";
        EXPECT_EQ(kind, c.kind);
    }
    // Devices come in ID order, as their list holds them.
    TGrObjects objects;
    MapsUnit::Maps().FreeAndClear();
    TMap *map = newMap(true);
    addDevice(*map, 9, kProbed, "nine");
    addDevice(*map, 4, kProbed, "four");
    // Device 9 was added first, but the one with ID 4 comes out at index 0.
    EXPECT_EQ(static_cast<TDevice *>(objects.Get(0))->ID, 4);
}

// current adds to the current map and sets the device's Map to it, while fixed adds only to other;
// each object goes into its own kind's list.
TEST_F(GrObjectsTest, AddGoesToTheListOfItsKind)
{
    TMap *map = newMap(true);
    TMap *other = newMap();
    TGrObjects current;
    TGrObjects fixed(*other);
    auto device = std::make_unique<TDevice>();
    device->ID = 3;
    TDevice *raw = device.get();
    EXPECT_EQ(current.Add(std::move(device)), raw);
    EXPECT_EQ(raw->Map(), map);
    EXPECT_NE(fixed.Add(std::make_unique<TPolyLine>()), nullptr);
    EXPECT_NE(fixed.Add(std::make_unique<TGrLabel>()), nullptr);
    EXPECT_EQ(map->Devices.Count(), 1);
    EXPECT_EQ(other->Lines.size(), 1u);
    EXPECT_EQ(other->GrLabels.size(), 1u);
    EXPECT_EQ(current.Count(), 1);
    EXPECT_EQ(fixed.Count(), 2);
}

TEST_F(GrObjectsTest, Selection)
{
    TMap *map = newMap(true);
    TDevice *device = addDevice(*map, 1, kProbed, "d");
    TPolyLine *line = addLine(*map, {{0, 0}, {5, 5}});
    TGrLabel *label = addLabel(*map, "l", 0, 0);
    TGrObjects objects;
    EXPECT_FALSE(objects.SelectionExist());
    label->SetSelected(true);
    EXPECT_TRUE(objects.SelectionExist());

    // SelectObject selects only the given object and deselects the others of this map.
    objects.SelectObject(line);
    EXPECT_FALSE(device->Selected);
    EXPECT_TRUE(line->Selected);
    EXPECT_FALSE(label->Selected);

    // An object of another map: nothing of this one stays selected.
    TMap *other = newMap();
    TDevice *stranger = addDevice(*other, 1, kProbed, "s");
    // The stranger belongs to another map, so selecting it leaves nothing in this map selected.
    objects.SelectObject(stranger);
    EXPECT_FALSE(objects.SelectionExist());

    device->SetSelected(true);
    line->SetSelected(true);
    objects.ClearSelected();
    EXPECT_FALSE(objects.SelectionExist());
}

TEST_F(GrObjectsTest, FullRightAndBottom)
{
    TMap *map = newMap(true);
    // "a long name" has 11 characters, giving 66 px. Centred on 110, its right edge is 110 + 33 =
    // 143, and the bottom is the body plus the gap plus one 13 px line.
    TDevice *device = addDevice(*map, 1, kProbed, "a long name"); // 66 px wide caption
    device->SetPos(100, 50);
    EXPECT_EQ(TGrObjects::FullRight(*device), device->FullLeft() + device->FullWidth());
    EXPECT_EQ(TGrObjects::FullRight(*device), 110 + 33);
    EXPECT_EQ(TGrObjects::FullBottom(*device), 50 + 20 + 1 - 3 + 13);
    TPolyLine *line = addLine(*map, {{10, 40}, {-5, 7}});
    // For a line, the right and bottom are the largest node X and Y.
    EXPECT_EQ(TGrObjects::FullRight(*line), 10);
    EXPECT_EQ(TGrObjects::FullBottom(*line), 40);
}

TEST_F(GrObjectsTest, FreeItemsForgetsHitResultsOfFreedObjects)
{
    TMap *map = newMap(true);
    TMap *other = newMap();
    addDevice(*map, 1, kProbed, "d");
    TPolyLine *line = addLine(*map, {{0, 0}, {5, 5}});
    TGrLabel *label = addLabel(*map, "l", 0, 0);
    TPolyLine *otherLine = addLine(*other, {{0, 0}, {5, 5}});

    LineUnit::Found().Line = otherLine;
    GrLabelUnit::Found().Label = label;
    // Freeing one map's items clears only the hit results that point into that map, so the line of
    // other stays found while the label is forgotten.
    TGrObjects(*map).FreeItems();
    EXPECT_EQ(TGrObjects(*map).Count(), 0);
    EXPECT_EQ(LineUnit::Found().Line, otherLine);
    EXPECT_EQ(GrLabelUnit::Found().Label, nullptr);

    // The previous line was freed, so a new one is added and stored as found before the default
    // objects free the current map.
    LineUnit::Found().Line = line = addLine(*map, {{0, 0}, {5, 5}});
    TGrObjects().FreeItems();
    EXPECT_EQ(LineUnit::Found().Line, nullptr);
    // Found is shared, so it is reset to keep later tests from seeing a freed line.
    LineUnit::ClearFound();
}

// Type 7 is the only registered line type, so ID 99 has no name and adds no type line.
TEST_F(GrObjectsTest, LineHint)
{
    auto type = std::make_unique<TLineType>();
    type->ID = 7;
    type->Name = QStringLiteral("Fibre optic");
    TLineTypeUnit::LineTypes().Clear();
    TLineTypeUnit::LineTypes().Add(std::move(type));

    struct Case {
        const char *what;
        QString hint;
        int typeID, length;
        QString date;
        QString text, status;
    };
    // Dates in the short form of the C locale, which the suite runs in.
    const Case cases[] = {
        {"everything", "Backbone", 7, 25, "2021-03-04", "Backbone",
         "<b>Type:</b> Fibre optic\r\n<b>Length:</b> 25 m. \r\n<b>Cabling date:</b> 4 Mar 2021"},
        {"no hint: the lines are the text", "", 7, 0, "", "<b>Type:</b> Fibre optic", ""},
        {"unknown type, no length", "x", 99, 0, "2021-12-31", "x", "<b>Cabling date:</b> 31 Dec 2021"},
        {"a date that is none is shown as stored", "", 0, 3, "soon", "<b>Length:</b> 3 m. \r\n<b>Cabling date:</b> soon",
         ""},
        {"nothing", "", 0, 0, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TPolyLine line;
        line.Hint = c.hint;
        line.TypeID = c.typeID;
        line.Length = c.length;
        line.CabiningDate = c.date;
        THintData hint;
        hint.FromHint(line.GetFullHint());
        EXPECT_EQ(hint.Text, c.text);
        EXPECT_EQ(hint.Status, c.status);
        EXPECT_FALSE(hint.Error);
    }
    // A default line gives a null string, not one holding only line breaks.
    EXPECT_EQ(TPolyLine().GetFullHint(), QString());
    // The line-type registry is shared, so it is emptied to keep type 7 out of other tests.
    TLineTypeUnit::LineTypes().Clear();
}

} // namespace
