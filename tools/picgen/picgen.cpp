// Draws the standard device pictures and writes them as GIF files:
// <out>/On/<base>.gif (the device is alive) and <out>/Off/<base>.gif (down).
//
//   quorvel-picgen OUT_DIR [--sheet FILE.png]
//
// --sheet also renders every written file, read back from disk, side by side
// on the default map background, on white, enlarged and in grey, so a person
// can check them all at once.
//
// The two states differ in more than colour, so that people who cannot tell
// red from green still see them apart: an alive device is drawn in full colour
// with a round badge holding a tick; a down one is grey with a square badge
// holding a cross.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QTransform>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Every picture is a 32 by 32 image. The drawing functions place their shapes at fixed pixel
// coordinates in 0..31, so changing this value does not rescale them. It only changes the canvas,
// the bottom-left check in render and the layout in writeSheet.
constexpr int kSize = 32;

// Outline colour of every shape: dark enough to separate the picture from
// any map background, since GIF edges are either opaque or transparent.
const QColor kInk(28, 32, 40);
// Radio waves, readable on the default map background and on white alike.
const QColor kWaves(23, 66, 160);

// Unpacks a 0xRRGGBB literal into an opaque colour; for example 0x1d4fa8 gives red 29, green 79,
// blue 168.
QColor rgb(unsigned v) { return QColor((v >> 16) & 255, (v >> 8) & 255, v & 255); }

// The outline pen used by box, poly and the badges. At width 1, with its centre on a half-pixel
// coordinate, it covers exactly one pixel column or row.
QPen ink(double width = 1.0)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen pen(const QColor &c, double width = 1.0)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Both ends share x = 0, so the colour changes only with y, from a at row y0 to b at row y1, in
// the painter's current coordinates.
QLinearGradient vgrad(double y0, double y1, const QColor &a, const QColor &b)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// The horizontal counterpart of vgrad: a at column x0, b at column x1, and the same at every row.
QLinearGradient hgrad(double x0, double x1, const QColor &a, const QColor &b)
{
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A rectangle covering the pixel columns x .. x+w-1 and rows y .. y+h-1,
// outlined on its own border pixels.
void box(QPainter &p, int x, int y, int w, int h, const QBrush &fill, double radius = 0)
{
    // Sets the painter's pen and brush, and both stay set after return. Later bare drawRect or
    // drawEllipse calls inherit them unless they set their own.
    p.setPen(ink());
    p.setBrush(fill);
    // The half-pixel shift puts the 1-pixel outline on the border pixels themselves. For example,
    // box(p, 1, 7, 8, 22, ...) outlines columns 1 and 8 and rows 7 and 28, instead of smearing
    // each edge over two half-covered pixels.
    const QRectF r(x + 0.5, y + 0.5, w - 1, h - 1);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}

// A filled rectangle of whole pixels without outline.
void fill(QPainter &p, int x, int y, int w, int h, const QColor &c)
{
    // A whole-pixel rectangle with no antialiased edge. It leaves the painter's pen and brush
    // untouched.
    p.fillRect(QRect(x, y, w, h), c);
}

void poly(QPainter &p, std::initializer_list<QPointF> pts, const QBrush &fill, const QPen &outline = ink())
{
    // Pen and brush stay set on the painter after the call, as in box.
    p.setPen(outline);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
}

void polyline(QPainter &p, std::initializer_list<QPointF> pts, const QPen &pn)
{
    // The brush is cleared so that an open polyline is never filled as if it were closed.
    p.setPen(pn);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(QList<QPointF>(pts)));
}

// A 1 by 1 square in the brush colour. A fractional position such as 4.5 spreads it over two
// pixels at partial coverage, and harden later decides which of them stay.
void led(QPainter &p, double x, double y, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(x, y, 1, 1));
}

// ---- shared parts -------------------------------------------------------

// A glassy blue screen inside the pixel rectangle.
void screen(QPainter &p, int x, int y, int w, int h)
{
    // The diagonal gradient runs light at the top-left to dark at the bottom-right and covers the
    // whole rectangle with opaque colour.
    fill(p, x, y, w, h, rgb(0x1d4fa8));
    QLinearGradient g(x, y, x + w, y + h);
    g.setColorAt(0, rgb(0x6fb2ff));
    g.setColorAt(0.55, rgb(0x2f6fd6));
    g.setColorAt(1, rgb(0x173f8f));
    p.fillRect(QRect(x, y, w, h), g);
    // a soft diagonal reflection
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // The triangle is white at alpha 70 over an opaque screen, so the blend stays fully opaque and
    // survives harden unchanged.
    p.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x + w * 0.55, y), QPointF(x, y + h * 0.8)}));
}

// A flat-panel monitor: bezel x..x+w-1, y..y+h-1, screen inside, stand below
// reaching down to row standBottom.
void monitor(QPainter &p, int x, int y, int w, int h, int standBottom)
{
    // The stand is drawn before the bezel so the bezel covers its top. For example, monitor(p, 10,
    // 2, 21, 16, 22) gives cx 20, a neck over columns 18..21 and rows 17..21, and a foot over
    // columns 15..24 and rows 21..22.
    const int cx = x + w / 2;
    // stand
    box(p, cx - 2, y + h - 1, 4, standBottom - (y + h) + 1, rgb(0xb4bac3));
    box(p, cx - 5, standBottom - 1, 10, 2, rgb(0xb4bac3));
    box(p, x, y, w, h, vgrad(y, y + h, rgb(0xe9ecf0), rgb(0xb4bac3)), 1.5);
    screen(p, x + 2, y + 2, w - 4, h - 4);
}

// A keyboard seen from the front and above, from x to x+w-1 on rows y..y+3.
void keyboard(QPainter &p, int x, int y, int w)
{
    // A trapezoid 2 pixels narrower on each side at the top than at the bottom, lit from above.
    // The key dots go every second column from x+3 on row y+2, and a space bar sits on row y+3, 10
    // pixels shorter than the keyboard.
    poly(p, {QPointF(x + 2.5, y + 0.5), QPointF(x + w - 2.5, y + 0.5), QPointF(x + w - 0.5, y + 4.5),
             QPointF(x + 0.5, y + 4.5)},
         vgrad(y, y + 5, rgb(0xe4e7eb), rgb(0xaab1bb)));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x6b7380));
    for (int k = x + 3; k < x + w - 3; k += 2)
        p.drawRect(QRectF(k, y + 2, 1, 1));
    p.drawRect(QRectF(x + 5, y + 3, w - 10, 0.9));
}

// A computer tower: body, two drive bays, power light.
void tower(QPainter &p, int x, int y, int w, int h, const QColor &top, const QColor &bottom,
           const QColor &bays, const QColor &light)
{
    // Two 2-row bays start at rows y+3 and y+6. The power light sits 5 rows above the bottom edge,
    // centred by integer division of w.
    box(p, x, y, w, h, vgrad(y, y + h, top, bottom), 1.0);
    fill(p, x + 2, y + 3, w - 4, 2, bays);
    fill(p, x + 2, y + 6, w - 4, 2, bays);
    led(p, x + w / 2 - 0.5, y + h - 5, light);
}

// A rack-mount server seen from the front: stacked units with lights.
void serverTower(QPainter &p, int x, int y, int w, int h)
{
    // The side and top faces reach 3 pixels to the right of x+w and 3 rows above y, so callers
    // must leave that room. drawServer's call (8, 4, 14, 27) reaches column 24.5 and row 1.5.
    box(p, x, y, w, h, vgrad(y, y + h, rgb(0x6a7485), rgb(0x353c48)), 1.0);
    // right side face for depth
    poly(p, {QPointF(x + w - 0.5, y + 0.5), QPointF(x + w + 2.5, y - 2.5), QPointF(x + w + 2.5, y + h - 3.5),
             QPointF(x + w - 0.5, y + h - 0.5)},
         vgrad(y, y + h, rgb(0x4a5262), rgb(0x262b34)));
    poly(p, {QPointF(x + 0.5, y + 0.5), QPointF(x + 3.5, y - 2.5), QPointF(x + w + 2.5, y - 2.5),
             QPointF(x + w - 0.5, y + 0.5)},
         rgb(0x8c96a6));
    // drive bays with a light each
    for (int row = y + 3; row + 3 < y + h - 5; row += 4) {
        fill(p, x + 2, row, w - 4, 3, rgb(0x262b34));
        fill(p, x + 3, row + 1, w - 8, 1, rgb(0x7d8798));
        led(p, x + w - 4, row + 1, rgb(0x3cff5a));
    }
    // power button
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x9fe7ff));
    p.drawEllipse(QRectF(x + w / 2.0 - 1.5, y + h - 4.5, 3, 3));
}

