#pragma once
// GIF files written by giflib for the picture tests, so that the declared
// frame delays are exactly what the test says (Qt's writer cannot animate).
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include <gif_lib.h>

namespace giftest {

struct TGifFrame {
    QImage Image;     // the frame's pixels; fully transparent pixels become the transparent index
    int DelayCs = 0;  // declared delay, 1/100 s
};

// A picture of one colour with a transparent top-left pixel.
inline QImage Solid(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(0, 0, 0);
    return image;
}

// Every frame at 0,0 with the size of the first; up to 255 colours in all,
// index 0 transparent.
inline bool WriteGif(const QString &path, const QList<TGifFrame> &frames)
{
    if (frames.isEmpty())
        return false;
    const int w = frames.first().Image.width();
    const int h = frames.first().Image.height();
    QList<QRgb> palette{0};
    QList<QByteArray> indices;
    for (const TGifFrame &f : frames) {
        QByteArray bytes(w * h, '\0');
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb p = f.Image.pixel(x, y);
                if (qAlpha(p) == 0)
                    continue;
                qsizetype i = palette.indexOf(p | 0xFF000000u, 1);
                if (i < 0) {
                    if (palette.size() == 256)
                        return false;
                    palette.append(p | 0xFF000000u);
                    i = palette.size() - 1;
                }
                bytes[y * w + x] = char(i);
            }
        }
        indices.append(bytes);
    }
    GifColorType colours[256] = {};
    for (qsizetype i = 0; i < palette.size(); ++i)
        colours[i] = {GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])), GifByteType(qBlue(palette[i]))};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    bool ok = gif && map;
    if (ok) {
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    }
    for (qsizetype i = 0; ok && i < frames.size(); ++i) {
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSE_BACKGROUND;
        gcb.UserInputFlag = false;
        gcb.DelayTime = frames[i].DelayCs;
        gcb.TransparentColor = 0;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, reinterpret_cast<GifPixelType *>(indices[i].data() + y * w), w) == GIF_OK;
    }
    if (gif)
        ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

} // namespace giftest
