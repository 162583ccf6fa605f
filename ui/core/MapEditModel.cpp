/*
 * Turns mouse input into edits of the current map and provides the edit operations themselves:
 * hit-testing, selection, device bindings, moving, aligning, arranging, grid snapping, rotating,
 * mirroring and deleting. The free functions in MapEditModel act on a TMap and its devices, lines
 * and labels. TMapEditor keeps the state of one gesture between calls: Press records where it
 * began and what was hit, Move drags, pans or stretches a rubber band, and Release completes the
 * gesture. FindSelected also writes the found line, label and popup device into LineUnit,
 * GrLabelUnit and DeviceUnit, and later steps read those. Operations that change positions call
 * MapIndex::Touch first.
 */
#include "MapEditModel.h"

#include "Config.h"
#include "DeviceUnit.h"
#include "GrLabelUnit.h"
#include "GrObjectsUnit.h"
#include "LanguageUnit.h"
#include "LineUnit.h"
#include "MainWindowHooks.h"
#include "MapIndexUnit.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace MapEditModel {

namespace {

// A drag shorter than this (squared pixels) is still a click.
constexpr int kDragThreshold2 = 25;

// Calls f on each object that a TGrObjects view of the map exposes, in index order.
template <typename F>
void forEachObject(TMap &map, F f)
{
    TGrObjects objects(map);
    for (int i = 0; i < objects.Count(); ++i)
        f(objects.Get(i));
}

// Collects the objects for which CanAlign holds; Align, Arrange and AlignToGrid act only on these.
std::vector<TGrObject *> alignable(TMap &map)
{
    std::vector<TGrObject *> out;
    forEachObject(map, [&](TGrObject *o) {
        if (o->CanAlign())
            out.push_back(o);
    });
    return out;
}

bool nodeInPicture(const TDevice &d, const TNode &n)
{
    return d.PointInImage(n.X, n.Y);
}

// Integer centre of the picture: Left 100 and Width 33 give x 116.
QPoint centre(const TDevice &d)
{
    return QPoint(d.Left + d.Width / 2, d.Top + d.Height / 2);
}

// The inverse of centre: Left becomes c.x() - Width / 2, so centre() afterwards returns c exactly,
// even for odd sizes.
void placeCentre(TDevice &d, const QPoint &c)
{
    d.SetPos(c.x() - d.Width / 2, c.y() - d.Height / 2);
}

} // namespace

// Rounds to the nearer multiple of 10, and a tie goes up: 34 gives 30, 35 and 36 give 40.
int RoundToGrid(int v)
{
    const int base = v / 10 * 10;
    return std::abs(v - base) < std::abs(v - (base + 10)) ? base : base + 10;
}

// Searches in a fixed order of priority, each list from its last element to its first: line nodes,
// label corners, device address squares, device pictures, line segments, then whole labels. The
// first match wins. An empty THit means nothing was found.
THit FindSelected(TMap &map, int x, int y)
{
    THit hit;
    // Clears the results of the previous search, so callers never see a stale line or label from
    // an earlier click.
    LineUnit::ClearFound();
    GrLabelUnit::Found() = {};
    for (int i = int(map.Lines.size()) - 1; i >= 0; --i) {
        TPolyLine *line = map.Lines[size_t(i)].get();
        if (line->ProcessFindSelected(x, y)) {
            hit.Line = line;
            hit.Node = LineUnit::Found().Node;
            // Makes the grabbed node the line's active node, so a later MoveSelection or
            // AlignToGrid acts on this node only.
            line->SetActiveNode(hit.Node);
            return hit;
        }
    }
    for (int i = int(map.GrLabels.size()) - 1; i >= 0; --i) {
        TGrLabel *label = map.GrLabels[size_t(i)].get();
        if (label->ProcessFindSelectedNode(x, y)) {
            hit.Label = label;
            hit.Corner = GrLabelUnit::Found().Corner;
            return hit;
        }
    }
    for (int i = map.Devices.Count() - 1; i >= 0; --i) {
        TDevice *d = map.Devices.Get(i);
        const int address = d->AddressAtPos(x, y);
        if (address >= 0) {
            hit.Device = d;
            hit.AddressIndex = address;
            // Records the device ID and address index for later readers of DeviceUnit::Popup.
            DeviceUnit::Popup() = {d->ID, address};
            return hit;
        }
    }
    // Whole pictures are tested only after every device's address squares, so an address square of
    // any device wins over a HitTest match.
    for (int i = map.Devices.Count() - 1; i >= 0; --i) {
        TDevice *d = map.Devices.Get(i);
        if (d->HitTest(x, y)) {
            hit.Device = d;
            return hit;
        }
    }
    for (int i = int(map.Lines.size()) - 1; i >= 0; --i) {
        TPolyLine *line = map.Lines[size_t(i)].get();
        if (line->LineInPos(x, y)) {
            hit.Line = line;
            LineUnit::Found().Line = line;
            return hit;
        }
    }
    for (int i = int(map.GrLabels.size()) - 1; i >= 0; --i) {
        TGrLabel *label = map.GrLabels[size_t(i)].get();
        if (label->ProcessFindSelectedWhole(x, y)) {
            hit.Label = label;
            GrLabelUnit::Found().Label = label;
            return hit;
        }
    }
    return hit;
}

