/*
 * Builds the status panel texts as functions of their arguments alone; the caller passes the
 * current time, so the output depends on nothing else.
 */
#include "StatusPanels.h"

#include "MapsUnit.h"

namespace StatusPanels {

QString DeviceCounts(const TMap *map)
{
    int total = 0, probed = 0, alive = 0;
    if (map) {
        for (const TDevice *device : map->Devices) {
            ++total;
            // Devices that need no probe count only toward the total; Alive is added as a number.
            if (!device->NeedProbe())
                continue;
            ++probed;
            alive += device->Alive;
        }
    }
    return QStringLiteral("%1/%2/%3").arg(alive).arg(probed).arg(total);
}

QString TimeToNextCycle(const QDateTime &cycleStart, qint64 periodMs, bool paused, const QDateTime &now)
{
    qint64 remaining = periodMs;
    if (cycleStart.isValid() && !paused) {
        // With a start of 10:00:00, a 300000 ms period and now at 10:01:30.5, left is 209500 ms,
        // shown as "00:03:29". When left is zero or less, the whole period is shown.
        const qint64 left = now.msecsTo(cycleStart.addMSecs(periodMs));
        if (left > 0)
            remaining = left;
    }
    // Whole seconds, the fraction cut off, as a clock shows them.
    const qint64 seconds = remaining / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace StatusPanels
