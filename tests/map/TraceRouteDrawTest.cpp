// The trace route on the map: arrow shapes, where a hop's device lies, and
// which hops are joined by arrows.
#include "TraceRouteDraw.h"
#include "MapsUnit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

TEST(TraceRouteDraw, ArrowPolygons)
{
    struct Case { QPoint P1, P2; QPolygon Expected; };
    const Case cases[] = {
        {{0, 0}, {100, 0}, QPolygon({{-2, 2}, {-2, -2}, {90, -2}, {90, -7}, {97, 0}, {90, 7}, {90, 2}})},
        // Downwards: the frame turns by 90 degrees, then moves to P1.
        {{10, 20}, {10, 70}, QPolygon({{8, 18}, {12, 18}, {12, 60}, {17, 60}, {10, 67}, {3, 60}, {8, 60}})},
        {{5, 5}, {5, 5}, QPolygon()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TraceRouteDraw::Arrow(c.P1, c.P2), c.Expected) << c.P1.x() << "," << c.P1.y();
}

// Devices 1 (0,0 20x20), 2 (50,0 20x20), 3 (40,0 with an extra address at
// 20,10) and 4 (0,25 20x20) on the map drawn; another map beside it.
class TraceRouteDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        add(1, 0, 0);
        add(2, 50, 0);
        add(3, 40, 0)->Addresses.AddAddress(QStringLiteral("10.0.0.3"));
        TAddress *extra = Map.Devices.FindByID(3)->Addresses.Get(0);
        extra->X = 20;
        extra->Y = 10;
        add(4, 0, 25);
    }

    TDevice *add(int id, int left, int top)
    {
        auto d = std::make_unique<TDevice>();
        d->ID = id;
        d->Left = left;
        d->Top = top;
        d->Width = 20;
        d->Height = 20;
        TDevice *raw = Map.Devices.Add(std::move(d));
        Map.Devices.Sort();
        return raw;
    }

    TMapDeviceRef on(int id, int addressIndex = -1) const { return {Map.SeqNo, id, addressIndex}; }

    TMap Map;
    TMap Other;
};

TEST_F(TraceRouteDrawTest, DevicePoints)
{
    struct Case {
        const char *Name;
        TMapDeviceRef Device;
        bool Found;
        QPoint Point;
    };
    const Case cases[] = {
        {"main address: the centre", on(2), true, {60, 10}},
        {"extra address: its position", on(3, 0), true, {60, 10}},
        {"no such extra address", on(3, 1), false, {}},
        {"no such device", on(9), false, {}},
        {"a device of another map", {Other.SeqNo, 2, -1}, false, {}},
        {"no device", {}, false, {}},
    };
    for (const Case &c : cases) {
        QPoint p(-100, -100);
        EXPECT_EQ(TraceRouteDraw::DevicePoint(Map, c.Device, p), c.Found) << c.Name;
        if (c.Found) {
            EXPECT_EQ(p, c.Point) << c.Name;
        }
    }
}

TEST_F(TraceRouteDrawTest, ArrowsOnlyBetweenLinesWithDevicesAtDifferentPoints)
{
    // A header without device, device 1, a hop without device, device 4 of
    // the other map (on this map it would pull an arrow downwards), device 2,
    // and device 3's extra address at the same point as device 2.
    const QList<TMapDeviceRef> hops = {{}, on(1), {}, {Other.SeqNo, 4, -1}, on(2), on(3, 0)};
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TraceRouteDraw::DrawTraceRoute(painter, Map, hops, {0, 5});
    }
    // One arrow from (10,15) to (60,15): red inside its shaft, white beyond its tip.
    EXPECT_EQ(image.pixelColor(30, 15), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(59, 15), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 30), QColor(Qt::white));
}

} // namespace
