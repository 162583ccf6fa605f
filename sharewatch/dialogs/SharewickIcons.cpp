/*
 * Draws four small pictures in code rather than loading them from image files. Each drawing
 * function paints on a 32 x 32 unit grid. Picture() scales the painter to the requested pixel size
 * and calls the one function that matches the kind, so one drawing serves every size. Icon() puts
 * several such renderings into one QIcon so that Qt can choose the closest size for each place an
 * icon is shown. The share and folder pictures share one folder outline and differ only in where
 * its lower edge sits.
 */
#include "SharewickIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Every picture is drawn on a 32 x 32 grid and scaled.
constexpr qreal kGrid = 32.0;

const QColor kOutline(0x2b, 0x3a, 0x4a);

// Shapes are painted in order, each over the earlier ones. The stand reaches y 26.5 and the case
// starts at 23, so the case covers the top of the stand. Drawing the case first would leave the
// stand visible across its lower edge.
void drawComputer(QPainter &p)
{
    // Stand and foot.
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(QColor(0x9a, 0xa6, 0xb2));
    p.drawRect(QRectF(13.5, 22.5, 5, 4));
    p.drawRoundedRect(QRectF(8.5, 26.5, 15, 3.5), 1.5, 1.5);
    // Case with a bevel.
    QLinearGradient body(0, 3, 0, 23);
    body.setColorAt(0, QColor(0xe9, 0xee, 0xf3));
    body.setColorAt(1, QColor(0xb7, 0xc2, 0xcd));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(2.5, 3.5, 27, 19.5), 2.5, 2.5);
    // Screen.
    QLinearGradient screen(0, 6, 0, 20);
    screen.setColorAt(0, QColor(0x4f, 0x9d, 0xe0));
    screen.setColorAt(1, QColor(0x1c, 0x4f, 0x8c));
    p.setPen(QPen(QColor(0x1a, 0x33, 0x52), 1));
    p.setBrush(screen);
    p.drawRect(QRectF(5.5, 6.5, 21, 13.5));
    // Light on the glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    QPainterPath glare;
    glare.moveTo(6, 7);
    glare.lineTo(19, 7);
    glare.lineTo(8, 17);
    glare.lineTo(6, 17);
    glare.closeSubpath();
    p.drawPath(glare);
    // Power lamp.
    p.setBrush(QColor(0x3c, 0xc4, 0x5a));
    p.drawEllipse(QPointF(26, 21.2), 0.9, 0.9);
}

// Paints the back panel with its tab first and then the front flap over it. Both fill down to
// bottom, so the caller sets the folder's height. The share passes 22.5 to leave the lower rows
// free for its cable; the plain folder passes 27.5 and fills almost the whole grid.
void drawFolderShape(QPainter &p, const QColor &light, const QColor &dark, qreal bottom)
{
    p.setPen(QPen(QColor(0x8a, 0x63, 0x12), 1.2));
    QLinearGradient back(0, 4, 0, bottom);
    back.setColorAt(0, dark.lighter(115));
    back.setColorAt(1, dark);
    p.setBrush(back);
    QPainterPath tab;
    tab.moveTo(2.5, bottom);
    tab.lineTo(2.5, 6.5);
    tab.quadTo(2.5, 5, 4, 5);
    tab.lineTo(11, 5);
    tab.lineTo(13.5, 8);
    tab.lineTo(28, 8);
    tab.quadTo(29.5, 8, 29.5, 9.5);
    tab.lineTo(29.5, bottom);
    tab.closeSubpath();
    p.drawPath(tab);
    QLinearGradient front(0, 11, 0, bottom);
    front.setColorAt(0, light);
    front.setColorAt(1, light.darker(118));
    p.setBrush(front);
    QPainterPath flap;
    flap.moveTo(2.5, bottom);
    flap.lineTo(4.5, 11.5);
    flap.lineTo(30.5, 11.5);
    flap.lineTo(29.5, bottom);
    flap.closeSubpath();
    p.drawPath(flap);
}

void drawShare(QPainter &p)
{
    drawFolderShape(p, QColor(0xff, 0xd7, 0x6a), QColor(0xe8, 0xb0, 0x3a), 22.5);
    // The network lead under the folder: a cable to a port.
    p.setPen(QPen(kOutline, 1.6));
    p.drawLine(QPointF(16, 22.5), QPointF(16, 27));
    p.drawLine(QPointF(5, 28), QPointF(27, 28));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(0x3a, 0x8f, 0xd8));
    p.drawRect(QRectF(12.5, 25.5, 7, 5));
}

void drawFolder(QPainter &p) { drawFolderShape(p, QColor(0xff, 0xd7, 0x6a), QColor(0xe8, 0xb0, 0x3a), 27.5); }

void drawFile(QPainter &p)
{
    QPainterPath page;
    page.moveTo(6.5, 2.5);
    page.lineTo(19.5, 2.5);
    page.lineTo(26.5, 9.5);
    page.lineTo(26.5, 29.5);
    page.lineTo(6.5, 29.5);
    page.closeSubpath();
    QLinearGradient paper(6, 2, 26, 30);
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(0xdd, 0xe4, 0xeb));
    p.setPen(QPen(QColor(0x5a, 0x69, 0x78), 1.2));
    p.setBrush(paper);
    p.drawPath(page);
    // Folded corner.
    QPainterPath corner;
    corner.moveTo(19.5, 2.5);
    corner.lineTo(19.5, 9.5);
    corner.lineTo(26.5, 9.5);
    corner.closeSubpath();
    p.setBrush(QColor(0xc3, 0xcd, 0xd8));
    p.drawPath(corner);
    // Lines of text.
    p.setPen(QPen(QColor(0x4f, 0x7f, 0xb5), 1.4, Qt::SolidLine, Qt::RoundCap));
    // The right-hand x of each text line, so the lines end at different lengths. The rows step 3.2
    // units from y 13, giving 13, 16.2, 19.4, 22.6 and 25.8, all inside the page, which ends at
    // 29.5.
    const qreal ends[] = {16, 23, 21, 23, 18};
    for (int i = 0; i < 5; ++i) {
        const qreal y = 13 + i * 3.2;
        p.drawLine(QPointF(10, y), QPointF(i == 0 ? ends[0] : ends[i], y));
    }
}

} // namespace

namespace SharewickIcons {

// Returns a transparent pixmap of size x size with the picture scaled onto it. Kinds not named in
// the switch leave the pixmap empty.
QPixmap Picture(TKind kind, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined contents, so it is cleared to transparent before painting.
    // Without this, the corners around the shapes would show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 32-unit grid onto the pixmap. For size 16 the factor is 0.5, so the grid point (32,
    // 32) lands on pixel (16, 16), and pen widths shrink by the same factor.
    p.scale(size / kGrid, size / kGrid);
    switch (kind) {
    case TKind::Computer: drawComputer(p); break;
    case TKind::Share: drawShare(p); break;
    case TKind::File: drawFile(p); break;
    case TKind::Folder: drawFolder(p); break;
    }
    return pixmap;
}

QIcon Icon(TKind kind)
{
    // Adds renderings at 16, 20, 24 and 32 pixels. QIcon serves a requested size from the closest
    // of these pixmaps, not from a single scaled image.
    QIcon icon;
    for (int size : {16, 20, 24, 32})
        icon.addPixmap(Picture(kind, size));
    return icon;
}

} // namespace SharewickIcons
