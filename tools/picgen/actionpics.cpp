// Draws the pictures of the main window's commands and writes them as PNG
// files: <out>/24/<name>.png for tool buttons and <out>/16/<name>.png for
// menus, both from the same drawing on a 24-unit grid.
//
//   quorvel-actionpics OUT_DIR [--sheet FILE.png]
//
// --sheet renders every written file, read back from disk, on a light and a
// dark tool bar background, at both sizes and enlarged, so a person can
// check them all at once.
//
// One style throughout: a dark outline around flat shapes with a soft top
// light, one accent colour per meaning (green adds or starts, red removes or
// stops, amber warns or holds, blue acts on the map), and a small badge in
// the lower right corner where a picture qualifies another.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The palette: kInk outlines everything, and each accent pairs a light shade for the top of a
// gradient with a darker one for the bottom.
const QColor kInk(34, 40, 52);
const QColor kPaper(252, 252, 250);
const QColor kPaperShade(214, 220, 228);
const QColor kBlue(47, 109, 181);
const QColor kBlueLight(120, 170, 230);
const QColor kGreen(52, 150, 62);
const QColor kGreenLight(130, 205, 120);
const QColor kRed(200, 58, 48);
const QColor kRedLight(240, 130, 115);
const QColor kAmber(232, 168, 36);
const QColor kAmberLight(250, 214, 120);
const QColor kSteel(150, 160, 174);
const QColor kSteelLight(222, 228, 236);

// The default outline width in 24-unit grid coordinates; at 16 pixels it is scaled down with
// everything else.
constexpr double kLine = 1.4;

// Round caps and joins keep thick strokes and corners soft at these small sizes.
QPen ink(double w = kLine)
{
    return QPen(kInk, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPen pen(const QColor &c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Both x values are 0, so the gradient varies only along y, from top at y0 to bottom at y1.
QLinearGradient shade(double y0, double y1, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A body filled top light to bottom colour, outlined.
void body(QPainter &p, const QPainterPath &path, const QColor &light, const QColor &dark)
{
    // The gradient spans the path's own bounding rectangle, so every shape runs the full
    // light-to-dark range whatever its height or position.
    const QRectF r = path.boundingRect();
    p.setPen(ink());
    p.setBrush(shade(r.top(), r.bottom(), light, dark));
    p.drawPath(path);
}

// Shapes get slightly rounded corners unless the caller passes another radius.
QPainterPath rect(double x, double y, double w, double h, double radius = 1.2)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    return path;
}

// Closing the subpath makes the outline also join the last point back to the first.
QPainterPath polygon(std::initializer_list<QPointF> pts)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(pts)));
    path.closeSubpath();
    return path;
}

void line(QPainter &p, QPointF a, QPointF b, const QPen &pn)
{
    p.setPen(pn);
    p.drawLine(a, b);
}

// ---- parts ------------------------------------------------------------------

// A sheet of paper with a folded corner.
void sheet(QPainter &p, double x, double y, double w, double h, bool lines = true)
{
    // The folded corner is 5 units square; for sheet(3, 2, 15, 19) the fold runs from (13, 2) to
    // (18, 7), and the flap is drawn over it afterwards.
    const double f = 5;
    body(p, polygon({{x, y}, {x + w - f, y}, {x + w, y + f}, {x + w, y + h}, {x, y + h}}), kPaper, kPaperShade);
    p.setPen(ink(1.0));
    p.setBrush(kPaperShade);
    p.drawPath(polygon({{x + w - f, y}, {x + w - f, y + f}, {x + w, y + f}}));
    if (lines) {
        // Text lines start 7 below the top and repeat every 3 units while more than 2 units above
        // the bottom; for y 2 and height 19 they fall at 9, 12, 15 and 18.
        for (double ly = y + 7; ly < y + h - 2; ly += 3)
            line(p, {x + 2.5, ly}, {x + w - 3, ly}, pen(kSteel, 1.0));
    }
}

// A round badge in the lower right corner holding a sign.
void badge(QPainter &p, const QColor &light, const QColor &dark, const std::function<void(QPainter &)> &sign)
{
    // The badge circle is centred at (17.5, 17.5) with radius 5.8, so it reaches from 11.7 to 23.3
    // and stays inside the 24-unit grid. The sign is drawn after it, in the same coordinates.
    QPainterPath c;
    c.addEllipse(QPointF(17.5, 17.5), 5.8, 5.8);
    body(p, c, light, dark);
    sign(p);
}

void plusSign(QPainter &p)
{
    // Each arm reaches 3.2 from the centre, well inside the badge's 5.8 radius.
    line(p, {17.5, 14.3}, {17.5, 20.7}, pen(Qt::white, 2.0));
    line(p, {14.3, 17.5}, {20.7, 17.5}, pen(Qt::white, 2.0));
}

void plusBadge(QPainter &p)
{
    badge(p, kGreenLight, kGreen, plusSign);
}

