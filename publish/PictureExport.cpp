/*
 * Turns the current map into BMP, GIF or PNG bytes and writes them to a file or an FTP address.
 * ExportToFile renders on the main thread, then hands a copy of the picture to a new QThread that
 * waits briefly, encodes through Encode and writes through WritePicture. The worker queues
 * SaveFinished back to the main thread, which joins and deletes the thread and lowers the busy
 * count of its kind. It then either shows the outcome to the user or asks the wallpaper refresher
 * to reload. ExportToFile and SaveFinished, which change g_threads and g_exportsRunning, assert
 * the main thread; WaitForExports serves events until g_threads is empty.
 */
#include "PictureExport.h"
#include "DebugUnit.h"

#include "Config.h"
#include "FmtUnit.h"
#include "GrLabelUnit.h"
#include "GrObjectsUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MapDrawUnit.h"
#include "MapsUnit.h"
#include "MyFileUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

#include <gif_lib.h>

#include <memory>
#include <vector>

namespace {

// Busy counts per kind: 0 BMP, 1 GIF and PNG.
int g_exportsRunning[2] = {0, 0};
// Workers not yet reported back; joined and freed on the main thread.
std::vector<QThread *> g_threads;

// Every format other than BMP, unknown values included, counts under kind 1, so GIF and PNG
// exports share one busy count.
int KindOf(int format)
{
    return format == PictureExport::FormatBmp ? 0 : 1;
}

// Little-endian, as the BMP headers need: 0x1234 goes out as 34 12.
void PutU16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Low byte first: 0x12345678 goes out as 78 56 34 12.
void PutU32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Output callback for EGifOpen: UserData is the QByteArray handed to it, so the encoder's output
// collects in memory, and returning the full length tells giflib that every byte was taken.
int GifWrite(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// Lets an early return in EncodeGif close the encoder; the close's own error code is dropped.
struct TGifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// Frees the colour table on every path out of GifPalette and EncodeGif.
struct TMapCloser {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// The colour table and the index of every pixel. The picture's own colours
// in order of first appearance when there are at most 256 of them, so the
// same picture always gives the same file; else 256 chosen by quantising.
bool GifPalette(const QImage &rgb, std::unique_ptr<ColorMapObject, TMapCloser> &map,
                std::vector<GifByteType> &pixels)
{
    const int w = rgb.width();
    const int h = rgb.height();
    const size_t count = size_t(w) * size_t(h);
    pixels.assign(count, 0);
    QHash<QRgb, int> index;
    QList<QRgb> colours;
    for (int y = 0; y < h && colours.size() <= 256; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Only the red, green and blue bytes form the key, so pixels that differ just in the
            // top byte share one entry.
            const QRgb c = line[x] & 0xFFFFFFu;
            auto it = index.constFind(c);
            if (it == index.cend()) {
                // The 257th distinct colour is appended without an index and ends the scan: the
                // break leaves the row and the outer condition stops at 257 colours, so the
                // quantising branch below takes over and rewrites every pixel.
                if (colours.size() == 256) {
                    colours.append(c);
                    break;
                }
                it = index.insert(c, int(colours.size()));
                colours.append(c);
            }
            pixels[size_t(y) * size_t(w) + size_t(x)] = GifByteType(*it);
        }
    }
    if (colours.size() <= 256) {
        // The table is the smallest power of two that holds the colours, at least 2, as GIF
        // requires: 5 colours give 8 entries with the last 3 black, and a one-colour picture gives
        // 2.
        int size = 2;
        while (size < colours.size())
            size *= 2;
        map.reset(GifMakeMapObject(size, nullptr));
        if (!map)
            return false;
        for (int i = 0; i < size; ++i) {
            const QRgb c = i < colours.size() ? colours[i] : 0;
            map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
        }
        return true;
    }
    // Quantising works on three separate planes, laid out in the same row-major order as pixels.
    std::vector<GifByteType> red(count), green(count), blue(count);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            red[at] = GifByteType(qRed(line[x]));
            green[at] = GifByteType(qGreen(line[x]));
            blue[at] = GifByteType(qBlue(line[x]));
        }
    }
    map.reset(GifMakeMapObject(256, nullptr));
    if (!map)
        return false;
    int size = 256;
    // size goes in as 256; the quantiser fills the table and writes each pixel's index.
    return GifQuantizeBuffer(unsigned(w), unsigned(h), &size, red.data(), green.data(), blue.data(), pixels.data(),
                             map->Colors) == GIF_OK;
}

