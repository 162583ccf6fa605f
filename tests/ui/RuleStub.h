#pragma once
// A stand-in for the notification evaluation, so that cycles can be tested
// before the notification unit exists.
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
    ~TRuleStub()
    {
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
    void DoNotify()
    {
        ++CycleEnds;
        QStringList names;
        for (TMap *map : MapsUnit::Maps()) {
            for (TDevice *d : map->Devices) {
                if (d->NotifyState == 3) {
                    names << d->Name;
                    d->NotifyState = 1;
                }
            }
        }
        Dispatched << names.join(QLatin1Char(','));
    }

    int verifyCount_;
    MapHooks::TStateSubscribers::TToken processToken_ = 0;
    MapHooks::TCycleSubscribers::TToken cycleToken_ = 0;
};

} // namespace uitest
