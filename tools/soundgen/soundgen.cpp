// Synthesises the program's notification sounds into a folder (checked in
// under resources/Sounds): short bell-like chimes, each note a sine with a
// few soft overtones, a quick attack and an exponential decay, so that every
// sound ends by itself in silence instead of being cut off.
#include "WaveSound.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct TNote {
    double StartS;    // when it strikes
    double Frequency; // Hz
    double Level;     // 0..1
    double DecayS;    // time to fall to about a third
};

// One bell-like note added into the buffer.
void strike(std::vector<double> &out, const TNote &n)
{
    // Overtones of a small bell, a little out of tune with each other.
    const double partials[][2] = {{1.0, 1.0}, {2.0, 0.35}, {2.76, 0.18}, {5.4, 0.06}};
    const int begin = int(n.StartS * kRate);
    const int attack = kRate * 6 / 1000;
    for (size_t i = size_t(begin); i < out.size(); ++i) {
        const double t = double(int(i) - begin) / kRate;
        const double env = std::min(1.0, double(int(i) - begin) / attack) * std::exp(-t / n.DecayS);
        double v = 0;
        for (const auto &p : partials) {
            // Higher partials die away sooner, as they do on a real bell.
            v += p[1] * std::exp(-t * p[0] / (2 * n.DecayS)) * std::sin(2 * M_PI * n.Frequency * p[0] * t);
        }
        out[i] += n.Level * env * v;
    }
}

WaveSound::TWave render(double lengthS, const std::vector<TNote> &notes)
{
    std::vector<double> mix(size_t(lengthS * kRate), 0.0);
    for (const TNote &n : notes)
        strike(mix, n);
    double peak = 1e-9;
    for (double v : mix)
        peak = std::max(peak, std::abs(v));
    // A gentle fade over the last 80 ms makes sure the file ends at zero.
    const size_t fade = size_t(kRate * 80 / 1000);
    WaveSound::TWave wave;
    wave.Channels = 1;
    wave.SampleRate = kRate;
    wave.BitsPerSample = 16;
    wave.Data.resize(qsizetype(mix.size() * 2));
    for (size_t i = 0; i < mix.size(); ++i) {
        double v = mix[i] / peak * 0.7;
        if (i + fade > mix.size())
            v *= double(mix.size() - i) / double(fade);
        qToLittleEndian(qint16(std::lround(v * 32767)), wave.Data.data() + 2 * i);
    }
    return wave;
}

bool save(const QString &folder, const char *name, const WaveSound::TWave &wave)
{
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    const QByteArray bytes = WaveSound::WaveBytes(wave);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    std::printf("%s: %.2f s\n", qPrintable(f.fileName()), double(wave.Data.size()) / 2 / kRate);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-soundgen FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // A device went down: two falling notes, E5 then A4, the second longer.
    const auto goesDown = render(1.2, {{0.00, 659.26, 0.8, 0.22}, {0.28, 440.00, 1.0, 0.32}});
    // A session connected (share watcher): a light rising pair, C5 then G5.
    const auto connect = render(0.8, {{0.00, 523.25, 0.7, 0.14}, {0.14, 783.99, 0.8, 0.18}});
    return save(folder, "GoesDown.wav", goesDown) && save(folder, "Connect.wav", connect) ? 0 : 1;
}
