// Draws the pictures of the inventory window: device classes, drive types,
// history sources, journals, computers and departments, and writes them as
// PNG files <out>/<name>.png, 32 x 32, which the window's trees show at
// their own size.
//
//   quorvel-invpics OUT_DIR [--sheet FILE.png]
//
// They are drawn with the parts and in the style of the map's device
// pictures (the same outline, gradients and light from the top left), so
// that a class and the device it stands for look related. --sheet renders
// every written file, read back from disk, at tree size on a light and a
// dark background and enlarged, so a person can check them all at once.

// The device pictures' drawing parts, without their program.
#define main picgenMain
#include "picgen.cpp"
#undef main

namespace {

// A chip: dark package with pins on all four sides and a light die mark.
void chip(QPainter &p, int x, int y, int w, int h, const QColor &top, const QColor &bottom)
{
    // Pins are drawn before the body so that the package, drawn last, covers their inner ends. For
    // x = 6 and w = 20 the loop gives k = 9, 12, 15, 18 and 21, which is five pins on each side.
    // The stop at x + w - 2 keeps the last pin clear of the corner.
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0xc9ced6));
    for (int k = x + 3; k < x + w - 2; k += 3) {
        p.drawRect(QRectF(k, y - 3, 1.5, 3));
        p.drawRect(QRectF(k, y + h, 1.5, 3));
    }
    for (int k = y + 3; k < y + h - 2; k += 3) {
        p.drawRect(QRectF(x - 3, k, 3, 1.5));
        p.drawRect(QRectF(x + w, k, 3, 1.5));
    }
    // The gradient runs from the package's own top to its bottom, so a chip of any height gets the
    // same shading.
    box(p, x, y, w, h, vgrad(y, y + h, top, bottom), 1.5);
}

void drawCpu(QPainter &p)
{
    chip(p, 6, 6, 20, 20, rgb(0x5b6472), rgb(0x2b313b));
    // The die sits centred in the 20 x 20 package, 5 px in from each side.
    box(p, 11, 11, 10, 10, vgrad(11, 21, rgb(0xe9d8a0), rgb(0xb99a48)), 1);
}

void drawBios(QPainter &p)
{
    chip(p, 5, 9, 22, 14, rgb(0x5b6472), rgb(0x2b313b));
    // a label with a power-on tick
    box(p, 9, 12, 14, 8, rgb(0xf4f1e6), 1);
    // The tick's two strokes meet at (14.5, 18.5), which is inside the 14 x 8 label drawn above.
    polyline(p, {QPointF(12, 16), QPointF(14.5, 18.5), QPointF(20, 13.5)}, pen(rgb(0x2f8f3a), 1.6));
}

void drawMemory(QPainter &p)
{
    // The board spans y 9 to 22. The gold contacts below start at y 22, on its lower edge.
    box(p, 2, 9, 28, 13, vgrad(9, 22, rgb(0x3aa35a), rgb(0x1f7a3c)), 1);
    // Adding 1 for k > 1 opens a gap after the second chip. The chips sit at x 4, 10, 17 and 23
    // rather than being evenly spaced.
    for (int k = 0; k < 4; ++k)
        box(p, 4 + k * 6 + (k > 1 ? 1 : 0), 11, 5, 7, rgb(0x20242b));
    // Contacts work the same way: k > 5 shifts the second six by 1 px. That gives x 4 to 14 and 17
    // to 27, leaving a gap at 15 to 16.
    for (int k = 0; k < 12; ++k)
        fill(p, 4 + k * 2 + (k > 5 ? 1 : 0), 22, 1, 3, rgb(0xe8c24a));
    fill(p, 15, 21, 2, 2, QColor(0, 0, 0, 0));
}

void drawMonitor(QPainter &p) { monitor(p, 2, 3, 28, 20, 29); }

void drawDisplay(QPainter &p)
{
    // Starts from the map's card picture and adds a fan on top. The fan's centre (18, 13) is
    // assumed to fall on that card's chip.
    drawCard(p);
    // a fan on the card's chip
    p.setPen(ink());
    p.setBrush(QRadialGradient(QPointF(18, 13), 6));
    p.setBrush(vgrad(7, 19, rgb(0x7d8798), rgb(0x3a414e)));
    p.drawEllipse(QPointF(18, 13), 6, 6);
    p.setPen(pen(rgb(0xc9ced6), 1.2));
    // Four spokes at 0, 90, 180 and 270 degrees, each 4.5 long. For example, a = 90 ends at (18,
    // 17.5). Both y and the angle grow downward in image coordinates.
    for (int a = 0; a < 360; a += 90)
        p.drawLine(QPointF(18, 13), QPointF(18 + 4.5 * std::cos(a * M_PI / 180), 13 + 4.5 * std::sin(a * M_PI / 180)));
}