// The radial gradient's centre is moved up and to the left of the disc's centre, so the bright
// spot falls on the upper left.
void globe(QPainter &p, double cx, double cy, double r)
{
    QRadialGradient g(cx - r * 0.4, cy - r * 0.45, r * 1.6);
    g.setColorAt(0, rgb(0x9fd8ff));
    g.setColorAt(0.5, rgb(0x2f8fe0));
    g.setColorAt(1, rgb(0x124c9c));
    p.setPen(ink());
    p.setBrush(g);
    p.drawEllipse(QPointF(cx, cy), r, r);
    // land
    p.save();
    QPainterPath clip;
    // The clip disc is half a pixel smaller than the sphere, so the land and grid stay inside the
    // outline.
    clip.addEllipse(QPointF(cx, cy), r - 0.5, r - 0.5);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x52c65e));
    struct Blob { double x, y, w, h, angle; };
    // Each blob is an ellipse whose offset and radii are fractions of r, rotated by angle degrees.
    // For r 9, the first one is centred 4.05 left of and 3.15 above the middle, with radii 4.95 by
    // 2.88, turned -30 degrees.
    const Blob land[] = {{-0.45, -0.35, 0.55, 0.32, -30}, {-0.25, 0.35, 0.22, 0.45, 20},
                         {0.42, -0.2, 0.28, 0.5, 10}, {0.55, 0.45, 0.3, 0.18, 0}};
    for (const Blob &b : land) {
        p.save();
        // The translate and rotate are undone by the inner save/restore for each blob, so the
        // rotations do not add up.
        p.translate(cx + b.x * r, cy + b.y * r);
        p.rotate(b.angle);
        p.drawEllipse(QPointF(0, 0), b.w * r, b.h * r);
        p.restore();
    }
    // grid
    p.setPen(pen(QColor(255, 255, 255, 120), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(cx, cy), r * 0.5, r);
    p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
    for (double f : {-0.55, 0.55}) {
        // The half-length of a parallel at height f·r is r·sqrt(1 - f²), so its ends touch the
        // sphere. For f 0.55 and r 9 that is about 7.52.
        const double half = r * std::sqrt(1 - f * f);
        p.drawLine(QPointF(cx - half, cy + f * r), QPointF(cx + half, cy + f * r));
    }
    // Restoring drops the clip, and the outline is then drawn last so it sits on top of everything
    // inside the disc.
    p.restore();
    p.setPen(ink());
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(cx, cy), r, r);
}

void envelope(QPainter &p, int x, int y, int w, int h)
{
    // The flap is a V from the top corners down to the middle at 60 percent of the height. The two
    // grey fold lines rise from the bottom corners to 38 and 62 percent of the width.
    box(p, x, y, w, h, vgrad(y, y + h, rgb(0xffffff), rgb(0xe2e6ee)));
    polyline(p, {QPointF(x + 0.5, y + 0.5), QPointF(x + w / 2.0, y + h * 0.6), QPointF(x + w - 0.5, y + 0.5)},
             ink());
    polyline(p, {QPointF(x + 0.5, y + h - 0.5), QPointF(x + w * 0.38, y + h * 0.45)}, pen(rgb(0x8a93a3)));
    polyline(p, {QPointF(x + w - 0.5, y + h - 0.5), QPointF(x + w * 0.62, y + h * 0.45)}, pen(rgb(0x8a93a3)));
}

// The back's tab spans the left 38 percent of the width plus a 2-pixel slope. The front flap
// starts 6.5 rows down and is drawn last so it hides the lower part of the paper. The double
// arguments are truncated by int() for the paper.
void folderShape(QPainter &p, double x, double y, double w, double h)
{
    // back with its tab
    poly(p, {QPointF(x + 0.5, y + 2.5), QPointF(x + 1.5, y + 0.5), QPointF(x + w * 0.38, y + 0.5),
             QPointF(x + w * 0.38 + 2, y + 2.5), QPointF(x + w - 0.5, y + 2.5), QPointF(x + w - 0.5, y + h - 0.5),
             QPointF(x + 0.5, y + h - 0.5)},
         vgrad(y, y + h, rgb(0xe9b43a), rgb(0xc98a12)));
    // sheet of paper peeking out
    fill(p, int(x + 2), int(y + 4), int(w - 4), 3, rgb(0xffffff));
    // front flap
    poly(p, {QPointF(x + 0.5, y + 6.5), QPointF(x + w - 0.5, y + 6.5), QPointF(x + w - 0.5, y + h - 0.5),
             QPointF(x + 0.5, y + h - 0.5)},
         vgrad(y + 6, y + h, rgb(0xffe07a), rgb(0xf0b429)));
}

// A flat appliance seen from the front and a little above: front face
// x..x+w-1, y..y+h-1, a top face d pixels deep.
void flatBox(QPainter &p, int x, int y, int w, int h, int d, const QColor &front, const QColor &topFace)
{
    // The order is needed. This first polygon covers both the top and the right side face and is
    // filled with the darker side colour. The second repaints its upper part as the lit top face,
    // and the front box goes over both.
    poly(p, {QPointF(x + 0.5, y + 0.5), QPointF(x + d + 0.5, y - d + 0.5), QPointF(x + w + d - 0.5, y - d + 0.5),
             QPointF(x + w + d - 0.5, y + h - d - 0.5), QPointF(x + w - 0.5, y + h - 0.5)},
         topFace.darker(130));
    // The top face is a parallelogram d pixels deep. For the hub's call (1, 16, 26, 9, 5) it
    // reaches row 11 and column 31.5, just inside the image.
    poly(p, {QPointF(x + 0.5, y + 0.5), QPointF(x + d + 0.5, y - d + 0.5), QPointF(x + w + d - 0.5, y - d + 0.5),
             QPointF(x + w - 0.5, y + 0.5)},
         topFace);
    box(p, x, y, w, h, vgrad(y, y + h, front.lighter(115), front.darker(125)));
}

void arrowHead(QPainter &p, QPointF tip, QPointF dir, double size, const QColor &c)
{
    // dir is normalised, so it must not be zero-length. n is u turned a right angle, and the head
    // is a triangle size long and 1.5·size wide at its base.
    const double len = std::hypot(dir.x(), dir.y());
    const QPointF u(dir.x() / len, dir.y() / len);
    const QPointF n(-u.y(), u.x());
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip, tip - u * size + n * size * 0.75, tip - u * size - n * size * 0.75}));
}

void arrow(QPainter &p, QPointF from, QPointF to, double width, double head, const QColor &c)
{
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u(d.x() / len, d.y() / len);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::FlatCap));
    // The flat-capped shaft stops 0.8·head before the tip, so its square end lies under the head
    // instead of showing through the point. For (6,14) to (22,14) with head 4.5, the shaft ends at
    // x 18.4 and the head's base is at 17.5.
    p.drawLine(from, to - u * (head * 0.8));
    arrowHead(p, to, d, head, c);
}

// Radio waves: arcs around (cx, cy), opening towards angle (degrees, Qt's
// counter-clockwise convention), one per radius.
void waves(QPainter &p, double cx, double cy, double angle, std::initializer_list<double> radii, const QColor &c,
           double width = 1.2)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    for (double r : radii)
        p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), int((angle - 40) * 16), int(80 * 16));
}

// A rod from row bottom up to row top, a red light on its tip and radio
// waves on both sides at the radii near and far.
void antenna(QPainter &p, double x, double bottom, double top, double light, double near, double far)
{
    // The rod runs up to one row below top, where the red light sits on it. The waves are centred
    // on the same point, with 0 degrees opening to the right and 180 to the left.
    polyline(p, {QPointF(x, bottom), QPointF(x, top + 1)}, pen(kInk, 2));
    p.setPen(ink());
    p.setBrush(rgb(0xff4a34));
    p.drawEllipse(QPointF(x, top + 0.5), light, light);
    for (double side : {0.0, 180.0})
        waves(p, x, top + 1, side, {near, far}, kWaves, 1.6);
}

// ---- the pictures ---------------------------------------------------------

void drawServer(QPainter &p)
{
    // All of the server picture comes from serverTower; with its side faces it uses columns 8..24
    // and rows 1..30.
    serverTower(p, 8, 4, 14, 27);
}

void drawWorkStation(QPainter &p)
{
    // The tower is drawn first so the monitor, whose bezel starts at column 10, and the keyboard
    // overlap it on the right.
    tower(p, 1, 7, 8, 22, rgb(0xe3e6ea), rgb(0xaeb5bf), rgb(0x8b929c), rgb(0x33dd55));
    monitor(p, 10, 2, 21, 16, 22);
    keyboard(p, 9, 24, 19);
}

void drawWorkStationSmall(QPainter &p)
{
    // The same parts as drawWorkStation at a smaller scale, with more empty space around them.
    tower(p, 4, 12, 6, 15, rgb(0xe3e6ea), rgb(0xaeb5bf), rgb(0x8b929c), rgb(0x33dd55));
    monitor(p, 11, 8, 15, 12, 23);
    keyboard(p, 10, 24, 14);
}

void drawComputer(QPainter &p)
{
    // a desktop case with the monitor standing on it
    box(p, 3, 19, 26, 7, vgrad(19, 26, rgb(0xece7d8), rgb(0xbdb49c)), 1);
    fill(p, 6, 21, 8, 1, rgb(0x8d846e));
    fill(p, 6, 23, 8, 1, rgb(0x8d846e));
    led(p, 24, 22, rgb(0x33dd55));
    box(p, 5, 2, 22, 16, vgrad(2, 18, rgb(0xf1ede2), rgb(0xc9c0a8)), 1.5);
    screen(p, 7, 4, 18, 12);
    box(p, 12, 17, 8, 3, rgb(0xc9c0a8));
    keyboard(p, 4, 27, 20);
}

