/*
 * Draws a map onto any QPainter in a fixed layer order. It asks the map's spatial index for the
 * labels, lines and devices that may reach the visible part, then drops those whose own tighter
 * bounds miss it. DrawMap saves the painter's state first and restores it last, so the pens,
 * brushes and font it sets do not reach the caller. AnimateStep advances device animations and
 * reports the bodies that changed; the suspend marker is built once and then shared.
 */
#include "MapDrawUnit.h"
#include "DebugUnit.h"

#include "AnimatorUnit.h"
#include "GroupUnit.h"
#include "MapIndexUnit.h"
#include "MapsUnit.h"
#include "PictureUnit.h"
#include "QtConvertUnit.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace MapDraw {

namespace {

// The picture from the offset rightwards and downwards until the target is
// covered; tiles wholly left of or above the target are skipped.
void drawTiled(QPainter &canvas, const QImage &picture, const QPoint &offset, const QRect &target)
{
    const int w = picture.width();
    const int h = picture.height();
    // A negative origin steps forward by whole tiles to the last start at or left of 0: origin
    // -300 with step 128 gives -300 + 2 * 128 = -44, so tiles start at -44, 84, and so on.
    auto firstTile = [](int origin, int step) { return origin < 0 ? origin + (-origin / step) * step : origin; };
    // QRect's right and bottom are inclusive, hence the + 1 in both loop limits.
    for (int y = firstTile(offset.y(), h); y < target.bottom() + 1; y += h) {
        for (int x = firstTile(offset.x(), w); x < target.right() + 1; x += w)
            canvas.drawImage(QPoint(x, y), picture);
    }
}

void drawBackground(QPainter &canvas, const TMap &map, const TDrawOptions &options, const QRect &target)
{
    const TAppearance &appearance = map.Appearance;
    // Mode 2 fills white and any other mode the map's colour; only mode 0 goes on to draw the
    // picture.
    canvas.fillRect(target, options.BackgroundMode == 2 ? QColor(Qt::white)
                                                        : ColorToQColor(appearance.BackGroundColor));
    if (options.BackgroundMode != 0)
        return;
    const QImage &picture = PictureUnit::BackgroundPicture(appearance.BackGroundFileName);
    if (picture.isNull())
        return;
    if (appearance.TileBackGroundImage)
        drawTiled(canvas, picture, options.Offset, target);
    else
        canvas.drawImage(options.Offset, picture);
}

// Everything a device draws, its caption included, with room for glyphs
// that reach past the measured caption.
QRect deviceBounds(const TDevice &d)
{
    return QRect(d.Left, d.Top, d.Width, d.Height)
        .united(QRect(d.CaptionLeft, d.CaptionTop, d.CaptionWidth, d.CaptionHeight))
        .adjusted(-4, -4, 4, 4);
}

QRect lineBounds(const TPolyLine &line)
{
    // Half the pen plus two: thickness 5 gives 5 / 2 + 2 = 4 pixels each side, and thickness 0
    // counts as 1, giving 2.
    const int margin = std::max(1, line.Thickness) / 2 + 2;
    return QRect(line.GetLeft(), line.GetTop(), line.GetWidth() + 1, line.GetHeight() + 1)
        .adjusted(-margin, -margin, margin, margin);
}

} // namespace

