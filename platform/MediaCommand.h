#pragma once
// The media command strings with which the rule dialog records a sound
// ("open new type waveaudio alias sound", "set sound ...", "record sound",
// "stop sound", "save sound FILE", "close sound"), served by ALSA capture.
// One object per window; the recording runs on a thread of its own.
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "WaveSound.h"

class TMediaCommands {
public:
    // device: the ALSA capture device ("default"; "null" in tests).
    explicit TMediaCommands(QString device = QStringLiteral("default"));
    ~TMediaCommands();
    TMediaCommands(const TMediaCommands &) = delete;
    TMediaCommands &operator=(const TMediaCommands &) = delete;

    // Carries out one command; 0 on success, else an error code with its
    // text in errorText.
    int Send(const QString &command, QString &errorText);

    // Whether the alias is open / recording.
    bool IsOpen(const QString &alias) const { return devices_.count(alias.toLower()) != 0; }
    bool IsRecording(const QString &alias) const;

private:
    struct TDevice {
        WaveSound::TWave Wave;
        std::atomic<bool> Stop{false};
        std::thread Thread;
        bool Recording = false;
        bool Failed = false;
        QString Error;
    };
    void stop(TDevice &device);

    QString device_;
    std::map<QString, std::unique_ptr<TDevice>> devices_;
};
