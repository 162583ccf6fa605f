// The font and colour pickers of the Qt host.
#include "ControlsUnit.h"
#include "QtUiHost.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

namespace {

// Qt's font dialog shows the style it finds by name; a font made from a
// family and flags has no style name, and the dialog falls back on a style of
// its own choosing (for "DejaVu Sans" the oblique one), which OK would store.
// The font is given the name of the style it is drawn in.
QFont withStyleName(QFont font)
{
    const QFontInfo drawn(font);
    if (drawn.family().compare(font.family(), Qt::CaseInsensitive) == 0
        && QFontDatabase::styles(drawn.family()).contains(drawn.styleName()))
        font.setStyleName(drawn.styleName());
    return font;
}

} // namespace

bool TQtUiHost::PickFont(FontSpec &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, withStyleName(FontSpecToQFont(font)), QtUiHostParent());
    if (!ok)
        return false;
    QFontToFontSpec(chosen, font);
    return true;
}

bool TQtUiHost::PickColor(TColor &color)
{
    const QColor chosen = QColorDialog::getColor(ColorToQColor(color), QtUiHostParent());
    if (!chosen.isValid())
        return false;
    color = QColorToColor(chosen);
    return true;
}
