/*
 * Holds copies of map objects for cut, copy and paste, in a single function-local state that every
 * call shares. CopyToClipboard replaces the held copies with fresh copies of the current map's
 * selected objects. It also records that map's sequence number. PasteFromClipboard copies the held
 * objects once more into the current map, so the held copies survive any number of pastes. Each
 * paste renumbers device IDs that would clash and rebuilds bindings through an old-to-new ID
 * table. It then tells the main window and the map that they changed.
 */
#include "ClipboardUnit.h"

#include "DebugUnit.h"
#include "GrObjectsUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"

#include <QStringList>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using TObjects = std::vector<std::unique_ptr<TGrObject>>;

// The program's own clipboard: copies of map objects, never the system
// clipboard, and the map they were copied from, so that a paste knows
// whether bindings to devices left behind still name something.
struct TClipboardState {
    // Owned copies in the order they were taken; each is unselected and, for a copy, already
    // offset.
    TObjects Objects;
    int SourceMap = -1; // sequence number of the map copied from; -1 none
};

TClipboardState &g_state()
{
    static TClipboardState state;
    return state;
}

} // namespace

namespace ClipboardUnit {

void ClearClipboard()
{
    g_state().Objects.clear();
    g_state().SourceMap = -1;
}

void CopyToClipboard(bool cut)
{
    // Cleared first, so with no current map or nothing selected the clipboard ends up empty, with
    // SourceMap at -1.
    ClearClipboard();
    TClipboardState &state = g_state();
    if (TMap *map = MapsUnit::CurrentMap()) {
        TGrObjects all(*map);
        for (int i = 0, n = all.Count(); i < n; ++i) {
            const TGrObject *object = all.Get(i);
            if (!object->Selected)
                continue;
            std::unique_ptr<TGrObject> copy = object->NewCopy();
            copy->SetSelected(false);
            // A cut keeps the original position because the originals are about to be removed.
            if (!cut)
                copy->Move(10, 10);
            state.Objects.push_back(std::move(copy));
        }
        // Set even when nothing was selected, though an empty clipboard is never pasted.
        state.SourceMap = map->SeqNo;
    }
    // Called on every path, so Paste enabling follows the new clipboard contents.
    if (IMainWindow *window = MapHooks::MainWindow())
        window->UpdateActionsState();
}

void PasteFromClipboard()
{
    TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return;
    const TObjects &objects = g_state().Objects;
    if (objects.empty())
        return;
    // Decides below whether bindings to devices that were not copied survive.
    const bool sameMap = g_state().SourceMap == map->SeqNo;

    TGrObjects all(*map);
    all.ClearSelected();
    // Clipboard ID -> ID on the map.
    std::unordered_map<int, int> newIDs;
    std::vector<TDevice *> pasted;
    for (const auto &object : objects) {
        // The clipboard object stays where it is; only this new copy goes to the map.
        std::unique_ptr<TGrObject> copy = object->NewCopy();
        copy->SetSelected(true);
        auto *device = dynamic_cast<TDevice *>(copy.get());
        if (device) {
            const int id = device->ID;
            // A negative ID or one the map already holds gets a fresh one. Example: clipboard IDs
            // 3 and 7, map holding 3 with NextID 5. Device 3 becomes 5 and NextID becomes 6.
            // Device 7 keeps its ID and NextID becomes 8.
            if (id < 0 || map->Devices.FindByID(id)) {
                device->ID = map->Devices.NewID();
            } else if (id >= map->Devices.NextID) {
                // The IDs given later must pass the one kept.
                map->Devices.NextID = id == INT_MAX ? INT_MAX : id + 1;
            }
            // Only non-negative clipboard IDs go into the table, since negative ones can never be
            // a binding target.
            if (id >= 0)
                newIDs[id] = device->ID;
            pasted.push_back(device);
        }
        all.Add(std::move(copy));
        // FindByID searches the sorted list, so the order must be restored before the next
        // device's clash check.
        if (device)
            map->Devices.Sort();
    }

    // A second pass, because a binding may point at a device later in the clipboard that had no
    // map ID yet during the first pass.
    for (TDevice *device : pasted) {
        QStringList ids;
        for (int id : device->BindedDevices) {
            const auto to = newIDs.find(id);
            if (to != newIDs.end())
                ids.append(QString::number(to->second));
            else if (sameMap)
                ids.append(QString::number(id));
        }
        // Rebuilt as text, so LinkBinded re-validates it: IDs missing from the map and
        // self-bindings are dropped.
        device->Binded = ids.join(QLatin1Char(';'));
        device->LinkBinded(map->Devices);
        device->Update();
    }
    // False: recomputed states after a paste raise no notifications.
    map->Devices.UpdateBindedStates(false);

    if (IMainWindow *window = MapHooks::MainWindow())
        window->OnGroupOrDeviceChanged();
    MapHooks::LinkNotifications();
    map->OnChanged();
}

bool CanPaste() { return !g_state().Objects.empty(); }

int Count() { return static_cast<int>(g_state().Objects.size()); }

const TGrObject *Get(int index)
{
    const TObjects &objects = g_state().Objects;
    // Out-of-range indexes, negative ones included, give nullptr rather than failing.
    return index >= 0 && index < Count() ? objects[static_cast<size_t>(index)].get() : nullptr;
}

void Destroy()
{
    // The trace tag is written before the copies are freed.
    Trace("CU.DDestroy");
    ClearClipboard();
}

} // namespace ClipboardUnit
