#pragma once
// The trace route on the map: a chain of red arrows from the device of one
// hop to the device of the next. The hops arrive as references to devices, so
// this layer knows nothing of the trace that found them.
#include <QList>
#include <QPoint>
#include <QPolygon>

class QPainter;
class TMap;

// A device of an open map, named by the map's sequence number and the
// device's ID, at its main address (AddressIndex -1) or at one of its extra
// addresses. Held instead of a pointer so that a reference outliving an edit
// or a closed map finds nothing rather than freed memory.
struct TMapDeviceRef {
    int MapSeqNo = -1;
    int DeviceID = -1;
    int AddressIndex = -1;

    bool IsSet() const { return DeviceID >= 0; }
};

namespace TraceRouteDraw {
// The arrow from p1 to p2 (offset already added); empty when the points meet.
QPolygon Arrow(const QPoint &p1, const QPoint &p2);
// Where the route touches the device on this map: the device's centre for its
// main address, the position of the extra address otherwise. False when the
// reference names no device (or no such extra address) of this map.
bool DevicePoint(const TMap &map, const TMapDeviceRef &device, QPoint &point);
// Draws an arrow between each two consecutive hops that are devices of this
// map; hops that are not are passed over.
void DrawTraceRoute(QPainter &canvas, const TMap &map, const QList<TMapDeviceRef> &hops, const QPoint &offset);
} // namespace TraceRouteDraw
