/*
 * Builds the counts the map information window shows and selects the objects behind a row. Compute
 * gathers the counted devices (all, or only selected ones), then makes a row per device type with
 * devices on, off and in total, a total row and a row of distinct probed addresses. It then makes
 * line rows per line type with count and summed length, an Undefined row and a total.
 * SelectDeviceRow and SelectLineRow use the same tests to pick a row's objects, clear the
 * selection, select them and redraw.
 */
#include "MapStatisticsUnit.h"

#include "GrObjectsUnit.h"
#include "GroupUnit.h"
#include "LanguageUnit.h"
#include "LineTypeUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"

#include <QSet>

namespace {

// The address as the name cache gives it; the text itself while no cache
// is installed.
QString ipOf(const QString &address)
{
    const QString ip = MapHooks::ResolvedIP(address);
    return ip.isEmpty() ? address : ip;
}

struct TCounts {
    int N = 0;
    int A = 0;
    int D = 0;
    int DA = 0;
};

// N counts every device and A the alive ones; D and DA count the same over distinct resolved
// addresses, where the first device holding an address decides whether it counts as alive.
// Example: X alive, X down, Y alive gives N=3, A=2, D=2, DA=2.
TCounts countDevices(const std::vector<const TDevice *> &devices)
{
    TCounts c;
    QSet<QString> seen;
    for (const TDevice *d : devices) {
        ++c.N;
        if (d->Alive)
            ++c.A;
        const QString ip = ipOf(d->Address);
        if (seen.contains(ip))
            continue;
        seen.insert(ip);
        ++c.D;
        if (d->Alive)
            ++c.DA;
    }
    return c;
}

// With the distinct count shown, plain 5 and distinct 3 give "5 (3)"; equal counts give just "5".
QString cell(int plain, int distinct, bool showDistinct)
{
    QString text = QString::number(plain);
    if (showDistinct && plain != distinct)
        text += QStringLiteral(" (") + QString::number(distinct) + QLatin1Char(')');
    return text;
}

MapStatisticsUnit::TDeviceRow deviceRow(MapStatisticsUnit::TRowKind kind, int typeID, const QString &caption,
                                        const TCounts &c, bool bound)
{
    MapStatisticsUnit::TDeviceRow row;
    row.Kind = kind;
    row.TypeID = typeID;
    row.Caption = caption;
    row.On = cell(c.A, c.DA, bound);
    // Off is derived from the totals: with N=3, A=2, D=2, DA=2 it reads "1 (0)" when distinct
    // counts are shown.
    row.Off = cell(c.N - c.A, c.D - c.DA, bound);
    row.Total = cell(c.N, c.D, bound);
    return row;
}

bool counted(const TGrObject &object, bool onlySelected)
{
    return !onlySelected || object.Selected;
}

bool lineTypeKnown(int typeID)
{
    return TLineTypeUnit::LineTypes().FindByID(typeID) != nullptr;
}

void refresh()
{
    // Redraws and refreshes the actions only while a main window is installed.
    if (IMainWindow *w = MapHooks::MainWindow()) {
        w->DrawOnBitmap();
        w->UpdateActionsState();
    }
}

} // namespace

namespace MapStatisticsUnit {

TStatistics Compute(const TMap &map, bool onlySelected)
{
    TStatistics s;
    std::vector<const TDevice *> all;
    for (const TDevice *d : map.Devices)
        if (counted(*d, onlySelected))
            all.push_back(d);

    for (const TGroup *g : GroupUnit::Groups()) {
        std::vector<const TDevice *> ofType;
        for (const TDevice *d : all)
            if (d->Group == g)
                ofType.push_back(d);
        if (ofType.empty())
            continue;
        // Groups without counted devices get no row, and devices whose group is not listed appear
        // only in the total. Distinct counts show only for a group whose PollMode is 1.
        s.Devices.push_back(deviceRow(TRowKind::Type, g->ID, g->Name, countDevices(ofType), g->PollMode == 1));
    }
    // The total row never shows distinct counts.
    s.Devices.push_back(deviceRow(TRowKind::Total, -1, Msg(QStringLiteral("Total")), countDevices(all), false));

    // Every address that is probed, extra addresses too, once; each counts as
    // up when the first device holding it is.
    QSet<QString> seen;
    int total = 0;
    int on = 0;
    for (const TDevice *d : all) {
        if (!d->NeedPing())
            continue;
        QStringList addresses{d->Address};
        for (const TAddress *a : d->Addresses)
            addresses << a->Address;
        for (const QString &address : addresses) {
            const QString ip = ipOf(address);
            // ipOf falls back to the address itself, so only an empty address is skipped here.
            if (ip.isEmpty() || seen.contains(ip))
                continue;
            seen.insert(ip);
            ++total;
            if (d->Alive)
                ++on;
        }
    }
    TDeviceRow ips;
    ips.Kind = TRowKind::IPAddresses;
    ips.Caption = Msg(QStringLiteral("IPAddresses"));
    ips.On = QString::number(on);
    ips.Off = QString::number(total - on);
    ips.Total = QString::number(total);
    s.Devices.push_back(ips);

    TLineRow undefined{TRowKind::Undefined, 0, Msg(QStringLiteral("Undefined"))};
    TLineRow lineTotal{TRowKind::Total, 0, Msg(QStringLiteral("Total"))};
    // Each line type walks every line, so the cost grows with types times lines; types with no
    // counted line get no row.
    for (const TLineType *t : TLineTypeUnit::LineTypes()) {
        TLineRow row{TRowKind::Type, t->ID, t->Name};
        for (const auto &line : map.Lines)
            if (counted(*line, onlySelected) && line->TypeID == t->ID) {
                ++row.Count;
                row.Length += line->Length;
            }
        if (row.Count > 0)
            s.Lines.push_back(row);
    }
    for (const auto &line : map.Lines) {
        if (!counted(*line, onlySelected))
            continue;
        ++lineTotal.Count;
        lineTotal.Length += line->Length;
        // A line of an unknown type counts in both Undefined and the total; the total row is added
        // even when no line is counted.
        if (!lineTypeKnown(line->TypeID)) {
            ++undefined.Count;
            undefined.Length += line->Length;
        }
    }
    if (undefined.Count > 0)
        s.Lines.push_back(undefined);
    s.Lines.push_back(lineTotal);
    return s;
}

void SelectDeviceRow(TMap &map, const TDeviceRow &row, bool onlySelected)
{
    std::vector<TDevice *> take;
    for (TDevice *d : map.Devices)
        if (counted(*d, onlySelected) && (row.Kind != TRowKind::Type || (d->Group && d->GroupID == row.TypeID)))
            take.push_back(d);
    // The devices are collected before clearing, because with onlySelected the test reads
    // Selected, which ClearSelected resets.
    TGrObjects(map).ClearSelected();
    for (TDevice *d : take)
        d->SetSelected(true);
    refresh();
}

void SelectLineRow(TMap &map, const TLineRow &row, bool onlySelected)
{
    std::vector<TPolyLine *> take;
    for (auto &line : map.Lines) {
        if (!counted(*line, onlySelected))
            continue;
        // A Total row matches every counted line; an Undefined row matches lines whose type is
        // missing from the line-type list.
        const bool match = row.Kind == TRowKind::Total ||
                           (row.Kind == TRowKind::Undefined ? !lineTypeKnown(line->TypeID) : line->TypeID == row.TypeID);
        if (match)
            take.push_back(line.get());
    }
    TGrObjects(map).ClearSelected();
    for (TPolyLine *line : take)
        line->SetSelected(true);
    refresh();
}

} // namespace MapStatisticsUnit