// A flat monitor on a stand.
void monitor(QPainter &p, double x, double y, double w, double h)
{
    // The order matters. The neck starts 0.5 inside the screen's bottom edge and is drawn first,
    // so the frame covers its top. The foot lies 2.5 below the frame.
    const double cx = x + w / 2;
    body(p, rect(cx - 1.5, y + h - 0.5, 3, 3, 0.3), kSteelLight, kSteel);
    body(p, rect(cx - 5, y + h + 2.5, 10, 2, 0.6), kSteelLight, kSteel);
    body(p, rect(x, y, w, h, 1.5), kSteelLight, kSteel);
    // The screen gradient runs diagonally from top-left to bottom-right, unlike body's vertical
    // ones.
    QLinearGradient g(x, y, x + w, y + h);
    g.setColorAt(0, kBlueLight);
    g.setColorAt(1, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The glass is inset by 2 on every side, so the steel frame shows around it, and it has no
    // outline of its own.
    p.drawRect(QRectF(x + 2, y + 2, w - 4, h - 4));
}

// A gear centred on c.
void gear(QPainter &p, QPointF c, double r, const QColor &light, const QColor &dark)
{
    QPainterPath path;
    const int teeth = 8;
    // The loop walks 16 segments of pi/8 each, alternating a tooth at full radius with a gap at
    // 0.74 of it. Segment 0 spans -pi/16 to pi/16 at radius r, so a tooth is centred on the
    // positive x axis.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const double rr = i % 2 == 0 ? r : r * 0.74;
        const QPointF p0 = c + QPointF(std::cos(a0) * rr, std::sin(a0) * rr);
        const QPointF p1 = c + QPointF(std::cos(a1) * rr, std::sin(a1) * rr);
        // Only the first point starts the path. Each later segment is joined with a straight line,
        // and those joins form the tooth flanks where the radius changes.
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    QPainterPath hole;
    // The hole is cut out of the path, not painted over it, so whatever lies under the gear shows
    // through.
    hole.addEllipse(c, r * 0.32, r * 0.32);
    body(p, path.subtracted(hole), light, dark);
}

// An arrow head at tip pointing along the angle (radians).
void arrowHead(QPainter &p, QPointF tip, double angle, double size, const QColor &fill)
{
    // back runs size units along the angle and side is 0.7 of that across it, so the triangle's
    // base lies size units behind the tip and is 1.4 times size wide.
    const QPointF back(std::cos(angle) * size, std::sin(angle) * size);
    const QPointF side(-std::sin(angle) * size * 0.7, std::cos(angle) * size * 0.7);
    p.setPen(ink(1.0));
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({tip, tip - back + side, tip - back - side}));
}

// A thick curved arrow along an arc (degrees, Qt's counter-clockwise
// angles), ending in a head.
void arcArrow(QPainter &p, QRectF r, double start, double span, const QColor &c)
{
    QPainterPath path;
    // arcMoveTo puts the start on the arc without drawing a line from the origin to it.
    path.arcMoveTo(r, start);
    path.arcTo(r, start, span);
    p.setBrush(Qt::NoBrush);
    // The arc is stroked twice, wide ink and then narrower colour on top, which leaves a 1-unit
    // outline on each side of a 2.2-unit band. The straight arrow and other lines use the same
    // trick.
    p.setPen(pen(kInk, 4.2));
    p.drawPath(path);
    p.setPen(pen(c, 2.2));
    p.drawPath(path);
    const double end = (start + span) * M_PI / 180;
    const QPointF centre = r.center();
    // y is subtracted because Qt's arc angles run counter-clockwise while screen y grows downward.
    const QPointF tip(centre.x() + std::cos(end) * r.width() / 2, centre.y() - std::sin(end) * r.height() / 2);
    // The head points along the arc's direction at its end.
    const double dir = span > 0 ? end + M_PI / 2 : end - M_PI / 2;
    // The direction is turned from mathematical to screen axes by negating the sine, as for the
    // tip.
    const QPointF forward(std::cos(dir), -std::sin(dir));
    // The head's tip is placed 3 units past the arc's end along the tangent, so its base sits on
    // the stroke's end. atan2 turns the screen vector back into the angle arrowHead expects.
    arrowHead(p, tip + forward * 3.0, std::atan2(forward.y(), forward.x()), 5.5, c);
}

// A straight thick arrow from a to b.
void arrow(QPainter &p, QPointF a, QPointF b, const QColor &c)
{
    // The shaft stops 3.5 units short of b, inside the 5.5-unit head, so its round cap does not
    // poke out past the tip.
    const double angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    const QPointF shorten(std::cos(angle) * 3.5, std::sin(angle) * 3.5);
    line(p, a, b - shorten, pen(kInk, 4.2));
    line(p, a, b - shorten, pen(c, 2.2));
    arrowHead(p, b, angle, 5.5, c);
}

// A device box on the map: a small monitor-like square.
void node(QPainter &p, double x, double y, double s, const QColor &light = kBlueLight, const QColor &dark = kBlue)
{
    body(p, rect(x, y, s, s, 1.0), light, dark);
}

// Concentric signal arcs to the right of c.
void signal(QPainter &p, QPointF c, const QColor &col, int count = 3)
{
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= count; ++i) {
        // For three arcs the radii are 5.7, 8.9 and 12.1. drawArc takes sixteenths of a degree, so
        // each arc runs from -45 to +45 degrees and faces right.
        const double r = 2.5 + i * 3.2;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        p.setPen(pen(kInk, 3.0));
        p.drawArc(box, -45 * 16, 90 * 16);
        p.setPen(pen(col, 1.4));
        p.drawArc(box, -45 * 16, 90 * 16);
    }
}