// Devices are tested with an inclusive bounding box, so x == Left + Width still counts. Lines are
// tested segment by segment with VectorInPos. An empty string means nothing is under the point.
QString HintAt(const TMap &map, int x, int y)
{
    for (int i = map.Devices.Count() - 1; i >= 0; --i) {
        const TDevice *d = map.Devices.Get(i);
        if (x >= d->Left && y >= d->Top && x <= d->Left + d->Width && y <= d->Top + d->Height)
            return d->GetHint();
    }
    for (int i = int(map.Lines.size()) - 1; i >= 0; --i) {
        const TPolyLine &line = *map.Lines[size_t(i)];
        for (int n = 0; n + 1 < line.NodeCount(); ++n) {
            const TNode *a = line.GetNode(n);
            const TNode *b = line.GetNode(n + 1);
            if (VectorInPos(QPoint(a->X, a->Y), QPoint(b->X, b->Y), QPoint(x, y)))
                return line.GetFullHint();
        }
    }
    return QString();
}

// Clears ShowAsBinded on every device, then marks only the partners of the single selected device.
// Returns that device, or nullptr when zero or several are selected or it is not of a binded kind.
TDevice *UpdateShowAsBinded(TMap &map)
{
    TDevice *selected = nullptr;
    int count = 0;
    for (TDevice *d : map.Devices) {
        d->ShowAsBinded = false;
        if (d->Selected) {
            selected = d;
            ++count;
        }
    }
    // The count test comes first, so selected is never dereferenced when nothing is selected.
    if (count != 1 || !selected->IsBindedKind())
        return nullptr;
    // IDs that no longer match a device on this map are skipped.
    for (const int id : selected->BindedDevices)
        if (TDevice *bound = map.Devices.FindByID(id))
            bound->ShowAsBinded = true;
    return selected;
}

// Removes the link when source already lists device, and otherwise adds it. The reverse link is
// handled only when the device is itself of a binded kind. Returns false for a null argument or an
// attempt to bind a device to itself. The binding states and the ShowAsBinded marks are refreshed
// afterwards.
bool ToggleBinding(TMap &map, TDevice *source, TDevice *device)
{
    if (!source || !device)
        return false;
    const auto has = [](const TDevice *in, int id) {
        return std::find(in->BindedDevices.begin(), in->BindedDevices.end(), id) != in->BindedDevices.end();
    };
    // std::erase removes every occurrence of the id, duplicates included.
    const auto drop = [](TDevice *in, int id) { std::erase(in->BindedDevices, id); };
    if (has(source, device->ID)) {
        drop(source, device->ID);
        if (device->IsBindedKind())
            drop(device, source->ID);
    } else {
        // The self check applies only when adding, so a source that lists its own ID loses that
        // entry on removal.
        if (device == source)
            return false;
        source->BindedDevices.push_back(device->ID);
        // The has test stops a second click from adding a duplicate reverse entry.
        if (device->IsBindedKind() && !has(device, source->ID))
            device->BindedDevices.push_back(source->ID);
    }
    map.Devices.UpdateBindedStates(false);
    UpdateShowAsBinded(map);
    return true;
}

// With add, the object's selection is toggled. Without add, an object that is already selected is
// left alone together with the rest of the selection; an unselected object goes through
// TGrObjects::SelectObject.
void SelectObject(TMap &map, TGrObject *object, bool add)
{
    if (add)
        object->SetSelected(!object->Selected);
    else if (!object->Selected)
        TGrObjects(map).SelectObject(object);
}

