/*
 * Now asks the clock held in an atomic pointer, read afresh on each call, and falls back to a
 * static system clock while that pointer is null.
 */
#include "ClockUnit.h"

#include <atomic>

namespace {

const TSystemClock systemClock;
std::atomic<const IClock *> installedClock{nullptr};

} // namespace

QDateTime TSystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

void SetClock(const IClock *clock)
{
    installedClock.store(clock);
}

const IClock &CurrentClock()
{
    const IClock *c = installedClock.load();
    return c ? *c : systemClock;
}

QDateTime Now()
{
    return CurrentClock().Now();
}