void drawLaptop(QPainter &p)
{
    // lid
    box(p, 5, 3, 22, 17, vgrad(3, 20, rgb(0x5b6270), rgb(0x323844)), 1.5);
    screen(p, 7, 5, 18, 13);
    // base in perspective
    poly(p, {QPointF(5.5, 19.5), QPointF(26.5, 19.5), QPointF(30.5, 26.5), QPointF(1.5, 26.5)},
         vgrad(19, 27, rgb(0xc7ccd4), rgb(0x8d95a1)));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x4a515d));
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 9; ++k)
            p.drawRect(QRectF(7 + k * 2 - row, 21 + row * 2, 1, 1));
    fill(p, 13, 25, 6, 1, rgb(0x6e7683));
    fill(p, 2, 27, 29, 1, rgb(0x4a515d));
}

void drawInternetServer(QPainter &p)
{
    // The tower is narrowed to 12 columns so the globe of radius 9 fits to its right; the globe is
    // drawn later and overlaps the tower's side face.
    serverTower(p, 3, 6, 12, 25);
    globe(p, 21.5, 11, 9);
}

void drawMailServer(QPainter &p)
{
    serverTower(p, 3, 6, 12, 25);
    // The envelope is drawn after the tower and covers its upper right corner.
    envelope(p, 13, 4, 18, 13);
}

void drawRouter(QPainter &p)
{
    // the cylinder that stands for a router in network drawings, with
    // arrows crossing on its top
    const double cx = 16, top = 11, bottom = 21, rx = 14.5, ry = 8;
    // The cylinder's side is built from a straight left edge, the lower half of the bottom ellipse
    // (an arc starting at 9 o'clock and sweeping 180 degrees through 6 o'clock) and a straight
    // right edge. The top ellipse drawn next hides the upper seam.
    QPainterPath side;
    side.moveTo(cx - rx, top);
    side.lineTo(cx - rx, bottom);
    side.arcTo(QRectF(cx - rx, bottom - ry, 2 * rx, 2 * ry), 180, 180);
    side.lineTo(cx + rx, top);
    side.closeSubpath();
    p.setPen(ink());
    p.setBrush(hgrad(cx - rx, cx + rx, rgb(0x2f74c8), rgb(0x173f7f)));
    p.drawPath(side);
    p.setBrush(vgrad(top - ry, top + ry, rgb(0x3f80d8), rgb(0x1f58ae)));
    p.drawEllipse(QPointF(cx, top), rx, ry);
    // two arrows in, two out, lying flat on the top face
    QTransform flat;
    flat.translate(cx, top);
    flat.scale(1, ry / rx);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int k = 0; k < 4; ++k) {
        // Even k points outwards and odd k inwards, at 45, 135, 225 and 315 degrees. For k 0 the
        // shaft runs from radius 3 to 13.5, and the head's base is at 13.5 - 5.5 = 8. For k 1 it
        // runs from 13.5 to 3, with the base at 3 + 5.5 = 8.5.
        const bool out = k % 2 == 0;
        const double a = (45 + 90 * k) * M_PI / 180;
        const QPointF u(std::cos(a), std::sin(a)), n(-u.y(), u.x());
        const double from = out ? 3 : 13.5, to = out ? 13.5 : 3;
        const double dir = out ? 1 : -1;
        const QPointF tip = u * to, base = u * (to - dir * 5.5);
        // The polygon is a shaft 3.2 wide widening into a head 8 wide, listed in order around the
        // outline so it is filled as one shape.
        const QPolygonF arrowShape({u * from + n * 1.6, base + n * 1.6, base + n * 4, tip, base - n * 4,
                                    base - n * 1.6, u * from - n * 1.6});
        p.drawPolygon(flat.map(arrowShape));
    }
}

void drawTerminalServer(QPainter &p)
{
    serverTower(p, 2, 7, 11, 24);
    // a text terminal fed by the server
    polyline(p, {QPointF(13, 20.5), QPointF(17.5, 20.5), QPointF(17.5, 17)}, pen(kInk, 1.4));
    box(p, 14, 2, 17, 14, vgrad(2, 16, rgb(0xd7dbe1), rgb(0xa4abb6)), 1.5);
    fill(p, 16, 4, 13, 10, rgb(0x0c1410));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x4dff7a));
    p.drawRect(QRectF(17, 5, 8, 1));
    p.drawRect(QRectF(17, 7, 10, 1));
    p.drawRect(QRectF(17, 9, 6, 1));
    p.drawRect(QRectF(17, 11, 2, 1));
    p.drawRect(QRectF(20, 11, 3, 1));
    box(p, 20, 15, 5, 3, rgb(0xa4abb6));
}

void drawMiniComputer(QPainter &p)
{
    // one waist-high cabinet: tape reels above, a panel of lamps and switches below
    box(p, 4, 4, 24, 27, vgrad(4, 31, rgb(0xeeeae0), rgb(0xb7af9a)), 1);
    fill(p, 6, 6, 20, 11, rgb(0x2b2f38));
    for (double cx : {11.0, 21.0}) {
        p.setPen(ink());
        p.setBrush(rgb(0xc9ced6));
        p.drawEllipse(QPointF(cx, 11.5), 4, 4);
        p.setBrush(rgb(0x5a616e));
        p.drawEllipse(QPointF(cx, 11.5), 1.3, 1.3);
    }
    fill(p, 6, 19, 20, 5, rgb(0x253a6b));
    const QColor lamps[] = {rgb(0xff5a3c), rgb(0xffc83c), rgb(0xff5a3c), rgb(0xffc83c), rgb(0xff5a3c)};
    for (int k = 0; k < 5; ++k)
        led(p, 7 + k * 4, 20, lamps[k]);
    for (int k = 0; k < 9; ++k)
        fill(p, 7 + k * 2, 22, 1, 1, rgb(0xffffff));
    fill(p, 6, 26, 20, 1, rgb(0x8d846e));
    fill(p, 6, 28, 20, 1, rgb(0x8d846e));
}

void drawMainFrame(QPainter &p)
{
    // a row of tall cabinets
    const int xs[] = {1, 11, 21};
    // Three cabinets, each 10 wide, stand side by side, each outline sharing a column with the
    // next; the middle one gets reels and the outer ones get lamp panels.
    for (int i = 0; i < 3; ++i) {
        const int x = xs[i];
        box(p, x, 2, 10, 29, vgrad(2, 31, rgb(0x3f6fb8), rgb(0x1c3768)), 0.5);
        fill(p, x + 2, 4, 6, 1, rgb(0x9ec3ff));
    }
    // tape reels on the middle cabinet
    for (double cy : {10.0, 18.0}) {
        p.setPen(ink());
        p.setBrush(rgb(0xd0d6df));
        p.drawEllipse(QPointF(16, cy), 3.2, 3.2);
        p.setBrush(rgb(0x3a4250));
        p.drawEllipse(QPointF(16, cy), 1, 1);
    }
    // lamp panels on the outer ones
    for (int x : {3, 23}) {
        fill(p, x, 7, 6, 9, rgb(0x111a2c));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                led(p, x + 1 + c * 2, 8 + r * 2, ((r + c) % 3 == 0) ? rgb(0xffc83c) : rgb(0x4dff7a));
    }
    for (int x : {1, 11, 21})
        for (int y = 24; y < 30; y += 2)
            fill(p, x + 2, y, 6, 1, rgb(0x16294c));
}

void drawPDA(QPainter &p)
{
    // A 3-pixel corner radius rounds the case. The screen is a dark frame holding a lighter green
    // gradient and three text bars.
    box(p, 8, 1, 15, 30, vgrad(1, 31, rgb(0x7d8594), rgb(0x414855)), 3);
    fill(p, 10, 4, 11, 15, rgb(0x0e1522));
    QLinearGradient g(10, 4, 21, 19);
    g.setColorAt(0, rgb(0xcfe9c6));
    g.setColorAt(1, rgb(0x8fbf84));
    p.fillRect(QRect(11, 5, 9, 13), g);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x3d5a37));
    for (int y : {7, 10, 13})
        p.drawRect(QRectF(12, y, 6, 1));
    // buttons
    p.setPen(ink());
    p.setBrush(rgb(0xc5cbd4));
    p.drawEllipse(QPointF(12.5, 23.5), 1.5, 1.5);
    p.drawEllipse(QPointF(18.5, 23.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(13.5, 25.5, 4, 3), 1, 1);
    // stylus
    polyline(p, {QPointF(26, 4), QPointF(26, 22)}, pen(kInk, 2.4));
    polyline(p, {QPointF(26, 4.5), QPointF(26, 21)}, pen(rgb(0xd5dae2), 1.0));
    arrowHead(p, QPointF(26, 25), QPointF(0, 1), 3, kInk);
}

