#include "HandOffUnit.h"

#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "UiHost.h"

namespace HandOffUnit {

bool IsPlainHost(const QString &address)
{
    if (address.isEmpty())
        return false;
    for (QChar c : address) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                        || u == '-' || u == '.' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

void ShowUnknownAddress(const QString &address)
{
    ShowError(Fmt(Msg(QStringLiteral("UnknownAddress")), address));
}

} // namespace HandOffUnit
