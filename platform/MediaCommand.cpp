/*
 * Interprets media command strings for wave-audio recording. Each open alias, lowercased, owns a
 * TDevice holding its recorded wave, a stop flag and a capture thread. record starts a thread that
 * runs WaveSound::Record on the configured device until the flag is set. stop and save join that
 * thread, and save then writes the wave to a file. close and the destructor join the thread before
 * its device is freed.
 */
#include "MediaCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

enum : int {
    kOk = 0,
    kUnknownCommand = 261,
    kUnknownAlias = 263,
    kBadParameter = 274,
    kDeviceError = 296,
    kFileError = 315,
};

} // namespace

TMediaCommands::TMediaCommands(QString device) : device_(std::move(device)) {}

TMediaCommands::~TMediaCommands()
{
    // Each thread holds a reference to its device, so every thread is joined before the map frees
    // the devices.
    for (auto &[alias, d] : devices_)
        stop(*d);
}

bool TMediaCommands::IsRecording(const QString &alias) const
{
    auto it = devices_.find(alias.toLower());
    return it != devices_.end() && it->second->Recording;
}

void TMediaCommands::stop(TDevice &device)
{
    // The flag is set before the join so that the recording thread's stop callback sees it and
    // Record returns.
    device.Stop = true;
    if (device.Thread.joinable())
        device.Thread.join();
    device.Recording = false;
}

int TMediaCommands::Send(const QString &command, QString &errorText)
{
    errorText.clear();
    const QString text = command.trimmed();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Every command names an alias as its second word, so a command of a single word is refused.
    if (words.size() < 2) {
        errorText = QStringLiteral("The command is not recognised: \"%1\"").arg(text);
        return kUnknownCommand;
    }
    const QString verb = words[0].toLower();
    if (verb == QLatin1String("open")) {
        // open new type waveaudio alias NAME
        const qsizetype at = words.indexOf(QStringLiteral("alias"));
        // indexOf is case-sensitive, so the alias keyword must be lower case, while waveaudio may
        // appear anywhere in the text in any case.
        if (words[1].toLower() != QLatin1String("new") || at < 0 || at + 1 >= words.size() ||
            !text.contains(QStringLiteral("waveaudio"), Qt::CaseInsensitive)) {
            errorText = QStringLiteral("Only a new wave-audio device can be opened");
            return kBadParameter;
        }
        // Reopening an alias stops its recording and replaces its device with a fresh one whose
        // wave is empty.
        auto &slot = devices_[words[at + 1].toLower()];
        if (slot)
            stop(*slot);
        slot = std::make_unique<TDevice>();
        return kOk;
    }
    auto it = devices_.find(words[1].toLower());
    if (it == devices_.end()) {
        errorText = QStringLiteral("No device is open under the name \"%1\"").arg(words[1]);
        return kUnknownAlias;
    }
    TDevice &d = *it->second;
    if (verb == QLatin1String("set")) {
        // Recording is always mono 16-bit PCM at 22050 samples a second;
        // settings that ask for anything else are refused.
        static const QRegularExpression number(QStringLiteral("(channels|samplespersec|bitspersample)\\s+(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        // Only the three keys are checked, so other words and absent keys pass. Example: "set
        // sound channels 1" succeeds and "set sound channels 2" is refused.
        auto m = number.globalMatch(text);
        while (m.hasNext()) {
            const auto one = m.next();
            const QString key = one.captured(1).toLower();
            const int value = one.captured(2).toInt();
            if ((key == QLatin1String("channels") && value != 1) ||
                (key == QLatin1String("samplespersec") && value != 22050) ||
                (key == QLatin1String("bitspersample") && value != 16)) {
                errorText = QStringLiteral("Unsupported recording setting: %1 %2").arg(key).arg(value);
                return kBadParameter;
            }
        }
        return kOk;
    }
    if (verb == QLatin1String("record")) {
        stop(d);
        d.Stop = false;
        d.Failed = false;
        d.Error.clear();
        // The device is opened here, so that a refusal is this command's
        // error and not a silent empty recording.
        std::atomic<int> opened{0};
        // opened stays 0 until the thread either calls the stop callback for the first time, taken
        // as the sign that the device is open (1), or leaves Record without ever calling it (2).
        // Send spins until one of these happens, and the thread never writes opened after that.
        d.Thread = std::thread([this, &d, &opened] {
            bool first = true;
            const auto stopNow = [&] {
                if (first) {
                    first = false;
                    opened = 1;
                }
                return d.Stop.load();
            };
            QString error;
            if (!WaveSound::Record(device_, stopNow, d.Wave, &error)) {
                d.Failed = true;
                d.Error = error;
            }
            if (first)
                opened = 2;
        });
        while (opened == 0)
            std::this_thread::yield();
        // The device was refused before capture began, so the thread has already finished; it is
        // joined and its error becomes this command's.
        if (opened == 2) {
            d.Thread.join();
            errorText = d.Error;
            return kDeviceError;
        }
        d.Recording = true;
        return kOk;
    }
    if (verb == QLatin1String("stop")) {
        stop(d);
        // A failure that the thread recorded during capture is reported here.
        if (d.Failed) {
            errorText = d.Error;
            return kDeviceError;
        }
        return kOk;
    }
    if (verb == QLatin1String("save")) {
        // The file name is the rest of the text after the second word, with one pair of
        // surrounding quotes removed: save sound "a b.wav" gives a b.wav.
        QString name = text.section(QLatin1Char(' '), 2).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        if (name.isEmpty()) {
            errorText = QStringLiteral("No file name given");
            return kBadParameter;
        }
        // The recording thread is joined before its wave is read, so save also ends a recording
        // still in progress.
        stop(d);
        // The file is replaced only once the new one is complete.
        QSaveFile file(name);
        const QByteArray bytes = WaveSound::WaveBytes(d.Wave);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            errorText = QStringLiteral("Cannot write \"%1\": %2").arg(name, file.errorString());
            return kFileError;
        }
        return kOk;
    }
    if (verb == QLatin1String("close")) {
        // The thread is joined before the device is erased, because the thread refers to it.
        stop(d);
        devices_.erase(it);
        return kOk;
    }
    errorText = QStringLiteral("The command is not recognised: \"%1\"").arg(text);
    return kUnknownCommand;
}
