#include "LumchatUnit.h"

#include "HandOffUnit.h"
#include "LanguageUnit.h"
#include "MsgTransport.h"
#include "ResolveUnit.h"
#include "UiHost.h"

#include <QTimer>

#include <netinet/in.h>

namespace LumchatUnit {
namespace {

// A name the cache does not know may still need a lookup; it never waits
// longer than this.
constexpr int kLookupTimeoutMs = 5000;

} // namespace

TJoin<QString(const QString &address)> NameCacheHook{"LumchatUnit::NameCacheHook", TJoinBy::Core};
TJoin<void(const QString &window)> BringForwardHook{"LumchatUnit::BringForwardHook", TJoinBy::Core};

QString GetLumchatHandle()
{
    return MsgTransport::FindWindowOfClass(QString::fromLatin1(kWindowClass));
}

bool LumchatExist()
{
    return !GetLumchatHandle().isEmpty();
}

void SelectInLumchat(const QString &address)
{
    const QString window = GetLumchatHandle();
    if (window.isEmpty())
        return;
    if (!HandOffUnit::IsPlainHost(address)) {
        HandOffUnit::ShowUnknownAddress(address);
        return;
    }
    const auto nameCache = NameCacheHook.Function();
    const QString dotted = nameCache ? nameCache(address) : address;
    sockaddr_in sa{};
    if (dotted.isEmpty() || !ResolveHost(dotted, sa, kLookupTimeoutMs)) {
        HandOffUnit::ShowUnknownAddress(address);
        return;
    }
    MsgTransport::Request req;
    req.msg = kSelectByAddress;
    req.wParam = sa.sin_addr.s_addr; // as it lies in memory, what the peer reads
    req.lParam = 0;
    qint64 result = 0;
    const MsgTransport::SendStatus status =
        MsgTransport::SendToSocket(window, req, MsgTransport::kDefaultTimeoutMs, &result);
    if (status != MsgTransport::SendStatus::Ok || result != 1) {
        ShowError(Msg(QStringLiteral("LumchatterNotFound")));
        return;
    }
    // Give the chat program a moment to show the selection before raising it.
    QTimer::singleShot(100, [window] {
        if (const auto bringForward = BringForwardHook.Function())
            bringForward(window);
    });
}

} // namespace LumchatUnit