void SelectInBand(TMap &map, const QRect &band, bool add)
{
    forEachObject(map, [&](TGrObject *o) { o->OnSelect(band.left(), band.top(), band.right(), band.bottom(), add); });
}

void SelectAll(TMap &map)
{
    forEachObject(map, [](TGrObject *o) { o->SetSelected(true); });
}

// Moves the selection by (dx, dy) and makes sure the grabbed object is part of it. Returns false
// when nothing is selected or the clamped step is zero. linked persists across calls and is
// rebuilt only when first is set.
bool MoveSelection(TMap &map, TGrObject *object, int dx, int dy, bool first, bool add, TLinkedNodes &linked)
{
    MapIndex::Touch();
    if (object && !object->Selected) {
        if (add)
            object->SetSelected(true);
        else
            TGrObjects(map).SelectObject(object);
    }
    int minLeft = INT_MAX;
    int minTop = INT_MAX;
    forEachObject(map, [&](TGrObject *o) {
        if (!o->Selected)
            return;
        minLeft = std::min(minLeft, o->FullLeft());
        minTop = std::min(minTop, o->FullTop());
    });
    if (minLeft == INT_MAX)
        return false;
    // Clamps the step so that no selected object's full extent goes past 0. With minLeft 3 and dx
    // -10, dx becomes -3.
    dx = std::max(dx, -minLeft);
    dy = std::max(dy, -minTop);
    if (dx == 0 && dy == 0)
        return false;
    // Links are gathered once per drag. Each node of an unselected line that lies in a selected
    // device's picture is recorded once (the break), and from then on moves with the devices.
    if (first) {
        linked.clear();
        if (Config::Values().LinkLines) {
            for (const auto &line : map.Lines) {
                if (line->Selected)
                    continue;
                for (int i = 0; i < line->NodeCount(); ++i) {
                    for (const TDevice *d : map.Devices) {
                        if (d->Selected && nodeInPicture(*d, *line->GetNode(i))) {
                            linked.emplace_back(line.get(), i);
                            break;
                        }
                    }
                }
            }
        }
    }
    forEachObject(map, [&](TGrObject *o) {
        if (o->CanAlign())
            o->Move(dx, dy);
    });
    // A selected line with an active node moves only that node; otherwise the whole line moves.
    for (const auto &line : map.Lines) {
        if (!line->Selected)
            continue;
        if (TNode *n = line->ActiveNode >= 0 ? line->GetNode(line->ActiveNode) : nullptr) {
            n->X += dx;
            n->Y += dy;
        } else {
            line->Move(dx, dy);
        }
    }
    for (const auto &[line, index] : linked) {
        if (TNode *n = line->GetNode(index)) {
            n->X += dx;
            n->Y += dy;
        }
    }
    return true;
}

// Unions the frames of the CanAlign objects, either their full extents or their plain ones. A null
// rectangle means there is no such object.
QRect SelectedBox(const TMap &map, bool full)
{
    QRect box;
    TGrObjects objects(const_cast<TMap &>(map));
    for (int i = 0; i < objects.Count(); ++i) {
        const TGrObject *o = objects.Get(i);
        if (!o->CanAlign())
            continue;
        const QRect r = full ? QRect(o->FullLeft(), o->FullTop(), o->FullWidth(), o->FullHeight())
                             : QRect(o->GetLeft(), o->GetTop(), o->GetWidth(), o->GetHeight());
        box = box.isNull() ? r : box.united(r);
    }
    return box;
}

bool Align(TMap &map, TAlign how)
{
    MapIndex::Touch();
    const std::vector<TGrObject *> objects = alignable(map);
    if (objects.empty())
        return false;
    const QRect box = SelectedBox(map, false);
    // Edges as the objects keep them: right and bottom are left + width.
    const int left = box.left();
    const int top = box.top();
    const int right = box.left() + box.width();
    const int bottom = box.top() + box.height();
    for (TGrObject *o : objects) {
        switch (how) {
        case TAlign::Left: o->AlignLeft(left); break;
        case TAlign::Right: o->AlignRight(right); break;
        case TAlign::Top: o->AlignTop(top); break;
        case TAlign::Bottom: o->AlignBottom(bottom); break;
        case TAlign::CenterHor: o->AlignCenterHor((left + right) / 2); break;
        case TAlign::CenterVert: o->AlignCenterVert((top + bottom) / 2); break;
        }
    }
    return true;
}

