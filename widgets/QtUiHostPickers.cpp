// The font and colour pickers of the Qt host.
#include "ControlsUnit.h"
#include "QtUiHost.h"

#include <QColorDialog>
#include <QFontDialog>

bool TQtUiHost::PickFont(FontSpec &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontSpecToQFont(font), QtUiHostParent());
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