void drawNet(QPainter &p)
{
    drawCard(p);
    // a cable into the socket
    polyline(p, {QPointF(3, 11.5), QPointF(-1, 11.5)}, pen(rgb(0x2f6fd6), 3));
}

void drawScsi(QPainter &p)
{
    // The board is drawn before the bracket at x 1 to 6, so the bracket overlaps the board's left
    // edge.
    box(p, 5, 6, 25, 17, vgrad(6, 23, rgb(0x3b6fb0), rgb(0x244b80)));
    fill(p, 10, 9, 8, 8, rgb(0x20242b));
    for (int k = 0; k < 8; ++k)
        fill(p, 8 + k * 2, 23, 1, 3, rgb(0xe8c24a));
    box(p, 1, 3, 5, 24, vgrad(3, 27, rgb(0xe2e6ec), rgb(0xa0a8b4)));
    // the wide connector at the back edge
    box(p, 20, 8, 8, 12, vgrad(8, 20, rgb(0xb4bac3), rgb(0x6b7380)), 1);
    // Slots at y 10, 12, 14, 16 and 18 give five 1 px lines inside the 12 px high connector.
    for (int y = 10; y < 19; y += 2)
        fill(p, 22, y, 4, 1, rgb(0x2a2f38));
}

void drawPcmcia(QPainter &p)
{
    box(p, 4, 3, 24, 26, vgrad(3, 29, rgb(0xd9dde3), rgb(0x9aa2ae)), 2);
    box(p, 7, 8, 18, 12, vgrad(8, 20, rgb(0xfafafa), rgb(0xdfe3e8)), 1);
    p.setPen(pen(rgb(0x2f6fd6), 1.6));
    p.drawLine(QPointF(10, 12), QPointF(22, 12));
    p.drawLine(QPointF(10, 16), QPointF(19, 16));
    // Ten contacts at x 6 to 24, sitting in the card's lower 2 px margin at y 25.
    for (int k = 0; k < 10; ++k)
        fill(p, 6 + k * 2, 25, 1, 2, rgb(0x4a5262));
}

void drawSmartCard(QPainter &p)
{
    // the reader slot and a card halfway in
    box(p, 2, 18, 28, 11, vgrad(18, 29, rgb(0x6a7485), rgb(0x353c48)), 2);
    // The slot is drawn before the card, so the card covers the slot's middle and looks inserted.
    fill(p, 5, 20, 22, 2, rgb(0x1a1d23));
    box(p, 6, 3, 20, 19, vgrad(3, 22, rgb(0x7fc2ff), rgb(0x2f6fd6)), 2);
    box(p, 9, 7, 7, 6, vgrad(7, 13, rgb(0xf3dc8a), rgb(0xc9a236)), 1);
    p.setPen(pen(rgb(0x9b7a1e), 0.8));
    // These two lines split the contact pad into quadrants. The half-pixel offsets put 0.8 px
    // lines on pixel centres.
    p.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(9.5, 10), QPointF(15.5, 10));
    led(p, 25, 25, rgb(0x3cff5a));
}

void drawInfrared(QPainter &p)
{
    box(p, 3, 11, 12, 12, vgrad(11, 23, rgb(0x6a7485), rgb(0x353c48)), 2);
    // The red window overlaps the body's right edge at x 12 to 15. The waves start from its right
    // side at x 17.
    box(p, 12, 13, 5, 8, vgrad(13, 21, rgb(0xb0202a), rgb(0x5a0c12)), 1);
    waves(p, 17, 17, 0, {4, 8, 12}, rgb(0xd23a2a), 1.6);
}

void drawBattery(QPainter &p)
{
    box(p, 3, 9, 24, 14, vgrad(9, 23, rgb(0x5a6270), rgb(0x2b313b)), 2);
    box(p, 27, 13, 3, 6, rgb(0xb4bac3), 1);
    // The charge bar fills x 5 to 20 out of the inner width. The white dash at x 22 to 25 reads as
    // the remaining empty part.
    box(p, 5, 11, 15, 10, vgrad(11, 21, rgb(0x8fe07a), rgb(0x2f9f3a)), 1);
    p.setPen(pen(rgb(0xffffff), 1.6));
    p.drawLine(QPointF(22, 16), QPointF(25, 16));
}

