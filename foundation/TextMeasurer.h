#pragma once
// Text sizes come through ITextMeasurer, so that layouts which depend on font
// metrics (map labels, hint texts) can be computed with fixed metrics in
// tests and with the real font on screen.
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Width of a text on one line.
    virtual int TextWidth(const QFont &font, const QString &text) = 0;
    // Line height of the font: the height of "Wg".
    virtual int TextHeight(const QFont &font) = 0;

    // A line feed starts a new line; the width is that of the longest line.
    QSize TextExtent(const QFont &font, const QString &text)
    {
        int width = 0;
        int lines = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            width = qMax(width, TextWidth(font, line));
            ++lines;
        }
        return {width, lines * TextHeight(font)};
    }
};

// Every character is CharWidth wide (bold ones BoldExtra more) and every line
// LineHeight high, whatever the font.
class TFixedTextMeasurer : public ITextMeasurer {
public:
    explicit TFixedTextMeasurer(int charWidth = 10, int lineHeight = 16, int boldExtra = 0)
        : CharWidth(charWidth), LineHeight(lineHeight), BoldExtra(boldExtra) {}
    int TextWidth(const QFont &font, const QString &text) override
    {
        return static_cast<int>(text.size()) * (CharWidth + (font.bold() ? BoldExtra : 0));
    }
    int TextHeight(const QFont &) override { return LineHeight; }

    int CharWidth;
    int LineHeight;
    int BoldExtra;
};

// The real measurer on QFontMetrics. It keeps the widths of the characters
// 1 to 255 and the line height of the last font asked about; a different
// font clears them.
class TFontInf : public ITextMeasurer {
public:
    int TextWidth(const QFont &font, const QString &text) override;
    int TextHeight(const QFont &font) override;

private:
    void use(const QFont &font);

    QFont font_;
    bool valid_ = false;
    int height_ = 0;
    qreal widths_[256] = {};
};

// The real measurer the program uses unless a caller passes its own.
ITextMeasurer &DefaultTextMeasurer();
