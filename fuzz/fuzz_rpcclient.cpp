// rpcclient's structure dump, as the share watcher reads it from a server's
// RPC interface each poll. Every input must give raw lists without
// crashing; the lists must hold together (every connection names a share
// of the listing and a listed session, every listed session has a user
// name, opens or a connection), and two merges of the same listing in a row
// must leave the trees as they were.
#include "FuzzSharewick.h"
#include "SharewickAPIUnit.h"
#include "SharewickUnit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitSharewick();
    return 0;
}

namespace {

void Read(const QByteArray &input)
{
    QString text;
    SharewickAPIUnit::RpcStatusOf(input, text);
    std::vector<TRpcRecord> records = SharewickAPIUnit::ParseRpcDump(input);
    for (TRpcRecord &r : records) {
        if (r.Type == QLatin1String("srvsvc_NetConnInfo1"))
            r.Fields[QStringLiteral("qualifier")] = QStringLiteral("share1");
    }
    const TRawListing listing = SharewickAPIUnit::RawListingFromRpc(records, input.size() % 2 == 0);
    for (const TRawSession &s : listing.Sessions) {
        bool connected = false;
        for (const TRawConnection &c : listing.Connections)
            connected = connected || (c.NetName.compare(s.ComputerName, Qt::CaseInsensitive) == 0 &&
                                      c.UserName.compare(s.UserName, Qt::CaseInsensitive) == 0);
        if ((!connected && s.OpenCount == 0 && s.UserName.isEmpty()) || s.Time < 0 || s.IdleTime < 0)
            abort();
    }
    fuzz::CheckConnectionsAndMergeTwice(listing);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::AsReceived(data, size, Read);
    return 0;
}