void drawHid(QPainter &p)
{
    // a joystick on its base
    box(p, 4, 21, 24, 8, vgrad(21, 29, rgb(0x6a7485), rgb(0x353c48)), 3);
    // The same stroke is drawn twice, dark and 3.5 wide, then light and 1.6 wide. This leaves a
    // dark outline around a lighter stick.
    polyline(p, {QPointF(16, 22), QPointF(14, 10)}, pen(kInk, 3.5));
    polyline(p, {QPointF(16, 22), QPointF(14, 10)}, pen(rgb(0x9aa3b0), 1.6));
    p.setPen(ink());
    p.setBrush(QRadialGradient(QPointF(12, 6), 6, QPointF(11, 5)));
    QRadialGradient knob(QPointF(12, 6), 6);
    knob.setColorAt(0, rgb(0xff8a7a));
    knob.setColorAt(1, rgb(0xc0231b));
    // The knob gradient is centred at (12, 6), up and left of the ball's centre (13.5, 7.5). This
    // puts the highlight toward the top left, like the other pictures.
    p.setBrush(knob);
    p.drawEllipse(QPointF(13.5, 7.5), 4.5, 4.5);
    p.setBrush(rgb(0xd23a2a));
    p.drawEllipse(QPointF(23, 24.5), 2, 2);
}

void disc(QPainter &p, double cx, double cy, double r)
{
    // The conical gradient starts at 30 degrees. Its stops at 0 and 1 have the same colour, so the
    // sweep has no visible seam where it wraps.
    QConicalGradient g(cx, cy, 30);
    g.setColorAt(0, rgb(0xe8eef6));
    g.setColorAt(0.2, rgb(0xf7d3ff));
    g.setColorAt(0.4, rgb(0xc9f0ff));
    g.setColorAt(0.6, rgb(0xfff3c4));
    g.setColorAt(0.8, rgb(0xd0d8e4));
    g.setColorAt(1, rgb(0xe8eef6));
    p.setPen(ink());
    p.setBrush(g);
    p.drawEllipse(QPointF(cx, cy), r, r);
    p.setBrush(rgb(0xffffff));
    // The white hole is a quarter of the disc radius. For r = 9.5 that is 2.375.
    p.drawEllipse(QPointF(cx, cy), r * 0.25, r * 0.25);
}

void drawCdrom(QPainter &p)
{
    box(p, 2, 17, 28, 11, vgrad(17, 28, rgb(0xe3e6ea), rgb(0xaeb5bf)), 1);
    fill(p, 5, 20, 16, 2, rgb(0x4a5262));
    led(p, 25, 22, rgb(0x33dd55));
    // The disc is drawn last, so it overlaps the drive's top edge and looks as if it is coming out
    // of the tray.
    disc(p, 15, 11, 9.5);
}

void drawFloppy(QPainter &p)
{
    // The clipped top-right corner runs from (25.5, 3.5) to (28.5, 6.5). The half-pixel
    // coordinates keep the outline on pixel centres.
    poly(p, {QPointF(4.5, 3.5), QPointF(25.5, 3.5), QPointF(28.5, 6.5), QPointF(28.5, 28.5), QPointF(4.5, 28.5)},
         vgrad(3, 29, rgb(0x4a7cc4), rgb(0x23467e)));
    box(p, 10, 3, 13, 9, vgrad(3, 12, rgb(0xe2e6ec), rgb(0xa0a8b4)));
    fill(p, 18, 5, 3, 5, rgb(0x3a404b));
    box(p, 8, 16, 17, 12, rgb(0xfafafa));
    p.setPen(pen(rgb(0x9aa3b0), 0.8));
    // Three ruled lines on the label, at y 19.5, 22.5 and 25.5.
    for (int y = 19; y < 27; y += 3)
        p.drawLine(QPointF(10, y + 0.5), QPointF(23, y + 0.5));
}

