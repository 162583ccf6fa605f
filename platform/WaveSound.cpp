/*
 * Reads and writes RIFF wave data and moves PCM samples between a TWave and an ALSA device.
 * ReadWave walks the chunks to fill a TWave, and WaveBytes writes one back. PlayWave and Record
 * both go through openPcm, which checks the sample format and sets up an interleaved, blocking
 * stream before any write or read. BeepWave builds a tone for Beep, which calls BeepFallback when
 * playback fails.
 */
#include "WaveSound.h"

#include <QFile>
#include <QtEndian>
#include <alsa/asoundlib.h>
#include <cmath>
#include <mutex>

namespace WaveSound {

namespace {

// ALSA writes its complaints to stderr unless told otherwise; a machine
// without a sound card would fill the terminal on every sound.
void quietHandler(const char *, int, const char *, int, const char *, ...) {}

void installQuietHandler()
{
    // call_once installs the handler a single time, even when sounds open on several threads at
    // once.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietHandler); });
}

// Maps sample width to the ALSA format for little-endian file data: 8-bit samples are unsigned,
// wider ones signed, and 24-bit samples are packed in three bytes. Any other width is refused, and
// both openPcm and ReadWave rely on that.
bool alsaFormat(int bits, snd_pcm_format_t &format)
{
    switch (bits) {
    case 8: format = SND_PCM_FORMAT_U8; return true;
    case 16: format = SND_PCM_FORMAT_S16_LE; return true;
    case 24: format = SND_PCM_FORMAT_S24_3LE; return true;
    case 32: format = SND_PCM_FORMAT_S32_LE; return true;
    default: return false;
    }
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString alsaText(int code) { return QString::fromLocal8Bit(snd_strerror(code)); }

// Opens without blocking, so a device held by another program fails at once
// instead of hanging the thread, then switches to blocking writes.
snd_pcm_t *openPcm(const QString &device, snd_pcm_stream_t stream, const TWave &wave, QString *error)
{
    installQuietHandler();
    snd_pcm_format_t format;
    if (!alsaFormat(wave.BitsPerSample, format) || wave.Channels < 1 || wave.SampleRate < 1) {
        setError(error, QStringLiteral("unsupported wave format"));
        return nullptr;
    }
    snd_pcm_t *pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device.toLocal8Bit().constData(), stream, SND_PCM_NONBLOCK);
    if (rc < 0) {
        setError(error, alsaText(rc));
        return nullptr;
    }
    snd_pcm_nonblock(pcm, 0);
    // Soft resampling is allowed, and a latency of 500000 µs asks for about half a second of
    // buffering.
    rc = snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(wave.Channels),
                            unsigned(wave.SampleRate), 1, 500000);
    if (rc < 0) {
        setError(error, alsaText(rc));
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

} // namespace

bool ReadWave(const QByteArray &bytes, TWave &wave)
{
    // The 12-byte header is "RIFF", a size that is not checked, then "WAVE"; the chunks follow
    // from offset 12.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(at + 4);
        const qsizetype body = at + 8;
        // A chunk whose declared size runs past the end is read only up to the last byte present.
        const qsizetype available = std::min<qint64>(size, bytes.size() - body);
        if (id == "fmt ") {
            if (available < 16)
                return false;
            int tag = u16(body);
            // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format.
            if (tag == 0xFFFE && available >= 26)
                tag = u16(body + 24);
            if (tag != 1)
                return false;
            wave.Channels = u16(body + 2);
            wave.SampleRate = int(u32(body + 4));
            wave.BitsPerSample = u16(body + 14);
            snd_pcm_format_t format;
            if (!alsaFormat(wave.BitsPerSample, format) || wave.Channels < 1 || wave.SampleRate < 1)
                return false;
            haveFormat = true;
        } else if (id == "data") {
            // A data chunk that comes before any fmt chunk is refused, and the first data chunk
            // ends the walk.
            if (!haveFormat)
                return false;
            // The data is cut to whole frames: stereo 16-bit has 4-byte frames, so 1002 available
            // bytes keep 1000. The format check above guarantees a frame is at least 1 byte.
            const int frame = wave.Channels * wave.BitsPerSample / 8;
            wave.Data = bytes.mid(body, available - available % frame);
            return true;
        }
        // Chunk bodies are padded to an even length, so a 7-byte chunk at 12 puts the next one at
        // 12+8+7+1 = 28. A size past the end leaves the loop, and the result is false.
        at = body + size + (size & 1);
    }
    return false;
}

bool ReadWaveFile(const QString &fileName, TWave &wave)
{
    QFile file(fileName);
    // A wave file of a notification is short; anything huge is no sound of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return false;
    return ReadWave(file.readAll(), wave);
}

QByteArray WaveBytes(const TWave &wave)
{
    QByteArray out;
    const auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const int frame = wave.Channels * wave.BitsPerSample / 8;
    out += "RIFF";
    // The RIFF size counts everything after its own field: 4 bytes of "WAVE", 24 of the fmt chunk,
    // 8 of the data header, then the padded data.
    put32(quint32(36 + wave.Data.size() + (wave.Data.size() & 1)));
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(quint16(wave.Channels));
    put32(quint32(wave.SampleRate));
    // The byte rate is a 32-bit field; a read rate may be any 32-bit value.
    put32(quint32(quint64(quint32(wave.SampleRate)) * quint64(quint32(frame))));
    put16(quint16(frame));
    put16(quint16(wave.BitsPerSample));
    out += "data";
    put32(quint32(wave.Data.size()));
    out += wave.Data;
    if (wave.Data.size() & 1)
        out += '\0';
    return out;
}

bool PlayWave(const TWave &wave, const QString &device, QString *error)
{
    snd_pcm_t *pcm = openPcm(device, SND_PCM_STREAM_PLAYBACK, wave, error);
    if (!pcm)
        return false;
    const int frame = wave.Channels * wave.BitsPerSample / 8;
    const char *data = wave.Data.constData();
    snd_pcm_uframes_t left = snd_pcm_uframes_t(wave.Data.size() / frame);
    while (left > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, left);
        // After an underrun or suspend, snd_pcm_recover restarts the stream and returns 0, so the
        // same frames are written again. Any other error stays negative.
        if (n < 0)
            n = snd_pcm_recover(pcm, int(n), 1);
        if (n < 0) {
            setError(error, alsaText(int(n)));
            snd_pcm_close(pcm);
            return false;
        }
        data += n * frame;
        left -= snd_pcm_uframes_t(n);
    }
    // Drain blocks until the queued frames have played; closing at once would cut off the tail.
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return true;
}

