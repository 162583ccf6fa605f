// "smbstatus --json" text, as the share watcher reads it from the local
// Samba server each poll. Every input must give raw lists or an error
// without crashing; the lists must hold together (every connection names a
// share of the listing, every listed session has a user or opens), and two
// merges of the same listing in a row must leave the trees as they were.
#include "FuzzSharewick.h"
#include "SharewickAPIUnit.h"
#include "SharewickUnit.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitSharewick();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::AsReceived(data, size, [](const QByteArray &input) {
        const QDateTime now(QDate(2024, 5, 6), QTime(10, 0, 0), Qt::UTC);
        const TRawListing listing = SharewickAPIUnit::ParseStatusJson(
            input, now, [](const QString &share) { return QStringLiteral("/srv/") + share; },
            [](uint uid) { return QString::number(uid); });
        if (listing.Status != SharewickStatus::Ok)
            return;
        for (const TRawSession &s : listing.Sessions) {
            if ((s.UserName.isEmpty() && s.OpenCount == 0) || s.Time < 0)
                abort();
        }
        fuzz::CheckConnectionsAndMergeTwice(listing);
    });
    return 0;
}