// The worker's part: encode and write, nothing of the maps or settings.
// False with the reason in error.
bool SavePicture(const QString &fileName, const QImage &image, int format, QString &error)
{
    // Pictures of several kinds finishing together do not all hit the disk
    // or the FTP server in the same instant.
    QThread::msleep(50 + QRandomGenerator::global()->bounded(100));
    const QByteArray bytes = PictureExport::Encode(image, format);
    // An empty result means the encoder failed; the reason shown is the generic write error, since
    // Encode gives no detail.
    if (bytes.isEmpty()) {
        error = Fmt(Msg(QStringLiteral("UnableToWriteFile")), DisplayFileName(fileName));
        return false;
    }
    return PictureExport::WritePicture(fileName, bytes, &error);
}

// Back on the main thread: the worker is done.
void SaveFinished(QThread *thread, int format, bool interactive, bool ok, const QString &error)
{
    AssertMainThread();
    // The worker queues this call before its lambda returns, so the thread may still be running;
    // waiting first keeps delete from destroying a live QThread.
    thread->wait();
    std::erase(g_threads, thread);
    delete thread;
    const int kind = KindOf(format);
    // Guarded so the count never drops below zero.
    if (g_exportsRunning[kind] > 0)
        --g_exportsRunning[kind];
    if (interactive) {
        UiHost().EndWait();
        if (!ok)
            ShowError(error);
        return;
    }
    // Automatic exports fail silently: the next cycle tries again.
    PictureExport::IWallpaperRefresher *refresher = PictureExport::WallpaperRefresher.Get();
    if (ok && format == PictureExport::FormatBmp && Config::Values().UpdateDesktop && refresher)
        refresher->Refresh();
}

} // namespace

namespace PictureExport {

QByteArray EncodeBmp(const QImage &image)
{
    // RGB32 gives 4 bytes per pixel, so rows need no padding. Example: a 10 x 4 picture gives
    // pixelBytes 160 and a file of 214 bytes.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const quint32 w = quint32(rgb.width());
    const quint32 h = quint32(rgb.height());
    const quint32 pixelBytes = 4 * w * h;
    QByteArray out;
    out.reserve(qsizetype(54 + pixelBytes));
    out.append("BM", 2);
    PutU32(out, 54 + pixelBytes);
    PutU32(out, 0); // two reserved words
    // Offset of the pixels: the 14-byte file header plus the 40-byte info header, whose size
    // follows.
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, w);
    PutU32(out, h); // positive: rows bottom-up
    PutU16(out, 1);
    PutU16(out, 32);
    PutU32(out, 0); // no compression
    PutU32(out, pixelBytes);
    // The last four fields stay zero: both resolutions, colours used and important colours.
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    // Because the stored height is positive, the bottom scan line is written first.
    for (int y = int(h) - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (quint32 x = 0; x < w; ++x) {
            const char pixel[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])), 0};
            out.append(pixel, 4);
        }
    }
    return out;
}

