/*
 * Decodes device pictures once per unchanged file and shares them among animators through a cache
 * of weak references, then chooses each animator's frame from the clock. A GIF is first read only
 * as far as its records by giflib, to learn its declared delays, complete image count and grown
 * frame size, before Qt decodes any frame. The size caps are checked against that header and then
 * again per decoded frame, and HeldPixels sums only the cached pictures still held by some
 * animator. load draws on the cache or the decoders, and adopt copies a decoded picture's fields
 * into the animator.
 */
#include "AnimatorUnit.h"

#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <gif_lib.h>

#include <algorithm>
#include <map>
#include <limits>

namespace AnimatorUnit {

// Three limits, any of which refuses: the frame count, the pixels of all frames, and the strip
// width (frame width times frames) as an int. For example, a 1000 x 1000 frame with 20 frames is
// 20,000,000 pixels, above 16 x 1024 x 1024, so it is refused.
QString GifSizeRefusal(QSize frame, qsizetype frames)
{
    // An invalid QSize has -1 sides, which count as 0 here.
    const qint64 w = std::max(0, frame.width());
    const qint64 h = std::max(0, frame.height());
    // Each factor is below 2^31, so the products fit in 64 bits.
    if (qint64(frames) > MaxGifFrames || w * h * std::max<qint64>(frames, 1) > MaxGifPixels
        || w * std::max<qint64>(frames, 1) > std::numeric_limits<int>::max())
        return QStringLiteral("(the picture is too large: %1 x %2 pixels, %3 frames; at most %4 frames and %5 "
                              "pixels in all)")
            .arg(w)
            .arg(h)
            .arg(frames)
            .arg(MaxGifFrames)
            .arg(MaxGifPixels);
    return {};
}

// Walks the records without decoding pixels: extensions give the pending delay, image descriptors
// grow the frame and, when their data is read whole, add a delay.
TGifHeader ReadGifHeader(const QString &path)
{
    TGifHeader header;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    // A file giflib cannot open is reported as no GIF, with no delays and an invalid frame size.
    if (!gif)
        return header;
    header.IsGif = true;
    int width = std::max(0, int(gif->SWidth));
    int height = std::max(0, int(gif->SHeight));
    int pending = 0; // declared by the control block before the next image
    bool reading = true;
    while (reading) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            break;
        switch (type) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                reading = false;
                break;
            }
            GraphicsControlBlock gcb;
            // A graphics control block needs at least 4 bytes; its delay is in hundredths of a
            // second, so 5 becomes 50 ms.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
                DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                pending = gcb.DelayTime * 10;
            // Every sub-block is consumed so the next record type is read from the right place; a
            // read error ends the walk.
            while (block && reading)
                reading = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            // The image data is skipped block by block, never decoded: only a
            // complete image counts for the delays, but every image placed
            // counts for the size, complete or not.
            int codeSize = 0;
            GifByteType *block = nullptr;
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                reading = false;
                break;
            }
            // Each part is below 2^16, so the sums fit.
            width = std::max(width, int(gif->Image.Left) + int(gif->Image.Width));
            height = std::max(height, int(gif->Image.Top) + int(gif->Image.Height));
            if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
                reading = false;
                break;
            }
            while (block && reading)
                reading = DGifGetCodeNext(gif, &block) != GIF_ERROR;
            // A read error inside the image data leaves that image out of Delays.
            if (reading)
                header.Delays.append(pending);
            // A control block applies to the next image only; an image without one gets 0.
            pending = 0;
            break;
        }
        // The trailer or any unknown record ends the walk.
        default:
            reading = false;
            break;
        }
    }
    DGifCloseFile(gif, &error);
    header.Frame = QSize(width, height);
    return header;
}

QList<int> ReadGifDelays(const QString &path, bool *isGif)
{
    TGifHeader header = ReadGifHeader(path);
    if (isGif)
        *isGif = header.IsGif;
    return header.Delays;
}

// One decoded picture, shared by every animator of the same file.
struct TDecodedPicture {
    TMyBitmap Strip;
    int FrameCount = 0;
    QList<int> Delays;
    quint32 TotalTime = 0;
    qint64 Pixels() const { return qint64(Strip.Width()) * Strip.Height(); }
};

namespace {

// Main thread only, as the maps that draw the pictures.
std::map<QString, std::weak_ptr<const TDecodedPicture>> g_pictures;
qint64 g_maxTotalPixels = DefaultMaxTotalPixels;

} // namespace

qint64 MaxTotalPixels()
{
    return g_maxTotalPixels;
}

void SetMaxTotalPixels(qint64 pixels)
{
    g_maxTotalPixels = pixels;
}

// Entries whose picture no animator holds are erased here, so the sum counts only live pictures.
qint64 HeldPixels()
{
    qint64 held = 0;
    for (auto it = g_pictures.begin(); it != g_pictures.end();) {
        if (const auto picture = it->second.lock()) {
            held += picture->Pixels();
            ++it;
        } else {
            it = g_pictures.erase(it);
        }
    }
    return held;
}

} // namespace AnimatorUnit