void hdd(QPainter &p, int x, int y, int w, int h)
{
    box(p, x, y, w, h, vgrad(y, y + h, rgb(0xc9ced6), rgb(0x7d8798)), 2);
    p.setPen(ink());
    p.setBrush(vgrad(y + 2, y + h - 4, rgb(0xf4f6f9), rgb(0xaeb5bf)));
    // The platter radius follows the smaller side. drawDisk (26 x 24) gets r = 8.16, centred at
    // (13.92, 14.8). drawDriveFixed (26 x 22) gets r = 7.48.
    const double r = std::min(w, h) * 0.34;
    p.drawEllipse(QPointF(x + w * 0.42, y + h * 0.45), r, r);
    p.setBrush(rgb(0x4a5262));
    p.drawEllipse(QPointF(x + w * 0.42, y + h * 0.45), 1.5, 1.5);
    // The read arm runs from the lower-right corner toward the platter centre and ends just past
    // the hub.
    polyline(p, {QPointF(x + w - 4, y + h - 4), QPointF(x + w * 0.5, y + h * 0.55)}, pen(rgb(0x3a404b), 1.6));
}

void drawDisk(QPainter &p) { hdd(p, 3, 4, 26, 24); }

void drawTape(QPainter &p)
{
    box(p, 2, 6, 28, 20, vgrad(6, 26, rgb(0x5a6270), rgb(0x2b313b)), 2);
    box(p, 6, 10, 20, 9, rgb(0xf4f1e6), 1);
    // Two reels at x 11 and 21. The pen and brush are set again on each pass because the second
    // ellipse changes the brush.
    for (double cx : {11.0, 21.0}) {
        p.setPen(ink());
        p.setBrush(rgb(0x6b4a2a));
        p.drawEllipse(QPointF(cx, 14.5), 3.5, 3.5);
        p.setBrush(rgb(0xffffff));
        p.drawEllipse(QPointF(cx, 14.5), 1.2, 1.2);
    }
    fill(p, 11, 21, 10, 3, rgb(0x1a1d23));
}

// Forwards to a drawing part from the map's device pictures, so the table can give it its own
// entry name. The same holds for the other one-line wrappers below.
void drawModemPic(QPainter &p) { drawModem(p); }

void drawSound(QPainter &p)
{
    poly(p, {QPointF(3.5, 12.5), QPointF(9.5, 12.5), QPointF(17.5, 5.5), QPointF(17.5, 26.5), QPointF(9.5, 19.5),
             QPointF(3.5, 19.5)},
         vgrad(5, 27, rgb(0x7d8798), rgb(0x353c48)));
    // The waves start at x 18, just right of the cone's mouth at x 17.5.
    waves(p, 18, 16, 0, {5, 9, 13}, kWaves, 1.8);
}

void drawChanger(QPainter &p)
{
    box(p, 3, 3, 26, 26, vgrad(3, 29, rgb(0x6a7485), rgb(0x353c48)), 2);
    // Four bays at y 6, 11, 16 and 21. Each has a gold label 8 px wide inside a dark slot 3 px
    // high.
    for (int y = 6; y < 26; y += 5) {
        fill(p, 6, y, 20, 3, rgb(0x1a1d23));
        fill(p, 7, y + 1, 8, 1, rgb(0xe8c24a));
    }
    led(p, 24, 7, rgb(0x3cff5a));
}

void drawImage(QPainter &p) { drawScanner(p); }

void drawPrinterPic(QPainter &p) { drawPrinter(p); }

void drawNetPrinter(QPainter &p)
{
    drawPrinter(p);
    // The globe is drawn over the lower-right corner of the printer to mark the network variant.
    globe(p, 24, 24, 6.5);
}

void drawMultifunction(QPainter &p)
{
    drawCard(p);
    // a second board behind: two functions on one card
    p.setPen(pen(rgb(0xffffff), 1.4));
    p.setBrush(rgb(0xd23a2a));
    p.drawEllipse(QPointF(24, 9), 3.5, 3.5);
    p.setBrush(rgb(0x2f6fd6));
    p.drawEllipse(QPointF(24, 17), 3.5, 3.5);
}

void drawKeyboard(QPainter &p)
{
    poly(p, {QPointF(4.5, 9.5), QPointF(27.5, 9.5), QPointF(30.5, 23.5), QPointF(1.5, 23.5)},
         vgrad(9, 24, rgb(0xe4e7eb), rgb(0xaab1bb)));
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x6b7380));
    // Rows hold 8, 9 and 10 keys. Each row shifts 0.8 px left to follow the slanted sides. Row 2's
    // last key ends at x 29.6, inside the 30.5 bottom corner.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 8 + row; ++k)
            p.drawRect(QRectF(6 + k * 2.6 - row * 0.8, 12 + row * 3.2, 1.8, 1.8));
    // The space bar sits on a fourth line at y 21, below the three key rows.
    p.drawRect(QRectF(9, 21, 14, 1.4));
}