void drawSharedResource(QPainter &p)
{
    // The folder is drawn first. The dark stem and bar are then drawn with fills and partly
    // covered by a lighter core and by the green connector box.
    folderShape(p, 4, 1, 24, 18);
    // the folder hangs on the network, which runs on both ways
    fill(p, 14, 19, 3, 6, kInk);
    fill(p, 15, 19, 1, 5, rgb(0x3c8f5a));
    fill(p, 1, 24, 30, 3, kInk);
    fill(p, 2, 25, 28, 1, rgb(0x3cbf6a));
    box(p, 11, 22, 9, 7, vgrad(22, 29, rgb(0x5fd68a), rgb(0x1f7a42)), 1);
}

void drawFolder(QPainter &p)
{
    folderShape(p, 2, 5, 28, 23);
}

void drawInternetShortcut(QPainter &p)
{
    // The globe is drawn first so the shortcut box in the lower-left covers part of it.
    globe(p, 17.5, 14.5, 12.5);
    // the small shortcut box with its curved arrow
    box(p, 1, 18, 12, 12, rgb(0xffffff));
    QPainterPath curve;
    curve.moveTo(4, 27.5);
    curve.cubicTo(4, 23, 6, 22, 9.5, 22);
    p.setPen(QPen(rgb(0x1a56c4), 1.8, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    arrowHead(p, QPointF(11.5, 22), QPointF(1, 0), 3.2, rgb(0x1a56c4));
}

void drawHub(QPainter &p)
{
    // cables from the back, fanning out to the devices
    const QColor cable[] = {rgb(0x2c6fd1), rgb(0xe07b1a), rgb(0x2fa84a), rgb(0xc8342b)};
    const double from[] = {9, 14, 19, 24}, to[] = {1.5, 10, 20, 30};
    // Each cable is stroked twice, first dark at width 3.2 and then in its colour at 1.4, which
    // outlines it. The cables start at row 14, which flatBox later covers from row 11, so their
    // ends disappear behind the hub.
    for (int k = 0; k < 4; ++k) {
        QPainterPath c;
        c.moveTo(from[k], 14);
        c.cubicTo(from[k], 6, to[k], 8, to[k], 0.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(kInk, 3.2));
        p.drawPath(c);
        p.setPen(pen(cable[k], 1.4));
        p.drawPath(c);
    }
    flatBox(p, 1, 16, 26, 9, 5, rgb(0xb9c0ca), rgb(0xdde2e8));
    // a row of ports, each with its light
    for (int k = 0; k < 6; ++k) {
        const int x = 3 + k * 4;
        fill(p, x, 20, 3, 3, rgb(0x2a2f38));
        led(p, x + 1, 18, rgb(0x3cff5a));
    }
}

void drawSwitch(QPainter &p)
{
    // A depth of 9 makes the top face run from row 8 to row 17, and the two white arrows at rows
    // 14 and 10 are drawn on it. Parts of the side face beyond column 31 fall outside the image.
    flatBox(p, 1, 17, 25, 8, 9, rgb(0x2f74c8), rgb(0x5b98e4));
    // traffic both ways on the top face
    const QColor w(255, 255, 255);
    arrow(p, QPointF(6, 14), QPointF(22, 14), 2, 4.5, w);
    arrow(p, QPointF(29, 10), QPointF(13, 10), 2, 4.5, w);
    // ports on the front
    for (int k = 0; k < 6; ++k) {
        fill(p, 3 + k * 4, 20, 3, 3, rgb(0x0f2447));
        led(p, 4 + k * 4, 19, rgb(0x9dffae));
    }
}

void drawRepeater(QPainter &p)
{
    // a weak wave goes in, a strong one comes out of the amplifier
    box(p, 8, 7, 16, 16, vgrad(7, 23, rgb(0xf3d36b), rgb(0xd69a1c)), 2);
    // The amplifier triangle points right, towards the stronger output wave.
    poly(p, {QPointF(12, 10), QPointF(21, 15), QPointF(12, 20)}, rgb(0xffffff), ink(1.2));
    QPainterPath in;
    in.moveTo(0.5, 15);
    // Four quadratic segments, each 2 columns wide, alternate their control point between rows 17
    // and 13, giving a small zigzag from column 0.5 to 8.5. The output below is one larger period
    // with controls 7 rows off.
    for (int k = 0; k < 4; ++k)
        in.quadTo(1.5 + k * 2, k % 2 ? 17 : 13, 2.5 + k * 2, 15);
    p.setPen(pen(kWaves, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(in);
    QPainterPath out;
    out.moveTo(24, 15);
    out.quadTo(25.5, 8, 27, 15);
    out.quadTo(28.5, 22, 30, 15);
    p.setPen(pen(kWaves, 2));
    p.drawPath(out);
}

void drawBridge(QPainter &p)
{
    // water under a stone arch
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x3f8fd8));
    p.drawRect(QRectF(3, 24, 26, 6));
    p.setPen(pen(rgb(0xbfe2ff), 1));
    for (int x = 8; x < 24; x += 7)
        p.drawLine(QPointF(x, 27.5), QPointF(x + 3, 27.5));
    QPainterPath span;
    span.moveTo(0.5, 12.5);
    span.lineTo(31.5, 12.5);
    span.lineTo(31.5, 30.5);
    span.lineTo(26.5, 30.5);
    // The cubic from (26.5, 30.5) back to (5.5, 30.5) cuts the arch opening out of the otherwise
    // solid span.
    span.cubicTo(26.5, 15.5, 5.5, 15.5, 5.5, 30.5);
    span.lineTo(1.5, 30.5);
    span.lineTo(0.5, 29.5);
    span.closeSubpath();
    p.setPen(ink());
    p.setBrush(vgrad(12, 31, rgb(0xdcb88c), rgb(0x9c7346)));
    p.drawPath(span);
    // the deck's edge and the stones around the arch
    p.setPen(pen(rgb(0x7a5632), 0.9));
    p.drawLine(QPointF(1, 15.5), QPointF(31, 15.5));
    for (double t : {0.12, 0.3, 0.5, 0.7, 0.88}) {
        const double x = 5.5 + 21 * t;
        // The stone ends follow a parabola across the 21-column span. At t 0.5, x is 16 and y is
        // about 15.3, with an upright stone. At t 0.12, x is about 8.0, y about 24.1, and the
        // stone leans 2.3 pixels to the left.
        const double y = 30.5 - 4 * 15 * 0.75 * t * (1 - t) * 1.35;
        p.drawLine(QPointF(x, y), QPointF(x + (t - 0.5) * 6, y - 3));
    }
    // railing
    box(p, 0, 8, 32, 2, rgb(0x9c7346));
    // A post every 5 columns from column 2 hangs from the railing down to row 12.
    for (int x = 2; x < 32; x += 5)
        fill(p, x, 9, 1, 4, kInk);
}

void drawMultiplexer(QPainter &p)
{
    // many lines in, one line out
    const QColor c[] = {rgb(0xe04b3a), rgb(0x2fa84a), rgb(0x2c6fd1), rgb(0xe0a21a)};
    // Four input lines at rows 6.5, 12.5, 18.5 and 24.5 end under the trapezoid's left edge. The
    // output line is drawn dark and wide, then light and narrow, which outlines it.
    for (int k = 0; k < 4; ++k)
        polyline(p, {QPointF(0.5, 6.5 + k * 6), QPointF(9, 6.5 + k * 6)}, pen(c[k], 1.8));
    poly(p, {QPointF(8.5, 2.5), QPointF(22.5, 9.5), QPointF(22.5, 21.5), QPointF(8.5, 28.5)},
         hgrad(8, 23, rgb(0xb38ae6), rgb(0x6a3fb0)));
    polyline(p, {QPointF(22.5, 15.5), QPointF(31, 15.5)}, pen(kInk, 3.6));
    polyline(p, {QPointF(23, 15.5), QPointF(31, 15.5)}, pen(rgb(0xf2f2f2), 1.6));
}

void drawFirewall(QPainter &p)
{
    // flames behind a brick wall
    QPainterPath flame;
    flame.moveTo(4, 14);
    flame.cubicTo(2, 8, 7, 7, 7, 2);
    flame.cubicTo(11, 6, 11, 9, 12, 9);
    flame.cubicTo(13, 6, 15, 5, 15, 1);
    flame.cubicTo(20, 5, 19, 9, 20, 10);
    flame.cubicTo(22, 8, 23, 6, 24, 3);
    flame.cubicTo(29, 8, 29, 12, 28, 14);
    flame.closeSubpath();
    QLinearGradient fg(0, 1, 0, 14);
    fg.setColorAt(0, rgb(0xffe24a));
    fg.setColorAt(1, rgb(0xff6a10));
    p.setPen(ink());
    p.setBrush(fg);
    p.drawPath(flame);
    box(p, 1, 12, 30, 19, rgb(0xbcb2a4));
    // courses of bricks
    const QColor brick = rgb(0xc0452c);
    for (int row = 0; row < 4; ++row) {
        const int y = 13 + row * 4 + (row == 3 ? 0 : 0);
        // Odd rows start 3 columns further left, and each brick is clipped to columns 2..29. For
        // row 1 the first brick runs from -1 to 5 and is cut to columns 2..4; the next covers
        // 6..11.
        const int offset = row % 2 ? -3 : 0;
        for (int x = 2 + offset; x < 30; x += 7) {
            const int x0 = std::max(2, x), x1 = std::min(30, x + 6);
            if (x1 > x0) {
                // Each brick is 3 rows tall with a lighter top row; the grey wall showing in the
                // one-pixel gaps reads as mortar.
                p.fillRect(QRect(x0, y, x1 - x0, 3), brick);
                p.fillRect(QRect(x0, y, x1 - x0, 1), brick.lighter(125));
            }
        }
    }
    p.setPen(ink());
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 12.5, 29, 18));
}