QByteArray EncodeGif(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // GIF stores width and height in 16 bits, so a larger picture, or a failed conversion, gives
    // no bytes.
    if (rgb.isNull() || rgb.width() > 65535 || rgb.height() > 65535)
        return {};
    std::unique_ptr<ColorMapObject, TMapCloser> map;
    std::vector<GifByteType> pixels;
    if (!GifPalette(rgb, map, pixels))
        return {};
    QByteArray out;
    int error = 0;
    std::unique_ptr<GifFileType, TGifCloser> gif(EGifOpen(&out, GifWrite, &error));
    if (!gif)
        return {};
    // true asks giflib for the GIF89a signature.
    EGifSetGifVersion(gif.get(), true);
    // The palette is the global colour table; the image descriptor carries none of its own and is
    // not interlaced.
    if (EGifPutScreenDesc(gif.get(), rgb.width(), rgb.height(), map->BitsPerPixel, 0, map.get()) != GIF_OK ||
        EGifPutImageDesc(gif.get(), 0, 0, rgb.width(), rgb.height(), false, nullptr) != GIF_OK)
        return {};
    for (int y = 0; y < rgb.height(); ++y) {
        if (EGifPutLine(gif.get(), pixels.data() + size_t(y) * size_t(rgb.width()), rgb.width()) != GIF_OK)
            return {};
    }
    // Released first so the deleter does not close the same handle again; EGifCloseFile frees it
    // and writes the trailer into out, so out is complete only after this call.
    GifFileType *raw = gif.release();
    if (EGifCloseFile(raw, &error) != GIF_OK)
        return {};
    return out;
}

QByteArray EncodePng(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt reads this as 0..100; 100 packs hardest.
    writer.setCompression(100);
    // A failed write gives an empty result rather than a partial PNG.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return {};
    return out;
}

QByteArray Encode(const QImage &image, int format)
{
    // Any value other than GIF or PNG encodes as BMP.
    switch (format) {
    case FormatGif:
        return EncodeGif(image);
    case FormatPng:
        return EncodePng(image);
    default:
        return EncodeBmp(image);
    }
}

int FormatOfName(const QString &fileName)
{
    // Only the suffix counts: "net.GIF" gives GIF, while "net.bmp" and a name without suffix give
    // PNG.
    return QFileInfo(fileName).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0 ? FormatGif
                                                                                                 : FormatPng;
}

bool WritePicture(const QString &fileName, const QByteArray &bytes, QString *error)
{
    const QString name = ExpandProgramPath(fileName);
    if (IsFTPPath(name)) {
        try {
            // FTP errors arrive as FileError exceptions and become the returned reason; no other
            // exception is caught here.
            UploadStream(name, bytes);
        } catch (const FileError &e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }
    if (SaveBytesAtomically(name, bytes))
        return true;
    if (error)
        *error = Fmt(Msg(QStringLiteral("UnableToWriteFile")), DisplayFileName(name));
    return false;
}

QImage GetMapBitmap(TMap &map, bool withAddresses, int backgroundMode, std::optional<TColor> uniformColour,
                    const std::optional<QRect> &printArea)
{
    AssertMainThread();
    // An auto-sized label takes its size from its text when laid out; a
    // map nobody has looked at yet (headless) has not been.
    for (const auto &label : map.GrLabels)
        label->Layout();
    TGrObjects objects(map);
    int width = 0;
    int height = 0;
    // The extent is the largest right and bottom edge over all objects, measured from the map's
    // origin, so the picture starts at 0,0 unless printArea moves it.
    for (int i = 0; i < objects.Count(); ++i) {
        TGrObject *o = objects.Get(i);
        width = std::max(width, TGrObjects::FullRight(*o));
        height = std::max(height, TGrObjects::FullBottom(*o));
    }
    // The 5-pixel margin also makes an empty map's picture 5 x 5 rather than empty.
    width += 5;
    height += 5;
    QRect area(0, 0, width, height);
    if (printArea) {
        // Corners in either order: a width or height below 0 reaches back
        // from the first corner.
        const int x1 = printArea->x();
        const int x2 = printArea->x() + printArea->width();
        const int y1 = printArea->y();
        const int y2 = printArea->y() + printArea->height();
        // Example: x 100 with width -40 gives x1 100 and x2 60, so the area starts at 60 and is 40
        // wide; the intersection then cuts it to the map's extent.
        area = QRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)).intersected(area);
    }
    if (area.isEmpty())
        return {};
    QImage image(area.size(), QImage::Format_RGB32);
    // A picture too large to allocate comes back null.
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    {
        // Selection frames stay hidden, and the painter stays open, only inside this block, so
        // drawing is finished before the picture is returned.
        const TSelectionHidden hidden(map);
        QPainter painter(&image);
        MapDraw::TDrawOptions options;
        // Shifts the drawing so the area's top-left corner lands on the picture's 0,0.
        options.Offset = -area.topLeft();
        options.BackgroundMode = backgroundMode;
        options.Addresses = withAddresses;
        options.UniformColor = uniformColour;
        MapDraw::DrawMap(painter, map, options);
    }
    return image;
}

