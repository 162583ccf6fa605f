/*
 * Sizes a picture for printing and tiles it over printer pages. Compute turns the page and picture
 * sizes into a TPrintLayout, and PrintTiled draws with that layout as given, so both calls must be
 * passed the same page size.
 */
#include "PrintLayout.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace {

int pagesFor(int size, int page)
{
    // Rounds up: 2500 over 1000 gives 2 + 1 = 3 pages, and 2000 gives exactly 2.
    return size / page + (size % page != 0 ? 1 : 0);
}

int offsetFor(int position, int room)
{
    // room is the space the tiled pages have beyond the picture. Position 1 takes half of it, so
    // room 500 gives an offset of 250, and 2 takes all of it.
    switch (position) {
    case 1: return room / 2;
    case 2: return room;
    default: return 0;
    }
}

} // namespace

namespace PrintLayout {

TPrintLayout Compute(QSize page, QSize picture, bool fitToPage, int scale, int horizontal, int vertical)
{
    TPrintLayout l;
    l.Scale = scale;
    // The sizes are held in 64 bits so that products such as h * pw cannot overflow int.
    const qint64 pw = page.width();
    const qint64 ph = page.height();
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (pw <= 0 || ph <= 0 || w <= 0 || h <= 0)
        return l;
    // The picture is first fitted to the page width, then to the height if it is too tall. For a
    // 1000x1400 page and a 2000x1000 picture, W is 1000 and H is 500, and Scale is min(50, 140) =
    // 50.
    if (fitToPage) {
        qint64 W = pw;
        qint64 H = h * pw / w;
        if (H > ph) {
            H = ph;
            W = w * ph / h;
        }
        l.W = int(W);
        l.H = int(H);
        l.Scale = int(std::min(pw * 100 / w, ph * 100 / h));
    } else {
        l.W = int(w * scale / 100);
        l.H = int(h * scale / 100);
    }
    // Truncation can round a tiny picture to zero, which gives no pages but keeps Scale.
    if (l.W <= 0 || l.H <= 0)
        return TPrintLayout{0, 0, 0, 0, 0, 0, l.Scale};
    l.NX = pagesFor(l.W, int(pw));
    l.NY = pagesFor(l.H, int(ph));
    // Three 1000-wide pages around a 2500-wide picture leave 500 of room.
    l.X0 = offsetFor(horizontal, int(pw) * l.NX - l.W);
    l.Y0 = offsetFor(vertical, int(ph) * l.NY - l.H);
    return l;
}

bool PrintTiled(QPagedPaintDevice &device, QSize page, const QImage &picture, const TPrintLayout &l, bool border)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect area(l.X0, l.Y0, l.W, l.H);
    for (int r = 0; r < l.NY; ++r) {
        for (int c = 0; c < l.NX; ++c) {
            painter.save();
            painter.setClipRect(QRect(QPoint(0, 0), page));
            // Each page shifts the whole tiled area so that its own slice lands at the origin, and
            // the clip keeps the drawing inside the page.
            painter.translate(-c * page.width(), -r * page.height());
            QRect target = area;
            if (border) {
                painter.setPen(QPen(Qt::black, 0));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(area.adjusted(0, 0, -1, -1));
                target = area.adjusted(1, 1, -1, -1);
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, picture);
            painter.restore();
            // A new page is started only between pages, so no blank page follows the last one.
            if (r < l.NY - 1 || c < l.NX - 1)
                device.newPage();
        }
    }
    return painter.end();
}

} // namespace PrintLayout
