// Which host names the store can keep a file under.
#include "InventoryReceiveUnit.h"

#include <gtest/gtest.h>

using namespace InventoryReceiveUnit;

namespace {

TEST(InventoryReceiveNames, PlainHostFileNames)
{
    const struct {
        QString Name;
        bool Plain;
    } cases[] = {
        {QStringLiteral("WS-17"), true},
        {QStringLiteral("ПК-17"), true},
        {QStringLiteral("host.example"), true},
        {QString(251, QLatin1Char('a')), true},
        {QString(252, QLatin1Char('a')), false},
        // 126 two-byte characters: 252 bytes.
        {QString(126, QChar(0x0416)), false},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\tb"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsPlainHostFileName(c.Name), c.Plain) << c.Name.toStdString();
}

} // namespace