TMyAnimator::TMyAnimator(const QString &fileName) : FileName(ExpandProgramPath(fileName)) {}

// A second call with animate true does not turn animation back on.
bool TMyAnimator::Activate(bool animate)
{
    if (!activated_) {
        activated_ = true;
        load();
        Animate = animate && Loaded();
    } else if (!animate) {
        Animate = false;
    }
    return Loaded();
}

int TMyAnimator::Width() const
{
    // The strip width divided by the frame count, 0 before loading.
    return Strip && FrameCount > 0 ? Strip->Width() / FrameCount : 0;
}

int TMyAnimator::Height() const
{
    return Strip ? Strip->Height() : 0;
}

// For delays 100, 200 and 100 (total 400) and time 1050, t is 250: the sum 100 is below it and 300
// reaches it, so frame 1 is chosen.
bool TMyAnimator::Advance(quint32 time)
{
    if (FrameCount <= 1 || TotalTime == 0)
        return false;
    const quint32 t = time % TotalTime;
    quint32 sum = 0;
    int index = FrameCount - 1;
    for (int i = 0; i < Delays.size(); ++i) {
        sum += quint32(Delays[i]);
        if (sum >= t) {
            index = i;
            break;
        }
    }
    // FrameValid is cleared only on a real change, so CurrentFrame rebuilds its bitmap only then.
    if (index == FrameIndex)
        return false;
    FrameIndex = index;
    FrameValid = false;
    return true;
}

void TMyAnimator::DrawFrame(QPainter &target, int x, int y) const
{
    if (!Strip)
        return;
    const int w = Width();
    // Only the current frame's slot of the strip is drawn.
    target.drawImage(QPoint(x, y), Strip->Image, QRect(FrameIndex * w, 0, w, Height()));
}

// The frame bitmap is allocated on first need and refilled from the strip while FrameValid is
// false.
const TMyBitmap &TMyAnimator::CurrentFrame()
{
    static const TMyBitmap none;
    if (!Strip)
        return none;
    if (FrameCount <= 1)
        return *Strip;
    if (!FrameBitmap)
        FrameBitmap = std::make_unique<TMyBitmap>();
    if (!FrameValid) {
        FrameBitmap->SetSize(Width(), Height());
        FrameBitmap->Clear();
        FrameBitmap->Transparent = true;
        FrameBitmap->DrawRegion(0, 0, FrameIndex * Width(), Width(), *Strip);
        FrameValid = true;
    }
    return *FrameBitmap;
}

// Releasing Strip and picture_ lets the cached picture expire when no other animator holds it.
void TMyAnimator::Unload()
{
    Strip.reset();
    picture_.reset();
    FrameBitmap.reset();
    Delays.clear();
    TotalTime = 0;
    FrameCount = 0;
    FrameIndex = 0;
    FrameValid = false;
    Animate = false;
    FrameChanged = false;
    LoadFailed = false;
    activated_ = false;
}

