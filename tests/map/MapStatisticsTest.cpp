// Map information counts: devices by type with their distinct addresses,
// the totals, the probed IP addresses, lines by line type, and selecting
// the objects of a row.
#include "LineTypeUnit.h"
#include "MapModelFixture.h"
#include "MapStatisticsUnit.h"

namespace {

using maptest::TMapModelTest;
using namespace MapStatisticsUnit;

class MapStatisticsTest : public TMapModelTest {
protected:
    TMap *map = nullptr;

    void SetUp() override
    {
        TMapModelTest::SetUp();
        // These names become the row captions. Types with no device on the map give no row, and
        // x1's type 99 has no group, so x1 counts only in the total.
        GroupUnit::Groups().Find(kProbed)->Name = QStringLiteral("Router");
        GroupUnit::Groups().Find(kBound)->Name = QStringLiteral("Hub");
        // The standard line types are rebuilt so type 100 has its caption; TearDown destroys them
        // again.
        TLineTypeUnit::Destroy();
        TLineTypeUnit::CreateStdLineTypes();
        map = newMap(true);
        struct Row {
            int id, type;
            const char *name, *address;
            bool alive;
        };
        const Row rows[] = {
            {1, kProbed, "r1", "127.0.0.1", true},  {2, kProbed, "r2", "127.0.0.1", false},
            {3, kProbed, "r3", "127.0.0.2", true},  {4, kBound, "h1", "127.0.0.5", true},
            {5, kBound, "h2", "127.0.0.5", true},   {6, 99, "x1", "127.0.0.6", false},
        };
        for (const Row &r : rows) {
            TDevice *d = addDevice(*map, r.id, r.type, QString::fromLatin1(r.name), QString::fromLatin1(r.address));
            d->Alive = r.alive;
        }
        map->Devices.Get(2)->Addresses.SetAddressesFromStr(QStringLiteral("127.0.0.9; 127.0.0.1"));
        struct LineRow {
            int type, length;
        };
        // Type 777 is not a standard line type and 0 is none; both fall into the Undefined row (2
        // lines, 10 long), while type 100 gives 2 lines, 75 long.
        for (const LineRow &l : {LineRow{100, 50}, LineRow{100, 25}, LineRow{777, 10}, LineRow{0, 0}}) {
            TPolyLine *line = addLine(*map, {{0, 0}, {10, 10}});
            line->TypeID = l.type;
            line->Length = l.length;
        }
    }
    void TearDown() override
    {
        TLineTypeUnit::Destroy();
        TMapModelTest::TearDown();
    }

    // Joins each row's fields with '|' so a whole table compares as one list; On, Off and Total
    // are strings, which lets a distinct-address count appear in parentheses.
    static QStringList deviceRows(const TStatistics &s)
    {
        QStringList out;
        for (const TDeviceRow &r : s.Devices)
            out << r.Caption + QLatin1Char('|') + r.On + QLatin1Char('|') + r.Off + QLatin1Char('|') + r.Total;
        return out;
    }
    static QStringList lineRows(const TStatistics &s)
    {
        QStringList out;
        for (const TLineRow &r : s.Lines)
            out << r.Caption + QLatin1Char('|') + QString::number(r.Count) + QLatin1Char('|') +
                       QString::number(r.Length);
        return out;
    }
};

// The bound type shows its distinct addresses in parentheses where they
// differ; the probed type shows plain counts even with a repeated address.
// The IP row counts each probed address once (extra addresses too), as up
// when its first device is.
TEST_F(MapStatisticsTest, CountsTable)
{
    struct Case {
        const char *what;
        QList<int> selected;
        bool onlySelected;
        QStringList devices;
        QStringList lines;
    };
    // Totals: on is r1, r3, h1, h2 = 4, and off is r2 plus x1 = 2. With only r1 and r3 selected,
    // the Hub row and every line drop out, but the IP row stays 3 because those two carry all
    // three probed addresses.
    const Case cases[] = {
        {"every object", {}, false,
         {"Router|2|1|3", "Hub|2 (1)|0|2 (1)", "Total|4|2|6", "IP addresses|3|0|3"},
         {"Fibre-optic cable|2|75", "Undefined|2|10", "Total|4|85"}},
        {"only the selected", {0, 2}, true,
         {"Router|2|0|2", "Total|2|0|2", "IP addresses|3|0|3"},
         {"Total|0|0"}},
        {"selection without the option", {0, 2}, false,
         {"Router|2|1|3", "Hub|2 (1)|0|2 (1)", "Total|4|2|6", "IP addresses|3|0|3"},
         {"Fibre-optic cable|2|75", "Undefined|2|10", "Total|4|85"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (TDevice *d : map->Devices)
            d->SetSelected(false);
        for (int i : c.selected)
            map->Devices.Get(i)->SetSelected(true);
        const TStatistics s = Compute(*map, c.onlySelected);
        EXPECT_EQ(deviceRows(s), c.devices);
        EXPECT_EQ(lineRows(s), c.lines);
    }
}

TEST_F(MapStatisticsTest, SelectingARowSelectsItsObjects)
{
    map->Devices.Get(0)->SetSelected(true);
    map->Lines[0]->SetSelected(true);
    const TStatistics s = Compute(*map, false);

    // The row replaces the earlier selection, so r1 and the first line end up cleared.
    SelectDeviceRow(*map, s.Devices[1], false); // the bound type
    QStringList selected;
    for (const TDevice *d : map->Devices)
        if (d->Selected)
            selected << d->Name;
    EXPECT_EQ(selected, (QStringList{"h1", "h2"}));
    EXPECT_FALSE(map->Lines[0]->Selected);

    SelectLineRow(*map, s.Lines[1], false); // undefined: the deleted type and type 0
    QList<bool> lines;
    for (const auto &l : map->Lines)
        lines << l->Selected;
    EXPECT_EQ(lines, (QList<bool>{false, false, true, true}));
    for (const TDevice *d : map->Devices)
        EXPECT_FALSE(d->Selected);

    // The Total row also takes in x1, whose type has no row of its own.
    SelectDeviceRow(*map, s.Devices[2], false); // total: every device
    for (const TDevice *d : map->Devices)
        EXPECT_TRUE(d->Selected);
}

} // namespace