void drawMouse(QPainter &p)
{
    // The cord is drawn first, so the body covers its lower end at y 9.
    polyline(p, {QPointF(16, 9), QPointF(16, 5), QPointF(20, 2)}, pen(kInk, 1.4));
    p.setPen(ink());
    p.setBrush(vgrad(8, 29, rgb(0xf1f3f6), rgb(0xa9b0ba)));
    p.drawRoundedRect(QRectF(8.5, 8.5, 15, 20), 7.5, 7.5);
    // These two lines split the body into two buttons above y 16.
    p.drawLine(QPointF(16, 8.5), QPointF(16, 16));
    p.drawLine(QPointF(8.5, 16), QPointF(23.5, 16));
    fill(p, 15, 11, 2, 3, rgb(0x6b7380));
}

void person(QPainter &p, double cx, double top, double scale, const QColor &shirt)
{
    p.setPen(ink());
    // The body gradient is set from the scaled top. For drawUser (top 2, scale 1.15) it spans y
    // 13.5 to 27.3.
    QLinearGradient body(0, top + 10 * scale, 0, top + 22 * scale);
    body.setColorAt(0, shirt.lighter(125));
    body.setColorAt(1, shirt.darker(120));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(cx - 9 * scale, top + 12 * scale, 18 * scale, 13 * scale), 6 * scale, 6 * scale);
    QRadialGradient face(QPointF(cx - 1.5 * scale, top + 4 * scale), 7 * scale);
    face.setColorAt(0, rgb(0xffe2c4));
    face.setColorAt(1, rgb(0xd9a57a));
    p.setBrush(face);
    // With scale 1.15 the head is centred at y 8.9 with radius about 6.3. The body starts at y
    // 15.8, so the two just touch.
    p.drawEllipse(QPointF(cx, top + 6 * scale), 5.5 * scale, 5.5 * scale);
}

void drawUser(QPainter &p) { person(p, 16, 2, 1.15, rgb(0x2f6fd6)); }

void drawSystem(QPainter &p)
{
    // a program window: title bar and content
    box(p, 2, 4, 28, 24, rgb(0xffffff), 1.5);
    // fillRect uses no pen. The title bar therefore sits one pixel inside the window's outline.
    p.fillRect(QRectF(3, 5, 26, 5), vgrad(5, 10, rgb(0x6fb2ff), rgb(0x2f6fd6)));
    for (int k = 0; k < 3; ++k)
        fill(p, 20 + k * 3, 6, 2, 2, rgb(0xffffff));
    p.setPen(pen(rgb(0x9aa3b0), 1));
    // Lines at y 14, 17, 20 and 23. Those from y 20 on stop at x 19, so the text block ends with
    // shorter lines.
    for (int y = 14; y < 26; y += 3)
        p.drawLine(QPointF(6, y + 0.5), QPointF(y < 20 ? 26 : 19, y + 0.5));
}

void drawIp(QPainter &p) { globe(p, 16, 16, 13); }

void drawMac(QPainter &p)
{
    // a label tied to a network plug
    box(p, 3, 8, 10, 12, vgrad(8, 20, rgb(0x7fc2ff), rgb(0x2f6fd6)), 1.5);
    fill(p, 5, 20, 6, 4, rgb(0xe8c24a));
    // A short cord ties the label upward.
    polyline(p, {QPointF(8, 8), QPointF(8, 3)}, pen(kInk, 2.5));
    // The tag's fifth point at (11.5, 17.5) makes the pointed end toward the label. The eyelet is
    // drawn at (15.5, 17.5), near that point.
    poly(p, {QPointF(14.5, 10.5), QPointF(29.5, 10.5), QPointF(29.5, 24.5), QPointF(14.5, 24.5), QPointF(11.5, 17.5)},
         vgrad(10, 25, rgb(0xfff3c4), rgb(0xe9c25a)));
    p.setPen(pen(kInk, 1));
    p.setBrush(rgb(0xffffff));
    p.drawEllipse(QPointF(15.5, 17.5), 1.3, 1.3);
    p.setPen(pen(rgb(0x6b5a2a), 1));
    p.drawLine(QPointF(19, 15.5), QPointF(27, 15.5));
    p.drawLine(QPointF(19, 19.5), QPointF(25, 19.5));
}

