#pragma once
// The one source of "now" for code whose output depends on the time, so that
// tests can fix it. The system clock is the default; tests install their own
// with SetClock and remove it with SetClock(nullptr).
#include <QDateTime>

class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
};

// Local time of the machine.
class TSystemClock : public IClock {
public:
    QDateTime Now() const override;
};

// A clock that says whatever it was last told; for tests.
class TFixedClock : public IClock {
public:
    explicit TFixedClock(const QDateTime &time = {}) : Time(time) {}
    QDateTime Now() const override { return Time; }
    QDateTime Time;
};

// Installs a clock (not owned); nullptr goes back to the system clock.
void SetClock(const IClock *clock);
const IClock &CurrentClock();
// The current local date and time from the installed clock.
QDateTime Now();