bool PlayFile(const QString &fileName, const QString &device, QString *error)
{
    TWave wave;
    if (!ReadWaveFile(fileName, wave)) {
        setError(error, QStringLiteral("not a wave file"));
        return false;
    }
    return PlayWave(wave, device, error);
}

TWave BeepWave()
{
    TWave wave;
    wave.Channels = 1;
    wave.SampleRate = 22050;
    wave.BitsPerSample = 16;
    // At 22050 samples per second, integer division gives 3307 samples for 150 ms and 220 for the
    // 10 ms edge.
    const int count = wave.SampleRate * 150 / 1000;
    const int edge = wave.SampleRate * 10 / 1000;
    wave.Data.resize(count * 2);
    for (int i = 0; i < count; ++i) {
        // The gain rises from 0 over the first 220 samples (0.5 at sample 110) and falls back to 0
        // at the last sample, so the tone starts and ends without a click.
        const double gain = std::min({1.0, double(i) / edge, double(count - 1 - i) / edge});
        // The peak is 0.4 of full scale, about 13107 after scaling by 32767.
        const double v = 0.4 * gain * std::sin(2 * M_PI * 880.0 * i / wave.SampleRate);
        qToLittleEndian(qint16(std::lround(v * 32767)), wave.Data.data() + 2 * i);
    }
    return wave;
}

TJoin<void()> BeepFallback{"WaveSound::BeepFallback", TJoinBy::Window};

void Beep(const QString &device)
{
    // Like PlayWave, this blocks. No error is reported, and the fallback runs only when playback
    // failed and BeepFallback supplies a function.
    if (PlayWave(BeepWave(), device))
        return;
    if (const auto fallback = BeepFallback.Function())
        fallback();
}

bool Record(const QString &device, const std::function<bool()> &stop, TWave &wave, QString *error)
{
    // Resetting to the default TWave fixes capture at mono 16-bit 22050, which openPcm configures
    // and the qint16 buffer and limit assume.
    wave = TWave{};
    snd_pcm_t *pcm = openPcm(device, SND_PCM_STREAM_CAPTURE, wave, error);
    if (!pcm)
        return false;
    // A tenth of a second per read, so that a stop is noticed at once.
    std::vector<qint16> buffer(size_t(wave.SampleRate / 10));
    // Ten minutes at most: a capture device without a clock ("null") would
    // otherwise fill the memory before anyone presses stop.
    const qsizetype limit = qsizetype(wave.SampleRate) * 2 * 600;
    // stop is polled between reads, so it is noticed within one tenth-second read. The limit works
    // out to 22050 × 2 × 600 = 26460000 bytes.
    while (!stop() && wave.Data.size() < limit) {
        snd_pcm_sframes_t n = snd_pcm_readi(pcm, buffer.data(), buffer.size());
        if (n < 0)
            n = snd_pcm_recover(pcm, int(n), 1);
        if (n < 0) {
            setError(error, alsaText(int(n)));
            snd_pcm_close(pcm);
            return false;
        }
        // n counts frames, and each mono 16-bit frame is two bytes.
        wave.Data.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(n) * 2);
    }
    snd_pcm_close(pcm);
    return true;
}

} // namespace WaveSound
