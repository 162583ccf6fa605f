#pragma once
// The one-line text form of a font in settings and map files:
// name,size,styles,pitch,colour,charset - for example "Arial,10,BI,0,clBlack,1".
// The fields are kept as data even where Qt has no use for them (pitch,
// character set), so a file read and written again loses nothing; the GUI
// builds its QFont from a FontSpec.
#include "ColorUnit.h"

#include <QString>

enum TFontStyle : int {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

enum TFontPitch : int {
    fpDefault = 0,
    fpVariable = 1,
    fpFixed = 2,
};

// The defaults are those of a new font in the files' original class library,
// so values read from old files combine as they always did.
struct FontSpec {
    QString name = QStringLiteral("MS Sans Serif");
    int size = 8;
    int styles = 0; // TFontStyle bits
    int pitch = fpDefault;
    TColor colour = clWindowText;
    int charset = 1; // the "default" character set

    bool operator==(const FontSpec &) const = default;
};

QString FontToStr(const FontSpec &font);
// The font as a person reads it on a button: "DejaVu Sans, 8 pt, bold".
QString FontDisplayText(const FontSpec &font);
// Applies the fields present in the text to the font, in order. A size,
// pitch or character set that is not a number keeps the font's value; the
// style letters B, I, U, S count in any case anywhere in their field; a
// colour of clNone becomes black. A colour that is neither a name nor a
// number fails the whole text: the font is then left exactly as it was and
// the result is False.
bool StrToFont(const QString &text, FontSpec &font);
