/*
 * Unit tests for the string, search, mask, date, number and byte helpers, mostly written as tables
 * of input and expected output walked in a loop with SCOPED_TRACE so a failure names its input.
 * Functions that fill an output list or string are handed one that already holds a value, so the
 * tests also show whether old contents are replaced or kept. Date parsers fall back to the current
 * moment read through an installed clock. The MyStrDates fixture installs a fixed clock in SetUp
 * and removes it in TearDown, so any test that depends on "now" must run inside that fixture or
 * set the clock itself.
 */
#include "MyStrUnit.h"

#include "ClockUnit.h"
#include "GuardedBytes.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <gtest/gtest.h>

#include <limits>

namespace {

// One input and the expected result of each trim variant: blanks only, controls from the left,
// controls from the right, and controls from both sides.
struct TrimCase {
    QString in, spaces, left, right, both;
};

} // namespace

TEST(MyStrTrim, BlanksAndControlCharacters)
{
    // Built through QChar because a NUL inside a string literal would end the literal before the
    // characters after it.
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
        // The QStringView overload must agree with the QString overload on every case.
        EXPECT_EQ(TrimCtl(QStringView(c.in)), c.both);
    }
}

TEST(MyStrSplit, SplitStrSkipsEmptyPiecesSplitStrAllKeepsThem)
{
    struct Case {
        QString text;
        QStringList skip, all;
    };
    // SplitStrAll turns ";" into two empty pieces, one on each side of the separator, yet an empty
    // text gives no piece at all under either split.
    const Case cases[] = {
        {"", {}, {}},
        {";", {}, {"", ""}},
        {"a;;b;", {"a", "b"}, {"a", "", "b", ""}},
        {";a", {"a"}, {"", "a"}},
        {"a b", {"a b"}, {"a b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Seeded with a stale entry, so each split must replace the list rather than append to it.
        QStringList l{"old"};
        SplitStr(c.text, ';', l);
        EXPECT_EQ(l, c.skip);
        l = QStringList{"old"};
        SplitStrAll(c.text, ';', l);
        EXPECT_EQ(l, c.all);
    }
    // JoinStrings keeps empty items, so the middle empty string still sits between two separators.
    EXPECT_EQ(JoinStrings({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(JoinStrings({}, ", "), "");
}

TEST(MyStrSplit, SplitLinesEndsLinesAtCrLfCrAndLf)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // Blanks and tabs inside a line are kept as they are; only the break characters are consumed.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        // One break at the very end adds no line; a second one does.
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        // LF CR is two breaks; CR CR LF a lone CR and a CR LF.
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {" x \t\r\n\r\n y", {" x \t", "", " y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

TEST(MyStrSplit, SplitUniqueDropsBlanksAndRepeatsIgnoringCase)
{
    QStringList l{"old"};
    // Pieces are split at ';' and blanks are removed inside them as well as around them ("c d"
    // becomes "cd"). Empty pieces are dropped, a later piece equal to an earlier one ignoring case
    // ("A", "a", "B") is skipped, and the old entry is cleared.
    SplitUnique(l, " a; b ;A;;c d;a;B");
    EXPECT_EQ(l, QStringList({"a", "b", "cd"}));
}

// The index answers what a walk comparing with QString::compare ignoring
// case answers, for every character on its own and for the texts where
// folding is not simply lower case: the first equal text added wins.
TEST(MyStrTextIndex, FindsTheFirstTextEqualIgnoringCase)
{
    QStringList texts;
    // Each code point up to 0x1FFFF outside the surrogate range becomes its own one-character
    // text, so every single-character folding is compared with the reference.
    for (char32_t c = 0; c <= 0x1FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            texts << QString::fromUcs4(&c, 1);
    }
    // Long s and the Kelvin sign fold into ASCII, sharp s does not become
    // "ss", dotted and dotless i, final sigma, lone surrogates, repeats.
    for (const char *t : {"\xC3\x9F", "ss", "SS", "\xE1\xBA\x9E", "\xC5\xBF" "a", "sA", "\xE2\x84\xAA" "b", "KB",
                          "\xC4\xB0", "\xC4\xB1", "I", "\xCE\xA3\xCF\x82", "\xCF\x83\xCF\x83", "Item10",
                          "ITEM10", "item1", "Item1"})
        texts << QString::fromUtf8(t);
    // Lone surrogates, a surrogate followed by a letter and the empty text are added too; each
    // must still be counted and found.
    texts << QString(QChar(0xD801)) << QString(QChar(0xDC00)) << (QString(QChar(0xD801)) + "x") << "";

    TTextIndex index;
    for (const QString &t : texts)
        index.Add(t);
    // Add keeps repeats, so the count equals the number of texts added.
    ASSERT_EQ(index.Count(), texts.size());

    // The reference: in a stable sort by the comparison, equal texts stand
    // together in the order added, so the first of each run is the answer.
    std::vector<int> order(size_t(texts.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return texts[a].compare(texts[b], Qt::CaseInsensitive) < 0;
    });
    int mismatches = 0;
    // first marks where the current run of texts equal ignoring case begins; a new run starts when
    // a text differs from the run's first member.
    for (size_t i = 0, first = 0; i < order.size(); ++i) {
        if (texts[order[i]].compare(texts[order[first]], Qt::CaseInsensitive) != 0)
            first = i;
        // Only the first nine mismatches are reported in detail so a broken fold does not flood
        // the log, while every mismatch is counted.
        if (index.IndexOf(texts[order[i]]) != order[first] && ++mismatches < 10)
            ADD_FAILURE() << "text number " << order[i] << " found as " << index.IndexOf(texts[order[i]])
                          << ", expected " << order[first];
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(index.IndexOf("no such text"), -1);
    // A text that was never added is found at the position of the added text it equals ignoring
    // case.
    EXPECT_EQ(index.IndexOf(QString::fromUtf8("\xCF\x83\xCE\xA3")), texts.indexOf(QString::fromUtf8("\xCE\xA3\xCF\x82")));

    TTextIndex unique;
    // AddUnique returns whether it added and refuses a text equal ignoring case to one already
    // held. Only accepted texts count, three here.
    EXPECT_TRUE(unique.AddUnique("Net"));
    EXPECT_FALSE(unique.AddUnique("NET"));
    EXPECT_TRUE(unique.AddUnique(QString::fromUtf8("\xC3\x9F")));
    EXPECT_TRUE(unique.AddUnique("ss"));
    EXPECT_FALSE(unique.AddUnique(QString::fromUtf8("\xE1\xBA\x9E")));
    EXPECT_EQ(unique.Count(), 3);
    EXPECT_TRUE(unique.Contains("net"));
}

TEST(MyStrSplit, SplitKeyValue)
{
    struct Case {
        QString line;
        bool ok;
        QString key, value;
    };
    // Only the first '=' splits the line, and key and value lose surrounding blanks. A line that
    // is blank, starts with '#' after blanks, or leaves the key or the value empty is refused.
    const Case cases[] = {
        {"  Name = My map  ", true, "Name", "My map"},
        {"k=a=b", true, "k", "a=b"},
        {"\tk=v", true, "\tk", "v"}, // only blanks are trimmed
        {"", false, "", ""},
        {"   ", false, "", ""},
        {"  #k=v", false, "", ""},
        {"k=", false, "", ""},
        {"=v", false, "", ""},
        {"k = ", false, "", ""},
        {"no equals", false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The outputs start non-empty; after a refusal their contents are not checked.
        QString k = "x", v = "y";
        EXPECT_EQ(SplitKeyValue(c.line, k, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(k, c.key);
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(MyStrSplit, SplitCommandLine)
{
    struct Case {
        QString text, program, params;
    };
    // After a quoted program the rest stays untouched, leading blank included, while after an
    // unquoted program the single blank is dropped. An unclosed quote is taken as part of an
    // unquoted name.
    const Case cases[] = {
        {"\"/opt/my tools/run\" -a \"b c\"", "/opt/my tools/run", " -a \"b c\""},
        {"\"\"x", "", "x"},
        {"ping -c 1 host", "ping", "-c 1 host"},
        {"\"unclosed x", "\"unclosed", "x"},
        {"ping", "ping", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString p = "x", a = "y";
        SplitCommandLine(c.text, p, a);
        EXPECT_EQ(p, c.program);
        EXPECT_EQ(a, c.params);
    }
}

TEST(MyStrSearch, PositionsCountFromOne)
{
    // Positions count from 1: start 2 with length 3 of "abcdef" is "bcd". A start below 1 acts as
    // 1, a length past the end is cut, and a start past the end or a length of zero or less gives
    // nothing.
    EXPECT_EQ(CopyStr("abcdef", 2, 3), "bcd");
    EXPECT_EQ(CopyStr("abcdef", 0, 3), "abc");
    EXPECT_EQ(CopyStr("abcdef", -5, 2), "ab");
    EXPECT_EQ(CopyStr("abc", 2, 99), "bc");
    EXPECT_EQ(CopyStr("abc", 4, 1), "");
    EXPECT_EQ(CopyStr("abc", 1, 0), "");
    EXPECT_EQ(CopyStr("abc", 1, -1), "");

    // Results are 1-based with 0 for not found. A start of 0 acts like 1, so the first ',' in
    // "a,b,c" is at 2, and from 3 the next one is at 4.
    EXPECT_EQ(PosChar("a,b,c", ',', 0), 2);
    EXPECT_EQ(PosChar("a,b,c", ',', 3), 4);
    EXPECT_EQ(PosChar("a,b,c", ',', 5), 0);
    EXPECT_EQ(PosChar("", ',', 1), 0);
    // LastPosChar searches backward from the given position, that position included, and clamps a
    // start past the end: from 3 it finds the ',' at 2, and from 1 it finds nothing.
    EXPECT_EQ(LastPosChar("a,b,c", ',', 99), 4);
    EXPECT_EQ(LastPosChar("a,b,c", ',', 4), 4);
    EXPECT_EQ(LastPosChar("a,b,c", ',', 3), 2);
    EXPECT_EQ(LastPosChar("a,b,c", ',', 1), 0);
    EXPECT_EQ(LastPosChar("a,b,c", ',', 0), 0);
    EXPECT_EQ(PosAnyChar("ab;c,d", ",;", 1), 3);
    EXPECT_EQ(PosAnyChar("ab;c,d", ",;", 4), 5);
    EXPECT_EQ(PosAnyChar("abc", ",;", 1), 0);
    EXPECT_EQ(PosFrom("ab", "xabab", 3), 4);
    EXPECT_EQ(PosFrom("ab", "xabab", -1), 2);
    // PosFrom is case-sensitive, never finds an empty needle, and treats a start below 1 as 1.
    EXPECT_EQ(PosFrom("AB", "xab", 1), 0);
    EXPECT_EQ(PosFrom("", "xab", 1), 0);
}

TEST(MyStrSearch, ReplaceAllResumesAfterTheInsertedText)
{
    struct Case {
        QString text, olds, news;
        qsizetype start;
        bool replaced;
        QString result;
    };
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aaa" doubles each
    // a once and gives six. The start counts from 1: from 2 in "abab" the first "ab" is skipped
    // and only the second is replaced, giving "abx".
    const Case cases[] = {
        {"aaa", "a", "aa", 1, true, "aaaaaa"},
        {"abab", "ab", "x", 2, true, "abx"},
        {"abab", "ab", "", 0, true, ""},
        {"abc", "B", "x", 1, false, "abc"},
        {"abc", "c", "x", 9, false, "abc"},
        // An empty old text must neither loop nor change anything.
        {"abc", "", "x", 1, false, "abc"},
        {"", "", "x", 1, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.text + "/" + c.olds).toStdString());
        QString t = c.text;
        EXPECT_EQ(ReplaceAll(t, c.olds, c.news, c.start), c.replaced);
        EXPECT_EQ(t, c.result);
    }
    QString t = "abc";
    // Each pair runs over the whole text, so "a" becomes "b" first and both "b"s then become "c".
    ReplaceMany(t, {"a", "b"}, {"b", "c"});
    EXPECT_EQ(t, "ccc"); // pairs apply in order, each over the result of the last
}

TEST(MyStrSearch, FindTextPosCaseAndWholeWord)
{
    struct Case {
        QString text, what;
        bool matchCase, wholeWord;
        qsizetype pos;
    };
    // The result is 1-based and 0 when absent. For whole words an '_' after the match still counts
    // as a boundary, but a following letter ("cats") or a preceding digit ("2cat") does not.
    const Case cases[] = {
        {"scattered cat", "cat", false, false, 2},
        {"scattered cat", "cat", false, true, 11},
        {"Cat", "cat", true, false, 0},
        {"Cat", "cat", false, true, 1},
        {"cat_1", "cat", false, true, 1},
        {"cats", "cat", false, true, 0},
        {"2cat", "cat", false, true, 0},
        {"abc", "", false, false, 0},
        {"ab", "abc", false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.text + "/" + c.what).toStdString());
        EXPECT_EQ(FindTextPos(c.text, c.what, c.matchCase, c.wholeWord), c.pos);
    }
}

TEST(MyStrSearch, ExtractPercentVarsAddsEachNameOnce)
{
    QStringList l{"%X"};
    // A name is a '%' followed by letters, digits or '_', kept with its leading '%' and without
    // any closing one. "%host" and "%x" are skipped as case-insensitive repeats of names already
    // in the list, "50%" and "%%" give no name, and the list is not cleared.
    ExtractPercentVars("run %HOST% with %ip_1%, %host again; 50% %% %x", l);
    EXPECT_EQ(l, QStringList({"%X", "%HOST", "%ip_1"}));
}

TEST(MyStrSearch, PrefixAndSameTextComparisons)
{
    // StartsText ignores case and needs the prefix to fit in the text. SamePrefix is
    // case-sensitive and an empty text passes. SameTextLen needs equal lengths as well as equal
    // letters ignoring case.
    EXPECT_TRUE(StartsText("Hello", "hE"));
    EXPECT_TRUE(StartsText("Hello", ""));
    EXPECT_FALSE(StartsText("He", "hello"));
    EXPECT_TRUE(SamePrefix("abc", "ab"));
    EXPECT_TRUE(SamePrefix("", "xyz"));
    EXPECT_FALSE(SamePrefix("Abc", "ab"));
    EXPECT_TRUE(SameTextLen("AbC", "aBc"));
    EXPECT_FALSE(SameTextLen("abc", "abcd"));
    EXPECT_FALSE(SameTextLen("abc", "abd"));
}

TEST(MyStrShape, LinesPaddingNumbers)
{
    const QString nul(QChar(0));
    // The first line ends at CR, LF or NUL, whichever comes first.
    EXPECT_EQ(FirstLine("ab\r\ncd"), "ab");
    EXPECT_EQ(FirstLine("ab\ncd"), "ab");
    EXPECT_EQ(FirstLine("ab" + nul + "cd"), "ab");
    EXPECT_EQ(FirstLine("abc"), "abc");
    // Padding never shortens a text that is already as long as the width or longer.
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadLeft("ab", 4), "  ab");
    EXPECT_EQ(PadLeft("abcde", 4), "abcde");
    EXPECT_EQ(PadRight("abcde", 4), "abcde");
    // The minus sign counts toward the width, so -5 padded to 4 is "-005", and longer numbers are
    // never cut.
    EXPECT_EQ(IntToStrZero(7, 3), "007");
    EXPECT_EQ(IntToStrZero(1234, 2), "1234");
    EXPECT_EQ(IntToStrZero(-5, 4), "-005");
    // AppendNumber must match QString::number even at both qint64 extremes, where negating the
    // minimum would overflow.
    for (const qint64 n : {qint64(0), qint64(-1), qint64(42), std::numeric_limits<qint64>::min(),
                           std::numeric_limits<qint64>::max()}) {
        QString out = "x";
        AppendNumber(out, n);
        EXPECT_EQ(out, "x" + QString::number(n));
    }
    EXPECT_EQ(BoolToStr01(true), "1");
    EXPECT_EQ(BoolToStr01(false), "0");
}

TEST(MyStrShape, IncrementName)
{
    // Only a trailing blank followed by digits that parse to a positive number is increased, and
    // leading zeros are lost ("007" becomes "8"). Anything else, such as 0, a sign, a trailing
    // letter or a bare number with no blank before it, gets " 2" appended.
    const std::pair<QString, QString> cases[] = {
        {"Device", "Device 2"},
        {"Device 2", "Device 3"},
        {"Device 9", "Device 10"},
        {"Device 007", "Device 8"},
        {"Device 0", "Device 0 2"},
        {"Device -1", "Device -1 2"},
        {"Device +1", "Device +1 2"},
        {"Device 1x", "Device 1x 2"},
        {"Device ", "Device  2"},
        {"Map 2 copy 5", "Map 2 copy 6"},
        {"5", "5 2"},
        {"", " 2"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(IncrementName(in), out) << in.toStdString();
}

TEST(MyStrShape, HotkeysAndEllipsis)
{
    struct Case {
        QString in, hotkey, hotkeyEllipsis, stripped;
    };
    // RemoveHotkeyChar leaves "a&&b&c" and a trailing '&' alone. RemoveHotkeyAndEllipsis drops the
    // first "..." wherever it stands, so "...x..." keeps its trailing dots. StripHotkeys removes
    // every '&', doubled ones included.
    const Case cases[] = {
        {"&File", "File", "File", "File"},
        {"Save &As...", "Save As...", "Save As", "Save As"},
        {"a&&b&c", "a&&b&c", "a&&b&c", "abc"},
        {"ab&", "ab&", "ab&", "ab"},
        {"..&.x...", "...x...", "x...", "x"},
        {"plain", "plain", "plain", "plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(RemoveHotkeyChar(c.in), c.hotkey);
        EXPECT_EQ(RemoveHotkeyAndEllipsis(c.in), c.hotkeyEllipsis);
        EXPECT_EQ(StripHotkeys(c.in), c.stripped);
    }
}

TEST(MyStrShape, WordDelimiters)
{
    // Range-for over a QByteArray stops at size(), so the literal's closing NUL is not tested. CR
    // and code 31 count as delimiters, while tab, form feed, quotes, digits, letters, '_' and a
    // few marks do not.
    for (char c : QByteArray("\r\x1f !#$%&()*+,-./;<=>?[]{}"))
        EXPECT_TRUE(IsWordDelimiter(QLatin1Char(c))) << int(c);
    for (char c : QByteArray("\t\x0c'\"09:@AZaz_|~\\^`"))
        EXPECT_FALSE(IsWordDelimiter(QLatin1Char(c))) << int(c);
    EXPECT_FALSE(IsWordDelimiter(QChar(0x00e9)));
}

TEST(MyStrShape, StrToFloatDefaultNeverThrows)
{
    // Only digits are accepted, with at most one '.' or ',' as the decimal mark; either side of
    // the mark may be empty, but not both. Signs, exponents, blanks and a second mark all give the
    // default.
    const std::pair<QString, double> cases[] = {
        {"", -1},   {"1.5", 1.5}, {"1,5", 1.5},   {"12", 12},   {"5.", 5},  {",25", 0.25},
        {".", -1},  {",", -1},    {"1.2.3", -1},  {"1,2.3", -1}, {"-1", -1}, {"+1", -1},
        {"1e5", -1}, {" 1", -1},  {"1 ", -1},     {"x", -1},
    };
    for (const auto &[in, out] : cases)
        EXPECT_DOUBLE_EQ(StrToFloatDefault(in, -1), out) << in.toStdString();
}

TEST(MyStrShape, FormatGBGroupsThousands)
{
    // Bytes are divided by 2^30 and shown with two decimals and ',' every three digits. For
    // example, 5 << 20 is 5/1024 = 0.0049, which shows as "0.00".
    const qint64 gib = qint64(1) << 30;
    EXPECT_EQ(FormatGB(0), "0.00");
    EXPECT_EQ(FormatGB(5 << 20), "0.00");
    EXPECT_EQ(FormatGB(gib), "1.00");
    EXPECT_EQ(FormatGB(gib + gib / 2), "1.50");
    EXPECT_EQ(FormatGB(1234 * gib + gib / 2), "1,234.50");
    EXPECT_EQ(FormatGB(1234567 * gib), "1,234,567.00");
}

TEST(MyStrBytes, Checksum32SkipsTheLastFourBytes)
{
    // Expected values are the seed 0x12345678 XORed with what gets folded in. Four bytes or fewer
    // fold nothing, "ABCDE" folds only 'A' (0x41), and in the nine-byte case the four 0xff words
    // fold in as one 32-bit value and the fifth 0xff byte on its own.
    const std::pair<QByteArray, quint32> cases[] = {
        {"", 0x12345678u},
        {"ABCD", 0x12345678u},
        {"ABCDE", 0x12345678u ^ 0x41u},
        {"ABCDEFGH", 0x56771439u},
        {"ABCDEFGHIJ", 0x5677527Cu},
        {QByteArray("\xff\xff\xff\xff\xff\x00\x00\x00\x00", 9), 0x12345678u ^ 0xffffffffu ^ 0xffu},
    };
    for (const auto &[in, sum] : cases)
        EXPECT_EQ(Checksum32(in), sum) << in.toHex().toStdString();
}

TEST(MyStrBytes, RawCopies)
{
    // The value is written low byte first.
    EXPECT_EQ(DWordToStr4(0x12345678u), QByteArray("\x78\x56\x34\x12", 4));
    EXPECT_EQ(DWordToStr4(0), QByteArray(4, '\0'));
    EXPECT_EQ(BufToStr("ab\0c", 4), QByteArray("ab\0c", 4));
    EXPECT_EQ(BufToStr(nullptr, 4), QByteArray());

    struct Case {
        QByteArray source, text;
        qsizetype pos;
        QByteArray result;
    };
    // The position counts from 1, and 0 acts as 1. The array never grows: bytes that would land
    // past the end are dropped, and a start past the end writes nothing.
    const Case cases[] = {
        {"XY", "abcd", 2, "aXYd"},
        {"XYZ", "abcd", 3, "abXY"}, // nothing is written past the end
        {"XYZ", "abcd", 5, "abcd"},
        {"XYZ", "abcd", 0, "XYZd"},
        {"", "abcd", 1, "abcd"},
    };
    for (const auto &c : cases) {
        QByteArray t = c.text;
        PutStrAt(c.source, t, c.pos);
        EXPECT_EQ(t, c.result) << c.pos;
    }
}

// Received bytes with nothing readable before or after them, shorter than
// the needle too: the search stays inside them.
TEST(MyStrBytes, LastIndexOfBytesReadsOnlyTheBytes)
{
    // Unlike the Pos functions, results here are 0-based with -1 for not found, and an empty
    // needle matches at the end, index 2 of "ab".
    const struct {
        QByteArray Bytes;
        const char *Needle;
        qsizetype At;
    } cases[] = {
        {"", "\n[", -1},
        {"\n", "\n[", -1},
        {"[", "\n[", -1},
        {"\n[", "\n[", 0},
        {"x\n[a]\n[b]", "\n[", 5},
        {"[a]\n", "\n[", -1},
        {"ab", "", 2},
        {"aXa", "a", 2},
    };
    for (const auto &c : cases) {
        // The expectation runs inside the callback, so it checks the bytes as AtBothEdges supplies
        // them rather than the array from the table.
        testutil::TGuardedBytes::AtBothEdges(c.Bytes.constData(), c.Bytes.size(), [&](const QByteArray &bytes) {
            EXPECT_EQ(LastIndexOfBytes(bytes, c.Needle), c.At) << c.Bytes.toPercentEncoding().constData();
        });
    }
}

TEST(MyStrBytes, ConvertToKOI8R)
{
    EXPECT_EQ(ConvertToKOI8R(QString::fromUtf8("Привет, Ёж! ok")).toHex(' '),
              QByteArray("f0 d2 c9 d7 c5 d4 2c 20 b3 d6 21 20 6f 6b"));
    // What KOI8-R cannot hold becomes "?", one per character.
    EXPECT_EQ(ConvertToKOI8R(QString::fromUtf8("a€😀é")), QByteArray("a???"));
    EXPECT_EQ(ConvertToKOI8R(""), QByteArray());
}

TEST(MyStrBytes, SysErrorTextIsOneLineWithTheCode)
{
    // The expected text relies on the C library's message and value for ENOENT. An unknown code
    // must still end with its number and stay on one line.
    EXPECT_EQ(SysErrorText(ENOENT), "No such file or directory. Error code: 2");
    const QString unknown = SysErrorText(99999);
    EXPECT_TRUE(unknown.endsWith(". Error code: 99999")) << unknown.toStdString();
    EXPECT_FALSE(unknown.contains('\n'));
}

TEST(MyStrNumbers, SmallHelpers)
{
    EXPECT_EQ(MinInt(3, -2), -2);
    EXPECT_EQ(MaxInt(3, -2), 3);
    EXPECT_EQ(CompareInt(2, 1), 1);
    EXPECT_EQ(CompareInt(1, 2), -1);
    EXPECT_EQ(CompareInt(2, 2), 0);
    int a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // CeilDiv rounds up, so 7 / 2 is 4, while exact quotients and a zero numerator are unchanged.
    EXPECT_EQ(CeilDiv(7, 2), 4);
    EXPECT_EQ(CeilDiv(6, 2), 3);
    EXPECT_EQ(CeilDiv(0, 5), 0);
    EXPECT_DOUBLE_EQ(SafeSqrt(9), 3);
    EXPECT_DOUBLE_EQ(SafeSqrt(0), 0);
    // A negative argument gives 0 instead of NaN.
    EXPECT_DOUBLE_EQ(SafeSqrt(-4), 0);
    const QRect r(10, 20, 5, 5); // left 10, right 14, top 20, bottom 24
    // Both corners at left/top and right/bottom lie inside, so all four edges count as inside; one
    // step beyond either edge is outside.
    EXPECT_TRUE(PointInRect({10, 20}, r));
    EXPECT_TRUE(PointInRect({14, 24}, r));
    EXPECT_FALSE(PointInRect({15, 22}, r));
    EXPECT_FALSE(PointInRect({12, 19}, r));
}

TEST(MyStrEscape, HTMLEncode)
{
    // '&' is escaped even inside an existing entity, so encoding twice changes the text again.
    // Each CR LF, LF or lone CR becomes one <br>, except a break at the very end, which vanishes.
    const std::pair<QString, QString> cases[] = {
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"&lt;&amp;", "&amp;lt;&amp;amp;"},
        {"\"x\" 'y'", "&quot;x&quot; &#39;y&#39;"},
        {"l1\r\nl2\nl3\r", "l1<br>l2<br>l3"},
        {"<br>", "&lt;br&gt;"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(HTMLEncode(in), out) << in.toStdString();
}

TEST(MyStrEscape, SQLQuote)
{
    const QString nul(QChar(0));
    // Runs of ordinary characters become quoted literals with ' doubled, while tab, CR and LF each
    // become CHR(n), all joined by " || ". NUL is dropped, so a text of NULs gives '' like the
    // empty text, and backslashes and "||" inside the text pass through unchanged.
    const std::pair<QString, QString> cases[] = {
        {"", "''"},
        {"OK", "'OK'"},
        {"O'K", "'O''K'"},
        {"'", "''''"},
        {"'a", "'''a'"},
        {"a'", "'a'''"},
        {"\t", "CHR(9)"},
        {"a\tb", "'a' || CHR(9) || 'b'"},
        {"\r\n", "CHR(13) || CHR(10)"},
        {"a\t\r", "'a' || CHR(9) || CHR(13)"},
        {"\t'x", "CHR(9) || '''x'"},
        {"x" + nul + "y", "'xy'"},
        {nul, "''"},
        {"a||b\\c", "'a||b\\c'"},
        {QString::fromUtf8("Grüße"), QString::fromUtf8("'Grüße'")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SQLQuote(in), out) << in.toStdString();
}

TEST(MyStrMask, MatchesMask)
{
    struct Case {
        QString text, mask;
        bool match;
    };
    // Matching is case-sensitive over the whole text: '*' takes any run, '?' exactly one
    // character, and '[' and ';' are plain characters.
    const Case cases[] = {
        {"abc", "a?c", true},
        {"abc", "*c", true},
        {"abc", "a?", false},
        {"abc", "*b", false},
        {"abc", "abc", true},
        {"ABC", "abc", false},
        {"abc", "*", true},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"abcbc", "*bc", true},
        {"abcbd", "*bc", false},
        {"xaby", "*ab*", true},
        {"aXbXc", "a*b*c", true},
        {"ab", "a*b*c", false},
        {"a;b", "a;b", true},
        {"a[b]", "a[b]", true},
        // The rewrite: "?" after "*" is dropped and "*" swallows the "?" run
        // before it, so these need fewer characters than a plain glob would.
        {"a", "a?*", true},
        {"a", "a??*", true},
        {"a", "a*?", true},
        {"c", "?*c", true},
        {"ab", "a?*?b", true},
        {"ab", "a?b", false},
        {"abc", "a??", true},
        {"ab", "a??", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatchesMask(c.text, c.mask), c.match) << c.text.toStdString() << " ~ " << c.mask.toStdString();
}

TEST(MyStrMask, ManyStarsAgainstALongTextStayLinear)
{
    // With five stars over ten thousand characters, a matcher that retried every split would face
    // about 10^18 combinations. These cases only finish in reasonable time if the matcher avoids
    // that kind of backtracking.
    const QString as(10000, QLatin1Char('a'));
    EXPECT_FALSE(MatchesMask(as, "*a*a*a*a*a*b"));
    EXPECT_TRUE(MatchesMask(as + "b", "*a*a*a*a*a*b"));
    EXPECT_FALSE(MatchesFilter(as, "*a*a*a*a*a*b*"));
}

TEST(MyStrMask, FiltersWithIncludeAndExcludeParts)
{
    struct Case {
        QString text, filter;
        bool ignoreCase, match;
    };
    // Text before the first '|' is the include mask and everything after it is a single exclude
    // mask. An empty include matches everything, so "|*.exe" accepts any name that is not .exe,
    // and "*|y|z" rejects the text "y|z".
    const Case cases[] = {
        {"SETUP.EXE", "*.exe|setup*", true, false},
        {"SETUP.EXE", "*.exe", true, true},
        {"SETUP.EXE", "", true, true},
        {"SETUP.EXE", "|", true, true},
        {"SETUP.EXE", "*.exe", false, false},
        {"notes.txt", "*.exe", true, false},
        {"notes.txt", "|*.exe", true, true},
        {"x", "x|y|z", false, true},   // split at the first "|" only
        {"y|z", "*|y|z", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.text + " ~ " + c.filter).toStdString());
        EXPECT_EQ(c.ignoreCase ? MatchesFilterIgnoreCase(c.text, c.filter) : MatchesFilter(c.text, c.filter), c.match);
    }
}

namespace {

// Tuesday 5 March 2024, 07:09:04.056, local time (the suite runs in UTC).
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 9, 4, 56));

// Installs the fixed clock at kNow before each test and removes it afterwards, so the clock member
// outlives its installation and other tests see the system clock.
class MyStrDates : public ::testing::Test {
protected:
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }
    TFixedClock clock{kNow};
};

} // namespace

TEST(MyStrClock, InstalledClockAndSystemDefault)
{
    TFixedClock fixed(kNow);
    SetClock(&fixed);
    EXPECT_EQ(Now(), kNow);
    SetClock(nullptr);
    // After SetClock(nullptr) the system clock answers; this check assumes only that today is not
    // the date in kNow.
    EXPECT_NE(Now().date(), kNow.date());
}

TEST_F(MyStrDates, FixedForms)
{
    // Seconds are printed without milliseconds. The year is padded to four digits, sign included,
    // but never cut.
    EXPECT_EQ(DateToStrYMD(QDate(987, 1, 2)), "0987-01-02");
    EXPECT_EQ(TimeToStrHMS(QTime(7, 9, 4)), "07:09:04");
    EXPECT_EQ(TimeToStrHMS(QTime(23, 59, 59, 999)), "23:59:59");
    EXPECT_EQ(DateTimeToStrYMDHMS(kNow), "2024-03-05 07:09:04");
    // Odd dates and times keep the zero-padded forms of their parts.
    EXPECT_EQ(DateToStrYMD(QDate()), "0000-00-00");
    EXPECT_EQ(TimeToStrHMS(QTime()), "-1:-1:-1");
    EXPECT_EQ(DateToStrYMD(QDate(-44, 3, 15)), "-044-03-15");
    EXPECT_EQ(DateToStrYMD(QDate(12345, 12, 31)), "12345-12-31");
    EXPECT_EQ(DateTimeToStrYMDHMS(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))), "2024-01-01 00:00:00");
}

TEST_F(MyStrDates, ParsersFallBackToTheClock)
{
    // Fields are read at fixed positions. A field that is not a number takes the clock's value for
    // that field only. Numbers that make an impossible date, or a text of the wrong length, make
    // the whole result kNow, time included, while a good date parses to midnight.
    const QDateTime midnight(QDate(2024, 2, 29), QTime(0, 0));
    const std::pair<QString, QDateTime> dates[] = {
        {"2024-02-29", midnight},
        {"2024/02/29", midnight}, // separators are not looked at
        {"xxxx-12-31", QDateTime(QDate(2024, 12, 31), QTime(0, 0))},
        {"2023-xx-01", QDateTime(QDate(2023, 3, 1), QTime(0, 0))},
        {"2024-02-30", kNow},
        {"2023-02-29", kNow},
        {"2024-13-01", kNow},
        {"2024-2-29", kNow},
        {"", kNow},
    };
    for (const auto &[in, out] : dates)
        EXPECT_EQ(StrToDateYMD(in), out) << in.toStdString();

    // Every parsed time sits on TimeOnlyDate. In "xx:30:yy" the hour and second come from the
    // clock, 7 and 4, but the milliseconds do not.
    const QDate day0 = TimeOnlyDate();
    const std::pair<QString, QDateTime> times[] = {
        {"23:59:59", QDateTime(day0, QTime(23, 59, 59))},
        {"00:00:00", QDateTime(day0, QTime(0, 0))},
        {"xx:30:yy", QDateTime(day0, QTime(7, 30, 4))},
        {"24:00:00", kNow},
        {"12:60:00", kNow},
        {"7:09:04", kNow},
    };
    for (const auto &[in, out] : times)
        EXPECT_EQ(StrToTimeHMS(in), out) << in.toStdString();

    // The date and time parts fall back separately. A bad time keeps the date and takes the
    // clock's full time, milliseconds included, while a bad date takes the clock's date and keeps
    // 10:00. A text too short for both parts gives kNow.
    const std::pair<QString, QDateTime> both[] = {
        {"2024-12-31 23:59:58", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58))},
        // A bad part takes the clock's value for that part only.
        {"2024-12-31 25:00:00", QDateTime(QDate(2024, 12, 31), QTime(7, 9, 4, 56))},
        {"2024-02-30 10:00:00", QDateTime(QDate(2024, 3, 5), QTime(10, 0))},
        {"2024-12-31 23:59", kNow},
    };
    for (const auto &[in, out] : both)
        EXPECT_EQ(StrToDateTimeYMDHMS(in), out) << in.toStdString();
}

TEST(MyStrDuration, SecondsToDuration)
{
    // Hours appear only when non-zero, even after days. 86400 + 60 is one day, zero hours and one
    // minute, so "01 01:00" reads as days then minutes:seconds. Negative counts print as zero.
    const std::pair<qint64, QString> cases[] = {
        {0, "00:00"},
        {-5, "00:00"},
        {59, "00:59"},
        {3599, "59:59"},
        {3600, "01:00:00"},
        {86400 + 3661, "01 01:01:01"},
        {86400 + 60, "01 01:00"},
        {100 * 86400 + 7200, "100 02:00:00"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SecondsToDuration(in), out) << in;
}

TEST(MyStrFormat, FormatDateTimeQuotedUsesTheClassLibraryLetters)
{
    const QDateTime evening(QDate(2024, 3, 5), QTime(19, 9, 4));
    const QDateTime afterMidnight(QDate(2024, 3, 5), QTime(0, 30));
    struct Case {
        QString format;
        QDateTime moment;
        QString text;
    };
    const Case cases[] = {
        {"'yyyy-mm-dd hh:mm:ss'", kNow, "'2024-03-05 07:09:04'"},
        {"\"yyyy-mm-dd\"", kNow, "\"2024-03-05\""},
        {"'yyyymmdd", kNow, "'20240305"},
        {"d/m/yy h:n", kNow, "5/3/24 7:9"},
        {"mm hh mm", kNow, "03 07 09"},       // minutes only after an hour
        {"hh'h' mm", kNow, "07h 09"},         // a quoted literal keeps it
        {"hhxmm", kNow, "07x03"},             // another letter ends it
        {"HH:MM:SS.ZZZ", kNow, "07:09:04.056"},
        {"h:nn am/pm", kNow, "7:09 am"},
        {"h:nn am/pm", evening, "7:09 pm"},
        {"hh AM/PM", afterMidnight, "12 AM"},
        {"h a/p", evening, "7 p"},
        {"hh", evening, "19"},
        {"ddd dddd, mmm mmmm", kNow, "Tue Tuesday, Mar March"},
        {"'hh\"h\"mm'", kNow, "'07h09'"},     // outer quotes come off and go back on
        {"'at' hh", kNow, "'a07:09:04 hh"},  // only the leading quote is outer: "t" is the time
        {"yy-\"mm\"", kNow, "24-mm\""},        // the closing quote is outer
        {"", kNow, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTimeQuoted(true, c.format, c.moment), c.text) << c.format.toStdString();

    // With false the format is ignored and a quoted default form of the moment comes back; only
    // the quotes and the time text are checked.
    const QString plain = FormatDateTimeQuoted(false, "ignored", kNow);
    EXPECT_TRUE(plain.startsWith('\'') && plain.endsWith('\'')) << plain.toStdString();
    EXPECT_TRUE(plain.contains("07:09:04")) << plain.toStdString();
}

TEST(MyStrIntegers, ListAndTextForm)
{
    TIntegers l;
    EXPECT_EQ(l.GetText(), "");
    // SetText splits at ';' and drops empty pieces. A piece that is not an int, such as "x" or
    // 2147483648 (which is too large for int), is stored as -1, and GetText joins the values back
    // with ';'.
    l.SetText("3;;x;5");
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Get(0), 3);
    EXPECT_EQ(l.Get(1), -1);
    EXPECT_EQ(l.Get(2), 5);
    EXPECT_EQ(l.GetText(), "3;-1;5");

    l.SetText(";-7;2147483647;2147483648;");
    EXPECT_EQ(l.GetText(), "-7;2147483647;-1");

    l.Clear();
    l.Add(10);
    l.Add(30);
    // Insert accepts any index up to Count, so index 3 on three items appends. Get, Put and Insert
    // throw std::out_of_range outside their ranges.
    l.Insert(1, 20);
    l.Insert(3, 40);
    l.Put(0, 11);
    EXPECT_EQ(l.GetText(), "11;20;30;40");
    EXPECT_EQ(l.IndexOf(30), 2);
    EXPECT_EQ(l.IndexOf(99), -1);
    EXPECT_THROW(l.Get(4), std::out_of_range);
    EXPECT_THROW(l.Put(-1, 0), std::out_of_range);
    EXPECT_THROW(l.Insert(5, 0), std::out_of_range);
}
