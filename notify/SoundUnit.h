#pragma once
// The sound of a notification: one wave file at a time, played on a thread
// of its own; a request while a sound plays is dropped, not queued. A file
// that cannot be played gives the beep instead.
#include <QString>

namespace SoundUnit {

// Plays the file, a name under the program folder or an absolute one.
void PlaySoundFile(const QString &fileName);
bool SoundPlaying();

// The ALSA device of the sounds ("default" unless set).
void SetDevice(const QString &device);
QString Device();

// Processes events until no sound plays; false after the time-out.
bool WaitIdle(int timeoutMs);
// Waits for a sound still playing.
void Destroy();

} // namespace SoundUnit