void DrawMap(QPainter &canvas, TMap &map, const TDrawOptions &options)
{
    Trace("MDU.DMDrawMap");
    if (!canvas.isActive())
        return;
    canvas.save();
    const int dx = options.Offset.x();
    const int dy = options.Offset.y();
    const QRect target(0, 0, canvas.device()->width(), canvas.device()->height());
    // Mapping the target back through the inverse world transform lets a scaled or shifted painter
    // still find the right map area; a clip narrows it further.
    QRectF shown = canvas.worldTransform().inverted().mapRect(QRectF(target));
    if (canvas.hasClipping())
        shown &= canvas.clipBoundingRect();
    // The part of the map that can show, in map coordinates.
    const QRect visible = shown.toAlignedRect().translated(-dx, -dy);

    drawBackground(canvas, map, options, target);

    // Only what the map's grid says may reach into the visible part is
    // looked at, so a screenful costs the same on a map of any size.
    TMapIndexFound found;
    MapIndex::Of(map).Find(map, visible, found);

    for (const int i : found.Labels)
        map.GrLabels[size_t(i)]->PaintTo(canvas, dx, dy);

    // Built once so every line can take its address. It is an invalid colour when not printing in
    // one colour, and in that case it is never passed on.
    const QColor uniform = options.UniformColor ? ColorToQColor(*options.UniformColor) : QColor();
    for (const int i : found.Lines) {
        const TPolyLine &line = *map.Lines[size_t(i)];
        // The index's extents are wider (bigger margins, whole cells), so this tighter test drops
        // lines that merely share a cell with the view.
        if (lineBounds(line).intersects(visible))
            line.PaintTo(canvas, dx, dy, options.UniformColor ? &uniform : nullptr);
    }

    const TAppearance &appearance = map.Appearance;
    const QFont nameFont = FontSpecToQFont(appearance.NameFont);
    TDevicePaint paint;
    paint.Frame = options.UniformColor ? uniform : ColorToQColor(appearance.SelectedBevelColor);
    paint.Ascent = QFontMetrics(nameFont).ascent();
    canvas.setFont(nameFont);
    canvas.setBrush(Qt::NoBrush);
    // Devices that are down come last, on top of those that are up.
    for (const bool alive : {true, false}) {
        // Devices that are up take the name font's colour, or the uniform one; devices that are
        // down keep the inactive colour even when printing in one colour.
        paint.Text = alive ? (options.UniformColor ? uniform : ColorToQColor(appearance.NameFont.colour))
                           : ColorToQColor(appearance.InactiveColor);
        canvas.setPen(QPen(paint.Text, 1));
        for (const int i : found.Devices) {
            const TDevice *d = map.Devices.Get(i);
            if (d->Alive == alive && deviceBounds(*d).intersects(visible))
                d->PaintTo(canvas, dx, dy, paint);
        }
    }

    if (options.Addresses) {
        canvas.setPen(QPen(Qt::black, 1));
        for (const int i : found.Devices)
            map.Devices.Get(i)->PaintAddresses(canvas, dx, dy);
    }

    if (options.TraceRoute)
        TraceRouteDraw::DrawTraceRoute(canvas, map, *options.TraceRoute, options.Offset);

    // Edit handles lie within their object's grid extent.
    const bool labelSelected = std::any_of(found.Labels.begin(), found.Labels.end(),
                                           [&map](int i) { return map.GrLabels[size_t(i)]->Selected; });
    const bool lineSelected = std::any_of(found.Lines.begin(), found.Lines.end(),
                                          [&map](int i) { return map.Lines[size_t(i)]->Selected; });
    // The red pen serves the handles of labels and lines alike; the yellow brush is set only
    // before the lines' handles.
    if (labelSelected || lineSelected) {
        canvas.setPen(QPen(Qt::red, 1));
        for (const int i : found.Labels)
            map.GrLabels[size_t(i)]->PaintRectsTo(canvas, dx, dy);
        canvas.setBrush(Qt::yellow);
        for (const int i : found.Lines)
            map.Lines[size_t(i)]->PaintRectsTo(canvas, dx, dy);
    }

    if (options.RubberBand) {
        canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
        canvas.setBrush(Qt::NoBrush);
        // normalized() gives a band dragged up or left a positive size. Shrinking by one keeps the
        // 1-pixel outline inside the band, because drawRect reaches one pixel past right and
        // bottom.
        const QRect band = QRect(options.BandFrom, options.BandTo).normalized().translated(dx, dy);
        canvas.drawRect(band.adjusted(0, 0, -1, -1));
    }
    canvas.restore();
}

QList<QRect> AnimateStep(TMap &map, quint32 time, const QRect &within)
{
    // Every group is reset once per tick, before any device of this map steps.
    for (TGroup *g : GroupUnit::Groups())
        g->ClearFrameChangedProm();
    QList<QRect> changed;
    for (const TDevice *d : map.Devices) {
        const QRect body(d->Left, d->Top, d->Width, d->Height);
        // An invalid within means the whole map. Only devices in range are stepped, and only those
        // that report a new frame add their body.
        if ((!within.isValid() || body.intersects(within)) && d->AnimateStep(time))
            changed.append(body);
    }
    return changed;
}

const QImage &SuspendMarker()
{
    // Built on the first call and reused afterwards: a white 9 x 9 square with a black frame, two
    // black bars, and grey top and left edges.
    static const QImage marker = [] {
        QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 8, 8);
        p.fillRect(2, 2, 2, 5, Qt::black);
        p.fillRect(5, 2, 2, 5, Qt::black);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(0, 0, 8, 0);
        p.drawLine(0, 0, 0, 8);
        return image;
    }();
    return marker;
}

void PaintHandle(QPainter &canvas, int x, int y)
{
    // With a 1-pixel pen the outline covers x - 3 to x + 3, which is 7 pixels across.
    canvas.drawRect(x - 3, y - 3, 6, 6);
}

} // namespace MapDraw
