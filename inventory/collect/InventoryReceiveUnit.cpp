#include "InventoryReceiveUnit.h"

#include "ErrorsUnit.h"

namespace {

// NAME_MAX less ".ini".
constexpr qsizetype kMaxHostFileNameBytes = 251;

} // namespace

namespace InventoryReceiveUnit {

TJoin<void(const QString &text, const QString &peer)> ReceivedTextHandler{"InventoryReceiveUnit::ReceivedTextHandler", TJoinBy::Core};

void ProcessReceivedText(const QString &text, const QString &peer)
{
    // A copy: the handler may install another one while it runs.
    const TReceivedTextHandler handler = InventoryReceiveUnit::ReceivedTextHandler.Function();
    if (handler)
        handler(text, peer);
    else
        AddError(QStringLiteral("An inventory from %1 was dropped: nothing takes received inventories").arg(peer));
}

bool IsPlainHostFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c.unicode() < 32 || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    }
    return name.toUtf8().size() <= kMaxHostFileNameBytes;
}

} // namespace InventoryReceiveUnit
