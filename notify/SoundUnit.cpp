/*
 * Plays one sound at a time. PlaySoundFile starts a low-priority thread that waits a random delay,
 * then plays the file or beeps. The thread then queues finished onto the main thread, which joins
 * and frees it and clears g_playing. Requests made while g_playing is set are dropped.
 */
#include "SoundUnit.h"
#include "DebugUnit.h"

#include "DueQueue.h"
#include "IdleWait.h"
#include "MainThread.h"
#include "SysUnit.h"
#include "WaveSound.h"

#include <QCoreApplication>
#include <QThread>

namespace SoundUnit {

namespace {

bool g_playing = false;
QString g_device = QStringLiteral("default");
QThread *g_thread = nullptr;

void finished()
{
    // Destroy calls this directly and blocks until a playing sound ends. The call the thread
    // queued runs later, finds g_thread null and only clears g_playing.
    if (g_thread) {
        g_thread->wait();
        delete g_thread;
        g_thread = nullptr;
    }
    g_playing = false;
}

} // namespace

void PlaySoundFile(const QString &fileName)
{
    AssertMainThread();
    if (g_playing)
        return;
    g_playing = true;
    const QString file = ExpandProgramPath(fileName);
    const QString device = g_device;
    g_thread = QThread::create([file, device] {
        QThread::msleep(ulong(RandomDelayMs()));
        if (!WaveSound::PlayFile(file, device))
            WaveSound::Beep(device);
        QMetaObject::invokeMethod(qApp, &finished, Qt::QueuedConnection);
    });
    g_thread->start(QThread::LowPriority);
}

bool SoundPlaying() { return g_playing; }

void SetDevice(const QString &device) { g_device = device; }
QString Device() { return g_device; }

bool WaitIdle(int timeoutMs)
{
    return IdleWait::RunEventsUntil([] { return !g_playing; }, timeoutMs);
}

void Destroy()
{
    Trace("SU.DDestroy");
    if (g_thread)
        finished();
}

} // namespace SoundUnit
