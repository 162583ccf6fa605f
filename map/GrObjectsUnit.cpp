/*
 * Presents one map's devices, lines and labels as a single indexed list: devices first, then
 * lines, then labels. The map is either the one fixed at construction or whichever map is current,
 * looked up again on every call, so an index is only meaningful while the same map stays current.
 * Adding routes an object to its list by class, and the selection helpers walk the whole list.
 */
#include "GrObjectsUnit.h"

#include "MapsUnit.h"

#include <algorithm>

TMap *TGrObjects::Map() const { return fixed_ ? fixed_ : MapsUnit::CurrentMap(); }

int TGrObjects::Count() const
{
    const TMap *map = Map();
    return map ? map->Devices.Count() + int(map->Lines.size()) + int(map->GrLabels.size()) : 0;
}

// Example with 3 devices and 2 lines: index 4 is Lines[1] and index 5 is GrLabels[0].
TGrObject *TGrObjects::Get(int index) const
{
    const TMap *map = Map();
    if (!map || index < 0)
        return nullptr;
    const int devices = map->Devices.Count();
    if (index < devices)
        return map->Devices.Get(index);
    index -= devices;
    const int lines = int(map->Lines.size());
    if (index < lines)
        return map->Lines[size_t(index)].get();
    index -= lines;
    Q_ASSERT_X(index < int(map->GrLabels.size()), "TGrObjects::Get", "index past the last object");
    return index < int(map->GrLabels.size()) ? map->GrLabels[size_t(index)].get() : nullptr;
}

namespace {

// Hands the object over as its own class when it is one.
template <class T>
std::unique_ptr<T> takeAs(std::unique_ptr<TGrObject> &object)
{
    if (!dynamic_cast<T *>(object.get()))
        return nullptr;
    return std::unique_ptr<T>(static_cast<T *>(object.release()));
}

} // namespace

// A device is appended without sorting. With no map, or an object of none of the three classes,
// nullptr is returned and the object is destroyed with the parameter.
TGrObject *TGrObjects::Add(std::unique_ptr<TGrObject> object)
{
    TMap *map = Map();
    if (!map || !object)
        return nullptr;
    if (auto device = takeAs<TDevice>(object))
        return map->Devices.Add(std::move(device));
    if (auto line = takeAs<TPolyLine>(object)) {
        map->Lines.push_back(std::move(line));
        return map->Lines.back().get();
    }
    if (auto label = takeAs<TGrLabel>(object)) {
        map->GrLabels.push_back(std::move(label));
        return map->GrLabels.back().get();
    }
    return nullptr;
}

// Stops at the first selected object.
bool TGrObjects::SelectionExist() const
{
    for (int i = 0, n = Count(); i < n; ++i) {
        if (Get(i)->Selected)
            return true;
    }
    return false;
}

// A found line or label that belongs to this map is forgotten before the lists are emptied, so the
// record never points at a freed object; a record for another map is kept.
void TGrObjects::FreeItems()
{
    TMap *map = Map();
    if (!map)
        return;
    const auto holds = [](const auto &list, const auto *object) {
        return std::any_of(list.begin(), list.end(), [object](const auto &item) { return item.get() == object; });
    };
    if (holds(map->Lines, LineUnit::Found().Line))
        LineUnit::ClearFound();
    if (holds(map->GrLabels, GrLabelUnit::Found().Label))
        GrLabelUnit::Found() = GrLabelUnit::TFound();
    map->Devices.Clear();
    map->Lines.clear();
    map->GrLabels.clear();
}

void TGrObjects::ClearSelected()
{
    for (int i = 0, n = Count(); i < n; ++i)
        Get(i)->SetSelected(false);
}

// Clears the selection for this guard's lifetime and reselects the same objects on destruction, by
// raw pointer, so those objects must outlive the guard.
TSelectionHidden::TSelectionHidden(TMap &map)
{
    TGrObjects objects(map);
    for (int i = 0, n = objects.Count(); i < n; ++i) {
        TGrObject *o = objects.Get(i);
        if (o->Selected) {
            selected_.push_back(o);
            o->SetSelected(false);
        }
    }
}

TSelectionHidden::~TSelectionHidden()
{
    for (TGrObject *o : selected_)
        o->SetSelected(true);
}

// Passing nullptr clears the selection of every object.
void TGrObjects::SelectObject(TGrObject *object)
{
    if (object)
        object->SetSelected(true);
    for (int i = 0, n = Count(); i < n; ++i) {
        TGrObject *other = Get(i);
        if (other != object)
            other->SetSelected(false);
    }
}
