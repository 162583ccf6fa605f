#pragma once
// The texts of the status bar's right-hand panels.
#include <QDateTime>
#include <QString>

class TMap;

namespace StatusPanels {

// Panel 2: the map's devices that are alive, "/", those that are probed,
// "/", all of them; "0/0/0" without a map.
QString DeviceCounts(const TMap *map);

// Panel 3: the time to the next cycle as hh:mm:ss, the hours counted on past
// a day (a period may be that long): the period from the cycle start time when that is set,
// probing is not paused and the next cycle still lies ahead; otherwise the
// whole period.
QString TimeToNextCycle(const QDateTime &cycleStart, qint64 periodMs, bool paused, const QDateTime &now);

} // namespace StatusPanels