// Spreads the objects evenly between the first and the last, which stay in place. Fewer than three
// objects give false. The stable sort keeps the existing order of objects that start at the same
// position.
bool Arrange(TMap &map, bool horizontal, bool byLabels)
{
    MapIndex::Touch();
    std::vector<TGrObject *> objects = alignable(map);
    if (objects.size() <= 2)
        return false;
    const auto start = [&](const TGrObject *o) {
        if (horizontal)
            return byLabels ? o->FullLeft() : o->GetLeft();
        return byLabels ? o->FullTop() : o->GetTop();
    };
    const auto extent = [&](const TGrObject *o) {
        if (horizontal)
            return byLabels ? o->FullWidth() : o->GetWidth();
        return byLabels ? o->FullHeight() : o->GetHeight();
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const TGrObject *a, const TGrObject *b) { return start(a) < start(b); });
    const int from = start(objects.front());
    // The gap is worked out from floating-point sums so rounding does not build up. Starts 0, 10
    // and 100 with extents of 20 each give span 120, sum 60 and gap 30, so the middle object moves
    // to 50.
    const int span = start(objects.back()) + extent(objects.back()) - from;
    double sum = 0;
    for (const TGrObject *o : objects)
        sum += extent(o);
    const double gap = (span - sum) / double(objects.size() - 1);
    double at = from;
    // i + 1 < size skips the last object, and i > 0 skips the first.
    for (size_t i = 0; i + 1 < objects.size(); ++i) {
        TGrObject *o = objects[i];
        if (i > 0) {
            const int pos = int(std::lround(at));
            auto *device = dynamic_cast<TDevice *>(o);
            if (horizontal) {
                // Devices arranged by labels are placed through ArrangeLeft or ArrangeTop, because
                // pos refers to their full extent and not to their picture.
                if (device && byLabels)
                    device->ArrangeLeft(pos);
                else
                    o->AlignLeft(pos);
            } else {
                if (device && byLabels)
                    device->ArrangeTop(pos);
                else
                    o->AlignTop(pos);
            }
        }
        at += extent(o) + gap;
    }
    return true;
}

// Snaps the left and top of every CanAlign object to the grid, and also the nodes of selected
// lines: only the active node when one is set. Returns true when anything was processed, even if
// nothing actually moved.
bool AlignToGrid(TMap &map)
{
    MapIndex::Touch();
    bool any = false;
    for (TGrObject *o : alignable(map)) {
        auto *device = dynamic_cast<TDevice *>(o);
        const int left = RoundToGrid(o->GetLeft());
        const int top = RoundToGrid(o->GetTop());
        if (device) {
            device->SetPosLinked(left, top);
        } else {
            o->SetLeft(left);
            o->SetTop(top);
        }
        any = true;
    }
    for (const auto &line : map.Lines) {
        if (!line->Selected)
            continue;
        for (int i = 0; i < line->NodeCount(); ++i) {
            if (line->ActiveNode >= 0 && i != line->ActiveNode)
                continue;
            TNode *n = line->GetNode(i);
            n->X = RoundToGrid(n->X);
            n->Y = RoundToGrid(n->Y);
        }
        any = true;
    }
    return any;
}

// Returns the bottom-right corner of the used area plus a margin of 5. An empty map gives 5 x 5.
QSize MaxPos(const TMap &map)
{
    int right = 0;
    int bottom = 0;
    for (const TDevice *d : map.Devices) {
        right = std::max(right, d->FullLeft() + d->FullWidth());
        bottom = std::max(bottom, d->FullTop() + d->FullHeight());
    }
    // A line's extent is that of its nodes.
    for (const auto &l : map.Lines) {
        for (const auto &n : l->Nodes) {
            right = std::max(right, n->X);
            bottom = std::max(bottom, n->Y);
        }
    }
    for (const auto &l : map.GrLabels) {
        right = std::max(right, l->FullLeft() + l->FullWidth());
        bottom = std::max(bottom, l->FullTop() + l->FullHeight());
    }
    return QSize(right + 5, bottom + 5);
}

// Turns the map a quarter turn inside the used area r x b. Clockwise, (x, y) becomes (b - y, x),
// so with b 205 the point (10, 20) goes to (185, 10). Devices keep their size and move by their
// centre; line nodes move point by point; labels are not moved.
void Rotate(TMap &map, bool clockwise)
{
    MapIndex::Touch();
    const QSize max = MaxPos(map);
    const int r = max.width();
    const int b = max.height();
    const auto turn = [&](const QPoint &p) {
        return clockwise ? QPoint(b - p.y(), p.x()) : QPoint(p.y(), r - p.x());
    };
    for (TDevice *d : map.Devices)
        placeCentre(*d, turn(centre(*d)));
    for (const auto &l : map.Lines) {
        for (const auto &n : l->Nodes) {
            const QPoint p = turn(QPoint(n->X, n->Y));
            n->X = p.x();
            n->Y = p.y();
        }
    }
}

