/*
 * Draws a trace route on one map as red arrows between consecutive hops. DevicePoint turns each
 * hop reference into a point on this map and rejects hops that lie elsewhere. Arrow builds each
 * arrow's polygon.
 */
#include "TraceRouteDraw.h"
#include "MapsUnit.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <cmath>

QPolygon TraceRouteDraw::Arrow(const QPoint &p1, const QPoint &p2)
{
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    // The negated test also rejects NaN. Coincident points give an empty polygon, which
    // DrawTraceRoute skips.
    if (!(length > 1e-10))
        return {};
    // c and s are the cosine and sine of the direction. Corners are given along the line (x) and
    // across it (y), then rotated and moved onto p1.
    const double c = dx / length;
    const double s = dy / length;
    // The shaft is 4 wide and starts 2 before p1. The head begins 10 before p2 with a half-width
    // of 7, and its tip stops 3 short of p2. For (0,0) to (20,0): tip at (17,0), head base at x
    // 10, y ±7.
    const double corners[7][2] = {{-2, 2},          {-2, -2},         {length - 10, -2}, {length - 10, -7},
                                  {length - 3, 0},  {length - 10, 7}, {length - 10, 2}};
    QPolygon polygon;
    for (const auto &k : corners)
        polygon << QPoint(int(std::lround(k[0] * c - k[1] * s)) + p1.x(),
                          int(std::lround(k[0] * s + k[1] * c)) + p1.y());
    return polygon;
}

bool TraceRouteDraw::DevicePoint(const TMap &map, const TMapDeviceRef &device, QPoint &point)
{
    if (!device.IsSet() || device.MapSeqNo != map.SeqNo)
        return false;
    const TDevice *d = map.Devices.FindByID(device.DeviceID);
    if (!d)
        return false;
    if (device.AddressIndex < 0) {
        // Without an address index the hop is the centre of the device's rectangle, using integer
        // halves.
        point = QPoint(d->Left + d->Width / 2, d->Top + d->Height / 2);
        return true;
    }
    const TAddress *a = d->Addresses.Get(device.AddressIndex);
    if (!a)
        return false;
    // Extra address positions are relative to the device's top-left corner.
    point = QPoint(d->Left + a->X, d->Top + a->Y);
    return true;
}

void TraceRouteDraw::DrawTraceRoute(QPainter &canvas, const TMap &map, const QList<TMapDeviceRef> &hops,
                                    const QPoint &offset)
{
    // Saved and restored, so the brush and pen set here do not reach later drawing.
    canvas.save();
    canvas.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    canvas.setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine));
    bool havePrevious = false;
    QPoint previous;
    for (const TMapDeviceRef &hop : hops) {
        QPoint point;
        if (!DevicePoint(map, hop, point))
            continue;
        // Every point is shifted by offset only after it has been resolved in map coordinates.
        point += offset;
        if (havePrevious) {
            const QPolygon arrow = Arrow(previous, point);
            if (!arrow.isEmpty())
                canvas.drawPolygon(arrow);
        }
        previous = point;
        havePrevious = true;
    }
    canvas.restore();
}