// A guide line and two bars aligned to it: along is horizontal bars
// (aligning left/right) or vertical bars (top/bottom).
void alignBars(QPainter &p, bool vertical, bool far)
{
    // Drawn for "left", then mirrored for the others.
    p.save();
    // Translating by 24 and then rotating 90 degrees maps a point (x, y) to (24 - y, x). The left
    // guide at x = 3 becomes a top guide at y = 3.
    if (vertical) {
        p.translate(24, 0);
        p.rotate(90);
    }
    if (far) {
        // The mirror maps x to 24 - x, so the guide moves to x = 21. Combined with the rotation, a
        // point goes to (24 - y, 24 - x), which gives the bottom variant.
        p.translate(24, 0);
        p.scale(-1, 1);
    }
    // Both bars start at x = 5, two units right of the guide at x = 3. The different lengths, 15
    // and 9, show they share only that edge.
    body(p, rect(5, 4.5, 15, 6), kBlueLight, kBlue);
    body(p, rect(5, 13.5, 9, 6), kBlueLight, kBlue);
    line(p, {3, 2}, {3, 22}, pen(kRed, 2.0));
    p.restore();
}

void centreBars(QPainter &p, bool vertical)
{
    p.save();
    if (vertical) {
        p.translate(24, 0);
        p.rotate(90);
    }
    // Both bars are centred on x = 12, the dashed line: 4 + 16/2 and 7 + 10/2.
    body(p, rect(4, 4.5, 16, 6), kBlueLight, kBlue);
    body(p, rect(7, 13.5, 10, 6), kBlueLight, kBlue);
    line(p, {12, 2}, {12, 22}, QPen(kRed, 1.6, Qt::DashLine, Qt::FlatCap));
    p.restore();
}

void spaceBars(QPainter &p, bool vertical)
{
    p.save();
    if (vertical) {
        p.translate(24, 0);
        p.rotate(90);
    }
    // Three 5-wide bars with equal 2.5-unit gaps: 2 to 7, 9.5 to 14.5 and 17 to 22.
    for (double x : {2.0, 9.5, 17.0})
        body(p, rect(x, 7, 5, 10, 0.8), kBlueLight, kBlue);
    // Red ticks above and below mark the two gaps, 7 to 9.5 and 14.5 to 17, to show they are
    // equal.
    for (double x : {7.0, 14.5}) {
        line(p, {x + 0.2, 20.5}, {x + 2.3, 20.5}, pen(kRed, 1.4));
        line(p, {x + 0.2, 3.5}, {x + 2.3, 3.5}, pen(kRed, 1.4));
    }
    p.restore();
}

// A folder, open or closed.
void folder(QPainter &p, bool open)
{
    // The back of the folder, with its tab, is drawn first. When open, a blank sheet and then the
    // tilted front flap go over it, so the sheet appears to stand inside.
    body(p, polygon({{2, 5}, {9, 5}, {11, 7.5}, {21, 7.5}, {21, 19}, {2, 19}}), kAmberLight, kAmber);
    if (open) {
        sheet(p, 5, 3, 12, 11, false);
        body(p, polygon({{2, 19}, {5.5, 10.5}, {23, 10.5}, {19.5, 19}}), kAmberLight, kAmber);
    }
}

// A map: a sheet with devices joined by lines.
void mapSheet(QPainter &p)
{
    // These two teal shades are repeated in the current-map tabs further down.
    body(p, rect(2, 3, 20, 18, 1.5), QColor(96, 170, 168), QColor(46, 120, 120));
    line(p, {7, 8}, {17, 8}, pen(kGreenLight, 1.4));
    line(p, {7, 8}, {12, 16}, pen(kGreenLight, 1.4));
    node(p, 4.5, 5.5, 5, kPaper, kPaperShade);
    node(p, 14.5, 5.5, 5, kPaper, kPaperShade);
    node(p, 9.5, 13.5, 5, kPaper, kPaperShade);
}

// ---- pictures ----------------------------------------------------------------

using TDraw = std::function<void(QPainter &)>;

// name is both the PNG file name and the label on the check sheet.
struct TPicture {
    const char *name;
    TDraw draw;
};