namespace {
// The used area's right (horizontal) or bottom edge, without the margin.
void reverse(TMap &map, bool horizontal)
{
    MapIndex::Touch();
    const QSize max = MaxPos(map);
    // Removes MaxPos's margin again. A device's new Left is edge - Left - Width, so with edge 300,
    // Left 20 and Width 40 it now spans 240 to 280, the mirror of 20 to 60.
    const int edge = (horizontal ? max.width() : max.height()) - 5;
    for (TDevice *d : map.Devices) {
        if (horizontal)
            d->SetPos(edge - d->Left - d->Width, d->Top);
        else
            d->SetPos(d->Left, edge - d->Top - d->Height);
    }
    for (const auto &l : map.Lines) {
        for (const auto &n : l->Nodes) {
            if (horizontal)
                n->X = edge - n->X;
            else
                n->Y = edge - n->Y;
        }
    }
}
} // namespace

// Mirrors devices and line nodes left to right.
void Mirror(TMap &map)
{
    reverse(map, true);
}

// Mirrors devices and line nodes top to bottom.
void Flip(TMap &map)
{
    reverse(map, false);
}

// Snaps every line node that lies inside a selected device's picture to that device's centre.
// Returns true when any device is selected, even if no node moved.
bool CenterLines(TMap &map)
{
    MapIndex::Touch();
    bool anyDevice = false;
    for (const TDevice *d : map.Devices) {
        if (!d->Selected)
            continue;
        anyDevice = true;
        for (const auto &l : map.Lines) {
            for (const auto &n : l->Nodes) {
                if (nodeInPicture(*d, *n)) {
                    n->X = centre(*d).x();
                    n->Y = centre(*d).y();
                }
            }
        }
    }
    return anyDevice;
}

// Gives each node the ID of the first device, in list order, whose picture contains it, or -1 when
// there is none.
void LinkLinesToDevices(TMap &map)
{
    for (const auto &l : map.Lines) {
        for (const auto &n : l->Nodes) {
            n->DeviceID = -1;
            for (const TDevice *d : map.Devices) {
                if (nodeInPicture(*d, *n)) {
                    n->DeviceID = d->ID;
                    break;
                }
            }
        }
    }
}

// Deletes the selected devices, then lines, then labels, each list walked backwards so that
// erasing by index skips nothing. With confirm set, ask is called at most once, with the key of
// the first category that has a selected object; after the first deletion the rest goes without
// asking. Example: two selected devices and one line cause a single "DeleteConfirm" question.
TDeleteResult DeleteSelected(TMap &map, bool confirm, const std::function<bool(const QString &key)> &ask)
{
    bool deleted = false;
    bool anySelected = false;
    bool devicesDeleted = false;
    const auto mayDelete = [&](const char *key) {
        anySelected = true;
        if (deleted || !confirm)
            return true;
        return ask(QLatin1String(key));
    };
    for (int i = map.Devices.Count() - 1; i >= 0; --i) {
        TDevice *d = map.Devices.Get(i);
        if (!d->Selected)
            continue;
        if (!mayDelete("DeleteConfirm"))
            return TDeleteResult::Refused;
        MapsUnit::DeleteDevice(map, d);
        deleted = devicesDeleted = true;
    }
    for (int i = int(map.Lines.size()) - 1; i >= 0; --i) {
        if (!map.Lines[size_t(i)]->Selected)
            continue;
        if (!mayDelete("DeleteLines"))
            return deleted ? TDeleteResult::Deleted : TDeleteResult::Refused;
        // Clears the found line before erasing it, so LineUnit never keeps a pointer to a
        // destroyed line.
        if (LineUnit::Found().Line == map.Lines[size_t(i)].get())
            LineUnit::ClearFound();
        map.Lines.erase(map.Lines.begin() + i);
        deleted = true;
    }
    for (int i = int(map.GrLabels.size()) - 1; i >= 0; --i) {
        if (!map.GrLabels[size_t(i)]->Selected)
            continue;
        if (!mayDelete("DeleteLabels"))
            return deleted ? TDeleteResult::Deleted : TDeleteResult::Refused;
        if (GrLabelUnit::Found().Label == map.GrLabels[size_t(i)].get())
            GrLabelUnit::Found() = {};
        map.GrLabels.erase(map.GrLabels.begin() + i);
        deleted = true;
    }
    // The main window hears about deleted devices only, and only when the hooks provide one.
    if (devicesDeleted)
        if (IMainWindow *w = MapHooks::MainWindow())
            w->OnGroupOrDeviceChanged();
    if (!anySelected)
        return TDeleteResult::NothingSelected;
    return TDeleteResult::Deleted;
}