void drawSoftware(QPainter &p)
{
    // a package box
    flatBox(p, 4, 11, 20, 17, 5, rgb(0xd9a15a), rgb(0xf0c987));
    fill(p, 12, 11, 4, 17, rgb(0xfff3c4));
    p.setPen(ink());
    p.drawRect(QRectF(12.5, 11.5, 3, 16));
    // The flap is a parallelogram rising from the top of the tape strip. It is filled the same
    // colour as the strip so they read as one band.
    poly(p, {QPointF(12.5, 11.5), QPointF(17.5, 6.5), QPointF(20.5, 6.5), QPointF(15.5, 11.5)}, rgb(0xfff3c4));
}

void drawHistory(QPainter &p)
{
    // The highlight is centred at (13, 12), up and left of the face centre (16, 16), to match the
    // light from the top left.
    QRadialGradient face(QPointF(13, 12), 16);
    face.setColorAt(0, rgb(0xffffff));
    face.setColorAt(1, rgb(0xd5dbe3));
    p.setPen(pen(kInk, 1.5));
    p.setBrush(face);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setPen(pen(rgb(0x7d8798), 1));
    // Twelve ticks, 30 degrees apart, running from radius 10.5 to 12.
    for (int h = 0; h < 12; ++h) {
        const double a = h * M_PI / 6;
        p.drawLine(QPointF(16 + 10.5 * std::cos(a), 16 + 10.5 * std::sin(a)),
                   QPointF(16 + 12 * std::cos(a), 16 + 12 * std::sin(a)));
    }
    // The dark hand points straight up to 12 o'clock. The blue hand points down and to the right,
    // to (22, 19).
    polyline(p, {QPointF(16, 16), QPointF(16, 8)}, pen(kInk, 2));
    polyline(p, {QPointF(16, 16), QPointF(22, 19)}, pen(rgb(0x2f6fd6), 2));
}

void journalBook(QPainter &p, const QColor &cover)
{
    // The cover shades from the given colour lightened to darkened. The spine at x 8 and the page
    // edge at x 25 are drawn over it afterward.
    box(p, 5, 3, 21, 26, vgrad(3, 29, cover.lighter(120), cover.darker(125)), 1.5);
    fill(p, 25, 5, 2, 22, rgb(0xfafafa));
    fill(p, 8, 3, 2, 26, cover.darker(160));
    box(p, 12, 7, 10, 6, rgb(0xfafafa), 1);
}

void drawRepair(QPainter &p)
{
    journalBook(p, rgb(0x3b6fb0));
    // a wrench across the cover
    p.save();
    p.translate(17, 20);
    p.rotate(-45);
    box(p, -8, -1, 14, 4, vgrad(-1, 3, rgb(0xe2e6ec), rgb(0x8c96a6)), 1);
    p.setPen(ink());
    p.setBrush(vgrad(-4, 6, rgb(0xe2e6ec), rgb(0x8c96a6)));
    QPainterPath head;
    head.addEllipse(QPointF(8, 1), 5, 5);
    QPainterPath jaw;
    jaw.addRect(QRectF(8, -0.5, 6, 3));
    // Subtracting the jaw rectangle from the head circle leaves the wrench's open mouth. It points
    // along the handle's +x, which the -45 degree rotation turns toward the top right.
    p.drawPath(head.subtracted(jaw));
    p.restore();
}

void drawUpgrade(QPainter &p)
{
    journalBook(p, rgb(0x2f8f3a));
    // The arrow runs from y 27 up to y 14 across the lower cover.
    arrow(p, QPointF(17, 27), QPointF(17, 14), 4, 8, rgb(0xffd54a));
    p.setPen(pen(kInk, 0.8));
    p.setBrush(Qt::NoBrush);
}

void drawReequip(QPainter &p)
{
    journalBook(p, rgb(0xb0502a));
    // Two opposite arrows, one white pointing right and one gold pointing left, on rows 6 px
    // apart.
    arrow(p, QPointF(10, 19), QPointF(25, 19), 2.6, 6, rgb(0xffffff));
    arrow(p, QPointF(24, 25), QPointF(9, 25), 2.6, 6, rgb(0xffd54a));
}

void drawJournal(QPainter &p) { journalBook(p, rgb(0x6a5aa8)); }

// Drives: a drive body and what it holds.
void driveBody(QPainter &p)
{
    // Shared by drive pictures that add their own mark. In this file only drawDriveNetwork uses
    // it, putting a globe on it.
    box(p, 2, 9, 28, 16, vgrad(9, 25, rgb(0xe3e6ea), rgb(0xaeb5bf)), 2);
    fill(p, 5, 19, 14, 2, rgb(0x4a5262));
    led(p, 25, 20, rgb(0x33dd55));
}