// A telephone handset lying on its back in the box x0..x1, y0..y1: the grip
// along the top, ear and mouth pieces hanging down at both ends.
void handset(QPainter &p, double x0, double y0, double x1, double y1, const QColor &top, const QColor &bottom)
{
    // All points are fractions of the box. For drawModem's box (3, 6)..(19, 12), w is 16 and h is
    // 6, so the grip spans about columns 7.2 to 14.8 along the top.
    const double w = x1 - x0, h = y1 - y0;
    QPainterPath hs;
    hs.moveTo(x0, y0 + h * 0.83);
    hs.cubicTo(x0, y0 + h * 0.17, x0 + w * 0.12, y0, x0 + w * 0.26, y0);
    hs.lineTo(x1 - w * 0.26, y0);
    hs.cubicTo(x1 - w * 0.12, y0, x1, y0 + h * 0.17, x1, y0 + h * 0.83);
    hs.lineTo(x1 - w * 0.19, y1);
    hs.lineTo(x1 - w * 0.24, y0 + h * 0.55);
    hs.lineTo(x0 + w * 0.24, y0 + h * 0.55);
    hs.lineTo(x0 + w * 0.19, y1);
    hs.closeSubpath();
    p.setPen(ink());
    p.setBrush(vgrad(y0, y1, top, bottom));
    p.drawPath(hs);
}

// A desktop modem: a low box with a row of lights on the front.
void modemBox(QPainter &p, int x, int y, int w)
{
    // The case is 7 rows tall with a top face 5 pixels deep. Five 2 by 1 lights sit 4 columns
    // apart on its fourth row.
    flatBox(p, x, y, w, 7, 5, rgb(0x40464f), rgb(0x6d7480));
    const QColor lights[] = {rgb(0x3cff5a), rgb(0xffc83c), rgb(0x3cff5a), rgb(0xff5a3c), rgb(0x3cff5a)};
    for (int k = 0; k < 5; ++k)
        fill(p, x + 3 + k * 4, y + 3, 2, 1, lights[k]);
}

void drawModem(QPainter &p)
{
    modemBox(p, 1, 17, 25);
    // a telephone handset lying on top
    handset(p, 3, 6, 19, 12, rgb(0x5b6270), rgb(0x2e333d));
}

void drawRadioModem(QPainter &p)
{
    modemBox(p, 1, 17, 25);
    // The antenna rises from row 13 to row 3 near the right end, in front of the modem's top face.
    antenna(p, 22, 13, 3, 1.6, 4.5, 7.5);
}

void drawFiberConverter(QPainter &p)
{
    // The three bars on the box are status lights: green, amber, green.
    box(p, 9, 9, 14, 14, vgrad(9, 23, rgb(0xdfe4ea), rgb(0x9aa3b0)), 1.5);
    fill(p, 12, 12, 8, 1, rgb(0x3cff5a));
    fill(p, 12, 15, 8, 1, rgb(0xffc83c));
    fill(p, 12, 18, 8, 1, rgb(0x3cff5a));
    // copper cable on the left
    polyline(p, {QPointF(1, 16), QPointF(9, 16)}, pen(kInk, 3.6));
    polyline(p, {QPointF(1, 16), QPointF(9, 16)}, pen(rgb(0x2c6fd1), 1.8));
    // glass fibre on the right, its end shining
    polyline(p, {QPointF(23, 16), QPointF(28, 16)}, pen(kInk, 3.0));
    polyline(p, {QPointF(23, 16), QPointF(28, 16)}, pen(rgb(0xf08a1a), 1.4));
    p.setPen(pen(rgb(0xffd43a), 1.2));
    // Five rays at -60, -30, 0, 30 and 60 degrees run from radius 1.5 to 3.5 around the fibre's
    // end at (29, 16). The sine is subtracted because rows grow downwards, so positive angles
    // point up.
    for (double a = -60; a <= 60; a += 30) {
        const double r = a * M_PI / 180;
        p.drawLine(QPointF(29 + std::cos(r) * 1.5, 16 - std::sin(r) * 1.5),
                   QPointF(29 + std::cos(r) * 3.5, 16 - std::sin(r) * 3.5));
    }
}

void drawCard(QPainter &p)
{
    // a network card: board, chips, gold contacts and the bracket with its socket
    box(p, 5, 6, 25, 17, vgrad(6, 23, rgb(0x3aa35a), rgb(0x1f7a3c)));
    fill(p, 10, 9, 7, 7, rgb(0x20242b));
    fill(p, 19, 10, 6, 4, rgb(0x20242b));
    p.setPen(pen(rgb(0xd9c36a), 0.8));
    for (int y = 17; y < 22; y += 2)
        p.drawLine(QPointF(9, y + 0.5), QPointF(27, y + 0.5));
    // Eight gold contacts hang below the board every second column from column 8.
    for (int k = 0; k < 8; ++k)
        fill(p, 8 + k * 2, 23, 1, 3, rgb(0xe8c24a));
    box(p, 1, 3, 5, 24, vgrad(3, 27, rgb(0xe2e6ec), rgb(0xa0a8b4)));
    box(p, 2, 9, 4, 5, rgb(0x2a2f38));
}

void printerBody(QPainter &p, int x, int y, int w, int h)
{
    // The dark slot 3 pixels inside the top edge is the paper slot.
    box(p, x, y, w, h, vgrad(y, y + h, rgb(0xeef0f3), rgb(0xa9b0ba)), 1.5);
    fill(p, x + 3, y + 3, w - 6, 2, rgb(0x3a404b));
}

void drawPrinter(QPainter &p)
{
    // paper waiting at the back
    box(p, 8, 2, 16, 12, rgb(0xffffff));
    p.setPen(pen(rgb(0x9aa3b0), 0.8));
    for (int y = 5; y < 12; y += 2)
        p.drawLine(QPointF(10, y + 0.5), QPointF(22, y + 0.5));
    printerBody(p, 2, 11, 28, 12);
    led(p, 25, 17, rgb(0x3cff5a));
    // the printed sheet coming out in front
    poly(p, {QPointF(8.5, 20.5), QPointF(23.5, 20.5), QPointF(25.5, 29.5), QPointF(6.5, 29.5)},
         rgb(0xffffff));
    p.setPen(pen(rgb(0x2c6fd1), 0.9));
    p.drawLine(QPointF(10, 23.5), QPointF(21, 23.5));
    p.setPen(pen(rgb(0xe04b3a), 0.9));
    p.drawLine(QPointF(10, 26.5), QPointF(19, 26.5));
}

