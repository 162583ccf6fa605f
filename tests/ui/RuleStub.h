#pragma once
// A stand-in for the notification evaluation, so that cycles can be tested
// without rules files; or, as an observer, a window on the real rules at work.
#include "MainWindowHooks.h"
#include "MapsUnit.h"

#include <QStringList>

namespace uitest {

// The notification evaluation for devices with a rule that verifies a change
// over verifyCount further results (without rules a change is let go), and
// the dispatch at the end of a cycle, counted.
class TRuleStub {
public:
    explicit TRuleStub(int verifyCount = 2) : verifyCount_(verifyCount)
    {
        processToken_ = MapHooks::StateChanged().Subscribe([this](TDevice *d) { Process(d); });
        cycleToken_ = MapHooks::CycleFinished().Subscribe([this] { DoNotify(); });
    }
    // Only watches the real rules at work: counts the ends of cycles and
    // names the devices about to be dispatched. Made before the program's
    // start-up, it sees each cycle's end before the real dispatch does.
    static TRuleStub Observer() { return TRuleStub(Observing{}); }
    TRuleStub(const TRuleStub &) = delete;
    ~TRuleStub()
    {
        if (evaluate_)
            MapHooks::StateChanged().Unsubscribe(processToken_);
        MapHooks::CycleFinished().Unsubscribe(cycleToken_);
    }

    int Processed = 0;
    int CycleEnds = 0;
    // Names of the devices dispatched, per end of cycle.
    QStringList Dispatched;

private:
    void Process(TDevice *d)
    {
        ++Processed;
        if (d->Rules.empty()) {
            if (d->NotifyState >= 2)
                d->NotifyState = 1;
            return;
        }
        if (d->NotifyState == 2 && ++d->VerifyCounter < verifyCount_)
            return;
        if (d->NotifyState == 1 && verifyCount_ > 0) {
            d->NotifyState = 2;
            d->VerifyCounter = 0;
            return;
        }
        d->NotifyState = 3;
    }
    struct Observing {};
    explicit TRuleStub(Observing) : verifyCount_(0), evaluate_(false)
    {
        cycleToken_ = MapHooks::CycleFinished().Subscribe([this] { DoNotify(); });
    }

    void DoNotify()
    {
        ++CycleEnds;
        QStringList names;
        for (TMap *map : MapsUnit::Maps()) {
            for (TDevice *d : map->Devices) {
                if (d->NotifyState == 3) {
                    names << d->Name;
                    if (evaluate_)
                        d->NotifyState = 1;
                }
            }
        }
        Dispatched << names.join(QLatin1Char(','));
    }

    int verifyCount_;
    bool evaluate_ = true;
    MapHooks::TStateSubscribers::TToken processToken_ = 0;
    MapHooks::TCycleSubscribers::TToken cycleToken_ = 0;
};

} // namespace uitest
