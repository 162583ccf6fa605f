#pragma once
// Wave files and their playback through ALSA: what the program uses in place
// of the system's "play this file" and "beep" calls. Playback blocks the
// calling thread until the sound is out, so callers run it on a thread of
// their own. The device is a name in ALSA's sense: "default" for the user's
// output, "null", or "file:FILE=...,FORMAT=raw" to capture the samples.
#include "Join.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace WaveSound {

// PCM samples, interleaved, little-endian as in the file.
struct TWave {
    int Channels = 1;
    int SampleRate = 22050;
    int BitsPerSample = 16;
    QByteArray Data;
};

// Reads a RIFF WAVE file of uncompressed PCM (8, 16, 24 or 32 bits).
bool ReadWave(const QByteArray &bytes, TWave &wave);
bool ReadWaveFile(const QString &fileName, TWave &wave);
// The file bytes of a wave: the "fmt " chunk and the "data" chunk.
QByteArray WaveBytes(const TWave &wave);

// Plays the samples on the device; false, with a reason, when the device
// refuses them.
bool PlayWave(const TWave &wave, const QString &device, QString *error = nullptr);
// Plays a wave file; false when it cannot be read or played.
bool PlayFile(const QString &fileName, const QString &device, QString *error = nullptr);

// The tone of the beep: 150 ms at 880 Hz, with soft edges.
TWave BeepWave();
// Plays the beep on the device; when that fails, the fallback instead.
void Beep(const QString &device);
// The desktop's own beep; the desktop's wiring installs it.
extern TJoin<void()> BeepFallback;

// Records from the capture device until stop is set, mono 16-bit at 22050
// samples per second; false with a reason when the device refuses.
bool Record(const QString &device, const std::function<bool()> &stop, TWave &wave, QString *error = nullptr);

} // namespace WaveSound