void drawPlotter(QPainter &p)
{
    // a wide machine on legs, a long sheet with a drawing hanging in front
    polyline(p, {QPointF(4, 14), QPointF(3, 30)}, pen(kInk, 2));
    polyline(p, {QPointF(28, 14), QPointF(29, 30)}, pen(kInk, 2));
    polyline(p, {QPointF(3.5, 27), QPointF(28.5, 27)}, pen(kInk, 1));
    poly(p, {QPointF(7.5, 11.5), QPointF(24.5, 11.5), QPointF(24.5, 24.5), QPointF(7.5, 24.5)},
         rgb(0xffffff));
    QPainterPath curve;
    curve.moveTo(9, 22);
    curve.cubicTo(12, 13, 15, 24, 18, 17);
    curve.cubicTo(20, 13, 22, 16, 23, 14);
    p.setPen(pen(rgb(0xe04b3a), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(pen(rgb(0x2c6fd1), 1));
    p.drawLine(QPointF(9, 20), QPointF(23, 20));
    box(p, 0, 5, 32, 8, vgrad(5, 13, rgb(0xe7eaee), rgb(0x8f98a5)), 1.5);
    fill(p, 3, 9, 26, 1, rgb(0x3a404b));
    // the pen carriage
    box(p, 12, 8, 5, 4, rgb(0x2c6fd1));
}

void drawScanner(QPainter &p)
{
    // a flatbed with its lid lifted and the light bar shining
    poly(p, {QPointF(1.5, 19.5), QPointF(24.5, 19.5), QPointF(30.5, 13.5), QPointF(7.5, 13.5)},
         rgb(0x1f232b));
    // light bar across the glass
    p.setPen(pen(rgb(0x8df2ff), 2));
    p.drawLine(QPointF(12, 18), QPointF(17, 14.5));
    // lid, raised
    poly(p, {QPointF(7.5, 13.5), QPointF(30.5, 13.5), QPointF(26.5, 2.5), QPointF(4.5, 2.5)},
         vgrad(2, 14, rgb(0xeef0f3), rgb(0xb8bfc9)));
    p.setPen(pen(rgb(0x8d96a3), 0.8));
    p.drawLine(QPointF(9, 6.5), QPointF(24, 6.5));
    // body
    box(p, 1, 19, 24, 8, vgrad(19, 27, rgb(0xe3e6ea), rgb(0x9aa3b0)), 1);
    // This right side face joins the body's front to the glass's far edge.
    poly(p, {QPointF(24.5, 19.5), QPointF(30.5, 13.5), QPointF(30.5, 21.5), QPointF(24.5, 26.5)},
         rgb(0x8d96a3));
    led(p, 4, 23, rgb(0x3cff5a));
    fill(p, 7, 23, 10, 1, rgb(0x6b7380));
}

void drawFax(QPainter &p)
{
    // received sheet
    box(p, 13, 1, 14, 12, rgb(0xffffff));
    p.setPen(pen(rgb(0x5a6270), 0.8));
    for (int y = 3; y < 11; y += 2)
        p.drawLine(QPointF(15, y + 0.5), QPointF(y == 9 ? 21 : 25, y + 0.5));
    // body
    box(p, 1, 10, 30, 16, vgrad(10, 26, rgb(0xeceae2), rgb(0xb0aa98)), 1.5);
    // handset on the left
    box(p, 2, 9, 8, 16, vgrad(9, 25, rgb(0x4b515c), rgb(0x262a31)), 3);
    // keypad
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            fill(p, 13 + c * 3, 16 + r * 3, 2, 2, rgb(0x4b515c));
    fill(p, 23, 15, 6, 3, rgb(0x9ec7a0));
    fill(p, 13, 12, 16, 1, rgb(0x3a404b));
}

void drawTelephone(QPainter &p)
{
    // base
    poly(p, {QPointF(7.5, 12.5), QPointF(24.5, 12.5), QPointF(29.5, 28.5), QPointF(2.5, 28.5)},
         vgrad(12, 29, rgb(0xf06a4a), rgb(0xb33a22)));
    // keypad
    fill(p, 10, 17, 12, 9, rgb(0xf3eee4));
    // Nine keys sit on a 3 by 3 grid, 4 columns and 3 rows apart.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            fill(p, 11 + c * 4, 18 + r * 3, 2, 2, rgb(0x3a404b));
    // handset resting on top
    handset(p, 1.5, 3.5, 30.5, 12.5, rgb(0xf3856a), rgb(0xb33a22));
}

void drawCommTower(QPainter &p)
{
    // lattice mast
    polyline(p, {QPointF(16, 6), QPointF(8, 30.5)}, pen(kInk, 2));
    polyline(p, {QPointF(16, 6), QPointF(24, 30.5)}, pen(kInk, 2));
    const double ys[] = {10, 15, 20, 25, 30};
    // This gives the half-width of the mast at row y. The legs spread 8 columns over the 24.5 rows
    // from row 6, so at row 30 it is about 7.84.
    auto half = [](double y) { return (y - 6) * 8 / 24.5; };
    p.setPen(pen(rgb(0x3a404b), 1.1));
    // Between each pair of brace rows the loop draws an X and a horizontal bar at the upper row;
    // five rows give four bays.
    for (int i = 0; i + 1 < 5; ++i) {
        const double y0 = ys[i], y1 = ys[i + 1];
        p.drawLine(QPointF(16 - half(y0), y0), QPointF(16 + half(y1), y1));
        p.drawLine(QPointF(16 + half(y0), y0), QPointF(16 - half(y1), y1));
        p.drawLine(QPointF(16 - half(y0), y0), QPointF(16 + half(y0), y0));
    }
    // The antenna stands on the mast's apex, from row 7 up to row 2.
    antenna(p, 16, 7, 2, 1.8, 5, 9);
}

void drawSatellite(QPainter &p)
{
    // All coordinates after this are relative to the image centre and tilted 35 degrees; restore
    // puts the painter back for the badge.
    p.save();
    p.translate(16, 16);
    p.rotate(-35);
    // solar wings
    for (int side : {-1, 1}) {
        // The wings cover x -15.5..-4.5 and 4.5..15.5 around a body 7 wide. The two short lines
        // drawn after the loop, with the 1.2 pen the loop leaves set, join them.
        const double x0 = side < 0 ? -15.5 : 4.5;
        p.setPen(ink());
        p.setBrush(hgrad(x0, x0 + 11, rgb(0x3d7be0), rgb(0x1a3f8f)));
        p.drawRect(QRectF(x0, -4.5, 11, 9));
        p.setPen(pen(rgb(0x9ec3ff), 0.7));
        for (double x = x0 + 2.75; x < x0 + 11; x += 2.75)
            p.drawLine(QPointF(x, -4), QPointF(x, 4));
        p.drawLine(QPointF(x0, 0), QPointF(x0 + 11, 0));
        p.setPen(pen(kInk, 1.2));
    }
    p.drawLine(QPointF(-4.5, 0), QPointF(-3.5, 0));
    p.drawLine(QPointF(3.5, 0), QPointF(4.5, 0));
    // body wrapped in gold foil
    p.setPen(ink());
    p.setBrush(vgrad(-5, 5, rgb(0xffd86a), rgb(0xc08a10)));
    p.drawRect(QRectF(-3.5, -5.5, 7, 11));
    // dish on the body
    p.setBrush(rgb(0xeef0f3));
    // drawChord also takes sixteenths of a degree. Starting at 180 degrees and sweeping 180 keeps
    // the lower half of the ellipse, a bowl under the body.
    p.drawChord(QRectF(-3.5, 3.5, 7, 6), 180 * 16, 180 * 16);
    p.restore();
}

void drawSatelliteDish(QPainter &p)
{
    // stand
    poly(p, {QPointF(6.5, 30.5), QPointF(17.5, 30.5), QPointF(14.5, 26.5), QPointF(9.5, 26.5)}, rgb(0x8d96a3));
    polyline(p, {QPointF(12, 27), QPointF(15, 18)}, pen(kInk, 2.4));
    // the dish, turned towards the sky
    p.save();
    // The dish is built around the origin, then moved to (17, 14) and turned 40 degrees. The waves
    // are drawn after restore, in image coordinates, opening at 45 degrees towards the upper
    // right.
    p.translate(17, 14);
    p.rotate(40);
    QPainterPath dish;
    dish.moveTo(-11, 0);
    dish.cubicTo(-8, 9, 8, 9, 11, 0);
    dish.closeSubpath();
    p.setPen(ink());
    p.setBrush(vgrad(-1, 8, rgb(0xf4f6f9), rgb(0xa9b0ba)));
    p.drawPath(dish);
    p.setBrush(rgb(0xdfe4ea));
    p.drawEllipse(QRectF(-11, -2, 22, 4));
    // feed arm and receiver
    p.setPen(pen(kInk, 1.2));
    p.drawLine(QPointF(0, 1), QPointF(0, -8));
    p.setPen(ink());
    p.setBrush(rgb(0x5a6270));
    p.drawRect(QRectF(-1.5, -10.5, 3, 3));
    p.restore();
    waves(p, 24.5, 6.5, 45, {3.5, 6.5}, kWaves, 1.6);
}

void drawNetwork(QPainter &p)
{
    // the usual cloud, with connected nodes inside
    QPainterPath cloud;
    cloud.addEllipse(QPointF(9, 17), 7.5, 6.5);
    cloud.addEllipse(QPointF(16, 11), 8, 7.5);
    cloud.addEllipse(QPointF(24, 16), 6.5, 6);
    cloud.addRoundedRect(QRectF(3, 15, 26, 10), 5, 5);
    // With winding fill, simplified() merges the overlapping ellipses and rectangle into one
    // outline, so the pen strokes only the cloud's border and not the seams inside it.
    cloud.setFillRule(Qt::WindingFill);
    cloud = cloud.simplified();
    p.setPen(ink());
    p.setBrush(vgrad(3, 25, rgb(0xffffff), rgb(0xa8d2f7)));
    p.drawPath(cloud);
    const QPointF n[] = {QPointF(9, 19), QPointF(16, 10), QPointF(22, 18)};
    p.setPen(pen(rgb(0x1a56c4), 1.4));
    p.drawLine(n[0], n[1]);
    p.drawLine(n[1], n[2]);
    p.drawLine(n[0], n[2]);
    p.setPen(ink());
    p.setBrush(rgb(0x1f6fd0));
    for (const QPointF &c : n)
        p.drawEllipse(c, 2.3, 2.3);
}

void windows(QPainter &p, int x, int y, int w, int h, int stepX, int stepY, const QColor &c)
{
    // A dot is placed only where it fits inside the w by h area. For windows(p, 21, 8, 5, 20, 2,
    // 3, ...) that gives columns 21, 23 and 25 and rows 8, 11, 14, 17, 20, 23 and 26.
    for (int yy = y; yy + 1 <= y + h; yy += stepY)
        for (int xx = x; xx + 1 <= x + w; xx += stepX)
            fill(p, xx, yy, 1, 1, c);
}

void drawCity(QPainter &p)
{
    // a skyline of tall buildings
    const QColor lit = rgb(0xffe27a);
    // The back buildings are drawn first and the front ones over them; the single pixel at row 0
    // tops the tallest tower.
    box(p, 19, 6, 8, 25, vgrad(6, 31, rgb(0x8aa4c4), rgb(0x4a6486)));
    windows(p, 21, 8, 5, 20, 2, 3, lit);
    box(p, 8, 1, 9, 30, vgrad(1, 31, rgb(0x9fb6d3), rgb(0x566f92)));
    windows(p, 10, 3, 6, 26, 2, 3, lit);
    fill(p, 12, 0, 1, 1, kInk);
    box(p, 1, 12, 8, 19, vgrad(12, 31, rgb(0x7b94b4), rgb(0x3d5575)));
    windows(p, 3, 14, 4, 15, 2, 3, lit);
    box(p, 26, 15, 6, 16, vgrad(15, 31, rgb(0x6f88a8), rgb(0x38506f)));
    windows(p, 28, 17, 3, 12, 2, 3, lit);
    fill(p, 0, 30, 32, 1, kInk);
}

void house(QPainter &p, double x, double y, double w, double h, const QColor &wall, const QColor &roof)
{
    // The roof is 0.55 of the width tall and overhangs the wall by one pixel on each side. For
    // house(p, 22, 8, 9, 12, ...) the wall starts about 5 rows below the roof's peak.
    const double roofH = w * 0.55;
    poly(p, {QPointF(x + 0.5, y + roofH + 0.5), QPointF(x + w - 0.5, y + roofH + 0.5),
             QPointF(x + w - 0.5, y + h - 0.5), QPointF(x + 0.5, y + h - 0.5)},
         wall);
    poly(p, {QPointF(x - 1, y + roofH + 1), QPointF(x + w / 2.0, y + 0.5), QPointF(x + w + 1, y + roofH + 1)}, roof);
}

void drawTown(QPainter &p)
{
    // houses with red roofs around a church with its spire
    house(p, 22, 8, 9, 12, rgb(0xefe3c4), rgb(0xb83a24));
    box(p, 12, 11, 8, 20, vgrad(11, 31, rgb(0xf1e6cc), rgb(0xc7b28a)));
    poly(p, {QPointF(11, 11.5), QPointF(16, 0.5), QPointF(21, 11.5)}, rgb(0x4f6a8f));
    fill(p, 15, 14, 2, 5, kInk);
    fill(p, 14, 15, 4, 2, kInk);
    fill(p, 14, 24, 4, 6, rgb(0x6b4526));
    house(p, 1, 13, 11, 18, rgb(0xf5efe0), rgb(0xd0452c));
    fill(p, 4, 22, 4, 4, rgb(0x5a8fd0));
    fill(p, 25, 15, 3, 3, rgb(0x5a8fd0));
}

// One entry per device picture. base names both GIF files and the sheet caption, and draw paints
// the device on a transparent kSize square.
struct Picture
{
    const char *base;
    void (*draw)(QPainter &);
};

// The table's order is the order in which files are written and the order of the cells on the
// sheet, read row by row.
const Picture kPictures[] = {
    {"Server", drawServer},
    {"WorkStation", drawWorkStation},
    {"WorkStationSmall", drawWorkStationSmall},
    {"Computer", drawComputer},
    {"Laptop", drawLaptop},
    {"InternetServer", drawInternetServer},
    {"MailServer", drawMailServer},
    {"Router", drawRouter},
    {"TerminalServer", drawTerminalServer},
    {"MiniComputer", drawMiniComputer},
    {"PDA", drawPDA},
    {"SharedResource", drawSharedResource},
    {"Folder", drawFolder},
    {"InternetShortcut", drawInternetShortcut},
    {"Hub", drawHub},
    {"Bridge", drawBridge},
    {"Multiplexer", drawMultiplexer},
    {"Repeater", drawRepeater},
    {"Firewall", drawFirewall},
    {"MainFrame", drawMainFrame},
    {"Modem", drawModem},
    {"Card", drawCard},
    {"Printer", drawPrinter},
    {"Plotter", drawPlotter},
    {"Scanner", drawScanner},
    {"Fax", drawFax},
    {"Telephone", drawTelephone},
    {"CommTower", drawCommTower},
    {"Satellite", drawSatellite},
    {"SatelliteDish", drawSatelliteDish},
    {"Network", drawNetwork},
    {"City", drawCity},
    {"Town", drawTown},
    {"Switch", drawSwitch},
    {"FiberConverter", drawFiberConverter},
    {"RadioModem", drawRadioModem},
};

// ---- states ---------------------------------------------------------------

// A down device loses its colours: grey of its own brightness, a little less
// contrast, so the outline still carries the shape.
void greyOut(QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = row[x];
            // Integer weights 30, 59 and 11 percent give the brightness. The mapping into 52..225
            // lowers the contrast; for example pure red gives lum 76 and grey 103. The function
            // writes QRgb directly, so it expects an unpremultiplied 32-bit image such as the ones
            // harden and greyCopy produce.
            const int lum = (qRed(c) * 30 + qGreen(c) * 59 + qBlue(c) * 11) / 100;
            const int g = 52 + lum * 68 / 100;
            row[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
}

// Alive: a round green badge with a tick. Down: a larger square red badge
// with a cross. Both sit in the bottom-right corner, cut out of the device by
// a transparent ring so they read on any picture.
void badge(QPainter &p, bool alive)
{
    p.save();
    if (alive) {
        const QPointF c(26, 26);
        // Clear mode erases everything under the disc, including the device, whatever the brush.
        // The badge of radius 5.2 then leaves a transparent ring about 1.3 pixels wide around it.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(c, 6.5, 6.5);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(ink());
        p.setBrush(vgrad(20, 31, rgb(0x4fd64f), rgb(0x128a1e)));
        p.drawEllipse(c, 5.2, 5.2);
        // A square cap and mitre join keep the tick's ends and corner sharp at this small size.
        polyline(p, {QPointF(23.2, 26.2), QPointF(25.4, 28.4), QPointF(29, 23.8)},
                 QPen(Qt::white, 1.9, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // This clears the 13 by 13 square at columns and rows 19..31, one pixel larger than the
        // red box from 20. The one cleared pixel column and row on the left and top form the gap.
        p.fillRect(QRect(19, 19, 13, 13), Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        box(p, 20, 20, 12, 12, vgrad(20, 32, rgb(0xff5a4a), rgb(0xb01a10)));
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(23, 23), QPointF(29, 29));
        p.drawLine(QPointF(29, 23), QPointF(23, 29));
    }
    p.restore();
}

// GIF has no partial transparency: pixels at least half covered become
// opaque in their own colour, the rest transparent.
QImage harden(const QImage &src)
{
    // After conversion the colour channels are no longer premultiplied, so a kept edge pixel shows
    // its full colour rather than a darkened one.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qAlpha(row[x]) >= 128 ? (row[x] | 0xff000000u) : 0u;
    }
    return img;
}

QImage render(const Picture &pic, bool alive)
{
    // The painter needs a premultiplied image. The braces end each QPainter before the image is
    // hardened or replaced.
    QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        pic.draw(p);
    }
    // The device is hardened and greyed before the badge is painted, so the red badge of a down
    // device keeps its colour.
    img = harden(img);
    if (!alive)
        greyOut(img);
    // Painting the badge needs the premultiplied format again; the pixels are already fully opaque
    // or transparent, so the conversion does not change them.
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        badge(p, alive);
    }
    // The second hardening is needed because the badge's antialiased edges and the cleared ring
    // leave partial alpha again.
    img = harden(img);
    // The bottom-left pixel stays background: it is what a still copy of the
    // picture would be keyed on.
    if (qAlpha(img.pixel(0, kSize - 1)) != 0)
        std::fprintf(stderr, "picgen: %s: bottom-left pixel is not background\n", pic.base);
    // A bottom-left pixel that is not background only produces a warning; the picture is still
    // returned and written.
    return img;
}

// ---- GIF output -------------------------------------------------------------

// Reduces the opaque colours to at most `limit` by median cut; returns the
// palette and fills `index` per pixel (-1 for transparent).
std::vector<QRgb> palette(const QImage &img, int limit, std::vector<int> &index)
{
    // Distinct opaque colours are counted, with the alpha byte forced to 255 so the colour alone
    // is the key; fully transparent pixels are skipped.
    std::map<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)))
                ++count[img.pixel(x, y) | 0xff000000u];
    std::vector<std::vector<std::pair<QRgb, int>>> boxes(1);
    for (const auto &e : count)
        boxes[0].push_back(e);
    auto channel = [](QRgb c, int ch) { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); };
    // Each pass splits one box into two until there are limit boxes or nothing is left to split.
    while (int(boxes.size()) < limit) {
        // split the box with the widest channel range
        int best = -1, bestRange = 0, bestCh = 0;
        for (int b = 0; b < int(boxes.size()); ++b) {
            // A box with one colour cannot be split. Any box with two or more colours has some
            // channel range above 0, because the keys differ only in red, green or blue.
            if (boxes[b].size() < 2)
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                int lo = 255, hi = 0;
                for (const auto &e : boxes[b]) {
                    lo = std::min(lo, channel(e.first, ch));
                    hi = std::max(hi, channel(e.first, ch));
                }
                if (hi - lo > bestRange) {
                    best = b;
                    bestRange = hi - lo;
                    bestCh = ch;
                }
            }
        }
        // No box with a positive range means every box holds a single colour, so each colour can
        // get a slot of its own.
        if (best < 0)
            break;
        auto &bx = boxes[best];
        std::sort(bx.begin(), bx.end(), [&](const auto &a, const auto &b) {
            const int ca = channel(a.first, bestCh), cb = channel(b.first, bestCh);
            // Ties on the channel are broken by the full colour value, so the split, and the
            // palette with it, does not depend on sort order.
            return ca != cb ? ca < cb : a.first < b.first;
        });
        // The box is halved by the number of distinct colours, not by pixel count. The lower half
        // stays in place and the upper half becomes a new box.
        const std::size_t half = bx.size() / 2;
        std::vector<std::pair<QRgb, int>> upper(bx.begin() + half, bx.end());
        bx.resize(half);
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> colours;
    std::map<QRgb, int> slot;
    for (const auto &bx : boxes) {
        // A box is empty only when the image has no opaque pixel at all; the palette is then
        // empty.
        if (bx.empty())
            continue;
        long r = 0, g = 0, b = 0, n = 0;
        for (const auto &e : bx) {
            r += long(qRed(e.first)) * e.second;
            g += long(qGreen(e.first)) * e.second;
            b += long(qBlue(e.first)) * e.second;
            n += e.second;
        }
        for (const auto &e : bx)
            slot[e.first] = int(colours.size());
        // Each box's colour is the pixel-weighted mean, rounded. A box with (10,0,0) three times
        // and (20,0,0) once gives red (50 + 2) / 4 = 13.
        colours.push_back(qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n)));
    }
    // Transparent pixels keep -1. Every opaque colour was given a slot above, so the slot lookup
    // always finds an entry.
    index.assign(std::size_t(img.width() * img.height()), -1);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)))
                index[std::size_t(y * img.width() + x)] = slot[img.pixel(x, y) | 0xff000000u];
    return colours;
}

