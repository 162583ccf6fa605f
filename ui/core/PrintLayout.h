#pragma once
// How a map picture is laid over printer pages: its printed size (a scale in
// per cent, or fitted to one page), the number of pages across and down, and
// where on the tiled area it sits. One picture pixel is one printer pixel at
// 100 %. The tiling itself draws onto any paged device, so that a PDF file
// and a printer take the same pages.
#include <QImage>
#include <QPoint>
#include <QSize>

class QPagedPaintDevice;

struct TPrintLayout {
    // The printed size of the picture.
    int W = 0;
    int H = 0;
    // Pages across and down.
    int NX = 0;
    int NY = 0;
    // The picture's place on the whole tiled area.
    int X0 = 0;
    int Y0 = 0;
    // The scale fitting gives (per cent, truncated); the scale used otherwise.
    int Scale = 100;
};

namespace PrintLayout {

// horizontal: 0 left, 1 centre, 2 right; vertical: 0 top, 1 middle, 2 bottom.
// page is the printable area in printer pixels, picture the map picture's size.
// An empty picture or page gives no pages.
TPrintLayout Compute(QSize page, QSize picture, bool fitToPage, int scale, int horizontal, int vertical);

// Draws the picture over NX by NY pages of the device, row by row, each page
// showing its part of the tiled area; with border a frame around the
// picture, which is then drawn one pixel inside it. False when the device
// could not be painted on.
bool PrintTiled(QPagedPaintDevice &device, QSize page, const QImage &picture, const TPrintLayout &layout,
                bool border);

} // namespace PrintLayout
