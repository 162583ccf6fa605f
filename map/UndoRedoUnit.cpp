#include "UndoRedoUnit.h"

#include "DebugUnit.h"
#include "GrObjectsUnit.h"
#include "MainWindowHooks.h"
#include "MapIndexUnit.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Whether a stored copy still shows the object: everything Assign copies
// except what comes from outside the drawing (probe results, notification
// rules, the type object, which are taken afresh on restore). A field that
// Assign copies and these leave out would be shared stale: an edit of only
// that field would then redo to the old value.
bool sameAddresses(const TAddresses &a, const TAddresses &b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TAddress &x = *a.Get(i);
        const TAddress &y = *b.Get(i);
        if (x.Address != y.Address || x.X != y.X || x.Y != y.Y)
            return false;
    }
    return true;
}

bool sameDevice(const TDevice &a, const TDevice &b)
{
    return a.Selected == b.Selected && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
           a.Height == b.Height && a.CaptionLeft == b.CaptionLeft && a.CaptionTop == b.CaptionTop &&
           a.CaptionWidth == b.CaptionWidth && a.CaptionHeight == b.CaptionHeight && a.GroupID == b.GroupID &&
           a.ID == b.ID && a.Name == b.Name && a.Caption == b.Caption && a.Address == b.Address &&
           a.Hint == b.Hint && a.Image == b.Image && a.MapFile == b.MapFile && a.Port == b.Port &&
           a.UserName == b.UserName && a.Params == b.Params && a.BindedDevices == b.BindedDevices &&
           a.ShowAsBinded == b.ShowAsBinded && a.SuspendPing == b.SuspendPing &&
           a.StoredPassword() == b.StoredPassword() && a.Password() == b.Password() &&
           sameAddresses(a.Addresses, b.Addresses);
}

bool sameLine(const TPolyLine &a, const TPolyLine &b)
{
    if (a.Selected != b.Selected || a.ActiveNode != b.ActiveNode || a.Color != b.Color || a.Style != b.Style ||
        a.Thickness != b.Thickness || a.Length != b.Length || a.CabiningDate != b.CabiningDate ||
        a.Hint != b.Hint || a.TypeID != b.TypeID || a.NodeCount() != b.NodeCount())
        return false;
    for (int i = 0; i < a.NodeCount(); ++i) {
        const TNode &x = *a.GetNode(i);
        const TNode &y = *b.GetNode(i);
        if (x.X != y.X || x.Y != y.Y || x.Marked != y.Marked)
            return false;
    }
    return true;
}

bool sameLabel(const TGrLabel &a, const TGrLabel &b)
{
    return a.Selected == b.Selected && a.Left == b.Left && a.Top == b.Top && a.Width == b.Width &&
           a.Height == b.Height && a.Text == b.Text && a.Font == b.Font && a.AutoSize == b.AutoSize &&
           a.HAlign == b.HAlign && a.VAlign == b.VAlign && a.Brush == b.Brush && a.BrushColor == b.BrushColor &&
           a.Shadow == b.Shadow && a.Frame == b.Frame && a.FrameColor == b.FrameColor &&
           a.Thickness == b.Thickness;
}

// What a device had from probing, kept across a restore.
struct TProbeState {
    bool Alive = false;
    QString StatusText;
    quint8 NotifyState = 0;
    TAddresses Addresses;
};

void applyProbeState(TDevice &device, const TProbeState &state)
{
    device.Alive = state.Alive;
    device.StatusText = state.StatusText;
    device.NotifyState = state.NotifyState;
    for (TAddress *address : device.Addresses) {
        for (const TAddress *was : state.Addresses) {
            if (address->Address.compare(was->Address, Qt::CaseInsensitive) == 0) {
                address->Alive = was->Alive;
                address->StatusText = was->StatusText;
                break;
            }
        }
    }
}

} // namespace

// ------------------------------------------------------------------ snapshot

TUndo::TUndo(const TMap &map, const TUndo *previous)
{
    objects_.reserve(size_t(map.Devices.Count()) + map.Lines.size() + map.GrLabels.size());

    for (const TDevice *device : map.Devices) {
        const std::shared_ptr<const TGrObject> *was = previous ? previous->storedDevice(device->ID) : nullptr;
        if (was && sameDevice(*device, static_cast<const TDevice &>(**was))) {
            objects_.push_back(*was);
            continue;
        }
        std::unique_ptr<TGrObject> copy = device->NewCopy();
        static_cast<TDevice &>(*copy).Binded = device->GetBindedIDs();
        objects_.push_back(std::move(copy));
    }
    devices_ = map.Devices.Count();

    // Lines and labels have no identity of their own: the one at the same
    // place in the list is the candidate.
    const auto shareOrCopy = [this, previous](const auto &list, int prevFirst, int prevCount, auto same) {
        for (size_t i = 0; i < list.size(); ++i) {
            const auto &object = *list[i];
            if (previous && int(i) < prevCount) {
                const std::shared_ptr<const TGrObject> &was = previous->objects_[size_t(prevFirst) + i];
                if (same(object, static_cast<decltype(object)>(*was))) {
                    objects_.push_back(was);
                    continue;
                }
            }
            objects_.push_back(object.NewCopy());
        }
    };
    const int prevLines = previous ? previous->lines_ : 0;
    const int prevLabels = previous ? previous->Count() - previous->devices_ - previous->lines_ : 0;
    shareOrCopy(map.Lines, previous ? previous->devices_ : 0, prevLines, sameLine);
    lines_ = int(map.Lines.size());
    shareOrCopy(map.GrLabels, previous ? previous->devices_ + prevLines : 0, prevLabels, sameLabel);
}