namespace {

using AnimatorUnit::TDecodedPicture;

QString totalRefusal(qint64 pixels, qint64 held)
{
    return QStringLiteral("(the device pictures together are too large: this one needs %1 pixels, %2 are held; "
                          "at most %3 pixels in all)")
        .arg(pixels)
        .arg(held)
        .arg(AnimatorUnit::MaxTotalPixels());
}

// Empty when a picture of that many pixels still fits beside those held.
QString totalCheck(qint64 pixels)
{
    const qint64 held = AnimatorUnit::HeldPixels();
    // With the default cap of 32 x 1024 x 1024, about 33.5 million, and 30,000,000 pixels held, a
    // picture of 4,000,000 pixels is refused.
    return pixels > AnimatorUnit::MaxTotalPixels() - held ? totalRefusal(pixels, held) : QString();
}

std::shared_ptr<TDecodedPicture> decodeStill(const QString &path, QString &refused)
{
    // The size from the header, so that a huge picture is never decoded.
    const QSize declared = QImageReader(path).size();
    // Without a size in the header the picture is decoded first and checked after.
    if (declared.isValid()) {
        refused = totalCheck(qint64(declared.width()) * declared.height());
        if (!refused.isEmpty())
            return {};
    }
    auto picture = std::make_shared<TDecodedPicture>();
    if (!picture->Strip.LoadFromFile(path))
        return {};
    refused = totalCheck(picture->Pixels());
    if (!refused.isEmpty())
        return {};
    // A still picture always has one frame and no delays, so Advance never changes it.
    picture->Strip.MakeTransparent();
    picture->FrameCount = 1;
    return picture;
}

std::shared_ptr<TDecodedPicture> decodeGif(const QString &path, QString &refused)
{
    // A damaged file keeps the frames before the damage. A file that is no
    // GIF at all is shown when Qt reads it in its own format.
    const AnimatorUnit::TGifHeader header = AnimatorUnit::ReadGifHeader(path);
    const QList<int> &declared = header.Delays;
    // For a GIF, Qt may read only the complete images, which keeps a cut last image out; anything
    // else is read to its end.
    const qsizetype complete = header.IsGif ? declared.size() : std::numeric_limits<qsizetype>::max();
    QImageReader reader(path);
    // A few bytes can declare thousands of huge frames: the whole strip is
    // checked against the caps before any frame is decoded, and again as
    // frames come, since frames need not be the declared size.
    const QSize frameSize = header.IsGif ? header.Frame : reader.size();
    // The total is checked for the declared frames before decoding, with at least one frame
    // counted.
    refused = AnimatorUnit::GifSizeRefusal(frameSize, declared.size());
    if (refused.isEmpty())
        refused = totalCheck(qint64(std::max(0, frameSize.width())) * std::max(0, frameSize.height()) *
                             std::max<qsizetype>(declared.size(), 1));
    if (!refused.isEmpty())
        return {};
    QList<QImage> frames;
    QList<int> readerDelays;
    QImage frame;
    while (frames.size() < complete && reader.read(&frame)) {
        // The strip takes the first frame's size, so every later frame is measured by it.
        const QSize size = frames.isEmpty() ? frame.size() : frames.first().size();
        refused = AnimatorUnit::GifSizeRefusal(size, frames.size() + 1);
        if (refused.isEmpty())
            refused = totalCheck(qint64(size.width()) * size.height() * (frames.size() + 1));
        if (!refused.isEmpty())
            return {};
        // One pixel format for all frames before they are painted into the strip.
        frames.append(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        readerDelays.append(reader.nextImageDelay());
    }
    if (frames.isEmpty())
        return {};
    const int w = frames.first().width();
    const int h = frames.first().height();
    auto picture = std::make_shared<TDecodedPicture>();
    TMyBitmap &strip = picture->Strip;
    // SetSize with a width or height of 0 leaves the strip empty, which is treated as no picture.
    strip.SetSize(w * int(frames.size()), h);
    if (strip.Empty())
        return {};
    strip.Transparent = true;
    {
        QPainter painter(&strip.Image);
        for (int i = 0; i < frames.size(); ++i)
            painter.drawImage(QRect(i * w, 0, w, h), frames[i], QRect(0, 0, w, h));
    }
    picture->FrameCount = int(frames.size());
    if (picture->FrameCount > 1) {
        for (int i = 0; i < picture->FrameCount; ++i) {
            // The file's declared delay wins and the reader's is used only beyond it; each is
            // raised to at least 90 ms, so a declared 0 shows for 90 ms.
            const int delay =
                std::max(TMyAnimator::MinFrameDelay, i < declared.size() ? declared[i] : readerDelays[i]);
            picture->Delays.append(delay);
            picture->TotalTime += quint32(delay);
        }
    }
    return picture;
}

// The same file unchanged since it was decoded; empty for a missing file.
QString pictureKey(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? path : canonical) + QLatin1Char('|') + QString::number(info.size()) +
           QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

// Strip shares ownership with picture_, so a caller holding Strip keeps the whole decoded picture
// alive and counted.
void TMyAnimator::adopt(std::shared_ptr<const TDecodedPicture> picture)
{
    picture_ = std::move(picture);
    Strip = std::shared_ptr<const TMyBitmap>(picture_, &picture_->Strip);
    FrameCount = picture_->FrameCount;
    Delays = picture_->Delays;
    TotalTime = picture_->TotalTime;
}

// Takes a live cached picture when there is one; else decodes, records any error with the refusal
// reason, and caches the result.
void TMyAnimator::load()
{
    // A type without a picture is no error: its devices are plain boxes.
    if (FileName.isEmpty()) {
        LoadFailed = true;
        return;
    }
    const QString key = pictureKey(FileName);
    if (!key.isEmpty()) {
        // A miss inserts an empty entry, which HeldPixels later removes.
        if (auto held = AnimatorUnit::g_pictures[key].lock()) {
            adopt(std::move(held));
            return;
        }
    }
    QString refused;
    std::shared_ptr<TDecodedPicture> picture;
    if (!key.isEmpty()) {
        // The suffix alone picks the decoder, letter case ignored.
        picture = QFileInfo(FileName).suffix().toLower() == QStringLiteral("gif") ? decodeGif(FileName, refused)
                                                                                 : decodeStill(FileName, refused);
    }
    if (!picture) {
        LoadFailed = true;
        QString text = Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(FileName));
        if (!refused.isEmpty())
            text += QLatin1Char(' ') + refused;
        AddError(text);
        return;
    }
    // The cache holds only a weak reference: the picture lives as long as some animator holds it.
    AnimatorUnit::g_pictures[key] = picture;
    adopt(std::move(picture));
}
