// "smbstatus --json" text, as the share watcher reads it from the local
// Samba server each poll. Every input must give raw lists or an error
// without crashing; the lists must hold together (every connection names a
// share of the listing, every listed session has a user or opens), and two
// merges of the same listing in a row must leave the trees as they were.
#include "FuzzCommon.h"
#include "SharewickAPIUnit.h"
#include "SharewickUnit.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray trees()
{
    return (QStringList{"current:"} + SharewickUnit::Current().TreeLines() + QStringList{"former:"} +
            SharewickUnit::Former().TreeLines())
        .join(QLatin1Char('\n'))
        .toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    // Alerts are not what is tested; without a hook each one is a log line.
    SharewickUnit::SetSoundHook([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDateTime now(QDate(2024, 5, 6), QTime(10, 0, 0), Qt::UTC);
    const TRawListing listing = SharewickAPIUnit::ParseStatusJson(
        fuzz::Bytes(data, size), now, [](const QString &share) { return QStringLiteral("/srv/") + share; },
        [](uint uid) { return QString::number(uid); });
    if (listing.Status != SharewickStatus::Ok)
        return 0;
    for (const TRawConnection &c : listing.Connections) {
        if (c.Share < 0 || c.Share >= static_cast<int>(listing.Shares.size()) || c.Time < 0 || c.OpenCount < 0)
            abort();
    }
    for (const TRawSession &s : listing.Sessions) {
        if ((s.UserName.isEmpty() && s.OpenCount == 0) || s.Time < 0)
            abort();
    }
    SharewickUnit::Init();
    SharewickUnit::Process(listing);
    const QByteArray once = trees();
    SharewickUnit::Process(listing);
    const QByteArray twice = trees();
    if (twice != once)
        fuzz::Unstable("a second merge of the same listing changed the trees", once, twice);
    return 0;
}
