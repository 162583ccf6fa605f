#include "FmtUnit.h"

#include <gtest/gtest.h>

TEST(Fmt, PlaceholdersTable)
{
    struct Case {
        const char *text;
        QStringList args;
        const char *expected;
    };
    const Case cases[] = {
        {"%s: %d / %d", {"Server", "3", "5"}, "Server: 3 / 5"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},          // plain ones go on after a picked one
        {"100%% done", {}, "100% done"},
        {"%s and %s", {"one"}, "one and %s"},         // too few arguments: the placeholder stays
        {"%5:s", {"a"}, "%5:s"},
        {"%x %5d %n %", {"a"}, "%x %5d %n %"},        // not ours: literal
        {"%S%D", {"a", "b"}, "ab"},
        {"no placeholders", {"unused"}, "no placeholders"},
        {"%s", {"%s%d"}, "%s%d"},                     // an argument is never read as a format
        {"%99999999999999999999:s", {"a"}, "%99999999999999999999:s"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FmtList(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected)) << c.text;
}

TEST(Fmt, HostileTranslationWithOneArgument)
{
    EXPECT_EQ(Fmt(QStringLiteral("%s%s%n%d%x"), QStringLiteral("A")), QStringLiteral("A%s%n%d%x"));
    EXPECT_EQ(Fmt(QStringLiteral("%s%s%n%d%x"), 7), QStringLiteral("7%s%n%d%x"));
}

TEST(Fmt, ArgumentsOfAnyTypeFillEitherPlaceholder)
{
    EXPECT_EQ(Fmt(QStringLiteral("%d/%s/%d/%s"), QStringLiteral("x"), 42, 2.5, "utf8 é"),
              QStringLiteral("x/42/2.5/utf8 é"));
    EXPECT_EQ(Fmt(QStringLiteral("%d %d"), qint64(-9000000000LL), 7u), QStringLiteral("-9000000000 7"));
}
