/*
 * Keeps bitmaps as premultiplied ARGB32 QImages, so a transparent pixel is simply 0. Loading,
 * resizing and clearing all keep that format. MakeTransparent zeroes pixels of a key colour and
 * sets Transparent, and DrawRegion then uses that flag to choose between blending and a plain
 * copy. The background picture is one cached image, held in file-scope globals that only the main
 * thread touches and that are keyed by the expanded path. ClearBackground resets that cache and
 * the record of files already reported.
 */
#include "PictureUnit.h"

#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "SysUnit.h"

#include <QPainter>
#include <QSet>

void TMyBitmap::SetSize(int width, int height)
{
    // A same-sized image keeps its pixels. Only a real size change reallocates, and the new image
    // is filled transparent.
    if (!Image.isNull() && Image.width() == width && Image.height() == height)
        return;
    // A zero or negative side gives a null image, which Empty reports and which DrawRegion treats
    // as nothing to draw onto.
    if (width <= 0 || height <= 0) {
        Image = QImage();
        return;
    }
    Image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
}

void TMyBitmap::Assign(const TMyBitmap *source)
{
    if (!source) {
        Image = QImage();
        Transparent = false;
        return;
    }
    Image = source->Image;
    Transparent = source->Transparent;
}

bool TMyBitmap::LoadFromFile(const QString &fileName)
{
    QImage picture;
    if (!picture.load(fileName)) {
        Image = QImage();
        return false;
    }
    // Converted so every loaded bitmap has the layout ScanLine assumes. Transparent keeps whatever
    // value it had.
    Image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

void TMyBitmap::Clear()
{
    if (!Image.isNull())
        Image.fill(Qt::transparent);
}

void TMyBitmap::MakeTransparent()
{
    if (Image.isNull())
        return;
    // The key is the first pixel of the last row, compared as an exact premultiplied value, so a
    // pixel matches only when its alpha and colour are both identical.
    const QRgb key = ScanLine(Height() - 1)[0];
    for (int y = 0; y < Height(); ++y) {
        QRgb *row = ScanLine(y);
        for (int x = 0; x < Width(); ++x) {
            if (row[x] == key)
                row[x] = 0;
        }
    }
    Transparent = true;
}

void TMyBitmap::DrawBitmap(int x, int y, const TMyBitmap &source)
{
    DrawRegion(x, y, 0, source.Width(), source);
}

void TMyBitmap::DrawRegion(int x, int y, int sourceLeft, int width, const TMyBitmap &source)
{
    if (Image.isNull() || source.Empty() || width <= 0)
        return;
    QPainter painter(&Image);
    // SourceOver blends, so zero pixels leave the destination as it was. Source overwrites the
    // destination inside the rectangle, alpha included.
    painter.setCompositionMode(source.Transparent ? QPainter::CompositionMode_SourceOver
                                                  : QPainter::CompositionMode_Source);
    // QPainter clips the strip to both images, so out-of-range x, y or sourceLeft simply draw
    // less.
    painter.drawImage(QPoint(x, y), source.Image, QRect(sourceLeft, 0, width, source.Height()));
}

namespace PictureUnit {

namespace {
QString g_backgroundName;
QImage g_background;
// Names already reported, so that switching maps does not repeat the error.
QSet<QString> g_reported;
} // namespace

const QImage &BackgroundPicture(const QString &fileName)
{
    AssertMainThread();
    const QString path = ExpandProgramPath(fileName);
    // Paths are compared after expansion. A failed load is also cached, as a null image, and is
    // not retried until another name is asked for or ClearBackground runs.
    if (path == g_backgroundName)
        return g_background;
    g_backgroundName = path;
    g_background = QImage();
    if (path.isEmpty())
        return g_background;
    QImage picture;
    if (picture.load(path)) {
        // A picture without alpha is kept as opaque RGB32.
        g_background = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                          : QImage::Format_RGB32);
    } else if (!g_reported.contains(path)) {
        // This set outlives name changes, so switching back and forth between maps with the same
        // unreadable picture reports it only once.
        g_reported.insert(path);
        AddError(Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(path)));
    }
    return g_background;
}

void ClearBackground()
{
    g_backgroundName.clear();
    g_background = QImage();
    // After this, a file that still cannot be read is reported again.
    g_reported.clear();
}

} // namespace PictureUnit