const std::shared_ptr<const TGrObject> *TUndo::storedDevice(int id) const
{
    // The devices are stored in ID order, as the map holds them.
    const auto end = objects_.begin() + devices_;
    const auto at = std::lower_bound(objects_.begin(), end, id, [](const auto &object, int key) {
        return static_cast<const TDevice &>(*object).ID < key;
    });
    return at != end && static_cast<const TDevice &>(**at).ID == id ? &*at : nullptr;
}

const TGrObject *TUndo::Get(int index) const
{
    return index >= 0 && index < Count() ? objects_[size_t(index)].get() : nullptr;
}

void TUndo::Restore(TMap &map) const
{
    MapIndex::Touch();
    std::unordered_map<int, TProbeState> probed;
    probed.reserve(size_t(map.Devices.Count()));
    for (const TDevice *d : map.Devices)
        probed[d->ID] = {d->Alive, d->StatusText, d->NotifyState, d->Addresses};

    TGrObjects objects(map);
    objects.FreeItems();
    for (const auto &stored : objects_)
        objects.Add(stored->NewCopy());
    map.Devices.Sort();

    for (TDevice *device : map.Devices) {
        // The type is looked up again: the one the copy was made with may
        // have been replaced since.
        device->LinkGroup();
        device->LinkBinded(map.Devices);
        const auto was = probed.find(device->ID);
        if (was != probed.end())
            applyProbeState(*device, was->second);
    }
    map.Devices.UpdateBindedStates(false);
    // A snapshot may have been taken before the names were measured (the
    // start-up map's first one is): the boxes are laid out afresh from where
    // each device stands, as its picture and name are now.
    for (TDevice *device : map.Devices)
        device->UpdateCaptionRect();
}

// ----------------------------------------------------------------------- map

bool TMap::NeedSave() const { return UndoList && UndoPos > 0 && UndoPos < UndoList->Count(); }

void TMap::OnChanged()
{
    // Whatever the edit did, the grid of what lies where follows.
    MapIndex::Touch();
    if (IsClosing())
        return;
    if (!UndoList)
        UndoList = std::make_unique<TUndoList>();
    while (UndoList->Count() > UndoPos + 1)
        UndoList->Delete(UndoList->Count() - 1);
    UndoList->Add(std::make_unique<TUndo>(*this, UndoList->Get(UndoPos)));
    UndoPos = UndoList->Count() - 1;
    if (MapsUnit::CurrentMap() == this)
        UndoRedoUnit::UpdateEnabled();
}

// ------------------------------------------------------------------ routines

namespace UndoRedoUnit {

namespace {

// Puts the map at snapshot pos and lets the rest of the program follow.
void stepTo(TMap &map, int pos)
{
    map.UndoPos = pos;
    map.UndoList->Get(pos)->Restore(map);
    UpdateEnabled();
    if (IMainWindow *window = MapHooks::MainWindow())
        window->OnGroupOrDeviceChanged();
    MapHooks::LinkNotifications();
}

} // namespace

TUndoList *UndoList()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return nullptr;
    if (!map->UndoList)
        map->UndoList = std::make_unique<TUndoList>();
    return map->UndoList.get();
}

void OnChanged()
{
    if (TMap *map = MapsUnit::CurrentMap())
        map->OnChanged();
}

bool CanUndo()
{
    const TMap *map = MapsUnit::CurrentMap();
    return map && map->NeedSave();
}

bool CanRedo()
{
    const TMap *map = MapsUnit::CurrentMap();
    return map && map->UndoList && map->UndoPos >= 0 && map->UndoPos < map->UndoList->Count() - 1;
}

void Undo()
{
    if (CanUndo())
        stepTo(*MapsUnit::CurrentMap(), MapsUnit::CurrentMap()->UndoPos - 1);
}

void Redo()
{
    if (CanRedo())
        stepTo(*MapsUnit::CurrentMap(), MapsUnit::CurrentMap()->UndoPos + 1);
}

void Clear()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    map->UndoList.reset();
    map->UndoPos = -1;
    map->OnChanged();
}

void UpdateEnabled()
{
    if (IMainWindow *window = MapHooks::MainWindow())
        window->UpdateActionsState();
}

void Init()
{
    Trace("URU.IInit");
    OnChanged();
}

} // namespace UndoRedoUnit
