#pragma once
// The one drawing of a map: the map view, the picture export and printing
// all draw through DrawMap, onto any QPainter.
#include "ColorUnit.h"
#include "TraceRouteDraw.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <optional>

class QPainter;
class TMap;

namespace MapDraw {

struct TDrawOptions {
    // Where the map's point 0,0 lands on the target.
    QPoint Offset;
    // 0 the map's background picture, 1 its background colour only, 2 white.
    int BackgroundMode = 0;
    // The state squares of extra addresses.
    bool Addresses = true;
    // The hops of a trace route to draw as arrows; none when null.
    const QList<TMapDeviceRef> *TraceRoute = nullptr;
    // Printing in one colour: lines, device names of devices that are up
    // and selection frames take it.
    std::optional<TColor> UniformColor;
    // The rubber band, from one corner to the other in map coordinates.
    bool RubberBand = false;
    QPoint BandFrom;
    QPoint BandTo;
};

// Draws the map onto the canvas, which covers the target from 0,0 to its
// paint device's width and height: background, labels, lines, devices that
// are up, then those that are down (so these lie on top), extra-address
// squares, trace route, edit handles of selected labels and lines, and the
// rubber band. Objects wholly outside the target (or the canvas's clip) are
// passed over.
void DrawMap(QPainter &canvas, TMap &map, const TDrawOptions &options = {});

// One tick of the map's animation at time (ms): the bodies (map
// coordinates) of the devices that now show another frame. With a valid
// within, only devices whose body meets it are looked at: those out of
// sight pick up the frame of the moment when they are next drawn.
QList<QRect> AnimateStep(TMap &map, quint32 time, const QRect &within = QRect());

// The 9 x 9 marker of a device whose probing is suspended.
const QImage &SuspendMarker();
// An edit handle centred on x, y: a 7 x 7 square with the canvas's pen and brush.
void PaintHandle(QPainter &canvas, int x, int y);

} // namespace MapDraw
