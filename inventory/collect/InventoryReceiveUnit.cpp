#include "InventoryReceiveUnit.h"
#include "LanguageUnit.h"
#include "FmtUnit.h"

#include "ErrorsUnit.h"
#include "InventoryTextUnit.h"
#include "MainThread.h"
#include "SysUnit.h"

#include <cstdio>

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
        KeepReceivedText(text, peer);
}

void KeepReceivedText(const QString &text, const QString &peer)
{
    const InventoryTextUnit::TParseResult parsed = InventoryTextUnit::ParseInventoryText(QStringView(text));
    if (!parsed.Inventory)
        return;
    const QString host = parsed.Inventory->HostName;
    if (!IsPlainHostFileName(host))
        return;
    const QString path = ProgramFolder() + QStringLiteral("Inventory/") + host + QStringLiteral(".ini");
    if (!SaveBytesAtomically(path, text.toUtf8())) {
        AddError(Fmt(Msg(QStringLiteral("UnableToWriteFile")), DisplayFileName(path)));
        return;
    }
    std::fprintf(stderr, "Inventory of %s received from %s\n", qPrintable(host), qPrintable(peer));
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
