/*
 * Carries out the group operations on a map's devices. CollectDevices picks the devices of a scope
 * in map order, and Apply runs one operation over that fixed list and then calls the map's
 * OnChanged. Arrange lays the devices out in a grid; it first clears the whole selection and
 * refreshes captions, and only then measures cells. The remaining functions only read the map's
 * Devices list and the program-wide type list, to tell the wizard which choices it can offer.
 */
#include "GroupOperationsUnit.h"

#include "GrObjectsUnit.h"
#include "GroupUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"

#include <QStringList>
#include <algorithm>

namespace {

// Four decimal parts of 0 to 255: what the name cache gives for an address
// it could resolve.
bool isDottedIPv4(const QString &text)
{
    // "1.2.3" splits into three parts and fails here; "1..2.3" has four parts but an empty one,
    // which the next check rejects.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        // The length limit and the per-character digit loop below reject anything toInt would
        // accept that is not plain digits; a part like "010" still passes as 10.
        if (part.isEmpty() || part.size() > 3 || part.toInt(&ok) > 255 || !ok)
            return false;
        for (QChar c : part)
            if (!c.isDigit())
                return false;
    }
    return true;
}

} // namespace

namespace GroupOperationsUnit {

std::vector<TDevice *> CollectDevices(const TMap &map, TScope scope, int typeID)
{
    std::vector<TDevice *> list;
    for (TDevice *d : map.Devices) {
        bool take = false;
        switch (scope) {
        case TScope::All: take = true; break;
        case TScope::Selected: take = d->Selected; break;
        // A device whose GroupID names a type that no longer exists has no Group, so it is never
        // taken here even when its ID matches; TScope::Unknown takes exactly those devices.
        case TScope::OfType: take = d->GroupID == typeID && d->Group; break;
        case TScope::Unknown: take = !d->Group; break;
        }
        if (take)
            list.push_back(d);
    }
    return list;
}

void Arrange(TMap &map, const std::vector<TDevice *> &devices, bool topDown, bool right, QSize client)
{
    // The helper is bound to this map, not to whichever map is current.
    TGrObjects(map).ClearSelected();

    int w = 0;
    int h = 0;
    for (TDevice *d : devices) {
        // Right lives on the shared type, so the flag must be set before any device's Update.
        if (d->Group)
            d->Group->Right = right;
        d->Update();
    }
    // A type's flag moves the captions of all its devices, not only those
    // arranged.
    for (TDevice *d : map.Devices)
        d->UpdateCaptionRect();
    // Measured only after every caption rectangle is updated, because moving a caption changes a
    // device's full size.
    for (TDevice *d : devices) {
        w = std::max(w, d->FullWidth());
        h = std::max(h, d->FullHeight());
    }

    // The plain exchange sort on the captions, ordinal comparison: equal
    // captions keep an order that users have come to expect.
    std::vector<TDevice *> sorted = devices;
    const int n = int(sorted.size());
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (QString::compare(sorted[size_t(j)]->GetCaptionText(), sorted[size_t(i)]->GetCaptionText(),
                                 Qt::CaseSensitive) < 0)
                std::swap(sorted[size_t(i)], sorted[size_t(j)]);

    // With w 100, h 40, a client 200 high and topDown: devices land at y 10, 60, 110 and 160, then
    // y becomes 210, which is over 160, so the next column starts at x 120, y 10.
    int x = 10;
    int y = 10;
    for (TDevice *d : sorted) {
        d->ArrangeTop(y);
        // Without names on the right, each device is centred in its cell: w 100 and width 60 give
        // x + 20.
        d->ArrangeLeft(right ? x : x + w / 2 - d->FullWidth() / 2);
        if (topDown) {
            y += h + 10;
            // The check follows the step, so the first device of a row or column is always placed
            // even when the client area is smaller than one cell.
            if (y > client.height() - h) {
                x += w + 10;
                y = 10;
            }
        } else {
            x += w + 10;
            if (x > client.width() - w) {
                y += h + 10;
                x = 10;
            }
        }
    }
}

void Apply(TMap &map, const TGroupOperation &op, QSize client)
{
    // Collected once before any change, so ChangeType over TScope::OfType changes the devices that
    // had that type beforehand.
    const std::vector<TDevice *> devices = CollectDevices(map, op.Scope, op.ScopeTypeID);
    switch (op.Operation) {
    case TOperation::Arrange:
        Arrange(map, devices, op.TopDown, op.Right, client);
        break;
    case TOperation::ChangeType:
        for (TDevice *d : devices) {
            d->GroupID = op.NewTypeID;
            d->Update();
        }
        break;
    case TOperation::Names:
        for (TDevice *d : devices) {
            d->Name = d->Address;
            d->Update();
        }
        break;
    case TOperation::Addresses:
        for (TDevice *d : devices) {
            const QString ip = MapHooks::ResolvedIP(d->Address);
            // An empty answer or one that is not a dotted quad leaves the address untouched.
            if (!ip.isEmpty() && isDottedIPv4(ip)) {
                d->Address = ip;
                d->Update();
            }
        }
        break;
    }
    // Called after every operation, even when the scope was empty.
    map.OnChanged();
}

bool AnySelectedDevice(const TMap &map)
{
    return std::any_of(map.Devices.begin(), map.Devices.end(), [](TDevice *d) { return d->Selected; });
}

bool AnyDeviceWithoutType(const TMap &map)
{
    return std::any_of(map.Devices.begin(), map.Devices.end(), [](TDevice *d) { return !d->Group; });
}

QList<int> TypesOnMap(const TMap &map)
{
    QList<int> ids;
    // ids.contains is a linear scan, so each type appears once, at its first device.
    for (TDevice *d : map.Devices)
        if (d->Group && !ids.contains(d->GroupID))
            ids << d->GroupID;
    return ids;
}

int PreselectedTypeID(const TMap &map)
{
    // The first selected device that has a type wins; selected devices without one are skipped.
    for (TDevice *d : map.Devices)
        if (d->Selected && d->Group)
            return d->GroupID;
    const TGroups &groups = GroupUnit::Groups();
    // Find is a binary search and needs the type list sorted by ID; when it is, Get(0) below is
    // the smallest ID.
    if (groups.Find(2))
        return 2;
    return groups.Count() > 0 ? groups.Get(0)->ID : -1;
}

} // namespace GroupOperationsUnit