std::vector<TPicture> pictures()
{
    std::vector<TPicture> list;
    // add moves the drawing into the list, so the order of the calls below is the order of writing
    // and of the sheet's cells.
    const auto add = [&list](const char *name, TDraw draw) { list.push_back({name, std::move(draw)}); };

    add("New", [](QPainter &p) {
        sheet(p, 3, 2, 15, 19);
        plusBadge(p);
    });
    add("Open", [](QPainter &p) { folder(p, true); });
    // Kept as a local so Save and SaveAs share one drawing.
    const auto floppy = [](QPainter &p) {
        body(p, polygon({{3, 3}, {18, 3}, {21, 6}, {21, 21}, {3, 21}}), kBlueLight, kBlue);
        body(p, rect(7, 3, 10, 6, 0.4), kSteelLight, kSteel);
        p.fillRect(QRectF(13, 4.2, 2.2, 3.6), kInk);
        body(p, rect(6, 12.5, 12, 8.5, 0.6), kPaper, kPaperShade);
        line(p, {8, 15.5}, {16, 15.5}, pen(kSteel, 1.0));
        line(p, {8, 18}, {16, 18}, pen(kSteel, 1.0));
    };
    add("Save", floppy);
    add("SaveAs", [floppy](QPainter &p) {
        floppy(p);
        // A pencil across the corner: under another name.
        p.save();
        // The pencil is drawn upright about the origin and then rotated -45 degrees around (17,
        // 17), so it lies across the lower right corner.
        p.translate(17, 17);
        p.rotate(-45);
        body(p, rect(-2, -8, 4, 11, 0.5), kAmberLight, kAmber);
        body(p, polygon({{-2, 3}, {2, 3}, {0, 7}}), kPaper, kPaperShade);
        p.restore();
    });
    add("Print", [](QPainter &p) {
        sheet(p, 6, 2, 12, 8, false);
        body(p, rect(2, 9, 20, 9, 2), kSteelLight, kSteel);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(18, 12), 1.1, 1.1);
        body(p, rect(6, 15, 12, 7, 0.4), kPaper, kPaperShade);
        line(p, {8, 18}, {16, 18}, pen(kSteel, 1.0));
    });
    add("SaveAsImage", [](QPainter &p) {
        body(p, rect(2, 4, 20, 16, 1.2), kSteelLight, kSteel);
        QLinearGradient sky(0, 6, 0, 18);
        sky.setColorAt(0, QColor(150, 200, 250));
        sky.setColorAt(1, QColor(220, 238, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRect(QRectF(4, 6, 16, 12));
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(15.5, 9.5), 2, 2);
        body(p, polygon({{4, 18}, {9, 11}, {13.5, 16}, {16, 13.5}, {20, 18}}), kGreenLight, kGreen);
    });
    // The handle is drawn first, ink and then amber, running outward from 0.7 to 1.9 radii, so the
    // lens covers its inner end. The lens fill is slightly transparent (alpha 220), and a short
    // white arc from 100 to 170 degrees adds a highlight.
    const auto magnifier = [](QPainter &p, QPointF c, double r) {
        line(p, c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.9, r * 1.9), pen(kInk, 3.6));
        line(p, c + QPointF(r * 0.8, r * 0.8), c + QPointF(r * 1.8, r * 1.8), pen(kAmber, 1.8));
        QPainterPath lens;
        lens.addEllipse(c, r, r);
        p.setPen(ink(2.2));
        p.setBrush(QColor(220, 238, 255, 220));
        p.drawPath(lens);
        p.setPen(pen(Qt::white, 1.2));
        p.drawArc(QRectF(c.x() - r * 0.6, c.y() - r * 0.6, r * 1.2, r * 1.2), 100 * 16, 70 * 16);
    };
    add("Find", [magnifier](QPainter &p) { magnifier(p, {9.5, 9.5}, 6.5); });
    add("Options", [](QPainter &p) { gear(p, {12, 12}, 9.5, kSteelLight, kSteel); });
    // Undo starts at -60 degrees and turns 250 counter-clockwise. Redo starts at 240 and turns
    // -250, the mirror image about the vertical axis.
    add("Undo", [](QPainter &p) { arcArrow(p, QRectF(5, 5, 14, 14), -60, 250, kBlueLight); });
    add("Redo", [](QPainter &p) { arcArrow(p, QRectF(5, 5, 14, 14), 240, -250, kBlueLight); });
    add("Cut", [](QPainter &p) {
        // Both blades are drawn in ink first and then in light steel, so they keep their outline
        // where they cross.
        line(p, {7, 3}, {15.5, 15}, pen(kInk, 3.0));
        line(p, {17, 3}, {8.5, 15}, pen(kInk, 3.0));
        line(p, {7, 3}, {15.5, 15}, pen(kSteelLight, 1.4));
        line(p, {17, 3}, {8.5, 15}, pen(kSteelLight, 1.4));
        // Each handle ring is a circle with a smaller one cut out.
        for (QPointF c : {QPointF(7, 18), QPointF(17, 18)}) {
            QPainterPath ring;
            ring.addEllipse(c, 3.6, 3.6);
            QPainterPath hole;
            hole.addEllipse(c, 1.8, 1.8);
            body(p, ring.subtracted(hole), kRedLight, kRed);
        }
    });
    add("Copy", [](QPainter &p) {
        sheet(p, 3, 2, 12, 15);
        sheet(p, 9, 7, 12, 15);
    });
    add("Paste", [](QPainter &p) {
        body(p, rect(3, 4, 15, 18, 1.5), kAmberLight, kAmber);
        body(p, rect(7, 2, 7, 4, 1), kSteelLight, kSteel);
        sheet(p, 10, 9, 11, 13);
    });
    add("Delete", [](QPainter &p) {
        // The red cross sits on a wider ink cross, 5.2 under 3.0, which leaves a 1.1-unit outline.
        line(p, {5, 5}, {19, 19}, pen(kInk, 5.2));
        line(p, {19, 5}, {5, 19}, pen(kInk, 5.2));
        line(p, {5, 5}, {19, 19}, pen(kRed, 3.0));
        line(p, {19, 5}, {5, 19}, pen(kRed, 3.0));
    });
    add("ViewEditMode", [](QPainter &p) {
        mapSheet(p);
        p.save();
        p.translate(17, 16);
        p.rotate(45);
        body(p, rect(-2, -12, 4, 11, 0.5), kAmberLight, kAmber);
        body(p, polygon({{-2, -1}, {2, -1}, {0, 3}}), kPaper, kPaperShade);
        p.restore();
    });
    add("Ping", [](QPainter &p) {
        // The device sits at the left, and its signal arcs start from its right edge at x = 8.
        node(p, 2, 8, 8);
        signal(p, {8, 12}, kGreen);
    });
    add("Pause", [](QPainter &p) {
        body(p, rect(6, 4, 4.5, 16, 1), kAmberLight, kAmber);
        body(p, rect(13.5, 4, 4.5, 16, 1), kAmberLight, kAmber);
    });
    add("Continue", [](QPainter &p) { body(p, polygon({{7, 4}, {19, 12}, {7, 20}}), kGreenLight, kGreen); });
    add("PingSelected", [](QPainter &p) {
        // The dashed frame around the device stands for the selection.
        p.setPen(QPen(kInk, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 5.5, 11, 13));
        node(p, 3.5, 8, 7);
        signal(p, {10, 12}, kGreen);
    });
    add("Scan", [magnifier](QPainter &p) {
        body(p, rect(2, 3, 17, 12, 1), kSteelLight, kSteel);
        for (double x : {4.0, 9.0, 14.0})
            body(p, rect(x, 6, 3.4, 5, 0.3), QColor(70, 80, 96), kInk);
        magnifier(p, {15, 14}, 4.5);
    });
    add("Wizard", [](QPainter &p) {
        line(p, {4, 20}, {15, 9}, pen(kInk, 3.6));
        line(p, {4, 20}, {15, 9}, pen(QColor(80, 60, 120), 2.0));
        line(p, {13.5, 10.5}, {15, 9}, pen(Qt::white, 2.0));
        p.setPen(ink(1.0));
        p.setBrush(kAmberLight);
        // The star alternates 8 points between the full radius and 0.4 of it, giving four long
        // points on the axes.
        const auto star = [&p](QPointF c, double r) {
            QPolygonF s;
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                const double rr = i % 2 == 0 ? r : r * 0.4;
                s << c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
            }
            p.drawPolygon(s);
        };
        star({18, 6}, 4.5);
        star({9, 5}, 2.8);
        star({20, 14}, 2.8);
    });
    add("Sharewick", [](QPainter &p) {
        folder(p, false);
        // The folder is on the network: a cable to a hub.
        line(p, {11.5, 19}, {11.5, 22}, pen(kInk, 1.6));
        line(p, {5, 22}, {18, 22}, pen(kInk, 1.6));
        badge(p, kBlueLight, kBlue, [](QPainter &q) {
            q.setPen(pen(Qt::white, 1.4));
            q.setBrush(Qt::NoBrush);
            q.drawEllipse(QPointF(17.5, 17.5), 2.8, 2.8);
            line(q, {14.7, 17.5}, {20.3, 17.5}, pen(Qt::white, 1.0));
            line(q, {17.5, 14.7}, {17.5, 20.3}, pen(Qt::white, 1.0));
        });
    });
    // tower and listBadge are locals so Inventory and DeviceInventory can reuse them.
    const auto tower = [](QPainter &p) {
        body(p, rect(4, 2, 11, 20, 1.2), kSteelLight, kSteel);
        body(p, rect(6, 4.5, 7, 2.5, 0.3), QColor(70, 80, 96), kInk);
        body(p, rect(6, 8.5, 7, 2.5, 0.3), QColor(70, 80, 96), kInk);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(9.5, 17.5), 1.2, 1.2);
    };
    const auto listBadge = [](QPainter &p) {
        badge(p, kPaper, kPaperShade, [](QPainter &q) {
            // Three list rows at 2.2-unit steps, each a short green mark followed by a longer ink
            // line.
            for (double y : {15.3, 17.5, 19.7}) {
                line(q, {14.6, y}, {15.2, y}, pen(kGreen, 1.4));
                line(q, {16.6, y}, {20.2, y}, pen(kInk, 1.0));
            }
        });
    };
    add("Inventory", [tower, listBadge](QPainter &p) {
        tower(p);
        listBadge(p);
    });
    add("Notifications", [](QPainter &p) {
        QPainterPath bell;
        bell.moveTo(4, 17.5);
        // Four cubic curves trace the bell from its lower left lip over the top to its lower right
        // lip. closeSubpath draws the straight rim.
        bell.cubicTo(7, 15, 6, 11, 6.5, 8.5);
        bell.cubicTo(7.2, 4.5, 9.5, 3, 12, 3);
        bell.cubicTo(14.5, 3, 16.8, 4.5, 17.5, 8.5);
        bell.cubicTo(18, 11, 17, 15, 20, 17.5);
        bell.closeSubpath();
        body(p, bell, kAmberLight, kAmber);
        QPainterPath clapper;
        clapper.addEllipse(QPointF(12, 19.5), 2.2, 2.2);
        body(p, clapper, kAmberLight, kAmber);
    });
    add("AlignLeft", [](QPainter &p) { alignBars(p, false, false); });
    add("AlignRight", [](QPainter &p) { alignBars(p, false, true); });
    add("AlignTop", [](QPainter &p) { alignBars(p, true, false); });
    add("AlignBottom", [](QPainter &p) { alignBars(p, true, true); });
    add("AlignCenterHor", [](QPainter &p) { centreBars(p, false); });
    add("AlignCenterVert", [](QPainter &p) { centreBars(p, true); });
    add("ArrangeByHorizontal", [](QPainter &p) { spaceBars(p, false); });
    add("ArrangeByVertical", [](QPainter &p) { spaceBars(p, true); });
    add("AlignToGrid", [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kSteel);
        // A 4 by 4 grid of dots, 6 units apart from 3 to 21.
        for (int x = 3; x <= 21; x += 6)
            for (int y = 3; y <= 21; y += 6)
                p.drawEllipse(QPointF(x, y), 1.1, 1.1);
        body(p, rect(9, 9, 6, 6, 0.6), kBlueLight, kBlue);
        // The arrow points from the lower right toward the square's corner, snapping it onto the
        // grid.
        arrow(p, {19, 19}, {15.8, 15.8}, kRed);
    });
    const auto turning = [](QPainter &p, bool clockwise) {
        body(p, rect(8, 8, 8, 8, 0.8), kBlueLight, kBlue);
        // Both arcs cover 240 degrees around the square. Clockwise starts at 150 with a negative
        // span; the other starts at 30 with a positive one.
        if (clockwise)
            arcArrow(p, QRectF(3, 3, 18, 18), 150, -240, kGreenLight);
        else
            arcArrow(p, QRectF(3, 3, 18, 18), 30, 240, kGreenLight);
    };
    add("RotateClockwise", [turning](QPainter &p) { turning(p, true); });
    add("RotateCounterClockwise", [turning](QPainter &p) { turning(p, false); });
    add("Flip", [](QPainter &p) {
        // The filled upper triangle and the paper-coloured lower one mirror each other across the
        // dashed line at y = 12. Mirror below does the same across x = 12.
        body(p, polygon({{4, 10}, {20, 10}, {12, 3}}), kBlueLight, kBlue);
        p.setPen(ink(kLine));
        p.setBrush(kPaper);
        p.drawPath(polygon({{4, 14}, {20, 14}, {12, 21}}));
        line(p, {2, 12}, {22, 12}, QPen(kRed, 1.4, Qt::DashLine, Qt::FlatCap));
    });
    add("Mirror", [](QPainter &p) {
        body(p, polygon({{10, 4}, {10, 20}, {3, 12}}), kBlueLight, kBlue);
        p.setPen(ink(kLine));
        p.setBrush(kPaper);
        p.drawPath(polygon({{14, 4}, {14, 20}, {21, 12}}));
        line(p, {12, 2}, {12, 22}, QPen(kRed, 1.4, Qt::DashLine, Qt::FlatCap));
    });
    add("OpenDevice", [](QPainter &p) {
        monitor(p, 2, 3, 17, 13);
        // The arrow leaves the monitor's bottom middle toward the upper right corner.
        arrow(p, {11, 16}, {21, 6}, kGreenLight);
    });
    add("CfgDevice", [](QPainter &p) {
        monitor(p, 2, 3, 17, 13);
        gear(p, {17.5, 17.5}, 5.8, kAmberLight, kAmber);
    });
    add("TraceRoute", [](QPainter &p) {
        const QPointF hops[] = {{4, 19}, {9, 8}, {15, 15}, {20, 5}};
        // The hop lines are drawn first, so the dots drawn afterwards cover their ends.
        for (int i = 0; i + 1 < 4; ++i) {
            line(p, hops[i], hops[i + 1], pen(kInk, 3.4));
            line(p, hops[i], hops[i + 1], pen(kGreenLight, 1.6));
        }
        for (QPointF c : hops) {
            QPainterPath dot;
            dot.addEllipse(c, 2.6, 2.6);
            body(p, dot, kBlueLight, kBlue);
        }
    });
    add("DeviceInventory", [listBadge](QPainter &p) {
        monitor(p, 2, 3, 17, 13);
        listBadge(p);
    });
    add("SuspendPing", [](QPainter &p) {
        node(p, 2, 4, 8);
        signal(p, {8, 8}, kGreen, 2);
        badge(p, kRedLight, kRed, [](QPainter &q) {
            // Two white bars form a pause sign, centred on the badge at 17.5.
            q.fillRect(QRectF(15.3, 15, 1.7, 5), Qt::white);
            q.fillRect(QRectF(18.1, 15, 1.7, 5), Qt::white);
        });
    });
    add("ResumePing", [](QPainter &p) {
        node(p, 2, 4, 8);
        signal(p, {8, 8}, kGreen, 2);
        badge(p, kGreenLight, kGreen, [](QPainter &q) {
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::white);
            // The play triangle is centred vertically on the badge at 17.5.
            q.drawPolygon(QPolygonF({QPointF(15.8, 14.6), QPointF(20.6, 17.5), QPointF(15.8, 20.4)}));
        });
    });
    add("AddLine", [](QPainter &p) {
        line(p, {5, 6}, {16, 13}, pen(kInk, 3.4));
        line(p, {5, 6}, {16, 13}, pen(kGreenLight, 1.6));
        node(p, 1.5, 2.5, 7);
        plusBadge(p);
    });
    add("AddLabel", [](QPainter &p) {
        body(p, rect(2, 4, 17, 13, 1), kPaper, kPaperShade);
        // The letter is drawn with this font by family name; the sheet and the Help picture use
        // the same family.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kBlue);
        // The letter is centred in the left 13 units of the label, so the badge does not cover it.
        p.drawText(QRectF(2, 4, 13, 13), Qt::AlignCenter, QStringLiteral("A"));
        plusBadge(p);
    });
    add("AddNode", [](QPainter &p) {
        line(p, {2, 16}, {10, 6}, pen(kInk, 3.4));
        line(p, {10, 6}, {21, 9}, pen(kInk, 3.4));
        line(p, {2, 16}, {10, 6}, pen(kGreenLight, 1.6));
        line(p, {10, 6}, {21, 9}, pen(kGreenLight, 1.6));
        body(p, rect(7.5, 3.5, 5, 5, 0.5), kPaper, kPaperShade);
        plusBadge(p);
    });
    add("ChangeLineColor", [](QPainter &p) {
        // Four colour strokes at y 4, 8.5, 13 and 17.5, each over a wider ink stroke.
        const QColor colours[] = {kRed, kAmber, kGreen, kBlue};
        for (int i = 0; i < 4; ++i) {
            const double y = 4 + i * 4.5;
            line(p, {3, y}, {21, y}, pen(kInk, 3.6));
            line(p, {3, y}, {21, y}, pen(colours[i], 2.0));
        }
    });
    add("CenterLines", [](QPainter &p) {
        node(p, 1.5, 1.5, 7);
        node(p, 15.5, 15.5, 7);
        line(p, {5, 5}, {19, 19}, pen(kInk, 3.2));
        line(p, {5, 5}, {19, 19}, pen(kGreenLight, 1.4));
        node(p, 9.5, 9.5, 5, kAmberLight, kAmber);
        // The red marks above and below the middle node show that it sits at the centre, x = 12.
        line(p, {12, 1}, {12, 7}, pen(kRed, 1.2));
        line(p, {12, 17}, {12, 23}, pen(kRed, 1.2));
    });
    add("LinkLinesToDevices", [](QPainter &p) {
        p.save();
        // Two chain links are drawn on a horizontal axis and then turned -45 degrees about the
        // centre of the grid.
        p.translate(12, 12);
        p.rotate(-45);
        for (double x : {-4.5, 4.5}) {
            QPainterPath outer;
            outer.addRoundedRect(QRectF(x - 5.5, -3.5, 11, 7), 3.5, 3.5);
            QPainterPath inner;
            inner.addRoundedRect(QRectF(x - 3.5, -1.6, 7, 3.2), 1.6, 1.6);
            body(p, outer.subtracted(inner), kSteelLight, kSteel);
        }
        p.restore();
    });
    add("UpdateTheMap", [](QPainter &p) {
        mapSheet(p);
        badge(p, kGreenLight, kGreen, [](QPainter &q) {
            q.setPen(pen(Qt::white, 1.5));
            q.setBrush(Qt::NoBrush);
            // The white arc runs 270 degrees from 30, and the triangle near its open end turns it
            // into a refresh arrow.
            q.drawArc(QRectF(14.7, 14.7, 5.6, 5.6), 30 * 16, 270 * 16);
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::white);
            q.drawPolygon(QPolygonF({QPointF(19.3, 13.6), QPointF(21.2, 16.6), QPointF(17.6, 16.6)}));
        });
    });
    add("Back", [](QPainter &p) {
        mapSheet(p);
        badge(p, kBlueLight, kBlue, [](QPainter &q) {
            q.setPen(Qt::NoPen);
            q.setBrush(Qt::white);
            q.drawPolygon(QPolygonF({QPointF(17.5, 13.8), QPointF(21, 17.6), QPointF(14, 17.6)}));
            // An upward triangle on a short stem makes the badge's arrow.
            q.fillRect(QRectF(16.6, 17.4, 1.8, 3.4), Qt::white);
        });
    });
    add("Lock", [](QPainter &p) {
        QPainterPath shackle;
        // The shackle is a rounded ring: the inner rounded rectangle is cut from the outer. The
        // lock body drawn afterwards hides the lower part.
        shackle.addRoundedRect(QRectF(6.5, 2, 11, 14), 5.5, 5.5);
        QPainterPath inside;
        inside.addRoundedRect(QRectF(8.8, 4.3, 6.4, 12), 3.2, 3.2);
        body(p, shackle.subtracted(inside), kSteelLight, kSteel);
        body(p, rect(4, 10, 16, 12, 1.5), kAmberLight, kAmber);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(12, 15), 1.6, 1.6);
        p.drawRect(QRectF(11.3, 15, 1.4, 4));
    });
    add("Exit", [](QPainter &p) {
        // A brown door with an amber knob. The red arrow starts at the knob and points out past
        // the right edge.
        body(p, rect(3, 2, 11, 20, 0.8), QColor(190, 140, 90), QColor(130, 86, 48));
        p.setPen(Qt::NoPen);
        p.setBrush(kAmberLight);
        p.drawEllipse(QPointF(11.5, 12.5), 1.1, 1.1);
        arrow(p, {11, 12}, {22, 12}, kRedLight);
    });
    add("Help", [](QPainter &p) {
        QPainterPath c;
        c.addEllipse(QPointF(12, 12), 9.5, 9.5);
        body(p, c, kBlueLight, kBlue);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        // The question mark is centred in the circle's bounding square, which runs from 2.5 to
        // 21.5.
        p.drawText(QRectF(2.5, 2.5, 19, 19), Qt::AlignCenter, QStringLiteral("?"));
    });
    add("MapInfo", [](QPainter &p) {
        mapSheet(p);
        badge(p, kBlueLight, kBlue, [](QPainter &q) {
            q.fillRect(QRectF(16.7, 16.5, 1.8, 4.2), Qt::white);
            q.fillRect(QRectF(16.7, 14, 1.8, 1.6), Qt::white);
        });
    });
    // The map tabs: 0 a map in view mode, 1 in edit mode, 2 with unsaved
    // changes; 3 to 5 the same for the current map. Other maps show a quiet
    // steel sheet, the current one the map colours.
    for (int picture = 0; picture < 6; ++picture) {
        // add keeps the raw pointer, so the names must be string literals with static lifetime,
        // not built strings.
        static const char *const names[] = {"MapTab0", "MapTab1", "MapTab2", "MapTab3", "MapTab4", "MapTab5"};
        // picture is captured by value, so each of the six drawings keeps its own index after the
        // loop ends.
        add(names[picture], [picture](QPainter &p) {
            // For example, picture 5 gives current and state 2: the teal map with the
            // unsaved-changes badge.
            const bool current = picture >= 3;
            const int state = picture % 3;
            const QColor light = current ? QColor(96, 170, 168) : kSteelLight;
            const QColor dark = current ? QColor(46, 120, 120) : kSteel;
            const QColor wire = current ? kGreenLight : QColor(104, 114, 128);
            // The map is drawn as mapSheet does, but here the colours depend on whether the tab is
            // current.
            body(p, rect(2, 3, 20, 18, 1.5), light, dark);
            line(p, {7, 8}, {17, 8}, pen(wire, 1.4));
            line(p, {7, 8}, {12, 16}, pen(wire, 1.4));
            node(p, 4.5, 5.5, 5, kPaper, kPaperShade);
            node(p, 14.5, 5.5, 5, kPaper, kPaperShade);
            node(p, 9.5, 13.5, 5, kPaper, kPaperShade);
            if (state == 1) {
                // A pencil: the map may be edited.
                p.save();
                p.translate(17, 16);
                p.rotate(45);
                body(p, rect(-2, -12, 4, 11, 0.5), kAmberLight, kAmber);
                body(p, polygon({{-2, -1}, {2, -1}, {0, 3}}), kPaper, kPaperShade);
                p.restore();
            } else if (state == 2) {
                // A star in an amber badge: changes not saved yet.
                badge(p, kAmberLight, kAmber, [](QPainter &q) {
                    q.setPen(pen(Qt::white, 1.6));
                    for (int i = 0; i < 3; ++i) {
                        // Three strokes through the centre, 60 degrees apart and starting
                        // vertical, form a six-pointed asterisk.
                        const double a = M_PI / 2 + i * M_PI / 3;
                        const QPointF d(3.2 * std::cos(a), 3.2 * std::sin(a));
                        q.drawLine(QPointF(17.5, 17.5) - d, QPointF(17.5, 17.5) + d);
                    }
                });
            }
        });
    }
    add("GroupOperation", [](QPainter &p) {
        node(p, 2, 2, 7);
        node(p, 11, 2, 7);
        node(p, 2, 11, 7);
        // The gear fills the badge's lower right circle, as on CfgDevice.
        gear(p, {17.5, 17.5}, 5.8, kAmberLight, kAmber);
    });
    return list;
}