void drawDriveFixed(QPainter &p) { hdd(p, 3, 5, 26, 22); }

void drawDriveRemovable(QPainter &p)
{
    // a memory stick
    box(p, 3, 10, 6, 12, vgrad(10, 22, rgb(0xe2e6ec), rgb(0xa0a8b4)), 1);
    fill(p, 4, 13, 2, 2, rgb(0x4a5262));
    fill(p, 4, 17, 2, 2, rgb(0x4a5262));
    // The coloured casing starts at x 8 and overlaps the plug's right edge at x 9, so the plug
    // looks as if it goes into it.
    box(p, 8, 7, 21, 18, vgrad(7, 25, rgb(0xff8a5a), rgb(0xc0441b)), 3);
    box(p, 13, 11, 11, 10, rgb(0xfafafa), 1);
}

void drawDriveNetwork(QPainter &p)
{
    driveBody(p);
    globe(p, 23, 10, 7);
}

void drawDriveCdrom(QPainter &p) { drawCdrom(p); }

void drawDriveRam(QPainter &p) { drawMemory(p); }

void drawDriveSubst(QPainter &p)
{
    folderShape(p, 3, 6, 26, 20);
    // The arrow points out of the folder's lower-right corner toward (29, 20).
    arrow(p, QPointF(20, 29), QPointF(29, 20), 2.4, 6, rgb(0x2f6fd6));
}

void drawComputerPic(QPainter &p) { drawWorkStation(p); }

void drawDepartment(QPainter &p)
{
    // an office building
    box(p, 6, 3, 20, 26, vgrad(3, 29, rgb(0xd9dde3), rgb(0x9aa2ae)), 1);
    // Windows at y 6, 11, 16 and 21 and x 9, 14 and 19, twelve in all. Each window's gradient
    // spans its own 3 px, so every window is shaded alike.
    for (int y = 6; y < 22; y += 5)
        for (int x = 9; x < 23; x += 5)
            p.fillRect(QRectF(x, y, 3, 3), vgrad(y, y + 3, rgb(0x9fd8ff), rgb(0x2f6fd6)));
    box(p, 13, 22, 6, 7, rgb(0x6b4a2a));
}

// One entry per written picture. The name is both the file's base name and its caption on the
// sheet.
struct TInvPicture {
    const char *name;
    void (*draw)(QPainter &);
};

// Table order is the order in which files are written and the order of cells on the sheet. A
// repeated name would write the same file twice, with the later entry winning, and would show it
// twice on the sheet.
const TInvPicture kInvPictures[] = {
    {"cpu", drawCpu},
    {"memory", drawMemory},
    {"monitor", drawMonitor},
    {"display", drawDisplay},
    {"floppy", drawFloppy},
    {"cdrom", drawCdrom},
    {"disk", drawDisk},
    {"tape", drawTape},
    {"net", drawNet},
    {"modem", drawModemPic},
    {"sound", drawSound},
    {"scsi", drawScsi},
    {"pcmcia", drawPcmcia},
    {"smartcard", drawSmartCard},
    {"infrared", drawInfrared},
    {"battery", drawBattery},
    {"hid", drawHid},
    {"changer", drawChanger},
    {"image", drawImage},
    {"printer", drawPrinterPic},
    {"user", drawUser},
    {"system", drawSystem},
    {"ip", drawIp},
    {"mac", drawMac},
    {"software", drawSoftware},
    {"history", drawHistory},
    {"keyboard", drawKeyboard},
    {"mouse", drawMouse},
    {"netprinter", drawNetPrinter},
    {"bios", drawBios},
    {"upgrade", drawUpgrade},
    {"multifunction", drawMultifunction},
    {"repair", drawRepair},
    {"reequip", drawReequip},
    {"journal", drawJournal},
    {"drive-fixed", drawDriveFixed},
    {"drive-removable", drawDriveRemovable},
    {"drive-network", drawDriveNetwork},
    {"drive-cdrom", drawDriveCdrom},
    {"drive-ram", drawDriveRam},
    {"drive-subst", drawDriveSubst},
    {"computer", drawComputerPic},
    {"department", drawDepartment},
};

QImage render(void (*draw)(QPainter &))
{
    // The image is filled with transparent first so that only the strokes and fills from the draw
    // function are opaque.
    QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    draw(p);
    // Ending the painter before returning flushes the painting and releases the image.
    p.end();
    return img;
}

