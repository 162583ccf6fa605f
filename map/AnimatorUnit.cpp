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
#include <limits>

namespace AnimatorUnit {

QString GifSizeRefusal(QSize frame, qsizetype frames)
{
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

QList<int> ReadGifDelays(const QString &path, bool *isGif)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (isGif)
        *isGif = gif != nullptr;
    if (!gif)
        return {};
    QList<int> delays;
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
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
                DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                pending = gcb.DelayTime * 10;
            while (block && reading)
                reading = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            // The image data is skipped block by block, never decoded: only a
            // complete image counts.
            int codeSize = 0;
            GifByteType *block = nullptr;
            if (DGifGetImageDesc(gif) == GIF_ERROR || DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) {
                reading = false;
                break;
            }
            while (block && reading)
                reading = DGifGetCodeNext(gif, &block) != GIF_ERROR;
            if (reading)
                delays.append(pending);
            pending = 0;
            break;
        }
        default:
            reading = false;
            break;
        }
    }
    DGifCloseFile(gif, &error);
    return delays;
}

} // namespace AnimatorUnit

TMyAnimator::TMyAnimator(const QString &fileName) : FileName(ExpandProgramPath(fileName)) {}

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
    return Strip && FrameCount > 0 ? Strip->Width() / FrameCount : 0;
}

int TMyAnimator::Height() const
{
    return Strip ? Strip->Height() : 0;
}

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
    target.drawImage(QPoint(x, y), Strip->Image, QRect(FrameIndex * w, 0, w, Height()));
}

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

void TMyAnimator::Unload()
{
    Strip.reset();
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

void TMyAnimator::load()
{
    // A type without a picture is no error: its devices are plain boxes.
    if (FileName.isEmpty()) {
        LoadFailed = true;
        return;
    }
    QString tooLarge;
    if (QFileInfo(FileName).suffix().toLower() == QStringLiteral("gif"))
        tooLarge = loadGif(FileName);
    else
        loadStill(FileName);
    if (!Strip) {
        LoadFailed = true;
        QString text = Fmt(Msg(QStringLiteral("UnableToReadFile")), DisplayFileName(FileName));
        if (!tooLarge.isEmpty())
            text += QLatin1Char(' ') + tooLarge;
        AddError(text);
    }
}

void TMyAnimator::loadStill(const QString &path)
{
    auto picture = std::make_unique<TMyBitmap>();
    if (!picture->LoadFromFile(path))
        return;
    picture->MakeTransparent();
    Strip = std::move(picture);
    FrameCount = 1;
}

namespace {

// The logical screen of a GIF file, which is the size of every frame Qt
// decodes from it (Qt's reader does not tell it before the first frame).
QSize gifScreen(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(10);
    if (head.size() < 10 || !head.startsWith("GIF8"))
        return {};
    const auto word = [&head](int at) { return int(uchar(head[at])) | int(uchar(head[at + 1])) << 8; };
    return QSize(word(6), word(8));
}

} // namespace

QString TMyAnimator::loadGif(const QString &path)
{
    // A damaged file keeps the frames before the damage. A file that is no
    // GIF at all is shown when Qt reads it in its own format.
    bool isGif = false;
    const QList<int> declared = AnimatorUnit::ReadGifDelays(path, &isGif);
    const qsizetype complete = isGif ? declared.size() : std::numeric_limits<qsizetype>::max();
    QImageReader reader(path);
    // A few bytes can declare thousands of huge frames: the whole strip is
    // checked against the caps before any frame is decoded, and again as
    // frames come, since frames need not be the declared size.
    const QSize screen = isGif ? gifScreen(path) : reader.size();
    const QString refused = AnimatorUnit::GifSizeRefusal(screen, declared.size());
    if (!refused.isEmpty())
        return refused;
    QList<QImage> frames;
    QList<int> readerDelays;
    QImage frame;
    while (frames.size() < complete && reader.read(&frame)) {
        const QString grown = AnimatorUnit::GifSizeRefusal(frames.isEmpty() ? frame.size() : frames.first().size(),
                                                           frames.size() + 1);
        if (!grown.isEmpty())
            return grown;
        frames.append(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        readerDelays.append(reader.nextImageDelay());
    }
    if (frames.isEmpty())
        return {};
    const int w = frames.first().width();
    const int h = frames.first().height();
    auto strip = std::make_unique<TMyBitmap>();
    strip->SetSize(w * int(frames.size()), h);
    if (strip->Empty())
        return {};
    strip->Transparent = true;
    {
        QPainter painter(&strip->Image);
        for (int i = 0; i < frames.size(); ++i)
            painter.drawImage(QRect(i * w, 0, w, h), frames[i], QRect(0, 0, w, h));
    }
    Strip = std::move(strip);
    FrameCount = int(frames.size());
    if (FrameCount > 1) {
        for (int i = 0; i < FrameCount; ++i) {
            const int delay = std::max(MinFrameDelay, i < declared.size() ? declared[i] : readerDelays[i]);
            Delays.append(delay);
            TotalTime += quint32(delay);
        }
    }
    return {};
}
