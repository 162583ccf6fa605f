/*
 * Converts colours between their stored text forms and their values. A fixed table pairs each
 * named colour with its value, and its names are turned into QStrings once, on first use, for
 * lookups both ways. Reading tries a name first and falls back to TryStrToInt, which parses
 * decimal or hex with fixed range rules; writing prefers a name and otherwise prints "$" and eight
 * hex digits. ColorDisplayName gives the name the user reads through Msg, falling back to English
 * words built from the identifier.
 */
#include "ColorUnit.h"

#include "LanguageUnit.h"

#include <array>
#include <iterator>

// Lookups scan in array order, so ColorToString returns the first entry whose value matches; the
// element count must agree with the header's declaration.
const TColorName ColorNames[52] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
};

namespace {

// The names as strings, made once: every colour read or written looks here.
const std::array<QString, std::size(ColorNames)> &colorNameTexts()
{
    // Built by a lambda on the first call; C++ makes this static's initialisation thread-safe, and
    // the array keeps the same indices as ColorNames.
    static const std::array<QString, std::size(ColorNames)> names = [] {
        std::array<QString, std::size(ColorNames)> n;
        for (size_t i = 0; i < n.size(); ++i)
            n[i] = QString::fromLatin1(ColorNames[i].Name);
        return n;
    }();
    return names;
}

} // namespace

bool IdentToColor(const QString &ident, TColor &color)
{
    // Every colour read from a map or settings file comes here first, and
    // most are numbers: Qt folds case one UTF-16 unit at a time, so a name
    // of another length can be passed over without comparing.
    const auto &names = colorNameTexts();
    // Every name starts with "cl", and no other character folds to either.
    const auto is = [&ident](qsizetype i, char lower) {
        // Matches the lowercase letter or its ASCII capital; for 'c', 'c' - 'a' + 'A' is 'C'.
        return ident[i] == QLatin1Char(lower) || ident[i] == QLatin1Char(char(lower - 'a' + 'A'));
    };
    // Texts shorter than three units or not starting with "cl" in some case, such as "123" or
    // "$FF", return here before the table scan.
    if (ident.size() < 3 || !is(0, 'c') || !is(1, 'l'))
        return false;
    for (size_t i = 0; i < names.size(); ++i) {
        // The length check skips most entries cheaply: "clred" has five units, so only five-unit
        // names such as "clRed" are compared.
        if (ident.size() == names[i].size() && ident.compare(names[i], Qt::CaseInsensitive) == 0) {
            color = ColorNames[i].Value;
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor color)
{
    const auto &names = colorNameTexts();
    for (size_t i = 0; i < names.size(); ++i) {
        if (ColorNames[i].Value == color)
            return names[i];
    }
    // No name matched; the value is cast to unsigned so system colours print as their bit pattern:
    // 0x123456 gives "$00123456", and SystemColor(25), absent from the table, gives "$FF000019".
    return QLatin1Char('$') + QStringLiteral("%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

QString ColorNameWords(const char *name)
{
    // "clMoneyGreen" -> "Money green", "clBtnFace" -> "Button face".
    QString words;
    // Drops the two-character "cl" prefix, so "clMoneyGreen" leaves "MoneyGreen".
    const QString ident = QString::fromLatin1(name).mid(2);
    for (qsizetype i = 0; i < ident.size(); ++i) {
        // A space goes before each capital that does not follow a digit, so "3DDkShadow" becomes
        // "3D Dk Shadow" without splitting "3D".
        if (i > 0 && ident[i].isUpper() && !ident[i - 1].isDigit())
            words += QLatin1Char(' ');
        words += ident[i];
    }
    static const std::pair<const char *, const char *> abbreviations[] = {
        {"Btn ", "Button "}, {"3D Dk ", "3D dark "}};
    // Abbreviations are expanded only at the start, so "Btn Face" becomes "Button Face"; the
    // length cut off is taken from the abbreviation's own text.
    for (const auto &[from, to] : abbreviations)
        if (words.startsWith(QLatin1String(from)))
            words = QLatin1String(to) + words.mid(qsizetype(qstrlen(from)));
    // Sentence case turns "Button Face" into "Button face", but it also lowers "3D dark Shadow" to
    // "3d dark shadow", which the next step repairs.
    QString out = words.left(1).toUpper() + words.mid(1).toLower();
    // Keep "3D" as written.
    out.replace(QStringLiteral("3d"), QStringLiteral("3D"));
    return out;
}

QString ColorDisplayName(TColor color)
{
    for (const TColorName &c : ColorNames) {
        if (c.Value != color)
            continue;
        // The name is a message of its own, so that a language names it.
        const QString translated = Msg(QLatin1String(c.Name));
        // An empty translation means the language has none, so the English words are built
        // instead.
        return translated.isEmpty() ? ColorNameWords(c.Name) : translated;
    }
    // Unnamed colours show in RGB order, red taken from the low byte: 0x00336699 gives "#996633".
    return QStringLiteral("#%1%2%3")
        .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool StringToColor(const QString &text, TColor &color)
{
    // Names win; anything else must be a whole number, which is stored unchanged, so "$FF00000F"
    // yields the clBtnFace value. On failure color is not written, since TryStrToInt assigns only
    // once it succeeds.
    if (IdentToColor(text, color))
        return true;
    int n = 0;
    if (!TryStrToInt(text, n))
        return false;
    color = n;
    return true;
}

bool TryStrToInt(QStringView text, int &value)
{
    // Units through a plain pointer, not the view's checked access: every
    // number read from a settings file passes here.
    const char16_t *s = text.utf16();
    qsizetype i = 0;
    const qsizetype len = text.size();
    // Only spaces are skipped, and only before the sign; a trailing or inner blank is not a digit
    // and makes the text fail.
    while (i < len && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < len && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < len && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < len && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A text holding only blanks, a sign or a prefix has no digits and fails.
    if (i >= len)
        return false;

    quint64 n = 0;
    const qsizetype digits = len - i;
    // More than eight hex digits are refused before any is read, even leading zeros as in
    // "$000000001".
    if (base == 16 && digits > 8)
        return false;
    for (; i < len; ++i) {
        const char16_t ch = s[i];
        int d = -1;
        if (ch >= u'0' && ch <= u'9')
            d = ch - u'0';
        else if (base == 16 && ch >= u'a' && ch <= u'f')
            d = ch - u'a' + 10;
        else if (base == 16 && ch >= u'A' && ch <= u'F')
            d = ch - u'A' + 10;
        if (d < 0)
            return false;
        n = n * quint64(base) + quint64(d);
        // Stops as soon as the value passes 2^31, the magnitude of INT_MIN, so the 64-bit
        // accumulator cannot overflow however many digits follow.
        if (base == 10 && n > 0x80000000ull)
            return false;
    }
    if (base == 10) {
        // Only a negative number may reach 2^31: "-2147483648" gives INT_MIN, while "2147483648"
        // fails.
        if (!negative && n > 0x7FFFFFFFull)
            return false;
        value = int(negative ? -qint64(n) : qint64(n));
    } else {
        // Hex is a bit pattern: wrap rather than overflow.
        const quint32 bits = negative ? 0u - quint32(n) : quint32(n);
        value = qint32(bits);
    }
    return true;
}