bool ExportToFile(const QString &fileName, int format, bool interactive)
{
    Trace("PE.ETFExportToFile");
    AssertMainThread();
    const int kind = KindOf(format);
    // Interactive exports skip the busy check.
    if (!interactive && g_exportsRunning[kind] > 0)
        return false;
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    // Interactive exports always use background mode 0; automatic ones use 1 unless
    // "ExportBackground" is on.
    const int background = interactive || Config::Values().ExportBackground ? 0 : 1;
    // Rendering stays on this thread because it reads the map; the worker receives only the
    // finished picture.
    const QImage image = GetMapBitmap(*map, true, background);
    // Counted before the worker starts and undone only in SaveFinished, so a second automatic
    // export of this kind is refused until this one reports back.
    ++g_exportsRunning[kind];
    if (interactive)
        UiHost().BeginWait(Msg(QStringLiteral("PleaseWait")));
    // The lambda captures fileName, image, format and interactive by value, so the worker holds
    // its own copies rather than the caller's variables.
    QThread *thread = QThread::create([=] {
        QString error;
        const bool ok = SavePicture(fileName, image, format, error);
        QThread *self = QThread::currentThread();
        // Queued on qApp, SaveFinished runs in the main event loop; the worker passes its own
        // QThread so the main thread can join and delete it.
        QMetaObject::invokeMethod(
            qApp, [=] { SaveFinished(self, format, interactive, ok, error); }, Qt::QueuedConnection);
    });
    // Kept until SaveFinished removes it; WaitForExports watches this list.
    g_threads.push_back(thread);
    thread->start();
    return true;
}

bool DoExport()
{
    AssertMainThread();
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return false;
    // The proposed name is "<map name>.bmp" in the program folder, or "export.bmp" for a map
    // without a file name.
    QString base = ExtractNameNoExt(map->FileName);
    if (base.isEmpty())
        base = QStringLiteral("export");
    QString name = ProgramFolder() + base + QStringLiteral(".bmp");
    if (!UiHost().PickSaveFile(Msg(QStringLiteral("Export")), ProgramFolder(),
                               Msg(QStringLiteral("PictureExportFilter")), name))
        return false;
    const QString suffix = QFileInfo(name).suffix().toLower();
    // A suffix other than png or gif, such as ".jpg", keeps the typed name and still gets BMP
    // bytes; only a missing suffix gains ".bmp".
    int format = FormatBmp;
    if (suffix == QLatin1String("png"))
        format = FormatPng;
    else if (suffix == QLatin1String("gif"))
        format = FormatGif;
    else if (suffix.isEmpty())
        name += QStringLiteral(".bmp");
    return ExportToFile(name, format, true);
}

int Running(int kind)
{
    // Any other kind reads as 0.
    return kind >= 0 && kind < 2 ? g_exportsRunning[kind] : 0;
}

bool WaitForExports(int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each round serves events for up to 20 ms so queued SaveFinished calls can run and shrink
    // g_threads, and the 5 ms sleep keeps the loop from spinning; time is checked only between
    // rounds, so the wait may pass waitMs slightly.
    while (!g_threads.empty() && timer.elapsed() < waitMs) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents, 20);
        if (!g_threads.empty())
            QThread::msleep(5);
    }
    return g_threads.empty();
}

TJoin<IWallpaperRefresher> WallpaperRefresher{"PictureExport::WallpaperRefresher", TJoinBy::Core};

} // namespace PictureExport