bool writeInvSheet(const QString &outDir, const QString &sheetPath)
{
    const int cols = 4, zoom = 3;
    // A cell fits two 16 px thumbnails with padding, a full-size copy, the enlarged copy at three
    // times size and a 40 px margin. If kSize is 32, a cell is 232 px wide.
    const int cellW = 16 * 2 + 32 * 2 + kSize * zoom + 40, cellH = kSize * zoom + 26;
    const int count = int(std::size(kInvPictures));
    // Rounds up so that a partial last row still gets space. The table's 43 entries give 11 rows
    // of 4.
    const int rows = (count + cols - 1) / cols;
    QImage sheet(cols * cellW + 10, rows * cellH + 10, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(rgb(0xf4f4f4));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QFont font;
    font.setPixelSize(12);
    p.setFont(font);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const int x0 = 5 + (i % cols) * cellW, y0 = 5 + (i / cols) * cellH;
        // Each picture is loaded from the written file rather than rendered again, so the sheet
        // shows exactly what is on disk.
        const QImage img(outDir + QLatin1Char('/') + QLatin1String(kInvPictures[i].name) + QStringLiteral(".png"));
        // A file that cannot be read is reported and its cell left blank. The remaining cells are
        // still drawn, but the function then returns false.
        if (img.isNull()) {
            std::fprintf(stderr, "invpics: cannot read back %s\n", kInvPictures[i].name);
            ok = false;
            continue;
        }
        p.setPen(Qt::black);
        p.drawText(QPointF(x0 + 2, y0 + 14), QString::fromLatin1(kInvPictures[i].name));
        const int y = y0 + 20;
        // Scaling ignores aspect ratio, which makes no difference for square pictures. Smooth
        // scaling approximates how a tree shrinks the picture.
        const QImage small = img.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // at tree size on a light and a dark list, and at full size
        p.fillRect(QRect(x0, y, 20, 20), Qt::white);
        p.drawImage(x0 + 2, y + 2, small);
        // The dark square sits 22 px below the light one, with the same 2 px inset.
        p.fillRect(QRect(x0, y + 22, 20, 20), rgb(0x2b2f36));
        p.drawImage(x0 + 2, y + 24, small);
        p.fillRect(QRect(x0 + 24, y, 36, 36), Qt::white);
        p.drawImage(x0 + 26, y + 2, img);
        // enlarged
        p.fillRect(QRect(x0 + 64, y, kSize * zoom, kSize * zoom), Qt::white);
        // The enlarged copy is drawn into a rectangle three times the picture's size. It is
        // smoothed because of the render hint set above.
        p.drawImage(QRect(x0 + 64, y, kSize * zoom, kSize * zoom), img);
    }
    p.end();
    // Saving is attempted even after a read-back failure, so a partial sheet is still written.
    // Only a failed save returns false straight away.
    if (!sheet.save(sheetPath)) {
        std::fprintf(stderr, "invpics: cannot write %s\n", qPrintable(sheetPath));
        return false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing needs no screen; the sheet's captions only need fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform must be set before this object exists, or Qt would pick a platform
    // that needs a display.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString sheet;
    // s > 0 skips the program name. s + 1 < size makes sure a file name follows --sheet, otherwise
    // the option is ignored.
    const int s = int(args.indexOf(QStringLiteral("--sheet")));
    if (s > 0 && s + 1 < args.size())
        sheet = args[s + 1];
    // OUT_DIR must be the first argument, so "--sheet x dir" is rejected. A missing directory
    // exits with 2, which is distinct from the 1 used for failures.
    if (args.size() < 2 || args[1].startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: quorvel-invpics OUT_DIR [--sheet FILE.png]\n");
        return 2;
    }
    const QString out = args[1];
    // mkpath also succeeds when the directory already exists, so running again over old output is
    // allowed.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "invpics: cannot create %s\n", qPrintable(out));
        return 1;
    }
    bool ok = true;
    for (const TInvPicture &pic : kInvPictures) {
        const QString file = out + QLatin1Char('/') + QLatin1String(pic.name) + QStringLiteral(".png");
        // A failed save is reported and the loop continues, so every file that could not be
        // written is named.
        if (!render(pic.draw).save(file)) {
            std::fprintf(stderr, "invpics: cannot write %s\n", qPrintable(file));
            ok = false;
        }
    }
    // The sheet is built only when every picture was written, because it reads each file back.
    if (ok && !sheet.isEmpty())
        ok = writeInvSheet(out, sheet);
    return ok ? 0 : 1;
}
