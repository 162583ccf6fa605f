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
// its own choosing (for "DejaVu Sans" the oblique one). A family this machine
// lacks it would show as a plain substitute of its own. The dialog opens on
// the family and style the font is drawn in.
QFont asDrawn(QFont font)
{
    const QFontInfo drawn(font);
    if (drawn.family().compare(font.family(), Qt::CaseInsensitive) != 0)
        font.setFamily(drawn.family());
    if (QFontDatabase::styles(drawn.family()).contains(drawn.styleName()))
        font.setStyleName(drawn.styleName());
    return font;
}

} // namespace

bool TQtUiHost::PickFont(FontSpec &font)
{
    QFontDialog dialog(asDrawn(FontSpecToQFont(font)), QtUiHostParent());
    // For a family this machine lacks, or knows under another name, the
    // dialog shows another family: what the user did not change is kept as
    // it was stored, since maps and settings travel between machines.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = dialog.selectedFont();
    FontSpec picked = font;
    QFontToFontSpec(chosen, picked);
    if (chosen.family().compare(shown.family(), Qt::CaseInsensitive) == 0)
        picked.name = font.name;
    if (chosen.pointSize() == shown.pointSize())
        picked.size = font.size;
    const auto keep = [&](int style, bool same) {
        if (same)
            picked.styles = (picked.styles & ~style) | (font.styles & style);
    };
    keep(fsBold, chosen.bold() == shown.bold());
    keep(fsItalic, chosen.italic() == shown.italic());
    keep(fsUnderline, chosen.underline() == shown.underline());
    keep(fsStrikeOut, chosen.strikeOut() == shown.strikeOut());
    font = picked;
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