bool writeGif(const QImage &img, const QString &path)
{
    std::vector<int> index;
    // The limit is 255 so that, with slot 0 reserved for transparency, the table never needs more
    // than 256 entries.
    const std::vector<QRgb> colours = palette(img, 255, index);
    // slot 0 is the transparent one
    int mapSize = 2;
    // GIF colour tables come in power-of-two sizes, so this picks the smallest one, at least 2,
    // holding the colours plus slot 0. For 37 colours it needs 38 and gives 64; unused entries
    // stay white.
    while (mapSize < int(colours.size()) + 1)
        mapSize *= 2;
    std::vector<GifColorType> map(std::size_t(mapSize), GifColorType{255, 255, 255});
    for (std::size_t i = 0; i < colours.size(); ++i)
        map[i + 1] = GifColorType{GifByteType(qRed(colours[i])), GifByteType(qGreen(colours[i])),
                                  GifByteType(qBlue(colours[i]))};
    ColorMapObject *cmap = GifMakeMapObject(mapSize, map.data());
    int err = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
    if (!gif || !cmap) {
        std::fprintf(stderr, "picgen: cannot write %s: %s\n", qPrintable(path), GifErrorString(err));
        GifFreeMapObject(cmap);
        return false;
    }
    // Requests the GIF89a format, which the graphics control extension carrying transparency
    // belongs to.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, img.width(), img.height(), 8, 0, cmap) == GIF_OK;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    // Palette slot 0 is marked transparent, matching the index shift below.
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    const std::size_t extLen = EGifGCBToExtension(&gcb, ext);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLen), ext) == GIF_OK;
    // The image covers the whole screen, has no local colour table and is not interlaced, so lines
    // go out top to bottom.
    ok = ok && EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(std::size_t(img.width()));
    for (int y = 0; ok && y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            line[std::size_t(x)] = GifPixelType(index[std::size_t(y * img.width() + x)] + 1);
        ok = EGifPutLine(gif, line.data(), img.width()) == GIF_OK;
    }
    // The file is closed even after an earlier failure; a failed close also counts as failure.
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    GifFreeMapObject(cmap);
    if (!ok)
        std::fprintf(stderr, "picgen: writing %s failed\n", qPrintable(path));
    return ok;
}

