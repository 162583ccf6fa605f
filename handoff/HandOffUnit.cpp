/*
 * Thin wrappers: the host check defers to IsPlainHostName, and the error box formats the
 * "UnknownAddress" message with the address.
 */
#include "HandOffUnit.h"

#include "ExecuteUnit.h"
#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "UiHost.h"

namespace HandOffUnit {

bool IsPlainHost(const QString &address)
{
    return IsPlainHostName(address);
}

void ShowUnknownAddress(const QString &address)
{
    ShowError(Fmt(Msg(QStringLiteral("UnknownAddress")), address));
}

} // namespace HandOffUnit
