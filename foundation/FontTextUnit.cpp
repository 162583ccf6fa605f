#include "FontTextUnit.h"

#include <QStringList>

QString FontToStr(const FontSpec &font)
{
    QString styles;
    if (font.styles & fsBold)
        styles += QLatin1Char('B');
    if (font.styles & fsItalic)
        styles += QLatin1Char('I');
    if (font.styles & fsUnderline)
        styles += QLatin1Char('U');
    if (font.styles & fsStrikeOut)
        styles += QLatin1Char('S');
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(font.name)
        .arg(font.size)
        .arg(styles)
        .arg(font.pitch)
        .arg(ColorToString(font.colour))
        .arg(font.charset);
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
        {fsBold, "bold"}, {fsItalic, "italic"}, {fsUnderline, "underline"}, {fsStrikeOut, "strikeout"}};
    for (const auto &[bit, name] : names)
        if (font.styles & bit)
            styles << QLatin1String(name);
    QString text = font.name + QStringLiteral(", ") + QString::number(font.size) + QStringLiteral(" pt");
    if (!styles.isEmpty())
        text += QStringLiteral(", ") + styles.join(QLatin1Char(' '));
    return text;
}
