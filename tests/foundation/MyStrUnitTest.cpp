#include "MyStrUnit.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
    QString in, spaces, left, right, both;
};

} // namespace

TEST(MyStrTrim, BlanksAndControlCharacters)
{
    const QString u31(QChar(31));
    const QString nul(QChar(0));
    const TrimCase cases[] = {
        {"", "", "", "", ""},
        {"   ", "", "", "", ""},
        {"  a b  ", "a b", "a b  ", "  a b", "a b"},
        // Tabs, CR LF and NUL are controls but not blanks.
        {"\t a\r\n", "\t a\r\n", "a\r\n", "\t a", "a"},
        {nul + " x " + nul, nul + " x " + nul, "x " + nul, nul + " x", "x"},
        // Code 31 is kept and stops the removal from that side.
        {" " + u31 + " a " + u31 + " ", u31 + " a " + u31, u31 + " a " + u31 + " ",
         " " + u31 + " a " + u31, u31 + " a " + u31},
        // Code 33 ("!") and non-ASCII are never trimmed.
        {" !\u00a0", "!\u00a0", "!\u00a0", " !\u00a0", "!\u00a0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(TrimSpaces(c.in), c.spaces);
        EXPECT_EQ(TrimLeftCtl(c.in), c.left);
        EXPECT_EQ(TrimRightCtl(c.in), c.right);
        EXPECT_EQ(TrimCtl(c.in), c.both);
    }
}
