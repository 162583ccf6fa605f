#pragma once
// The layout of the main window's tool bars as "ToolBar.ini" holds it: one
// section per tool bar, named by the tool bar, with its place among the
// others ("Index"), whether it is shown, its width, whether it starts a new
// row, and its buttons in order: command names, "-" for a separator.
#include <QList>
#include <QString>
#include <QStringList>

struct TToolBarBand {
    QString Name;
    bool Visible = true;
    // Pixels; 0 is as wide as its buttons.
    int Width = 0;
    bool Break = false;
    QStringList Items;
    bool operator==(const TToolBarBand &) const = default;
};

using TToolBarLayout = QList<TToolBarBand>;

namespace ToolBarLayout {

// The separator's item.
inline const QString Separator = QStringLiteral("-");

// The tool bars the window is built with, in their order.
TToolBarLayout BuiltIn();
// The tool bar a toggle command shows or hides ("actToolBarEdit" gives
// "ToolBarEdit"), and back.
QString ToolBarOfToggle(const QString &actionName);
QString ToggleOfToolBar(const QString &toolBarName);

// The settings text of a layout, bands in their order as "Index".
QString ToText(const TToolBarLayout &layout);
// A layout read from settings text onto the window's tool bars (current,
// in their present order): the bands sorted by "Index" (missing: after all
// others; ties keep the present order); "Visible", "Width" and "Break" where
// given, else as they are; buttons from "Items", older command names taken
// as the present ones, names of no command and doubled separators left
// as they are read. A tool bar without a section or without "Items" comes
// out empty and shown. Sections of no tool bar are ignored. False, with out
// untouched, when the text names none of the tool bars: such a file is not
// a layout of this window.
bool FromText(const QString &text, const TToolBarLayout &current, TToolBarLayout &out);

// "ToolBar.ini" in the program folder.
QString FileName();
// Reads the file onto current; false (out untouched) when it is missing,
// unreadable or no layout of this window.
bool Load(const TToolBarLayout &current, TToolBarLayout &out);
bool Save(const TToolBarLayout &layout);
// Settings written by these versions came with layouts that are not used
// any more: their "ToolBar.ini" is deleted at start.
bool DiscardsLayoutOf(const QString &settingsVersion);

} // namespace ToolBarLayout