// ---- contact sheet ----------------------------------------------------------

QImage greyCopy(const QImage &src)
{
    // Converting to unpremultiplied 32-bit first is what greyOut's direct pixel writes expect.
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    greyOut(img);
    return img;
}

bool writeSheet(const QString &outDir, const QString &sheetPath)
{
    const int cols = 3, zoom = 3;
    // A cell holds three groups side by side: actual size at 136 columns, three times enlarged at
    // 208, and grey at double size at 152, 496 in all. With 36 pictures in 3 columns that makes 12
    // rows of 122 pixels.
    const int cellW = 4 * kSize + 8 + 2 * kSize * zoom + 16 + 2 * 2 * kSize + 24, cellH = kSize * zoom + 26;
    const int count = int(std::size(kPictures));
    const int rows = (count + cols - 1) / cols;
    QImage sheet(cols * cellW + 10, rows * cellH + 10, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(rgb(0xf4f4f4));
    QPainter p(&sheet);
    QFont font;
    font.setPixelSize(12);
    p.setFont(font);
    // The teal stands for the default map background that the pictures are checked against.
    const QColor mapBackground(0, 128, 128);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const int x0 = 5 + (i % cols) * cellW, y0 = 5 + (i / cols) * cellH;
        // The pictures are read back from the written files, so the sheet shows exactly what was
        // stored. A file that cannot be loaded is reported, leaves its cell empty and makes the
        // result false.
        const QImage on(outDir + "/On/" + kPictures[i].base + ".gif");
        const QImage off(outDir + "/Off/" + kPictures[i].base + ".gif");
        if (on.isNull() || off.isNull()) {
            std::fprintf(stderr, "picgen: cannot read back %s\n", kPictures[i].base);
            ok = false;
            continue;
        }
        p.setPen(Qt::black);
        p.drawText(QPointF(x0 + 2, y0 + 14), QString::fromLatin1(kPictures[i].base));
        int x = x0;
        const int y = y0 + 20;
        // at their size on the map background and on white
        p.fillRect(QRect(x, y, 2 * kSize + 8, 2 * kSize + 8), mapBackground);
        p.drawImage(x + 2, y + 2, on);
        p.drawImage(x + kSize + 6, y + 2, off);
        p.fillRect(QRect(x, y + kSize + 6, 2 * kSize + 8, kSize + 2), Qt::white);
        p.drawImage(x + 2, y + kSize + 6, on);
        p.drawImage(x + kSize + 6, y + kSize + 6, off);
        x += 2 * kSize + 16;
        // enlarged, pixel for pixel
        p.fillRect(QRect(x, y, 2 * kSize * zoom + 8, kSize * zoom), mapBackground);
        // drawImage into a larger rectangle scales without smoothing, since no smooth-transform
        // hint is set, so every pixel becomes a 3 by 3 block.
        p.drawImage(QRect(x, y, kSize * zoom, kSize * zoom), on);
        p.drawImage(QRect(x + kSize * zoom + 8, y, kSize * zoom, kSize * zoom), off);
        x += 2 * kSize * zoom + 16;
        // without colour at all: the states must still differ
        p.fillRect(QRect(x, y, 4 * kSize + 6, 2 * kSize), Qt::white);
        // Both states lose their colour here, so only the badges' shapes, round with a tick or
        // square with a cross, can tell them apart.
        p.drawImage(QRect(x, y, 2 * kSize, 2 * kSize), greyCopy(on));
        p.drawImage(QRect(x + 2 * kSize + 6, y, 2 * kSize, 2 * kSize), greyCopy(off));
    }
    p.end();
    // The file format follows the extension of the path given with --sheet.
    if (!sheet.save(sheetPath)) {
        std::fprintf(stderr, "picgen: cannot write %s\n", qPrintable(sheetPath));
        return false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing needs no screen; the sheet's captions only need fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication must exist before any painting or font use; an offscreen platform is chosen
    // only when the caller has set none.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString sheet;
    // --sheet takes the next argument as the sheet path and both are removed. For "out --sheet
    // s.png" that leaves args ["out"]. A trailing --sheet with nothing after it stays in args, so
    // the count check below prints the usage and exits with 2.
    const int s = int(args.indexOf(QStringLiteral("--sheet")));
    if (s >= 0 && s + 1 < args.size()) {
        sheet = args[s + 1];
        args.remove(s, 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvel-picgen OUT_DIR [--sheet FILE.png]\n");
        return 2;
    }
    const QString out = args[0];
    // A failed mkpath makes the result false, but writing is still attempted for every picture.
    bool ok = QDir().mkpath(out + "/On") && QDir().mkpath(out + "/Off");
    for (const Picture &pic : kPictures) {
        // The write comes before && ok so that it still runs after an earlier failure; every file
        // is attempted, and any failure makes the exit code 1.
        ok = writeGif(render(pic, true), out + "/On/" + pic.base + ".gif") && ok;
        ok = writeGif(render(pic, false), out + "/Off/" + pic.base + ".gif") && ok;
    }
    // The sheet is drawn only when every file was written, since it reads them back from disk.
    if (ok && !sheet.isEmpty())
        ok = writeSheet(out, sheet);
    return ok ? 0 : 1;
}
