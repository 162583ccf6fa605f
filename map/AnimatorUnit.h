#pragma once
// A device picture loaded once for its device type: still pictures in any
// format Qt reads, animated GIF files with every frame. The frames lie side
// by side in one strip, and the current frame follows from the clock, so all
// devices of one type animate in step.
#include "PictureUnit.h"

#include <QList>
#include <QSize>
#include <QString>
#include <memory>

class QPainter;

namespace AnimatorUnit {
struct TDecodedPicture;
}

class TMyAnimator {
public:
    // Relative names are taken under the program folder; nothing is loaded yet.
    explicit TMyAnimator(const QString &fileName);

    // The file is missing or unreadable.
    bool LoadFailed = false;
    // All frames side by side, frame i at x = i x frame width. Shared, never
    // changed: animators of the same file hold one decoded picture.
    std::shared_ptr<const TMyBitmap> Strip;
    // Sum of the frame delays, ms.
    quint32 TotalTime = 0;
    // 1 for a still picture.
    int FrameCount = 0;
    // Each frame's delay in ms, only with more than one frame.
    QList<int> Delays;
    QString FileName;
    // FrameBitmap shows the current frame.
    bool FrameValid = false;
    std::unique_ptr<TMyBitmap> FrameBitmap;
    int FrameIndex = 0;
    // Animation wanted and possible.
    bool Animate = false;
    // The frame changed during the current animation tick, so the other
    // devices of the type redraw in the same tick.
    bool FrameChanged = false;

    // The shortest time a frame is shown: the period of the map's animation
    // timer, so no frame is ever skipped.
    static constexpr int MinFrameDelay = 90;

    // Loads the file on the first call and sets Animate to animate when a
    // picture was loaded; a later call with false stops the animation.
    // Returns whether a picture is loaded.
    bool Activate(bool animate);
    bool Loaded() const { return Strip != nullptr; }
    int Width() const;
    int Height() const;
    // Makes the frame shown at time (ms, any origin; it wraps) current; true
    // when that is another frame than before. A still picture never changes.
    bool Advance(quint32 time);
    // The current frame onto the target at x, y, transparent pixels skipped.
    void DrawFrame(QPainter &target, int x, int y) const;
    // The strip itself for a still picture, else the current frame alone.
    const TMyBitmap &CurrentFrame();
    // Frees the pictures and resets every field; the next Activate loads again.
    void Unload();

private:
    void load();
    void adopt(std::shared_ptr<const AnimatorUnit::TDecodedPicture> picture);

    std::shared_ptr<const AnimatorUnit::TDecodedPicture> picture_;
    bool activated_ = false;
};

namespace AnimatorUnit {
// The delay of each complete image of a GIF file as the file declares it,
// in ms, in image order, up to the first image that cannot be read whole.
// isGif tells whether the file is a GIF at all. Qt's reader replaces a
// declared 0 by its own default and shows a cut image half drawn, which is
// why the images are counted and the delays read here.
QList<int> ReadGifDelays(const QString &path, bool *isGif = nullptr);

// What a GIF file declares before any image is decoded: the delays as
// above, and the size a decoded frame can take, which is the logical screen
// grown to hold every image the file places on it (a reader that is told a
// 0 x 0 screen takes the images' size instead).
struct TGifHeader {
    bool IsGif = false;
    QList<int> Delays;
    QSize Frame;
};
TGifHeader ReadGifHeader(const QString &path);

// Caps of an animated picture, all frames together: device pictures are
// icons, and the strip of every frame is held in memory.
constexpr int MaxGifFrames = 1000;
constexpr qint64 MaxGifPixels = 16 * 1024 * 1024;
// Empty when frames of that size fit the caps, else why not.
QString GifSizeRefusal(QSize frame, qsizetype frames);

// Every picture held for the device types together, in pixels: a picture
// used by several types is held once, and one that would pass this with
// those already held is refused.
constexpr qint64 DefaultMaxTotalPixels = 32 * 1024 * 1024;
qint64 MaxTotalPixels();
// For tests, which show the refusal with small pictures.
void SetMaxTotalPixels(qint64 pixels);
// Pixels of the pictures held now.
qint64 HeldPixels();
} // namespace AnimatorUnit
