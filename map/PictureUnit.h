#pragma once
// Pictures of the map: a 32-bit bitmap whose transparent pixels are real
// alpha (premultiplied, so drawing it onto the map is a plain blend), and the
// background picture of the map being drawn.
#include <QImage>
#include <QRgb>
#include <QString>

class TMyBitmap {
public:
    TMyBitmap() = default;

    // Format_ARGB32_Premultiplied; transparent pixels are 0.
    QImage Image;
    // Drawn with its transparent pixels skipped; a bitmap that is not is
    // copied as it is, transparent pixels included.
    bool Transparent = false;

    int Width() const { return Image.width(); }
    int Height() const { return Image.height(); }
    bool Empty() const { return Image.isNull(); }
    // Resizes only when width or height differ; the pixels are then all
    // transparent.
    void SetSize(int width, int height);
    // nullptr empties the bitmap.
    void Assign(const TMyBitmap *source);
    // Any picture format Qt reads, at its own size. False (and the bitmap
    // emptied) when the file is missing or not a picture.
    bool LoadFromFile(const QString &fileName);
    // Every pixel transparent.
    void Clear();
    // Every pixel of the colour of the bottom-left pixel becomes
    // transparent, and the bitmap is marked transparent.
    void MakeTransparent();
    QRgb *ScanLine(int y) { return reinterpret_cast<QRgb *>(Image.scanLine(y)); }
    // Source onto this bitmap at x, y, clipped to both.
    void DrawBitmap(int x, int y, const TMyBitmap &source);
    // The same for the strip of source from sourceLeft, width pixels wide.
    void DrawRegion(int x, int y, int sourceLeft, int width, const TMyBitmap &source);
};

namespace PictureUnit {
// The background picture named by a map appearance (relative names under the
// program folder), loaded once and kept until another name is asked for;
// null when there is none. A named picture that cannot be read is recorded
// once as a non-fatal error.
const QImage &BackgroundPicture(const QString &fileName);
// Forgets the kept background, so that an edited file is read again.
void ClearBackground();
} // namespace PictureUnit
