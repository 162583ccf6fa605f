#pragma once
// Colours as stored in maps and settings files: 32-bit values in
// blue-green-red order ($00BBGGRR), with the high byte marking system
// colours ($FF0000nn) and the two special values clNone and clDefault.
// Files name the standard colours ("clRed") and write any other value as "$"
// and eight upper-case hex digits. System colours are resolved through the
// palette only when painting.
#include <QString>
#include <QtGlobal>

using TColor = qint32;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: the high byte set, the low byte the system colour index.
constexpr TColor SystemColor(int index) { return TColor(0xFF000000u | unsigned(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

struct TColorName {
    TColor Value;
    const char *Name;
};
// Every colour that has a name in files, in the order names are preferred
// when writing.
extern const TColorName ColorNames[52];

// A standard name ("clRed", any letter case) to its value; False for any
// other text.
bool IdentToColor(const QString &ident, TColor &color);
// The standard name of a colour, else "$" and eight upper-case hex digits.
QString ColorToString(TColor color);
// The colour as a person names it, for what the user reads: "Yellow",
// "Sky blue", "Button face"; a colour without a name as "#RRGGBB". Files keep
// ColorToString's form.
QString ColorDisplayName(TColor color);
// The English words of a standard name: "clMoneyGreen" -> "Money green".
QString ColorNameWords(const char *name);
// A standard name, else a decimal or "$"/"0x"-hexadecimal number. False (and
// the colour left alone) for any other text: stored files are outside input,
// so a bad value must not abort the reader.
bool StringToColor(const QString &text, TColor &color);

// The integer form of settings values: leading blanks, an optional sign, then
// decimal digits, or "$" or "0x" and hexadecimal digits, and nothing after.
// Decimal must fit in 32 bits; up to eight hex digits are taken as an
// unsigned 32-bit pattern ("$FFFFFFFF" is -1), as stored colours need.
bool TryStrToInt(QStringView text, int &value);
