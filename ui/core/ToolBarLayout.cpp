/*
 * Holds the built-in tool bars and converts layouts to and from settings text. ToText writes one
 * section per band, and FromText reads such text onto the window's current bands. Load and Save
 * connect both to the file in the program folder, and Load sends the file's text through FromText,
 * so files and text are parsed the same way.
 */
#include "ToolBarLayout.h"

#include "ActionsUnit.h"
#include "MyIniFileUnit.h"
#include "SysUnit.h"

#include <algorithm>
#include <climits>

namespace ToolBarLayout {

namespace {

TToolBarBand band(const char *name, std::initializer_list<const char *> items)
{
    TToolBarBand b;
    b.Name = QLatin1String(name);
    for (const char *item : items)
        b.Items << (item[0] == '-' ? Separator : QStringLiteral("act") + QLatin1String(item));
    return b;
}

} // namespace

TToolBarLayout BuiltIn()
{
    // Two rows: the file, edit and tool commands, then the map editing ones,
    // so that every button shows on a 1024 pixel wide screen.
    TToolBarLayout layout = {
        band("ToolBarGeneral", {"New", "Open", "Save", "-", "Print", "SaveAsImage", "-", "Find", "Options"}),
        band("ToolBarEdit", {"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "-", "ViewEditMode"}),
        band("ToolBarTools",
             {"Ping", "Pause", "PingSelected", "-", "Scan", "Wizard", "Sharewick", "Inventory", "Notifications"}),
        band("ToolBarAlign", {"AlignLeft", "AlignRight", "AlignTop", "AlignBottom", "AlignCenterHor",
                              "AlignCenterVert", "ArrangeByHorizontal", "ArrangeByVertical", "AlignToGrid"}),
        band("ToolbarRotate", {"RotateClockwise", "RotateCounterClockwise", "Flip", "Mirror"}),
        band("ToolBarDevice",
             {"OpenDevice", "CfgDevice", "TraceRoute", "DeviceInventory", "SuspendPing", "ResumePing"}),
        band("ToolBarLine",
             {"AddLine", "AddLabel", "AddNode", "ChangeLineColor", "CenterLines", "LinkLinesToDevices"}),
    };
    // Index 3 is ToolBarAlign, so it starts the second row.
    layout[3].Break = true;
    return layout;
}

QString ToolBarOfToggle(const QString &actionName)
{
    // A name without "act" gives an empty string.
    return actionName.startsWith(QLatin1String("act")) ? actionName.mid(3) : QString();
}

QString ToggleOfToolBar(const QString &toolBarName)
{
    return QStringLiteral("act") + toolBarName;
}

QString ToText(const TToolBarLayout &layout)
{
    // The file name is empty, so the ini lives only in memory and is turned into text.
    TMyIniFile ini(QString{});
    for (int i = 0; i < layout.size(); ++i) {
        const TToolBarBand &b = layout[i];
        ini.AddSection(b.Name);
        // Index is the position in the list, so sorting by it on reading restores this order.
        ini.WriteInteger(QStringLiteral("Index"), i);
        ini.WriteBool(QStringLiteral("Visible"), b.Visible);
        ini.WriteInteger(QStringLiteral("Width"), b.Width);
        ini.WriteBool(QStringLiteral("Break"), b.Break);
        ini.WriteStrings(QStringLiteral("Items"), b.Items);
    }
    return ini.SaveToText();
}

bool FromText(const QString &text, const TToolBarLayout &current, TToolBarLayout &out)
{
    TMyIniFile ini(QString{});
    ini.LoadFromText(text);
    struct TRead {
        int Index;
        int Order;
        TToolBarBand Band;
    };
    QList<TRead> read;
    bool anySection = false;
    for (int i = 0; i < current.size(); ++i) {
        // An INT_MAX index puts bands without a section or an "Index" last.
        TRead r{INT_MAX, i, current[i]};
        // Each band starts from the current one with no buttons and shown; Width and Break stay as
        // they are unless the section gives them.
        r.Band.Items.clear();
        r.Band.Visible = true;
        if (ini.OpenSection(current[i].Name)) {
            anySection = true;
            r.Index = ini.ReadInteger(QStringLiteral("Index"), INT_MAX);
            r.Band.Width = ini.ReadInteger(QStringLiteral("Width"), current[i].Width);
            r.Band.Break = ini.ReadBool(QStringLiteral("Break"), current[i].Break);
            QStringList items;
            if (ini.ReadStrings(QStringLiteral("Items"), items)) {
                for (const QString &item : items)
                    r.Band.Items << (item == Separator ? item : ActionsUnit::CanonicalName(item));
                // "Visible" is read only when "Items" exist; otherwise the band stays shown.
                r.Band.Visible = ini.ReadBool(QStringLiteral("Visible"), true);
            }
        }
        read << r;
    }
    // With no matching section, out is left untouched.
    if (!anySection)
        return false;
    // The sort is stable, so equal indexes keep the current order. Indexes 2, INT_MAX and 0 give
    // the third band, then the first, then the second.
    std::stable_sort(read.begin(), read.end(), [](const TRead &a, const TRead &b) { return a.Index < b.Index; });
    out.clear();
    for (const TRead &r : read)
        out << r.Band;
    return true;
}

QString FileName()
{
    return ExpandProgramPath(QStringLiteral("ToolBar.ini"));
}

bool Load(const TToolBarLayout &current, TToolBarLayout &out)
{
    TMyIniFile ini(FileName());
    if (!ini.Load())
        return false;
    return FromText(ini.SaveToText(), current, out);
}

bool Save(const TToolBarLayout &layout)
{
    TMyIniFile ini(FileName());
    // The contents come from ToText alone; Load is not called first.
    ini.LoadFromText(ToText(layout));
    return ini.Save();
}

bool DiscardsLayoutOf(const QString &settingsVersion)
{
    // These are exact string matches; settings from any other version keep their layout.
    return settingsVersion == QLatin1String("4.2.3") || settingsVersion == QLatin1String("4.3 alfa") ||
           settingsVersion == QLatin1String("4.3 alfa 2");
}

} // namespace ToolBarLayout