// Devices for which CanSuspendPing is false keep their setting even when selected.
void SuspendSelected(TMap &map, bool suspend)
{
    for (TDevice *d : map.Devices)
        if (d->Selected && d->CanSuspendPing())
            d->SuspendPing = suspend;
}

// Steps the active node forward. After the last node the whole line becomes selected with no
// active node (-1). With 3 nodes the sequence is 0, 1, 2, -1.
void NextLineNode(TPolyLine &line)
{
    const int next = line.ActiveNode + 1;
    if (next >= line.NodeCount()) {
        line.SetSelected(true);
        line.SetActiveNode(-1);
    } else {
        line.SetActiveNode(next);
    }
}

// target is recoloured even when it is not selected; a null target adds nothing.
void SetLinesColor(TMap &map, TPolyLine *target, qint32 color)
{
    for (const auto &l : map.Lines)
        if (l->Selected || l.get() == target)
            l->Color = color;
}

void SetLabelsFont(TMap &map, TGrLabel *target, const FontSpec &font)
{
    for (const auto &l : map.GrLabels)
        if (l->Selected || l.get() == target)
            l->Font = font;
}

bool DeleteLineNode(TMap &map, TPolyLine &line, int node)
{
    line.DeleteNode(node);
    if (line.NodeCount() >= 2)
        return false;
    std::erase_if(map.Lines, [&line](const auto &l) { return l.get() == &line; });
    return true;
}

} // namespace MapEditModel

// --- the mouse ----------------------------------------------------------------

using namespace MapEditModel;

// Starts a gesture: records the press in map and view coordinates and the scroll position for
// panning. It hit-tests at once, which also sets the found line, label and popup device. An empty
// left press starts a rubber band. While a line is being drawn no hit test is made; Release adds
// the nodes.
void TMapEditor::Press(const QPoint &point, const QPoint &viewPoint, TButton button, TKeys keys)
{
    if (IsClosingOrNotStarted())
        return;
    ignoreRelease_ = false;
    buttonDown_ = true;
    moved_ = false;
    panning_ = false;
    press_ = last_ = point;
    pressView_ = viewPoint;
    pressScroll_ = view_.ScrollPosition();
    shift_ = keys.Shift;
    right_ = button == Right;
    if (drawingLine_)
        return;
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    hit_ = FindSelected(*map, point.x(), point.y());
    if (!hit_.Any() && button == Left) {
        band_ = true;
        bandFrom_ = bandTo_ = point;
    }
}

