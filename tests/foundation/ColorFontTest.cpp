/*
 * Checks the text forms of colours, fonts and shortcuts in both directions. Each case is written
 * with the To-function, read back with the From-function and compared with the start value. Bad
 * texts must fail and leave the target value unchanged. The tests also cover the names shown to
 * people and the settings reader keeping a font when an entry is bad.
 */
#include "ColorUnit.h"
#include "FontTextUnit.h"
#include "MyIniFileUnit.h"
#include "ShortcutUnit.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(Color, NamesAndHexTexts)
{
    struct {
        TColor color;
        const char *text;
    } cases[] = {
        {clRed, "clRed"},
        {0xFF0000, "clBlue"},
        {0xC0C0C0, "clSilver"},
        {0xF0CAA6, "clSkyBlue"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {TColor(0xFF00000Fu), "clBtnFace"},
        {TColor(0xFF00001Eu), "clMenuBar"},
        {TColor(0xFF000019u), "$FF000019"}, // index 25 has no name
        {0x00123456, "$00123456"},
        {0x00ABCDEF, "$00ABCDEF"},
        {TColor(0x80000005u), "$80000005"},
        {-1, "$FFFFFFFF"},
    };
    // ASSERT ends the test on a text that does not read, since back would then hold nothing to
    // compare.
    for (const auto &c : cases) {
        EXPECT_EQ(ColorToString(c.color), c.text);
        TColor back = 0;
        ASSERT_TRUE(StringToColor(c.text, back)) << c.text;
        EXPECT_EQ(back, c.color) << c.text;
    }

    // Every name reads back in any case to its own value, and none repeats.
    QSet<QString> seen;
    // Writing each entry's value must give its own name back, so no two entries may share a value;
    // the set below catches names repeated in any case.
    for (const TColorName &n : ColorNames) {
        TColor c = 0;
        EXPECT_TRUE(IdentToColor(QString::fromLatin1(n.Name).toUpper(), c)) << n.Name;
        EXPECT_EQ(c, n.Value) << n.Name;
        c = 0;
        EXPECT_TRUE(IdentToColor(QString::fromLatin1(n.Name).toLower(), c)) << n.Name;
        EXPECT_EQ(c, n.Value) << n.Name;
        EXPECT_EQ(ColorToString(n.Value), n.Name);
        seen.insert(QString::fromLatin1(n.Name).toLower());
    }
    // The sizes match only when no two names are equal ignoring case.
    EXPECT_EQ(seen.size(), qsizetype(std::size(ColorNames)));

    // kept starts as clLime to show that a failed read leaves the value alone; "#FF0000" and "red"
    // fail because only the cl-names and $-hex forms are read.
    TColor kept = clLime;
    for (const char *bad : {"", "cl", "Cl", "clRedd", "#FF0000", "red", "$GG", "1.5"})
        EXPECT_FALSE(StringToColor(bad, kept)) << bad;
    EXPECT_EQ(kept, clLime);
}

// The six fields are name, size, style letters, pitch number, colour text and charset. Style
// letters are always written in the order B, I, U, S, whatever order the flags were set in.
TEST(FontText, WritesSixFields)
{
    FontSpec f;
    f.name = "Arial";
    f.size = 10;
    f.styles = fsBold | fsItalic;
    f.pitch = fpDefault;
    f.colour = clBlack;
    f.charset = 1;
    EXPECT_EQ(FontToStr(f), "Arial,10,BI,0,clBlack,1");

    f.name = "DejaVu Sans Mono";
    f.size = -11;
    f.styles = fsStrikeOut | fsUnderline | fsItalic | fsBold;
    f.pitch = fpFixed;
    f.colour = 0x00102030;
    f.charset = 204;
    EXPECT_EQ(FontToStr(f), "DejaVu Sans Mono,-11,BIUS,2,$00102030,204");

    // A name is written as it is, also one that holds what looks like a
    // place for a field.
    f.name = "Font %2 %1%3";
    f.styles = 0;
    // No styles leaves an empty third field, hence ",,".
    EXPECT_EQ(FontToStr(f), "Font %2 %1%3,-11,,2,$00102030,204");
    FontSpec back;
    ASSERT_TRUE(StrToFont(FontToStr(f), back));
    EXPECT_EQ(back, f);
}

// Fields present in the text are read; a bad or empty colour fails the whole read and leaves every
// field of the font unchanged, the name included.
TEST(FontText, ReadsFieldsPresentAndFailsWhole)
{
    FontSpec base;
    base.name = "Base";
    base.size = 9;
    base.styles = fsUnderline;
    base.pitch = fpVariable;
    base.colour = clGreen;
    base.charset = 0;

    struct {
        const char *text;
        bool ok;
        const char *expected; // FontToStr of the result
    } cases[] = {
        {"Courier,x", true, "Courier,9,U,1,clGreen,0"},
        {"Courier", true, "Courier,9,U,1,clGreen,0"},
        {"Arial,12,sxbiu,2,clRed,204", true, "Arial,12,BIUS,2,clRed,204"},
        {"Arial,12,,7,clNone,x", true, "Arial,12,,1,clBlack,0"},
        {"Arial,14,B,0,$00FF0000", true, "Arial,14,B,0,clBlue,0"},
        {"Arial,12,B,0,notacolour,1", false, "Base,9,U,1,clGreen,0"},
        {"Arial,12,B,0,,1", false, "Base,9,U,1,clGreen,0"},
    };
    for (const auto &c : cases) {
        // Each case starts from base, so fields the text does not set show base's values.
        FontSpec f = base;
        // In "sxbiu" the letters are read in any case and order and the unknown x is ignored,
        // giving BIUS. An empty style field clears base's U, and clNone reads back as clBlack.
        EXPECT_EQ(StrToFont(c.text, f), c.ok) << c.text;
        EXPECT_EQ(FontToStr(f), c.expected) << c.text;
    }

    // The settings reader leaves the font alone on a bad text or none.
    TMyIniFile ini(QString{});
    // The keys carry a leading space, and bad, empty and absent entries must all keep base.
    ini.LoadFromText("[S]\r\n bad=Arial,12,B,0,nope,1\r\n empty=\r\n");
    ini.OpenSection("S");
    for (const char *key : {"bad", "empty", "absent"}) {
        FontSpec f = base;
        ini.ReadFont(key, f);
        EXPECT_EQ(f, base) << key;
    }
}

// The cases show the encoding: the low byte is the key code, and 0x2000, 0x4000 and 0x8000 add
// Shift, Ctrl and Alt, written in that order.
TEST(Shortcut, TextsBothWays)
{
    struct {
        TShortCut value;
        const char *text;
    } cases[] = {
        {0x4041, "Ctrl+A"},
        {0x0030, "0"},
        {0x2070, "Shift+F1"},
        {0xE07B, "Shift+Ctrl+Alt+F12"},
        {0x8008, "Alt+BkSp"},
        {0x0009, "Tab"},
        {0x000D, "Enter"},
        {0x401B, "Ctrl+Esc"},
        {0x0020, "Space"},
        {0x2021, "Shift+PgUp"},
        {0x0022, "PgDn"},
        {0x0023, "End"},
        {0x0024, "Home"},
        {0x0025, "Left"},
        {0x0026, "Up"},
        {0x0027, "Right"},
        {0x4028, "Ctrl+Down"},
        {0x002D, "Ins"},
        {0xC02E, "Ctrl+Alt+Del"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShortCutToText(c.value), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
    }

    // Modifiers in any order and case; unknown keys give nothing.
    EXPECT_EQ(TextToShortCut("alt+ctrl+SHIFT+z"), 0xE05A);
    EXPECT_EQ(TextToShortCut("ctrl+f10"), 0x4079);
    // A missing key, an unknown key or modifier, a space instead of "+", and a leading "+" all
    // give 0.
    for (const char *bad : {"", "Ctrl+", "Ctrl+Foo", "F13", "Ctrl A", "Meta+A", "+A"})
        EXPECT_EQ(TextToShortCut(bad), 0) << bad;
    EXPECT_EQ(ShortCutToText(0), "");
    // Key code 7 has no name, so even with Ctrl the text is empty.
    EXPECT_EQ(ShortCutToText(0x4007), "");
    EXPECT_EQ(ShortCutToText(0x4061), ""); // lower-case code is no key
}

// What the user reads: colours as people name them and fonts as a line of
// words, while the stored forms stay as they were.
TEST(Color, DisplayNamesAndFontText)
{
    const struct {
        TColor color;
        const char *shown;
    } colours[] = {
        {clYellow, "Yellow"}, {clTeal, "Teal"},           {clSkyBlue, "Sky blue"},
        {clMoneyGreen, "Money green"}, {clBtnFace, "Button face"}, {cl3DDkShadow, "3D dark shadow"},
        {TColor(0x336699), "#996633"},
    };
    for (const auto &c : colours) {
        // A colour with no name is shown as #RRGGBB, with its bytes reversed from the stored
        // value: 0x336699 is shown as #996633.
        EXPECT_EQ(ColorDisplayName(c.color), QString::fromLatin1(c.shown));
        TColor back = 0;
        // The shown name does not change the stored form, which still reads back to the same
        // colour.
        ASSERT_TRUE(StringToColor(ColorToString(c.color), back));
        EXPECT_EQ(back, c.color);
    }
    EXPECT_EQ(ColorToString(clYellow), QStringLiteral("clYellow"));

    FontSpec font;
    font.name = QStringLiteral("DejaVu Sans");
    font.size = 8;
    font.styles = fsBold;
    EXPECT_EQ(FontDisplayText(font), QStringLiteral("DejaVu Sans, 8 pt, bold"));
    font.styles = fsBold | fsItalic | fsUnderline;
    font.size = 10;
    EXPECT_EQ(FontDisplayText(font), QStringLiteral("DejaVu Sans, 10 pt, bold italic underline"));
    font.styles = 0;
    EXPECT_EQ(FontDisplayText(font), QStringLiteral("DejaVu Sans, 10 pt"));
    // The stored font text keeps its own form: "10," and an empty style field, not "10 pt".
    EXPECT_EQ(FontToStr(font).section(QLatin1Char(','), 0, 2), QStringLiteral("DejaVu Sans,10,"));
}
