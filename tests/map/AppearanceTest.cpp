/*
 * Tests how a TAppearance is written to and read back from an "Appearance" section held as ini
 * text. The saved() helper writes one appearance and returns the text; loaded() parses key lines
 * into a copy of a starting appearance, so a test can see which fields a load changes and which it
 * leaves alone. The cases cover default output, the Indent range, absent or unparsable keys, error
 * reporting and Assign.
 */
#include "AppearanceUnit.h"
#include "ErrorsUnit.h"
#include "MyIniFileUnit.h"

#include <gtest/gtest.h>

namespace {

// Returns the whole text, section header included, so a test can compare it exactly, CRLF endings
// and leading spaces before keys too.
QString saved(const TAppearance &a)
{
    TMyIniFile out(QStringLiteral("y.ini"));
    out.AddSection(QStringLiteral("Appearance"));
    a.Save(out);
    return out.SaveToText();
}

// The section header is added here, so callers pass only key lines; start lets a test tell keys
// that were applied from keys that were ignored.
TAppearance loaded(const QString &keys, const TAppearance &start = TAppearance())
{
    TMyIniFile ini(QStringLiteral("x.ini"));
    ini.LoadFromText(QStringLiteral("[Appearance]\r\n") + keys);
    ini.OpenSection(QStringLiteral("Appearance"));
    TAppearance a = start;
    a.Load(ini);
    return a;
}

} // namespace

TEST(AppearanceTest, DefaultsAreWrittenInKeyOrder)
{
    EXPECT_EQ(saved(TAppearance()),
              QStringLiteral("[Appearance]\r\n BackGroundColor=clTeal\r\n BackGroundFileName=\r\n"
                             " TileBackGroundImage=1\r\n Indent=1\r\n"
                             " NameFont=DejaVu Sans,8,B,0,clWhite,1\r\n InactiveColor=clSilver\r\n"
                             " SelectedBevelColor=clYellow\r\n"));
}

TEST(AppearanceTest, IndentOutsideItsRangeBecomesZero)
{
    struct Row {
        const char *line;
        int indent;
    };
    TAppearance start;
    start.Indent = 42;
    // 100 and -100 are the edges of the accepted range, so 101 and -101 turn into 0, while an
    // absent or non-numeric key leaves the 42 from start.
    for (const Row &r : {Row{" Indent=100\r\n", 100}, Row{" Indent=-100\r\n", -100},
                         Row{" Indent=101\r\n", 0}, Row{" Indent=-101\r\n", 0},
                         Row{"", 42}, Row{" Indent=x\r\n", 42}})
        EXPECT_EQ(loaded(QString::fromLatin1(r.line), start).Indent, r.indent) << r.line;
}

TEST(AppearanceTest, MissingKeysKeepWhatWasHeldBefore)
{
    TAppearance start;
    start.NameFont.name = QStringLiteral("Müller Sans");
    start.BackGroundColor = clNavy;
    start.TileBackGroundImage = false;
    const TAppearance a = loaded(QStringLiteral(" InactiveColor=$00102030\r\n"), start);
    EXPECT_EQ(a.NameFont, start.NameFont);
    EXPECT_EQ(a.BackGroundColor, clNavy);
    EXPECT_FALSE(a.TileBackGroundImage);
    EXPECT_EQ(a.InactiveColor, 0x00102030);
}

TEST(AppearanceTest, BadColourOrFontKeepsTheValueAndRecordsAnError)
{
    const QString before = LastError();
    const TAppearance a = loaded(QStringLiteral(" BackGroundColor=nonsense\r\n"
                                                " NameFont=Arial,10,I,0,notacolour,1\r\n"
                                                " SelectedBevelColor=#0000FF\r\n"));
    EXPECT_EQ(a.BackGroundColor, clTeal);
    EXPECT_EQ(a.NameFont, DefaultNameFont());
    EXPECT_EQ(a.SelectedBevelColor, clRed);
    const QStringList errors = ErrorList();
    // Each bad key adds one error in key order, so the second-to-last error names BackGroundColor
    // and the last one names NameFont.
    ASSERT_GE(errors.size(), 2);
    EXPECT_TRUE(errors[errors.size() - 2].contains(QStringLiteral("\"BackGroundColor\"")));
    EXPECT_TRUE(errors.last().contains(QStringLiteral("\"NameFont\"")));
}

TEST(AppearanceTest, AssignCopiesTheFontByValue)
{
    TAppearance source;
    TAppearance copy;
    copy.Indent = 5;
    copy.Assign(source);
    EXPECT_EQ(copy, source);
    // The source keeps its default size of 8, which shows the copy does not share the font.
    copy.NameFont.size = 20;
    EXPECT_EQ(source.NameFont.size, 8);
}