QImage render(const TDraw &draw, int size)
{
    // A transparent background lets the picture sit on any toolbar.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Every drawing uses the 24-unit grid. At size 16 the scale is 2/3, so the 1.4 outline comes
    // out at about 0.93 pixels.
    p.scale(size / 24.0, size / 24.0);
    draw(p);
    p.end();
    return image;
}

void writeSheet(const QString &outDir, const QStringList &names, const QString &file)
{
    const int cell = 80;
    const int columns = 8;
    // The rows are rounded up, so a partly filled last row still gets its cells. The image is
    // twice that height: light cells on top, the same cells on a dark background below.
    const int rows = int((names.size() + columns - 1) / columns);
    QImage sheet(columns * cell, rows * cell * 2, QImage::Format_ARGB32);
    sheet.fill(QColor(239, 240, 242));
    QPainter p(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    p.setFont(font);
    for (int i = 0; i < names.size(); ++i) {
        // The images are read back from the written files, not redrawn, so the sheet shows exactly
        // what was saved.
        const QImage big(outDir + QStringLiteral("/24/") + names[i] + QStringLiteral(".png"));
        const QImage small(outDir + QStringLiteral("/16/") + names[i] + QStringLiteral(".png"));
        for (int dark = 0; dark < 2; ++dark) {
            const int x = (i % columns) * cell;
            const int y = (i / columns) * cell + dark * rows * cell;
            p.fillRect(x, y, cell, cell, dark ? QColor(54, 58, 66) : QColor(239, 240, 242));
            // Each cell shows the 24-pixel picture enlarged to 48, at its real size, and the
            // 16-pixel one, with the name below.
            p.drawImage(QRect(x + 4, y + 4, 48, 48), big);
            p.drawImage(x + 56, y + 8, big);
            p.drawImage(x + 60, y + 36, small);
            p.setPen(dark ? Qt::white : Qt::black);
            p.drawText(QRect(x, y + 56, cell, 20), Qt::AlignCenter, names[i]);
        }
    }
    p.end();
    sheet.save(file);
}

} // namespace

