#include "FontTextUnit.h"

#include "FmtUnit.h"
#include "LanguageUnit.h"
#include "MyStrUnit.h"

#include <QStringList>

QString FontToStr(const FontSpec &font)
{
    // Appended piece by piece: filling "%1,%2,..." in turn also filled a
    // "%2" that the font's name brought in with the next field, and every
    // map writes a font for each object.
    QString out;
    out.reserve(font.name.size() + 40);
    out += font.name;
    out += QLatin1Char(',');
    AppendNumber(out, font.size);
    out += QLatin1Char(',');
    if (font.styles & fsBold)
        out += QLatin1Char('B');
    if (font.styles & fsItalic)
        out += QLatin1Char('I');
    if (font.styles & fsUnderline)
        out += QLatin1Char('U');
    if (font.styles & fsStrikeOut)
        out += QLatin1Char('S');
    out += QLatin1Char(',');
    AppendNumber(out, font.pitch);
    out += QLatin1Char(',');
    out += ColorToString(font.colour);
    out += QLatin1Char(',');
    AppendNumber(out, font.charset);
    return out;
}

bool StrToFont(const QString &text, FontSpec &font)
{
    // Views into the text: only the name is kept as a string of its own.
    const QList<QStringView> fields = QStringView(text).split(u',');
    FontSpec f = font;
    int n = 0;
    if (fields.size() > 0)
        f.name = fields[0].toString();
    if (fields.size() > 1 && TryStrToInt(fields[1], n))
        f.size = n;
    if (fields.size() > 2) {
        const QString s = fields[2].toString().toUpper();
        f.styles = (s.contains(QLatin1Char('B')) ? fsBold : 0)
                   | (s.contains(QLatin1Char('I')) ? fsItalic : 0)
                   | (s.contains(QLatin1Char('U')) ? fsUnderline : 0)
                   | (s.contains(QLatin1Char('S')) ? fsStrikeOut : 0);
    }
    // A pitch outside the three known ones is no pitch at all.
    if (fields.size() > 3 && TryStrToInt(fields[3], n) && n >= fpDefault && n <= fpFixed)
        f.pitch = n;
    if (fields.size() > 4) {
        TColor c = 0;
        if (!StringToColor(fields[4].toString(), c))
            return false;
        f.colour = c == clNone ? clBlack : c;
    }
    if (fields.size() > 5 && TryStrToInt(fields[5], n))
        f.charset = n;
    font = f;
    return true;
}

QString FontDisplayText(const FontSpec &font)
{
    QStringList styles;
    const std::pair<int, const char *> names[] = {
        {fsBold, "FontBold"}, {fsItalic, "FontItalic"}, {fsUnderline, "FontUnderline"}, {fsStrikeOut, "FontStrikeOut"}};
    for (const auto &[bit, key] : names)
        if (font.styles & bit)
            styles << Msg(QLatin1String(key));
    QString text = Fmt(Msg(QStringLiteral("FontDescription")), font.name, font.size);
    if (!styles.isEmpty())
        text += QStringLiteral(", ") + styles.join(QLatin1Char(' '));
    return text;
}
