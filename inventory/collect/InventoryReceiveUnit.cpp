/*
 * Checks that a host name can name a file of its own in one directory, its length counted in UTF-8
 * bytes so that adding ".ini" stays within the limit.
 */
#include "InventoryReceiveUnit.h"

namespace {

// NAME_MAX less ".ini".
constexpr qsizetype kMaxHostFileNameBytes = 251;

} // namespace

namespace InventoryReceiveUnit {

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
