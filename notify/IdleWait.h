#pragma once
// Mail, sounds and the log reader finish on threads and hand their end back
// through the main thread's event loop, so a wait for them runs that loop.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace IdleWait {

// Runs the main thread's events until idle() holds; false when timeoutMs
// pass first.
template <class Idle>
bool RunEventsUntil(Idle idle, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!idle()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace IdleWait