int main(int argc, char **argv)
{
    // This is set before QGuiApplication is created, so no display is needed to draw.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A missing output directory exits with 2, kept apart from 1 for a failed write.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quorvel-actionpics OUT_DIR [--sheet FILE.png]\n");
        return 2;
    }
    const QString out = args[1];
    QStringList names;
    for (const TPicture &picture : pictures()) {
        for (int size : {16, 24}) {
            const QString dir = out + QLatin1Char('/') + QString::number(size);
            // mkpath creates both the output directory and its size subdirectory if they are
            // missing.
            QDir().mkpath(dir);
            const QString file = dir + QLatin1Char('/') + QLatin1String(picture.name) + QStringLiteral(".png");
            // The first file that cannot be written stops the run with 1. Files already written
            // stay in place.
            if (!render(picture.draw, size).save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
        names << QLatin1String(picture.name);
    }
    const qsizetype sheetAt = args.indexOf(QStringLiteral("--sheet"));
    // Index 0 is the program itself, so only a later "--sheet" that is followed by a file name
    // produces the sheet; without a file name it is ignored.
    if (sheetAt > 0 && sheetAt + 1 < args.size())
        writeSheet(out, names, args[sheetAt + 1]);
    // The count is of pictures, each written at both sizes.
    std::printf("%d pictures in %s\n", int(names.size()), qPrintable(out));
    return 0;
}