// Handles one step of a drag: stretches the rubber band, pans with the right button, or drags with
// the left button whatever was hit at Press.
void TMapEditor::Move(const QPoint &point, const QPoint &viewPoint, TKeys keys)
{
    MapIndex::Touch();
    if (IsClosingOrNotStarted() || drawingLine_)
        return;
    TMap *map = MapsUnit::CurrentMap();
    if (!map || !buttonDown_)
        return;
    if (band_) {
        bandTo_ = point;
        autoScroll(point);
        view_.Repaint();
        return;
    }
    // Measured in view coordinates, which scrolling does not shift. A pressScroll of (100, 50) and
    // an offset of (30, -10) scroll to (70, 60).
    const QPoint fromPress = viewPoint - pressView_;
    const int far2 = fromPress.x() * fromPress.x() + fromPress.y() * fromPress.y();
    if (right_) {
        if (far2 > kDragThreshold2 || panning_) {
            const QPoint to = pressScroll_ - fromPress;
            const QPoint before = view_.ScrollPosition();
            view_.SetScrollPosition(to);
            // Panning counts only once the scroll really changes, so a right drag that cannot
            // scroll still ends in the popup menu.
            if (view_.ScrollPosition() != before)
                panning_ = true;
        }
        return;
    }
    // Chooses the dragged object: a hit device first, then a line, then a label.
    TGrObject *object = hit_.Device ? static_cast<TGrObject *>(hit_.Device)
                        : hit_.Line ? static_cast<TGrObject *>(hit_.Line)
                                    : static_cast<TGrObject *>(hit_.Label);
    if (!object || !view_.EnableMoving())
        return;
    // The drag starts only after the pointer has left a 5-pixel radius around the press point;
    // smaller movements still count as a click on release.
    if (!moved_) {
        const QPoint d = point - press_;
        if (d.x() * d.x() + d.y() * d.y() <= kDragThreshold2)
            return;
        moved_ = true;
        firstMove_ = true;
    }
    QPoint p = point;
    // Shift locks the axis with the smaller offset from the press point; a tie locks x.
    if (keys.Shift) {
        if (std::abs(p.x() - press_.x()) <= std::abs(p.y() - press_.y()))
            p.setX(press_.x());
        else
            p.setY(press_.y());
    }
    int dx = p.x() - last_.x();
    int dy = p.y() - last_.y();
    // With Ctrl each step is rounded to the grid. Because last_ advances only by the applied step,
    // the remainder carries over: a move of 4 rounds to 0 and does nothing, then the next 4
    // measure 8 and move 10.
    if (keys.Ctrl) {
        dx = RoundToGrid(dx);
        dy = RoundToGrid(dy);
    }
    if (dx == 0 && dy == 0)
        return;
    // A grabbed line node or label corner moves alone and unclamped; anything else moves the whole
    // selection together with its linked nodes.
    if (hit_.Line && hit_.Node >= 0) {
        if (TNode *n = hit_.Line->GetNode(hit_.Node)) {
            n->X += dx;
            n->Y += dy;
        }
    } else if (hit_.Label && hit_.Corner > 0) {
        hit_.Label->OnNodeNoved(hit_.Corner, dx, dy);
    } else {
        MoveSelection(*map, object, dx, dy, firstMove_, shift_, linked_);
    }
    firstMove_ = false;
    last_ += QPoint(dx, dy);
    autoScroll(point);
    view_.Repaint();
}

// Scrolls 20 pixels toward the pointer on each axis where it lies outside the visible area, at
// most once every 10 ms. An empty visible area turns this off.
void TMapEditor::autoScroll(const QPoint &point)
{
    const QRect visible = view_.VisibleArea();
    if (visible.isEmpty() || visible.contains(point))
        return;
    // At most one step every 10 ms, however fast the events come.
    if (lastAutoScroll_.isValid() && lastAutoScroll_.elapsed() < 10)
        return;
    lastAutoScroll_.start();
    QPoint step;
    if (point.x() < visible.left())
        step.rx() = -20;
    else if (point.x() > visible.right())
        step.rx() = 20;
    if (point.y() < visible.top())
        step.ry() = -20;
    else if (point.y() > visible.bottom())
        step.ry() = 20;
    view_.SetScrollPosition(view_.ScrollPosition() + step);
}

