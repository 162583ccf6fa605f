/*
 * Converts between the program's stored colour and font forms and Qt's, and implements the default
 * text measurer. The measurer caches per-character widths for one font at a time; it is a single
 * shared instance, and measuring with a different font rebuilds its cache.
 */
#include "QtConvertUnit.h"

#include "TextMeasurer.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>

// ---- colours and fonts ----

QColor ColorToQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return Qt::transparent;
    const quint32 bits = static_cast<quint32>(color);
    // A high byte of 0xFF marks a system colour whose low byte picks a palette role. Other values
    // are plain colours with red in the lowest byte. Example: 0x00FF8000 gives red 0x00, green
    // 0x80, blue 0xFF.
    if ((bits & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = QGuiApplication::palette();
        switch (bits & 0xFFu) {
        case 5: return pal.color(QPalette::Base);                  // clWindow
        case 8: return pal.color(QPalette::Text);                  // clWindowText
        case 13: return pal.color(QPalette::Highlight);            // clHighlight
        case 14: return pal.color(QPalette::HighlightedText);      // clHighlightText
        case 15: return pal.color(QPalette::Button);               // clBtnFace
        case 16: return pal.color(QPalette::Dark);                 // clBtnShadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text); // clGrayText
        case 18: return pal.color(QPalette::ButtonText);           // clBtnText
        case 20: return pal.color(QPalette::Light);                // clBtnHighlight
        case 21: return pal.color(QPalette::Shadow);               // cl3DDkShadow
        case 22: return pal.color(QPalette::Midlight);             // cl3DLight
        case 23: return pal.color(QPalette::ToolTipText);          // clInfoText
        case 24: return pal.color(QPalette::ToolTipBase);          // clInfoBk
        case 4: case 30: return pal.color(QPalette::Window);       // clMenu, clMenuBar
        case 7: return pal.color(QPalette::WindowText);            // clMenuText
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

TColor QColorToColor(const QColor &color)
{
    const QColor c = color.toRgb();
    // Alpha is dropped and the high byte stays zero, so a system colour converted to Qt and back
    // becomes the plain colour it had at that moment.
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QFont FontSpecToQFont(const FontSpec &font)
{
    QFont f(font.name);
    // A size of 0 or less keeps the family's default size.
    if (font.size > 0)
        f.setPointSize(font.size);
    f.setBold(font.styles & fsBold);
    f.setItalic(font.styles & fsItalic);
    f.setUnderline(font.styles & fsUnderline);
    f.setStrikeOut(font.styles & fsStrikeOut);
    if (font.pitch == fpFixed)
        f.setFixedPitch(true);
    return f;
}

void QFontToFontSpec(const QFont &qfont, FontSpec &font)
{
    font.name = qfont.family();
    // A font sized in pixels reports -1 points, and the stored size is then left as it was.
    if (qfont.pointSize() > 0)
        font.size = qfont.pointSize();
    font.styles = (qfont.bold() ? fsBold : 0) | (qfont.italic() ? fsItalic : 0)
                | (qfont.underline() ? fsUnderline : 0) | (qfont.strikeOut() ? fsStrikeOut : 0);
}

// ---- text measurer ----

void TFontInf::use(const QFont &font)
{
    // The cache is rebuilt only when the font changes; valid_ forces the build on the first call.
    if (valid_ && font == font_)
        return;
    font_ = font;
    // Fractional advances, so that a summed line is as wide as the same line
    // drawn in one piece.
    const QFontMetricsF fm(font_);
    // Character 0 is not cached; TextWidth measures texts containing it whole.
    for (int c = 1; c < 256; ++c)
        widths_[c] = fm.horizontalAdvance(QChar(c));
    // "Wg" spans a capital's height and a descender, so one height serves every line.
    height_ = QFontMetrics(font_).boundingRect(QStringLiteral("Wg")).height();
    valid_ = true;
}

int TFontInf::TextWidth(const QFont &font, const QString &text)
{
    use(font);
    // Texts with characters beyond the cache are measured whole; summed
    // widths leave kerning out, which layouts tolerate (they wrap by words).
    qreal width = 0;
    for (const QChar ch : text) {
        if (ch.unicode() == 0 || ch.unicode() > 255)
            return QFontMetrics(font_).horizontalAdvance(text);
        width += widths_[ch.unicode()];
    }
    // Rounding the sum, not each width: three characters of 6.4 give 19.2 and return 19, where
    // rounding each would give 18.
    return qRound(width);
}

int TFontInf::TextHeight(const QFont &font)
{
    use(font);
    return height_;
}

ITextMeasurer &DefaultTextMeasurer()
{
    // Built on first call and shared by every caller for the rest of the run.
    static TFontInf measurer;
    return measurer;
}

