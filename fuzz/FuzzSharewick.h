#pragma once
// What the share watcher's two listing readers (smbstatus's JSON and
// rpcclient's dumps) check alike: connections point at listed shares, and a
// second merge of the same listing leaves the watcher's trees as they were.
#include "FuzzCommon.h"
#include "SharewickUnit.h"

#include <cstdlib>

namespace fuzz {

inline void InitSharewick()
{
    Init();
    // Alerts are not what is tested; without a hook each one is a log line.
    SharewickUnit::SoundHook.Install([](const QString &) {});
}

inline QByteArray SharewickTrees()
{
    return (QStringList{"current:"} + SharewickUnit::Current().TreeLines() + QStringList{"former:"} +
            SharewickUnit::Former().TreeLines())
        .join(QLatin1Char('\n'))
        .toUtf8();
}

inline void CheckConnectionsAndMergeTwice(const TRawListing &listing)
{
    for (const TRawConnection &c : listing.Connections) {
        if (c.Share < 0 || c.Share >= static_cast<int>(listing.Shares.size()) || c.Time < 0 || c.OpenCount < 0)
            abort();
    }
    SharewickUnit::Init();
    SharewickUnit::Process(listing);
    const QByteArray once = SharewickTrees();
    SharewickUnit::Process(listing);
    const QByteArray twice = SharewickTrees();
    if (twice != once)
        Unstable("a second merge of the same listing changed the trees", once, twice);
}

} // namespace fuzz