// Finishes a gesture. changed holds whether a drag moved anything, and decides between Changed and
// a plain repaint.
void TMapEditor::Release(const QPoint &point, TButton button, TKeys keys)
{
    if (IsClosingOrNotStarted())
        return;
    if (ignoreRelease_) {
        ignoreRelease_ = false;
        return;
    }
    buttonDown_ = false;
    const bool changed = moved_;
    moved_ = false;
    last_ = point;
    // The end of a pan: no selection and no popup menu.
    if (panning_) {
        panning_ = false;
        return;
    }
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    // While a line is drawn, each left release adds a node (snapped to the grid with Ctrl). A
    // right release finishes a line of at least two nodes and otherwise cancels it.
    if (drawingLine_) {
        QPoint p = point;
        if (keys.Ctrl)
            p = QPoint(RoundToGrid(p.x()), RoundToGrid(p.y()));
        if (waitFirstNode_) {
            if (button == Right) {
                CancelLine();
                return;
            }
            auto line = std::make_unique<TPolyLine>();
            line->SetSelected(true);
            line->AddNode(p.x(), p.y());
            line->SetSelected(true);
            line->Color = Config::Values().LineColor;
            line_ = line.get();
            // ClearSelected runs before the new line joins map->Lines, so it leaves the new line
            // alone.
            TGrObjects(*map).ClearSelected();
            map->Lines.push_back(std::move(line));
            line_->SetSelected(true);
            waitFirstNode_ = false;
            view_.Status(Msg(QStringLiteral("AddLine2")));
        } else if (button == Right) {
            if (line_ && line_->NodeCount() >= 2) {
                drawingLine_ = false;
                line_ = nullptr;
                view_.LineEnded();
                view_.Status(Msg(QStringLiteral("LineColorChange")));
                view_.Changed();
            } else {
                CancelLine();
                return;
            }
        } else if (line_) {
            line_->AddNode(p.x(), p.y());
            line_->SetSelected(false);
            line_->SetSelected(true);
            view_.Status(Msg(QStringLiteral("AddLine3")));
        }
        view_.Repaint();
        return;
    }
    // The band's corners are normalized so that a drag toward the top left works; shift_ from
    // Press adds to the selection.
    if (band_) {
        band_ = false;
        SelectInBand(*map, QRect(bandFrom_, bandTo_).normalized(), shift_);
        view_.Repaint();
        if (changed)
            view_.Changed();
        return;
    }
    // Hit-tests again at the release point, since a drag may have moved the objects.
    const THit at = FindSelected(*map, point.x(), point.y());
    bool bound = false;
    // Alt with a plain left click in edit mode toggles the binding between the clicked device and
    // the single selected device of a binded kind.
    if (at.Device && button == Left && keys.Alt && !keys.Shift && !keys.Ctrl && map->EditMode) {
        if (TDevice *source = UpdateShowAsBinded(*map))
            bound = ToggleBinding(*map, source, at.Device);
    }
    if (bound) {
        view_.Repaint();
        view_.Changed();
        hit_ = at;
        return;
    }
    // A click without a drag selects the device (Shift toggles it). When DevicePicked returns
    // true, the release ends here, with no popup menu.
    if (at.Device) {
        if (!changed)
            SelectObject(*map, at.Device, shift_);
        view_.Repaint();
        if (view_.DevicePicked()) {
            hit_ = at;
            return;
        }
    } else if ((at.Line || at.Label) && !changed) {
        SelectObject(*map, at.Line ? static_cast<TGrObject *>(at.Line) : at.Label, shift_);
        view_.Repaint();
    }
    hit_ = at;
    if (button == Right)
        view_.ShowPopupMenu(point);
    if (changed)
        view_.Changed();
    else
        view_.Repaint();
}

// Opens the settings of whatever is under the point, in FindSelected's priority order.
void TMapEditor::DoubleClick(const QPoint &point)
{
    // Qt sends the double click in place of the second press: its release
    // belongs to it.
    ignoreRelease_ = true;
    if (IsClosingOrNotStarted() || drawingLine_)
        return;
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    const THit at = FindSelected(*map, point.x(), point.y());
    if (at.Device)
        view_.DeviceDoubleClick(at.Device);
    else if (at.Line)
        view_.ConfigureLine(at.Line);
    else if (at.Label)
        view_.ConfigureLabel(at.Label);
    view_.Repaint();
}

// nullopt means no hint applies right now (button held, line drawing, no map); an empty string
// means nothing is under the pointer.
std::optional<QString> TMapEditor::Hover(const QPoint &point) const
{
    const TMap *map = MapsUnit::CurrentMap();
    if (IsClosingOrNotStarted() || buttonDown_ || drawingLine_ || !map)
        return std::nullopt;
    return HintAt(*map, point.x(), point.y());
}

// Enters line drawing. The line itself is created by the first left release, and a right release
// before that cancels.
void TMapEditor::StartLine()
{
    drawingLine_ = true;
    waitFirstNode_ = true;
    line_ = nullptr;
    view_.Status(Msg(QStringLiteral("AddLine1")));
    if (TMap *map = MapsUnit::CurrentMap())
        TGrObjects(*map).ClearSelected();
    view_.Repaint();
}

// Removes the unfinished line from the map, clearing the found line first when it points there,
// and leaves drawing mode. It does nothing when no line is being drawn.
void TMapEditor::CancelLine()
{
    if (!drawingLine_)
        return;
    TMap *map = MapsUnit::CurrentMap();
    if (line_ && map) {
        for (auto it = map->Lines.begin(); it != map->Lines.end(); ++it) {
            if (it->get() == line_) {
                if (LineUnit::Found().Line == line_)
                    LineUnit::ClearFound();
                map->Lines.erase(it);
                break;
            }
        }
    }
    line_ = nullptr;
    drawingLine_ = false;
    waitFirstNode_ = false;
    view_.Repaint();
    view_.LineEnded();
}
