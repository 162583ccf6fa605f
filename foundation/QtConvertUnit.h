#pragma once
// The stored colour and font forms and Qt's. Painting code of every layer
// needs them, windows or not, so they live below the widgets.
#include "ColorUnit.h"
#include "FontTextUnit.h"

#include <QColor>
#include <QFont>

// A stored colour as Qt's; system colours come from the application palette
// at the time of the call, clNone and clDefault are transparent.
QColor ColorToQColor(TColor color);
// A Qt colour as a stored colour (blue-green-red order).
TColor QColorToColor(const QColor &color);
QFont FontSpecToQFont(const FontSpec &font);
// Name, size and styles from the QFont; the FontSpec keeps its own pitch,
// colour and character set.
void QFontToFontSpec(const QFont &qfont, FontSpec &font);
