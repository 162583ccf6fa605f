// Sounds and pictures the user or a kit brings: a wave file read as the
// notifications' player reads it (and one that reads is written and read
// back to the same samples), and a device picture loaded as the map loads
// it (a GIF's declared delays and every frame into the strip, within the
// size caps).
#include "FuzzCommon.h"

#include "AnimatorUnit.h"
#include "WaveSound.h"

#include <QImageReader>

namespace {

QString g_folder;

void Wave(const QByteArray &input)
{
    WaveSound::TWave wave;
    if (!WaveSound::ReadWave(input, wave))
        return;
    WaveSound::TWave again;
    if (!WaveSound::ReadWave(WaveSound::WaveBytes(wave), again) || again.Data != wave.Data
        || again.Channels != wave.Channels || again.SampleRate != wave.SampleRate
        || again.BitsPerSample != wave.BitsPerSample) {
        std::fprintf(stderr, "\n== a wave written from one read does not read back the same ==\n");
        std::abort();
    }
}

void Picture(const QByteArray &input)
{
    const QString file = g_folder + QStringLiteral("/Images/fuzz.gif");
    fuzz::WriteFile(file, input);
    bool isGif = false;
    AnimatorUnit::ReadGifDelays(file, &isGif);
    TMyAnimator animator(QStringLiteral("Images/fuzz.gif"));
    if (animator.Activate(true)) {
        animator.Advance(0);
        animator.Advance(animator.TotalTime / 2 + 1);
        animator.CurrentFrame();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fuzz::Init();
    QDir(g_folder).mkpath(QStringLiteral("Images"));
    // A few bytes can declare a picture as large as the bounds allow (our
    // 128 MB of pixels, and the 256 MB Qt's readers allocate to learn the
    // size of some formats), and filling that under AddressSanitizer took
    // most of a run's time. The checks and the decoding are the same below
    // smaller bounds.
    AnimatorUnit::SetMaxTotalPixels(1 << 16);
    QImageReader::setAllocationLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    Wave(input);
    Picture(input);
    return 0;
}
