/*
 * Gives the inventory's collection control a view of the current map and installs the inventory
 * command. mapTypes collects the map's distinct device types, leaving out PollMode 1, in
 * first-seen order. MapTypes and MarkTypeUsed both index that same list, so an index from MapTypes
 * names the same type only while the map's devices are unchanged. MapComputers lists devices whose
 * type is marked used and that have an address.
 */
#include "InventoryAction.h"
#include "DebugUnit.h"

#include "CollectionControl.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"
#include "DevicePopup.h"
#include "InventoryConfigUnit.h"
#include "InventoryOptionsDialog.h"
#include "InventoryWindow.h"
#include "MainCore.h"
#include "MapsUnit.h"
#include "SearchUnit.h"

#include <QWidget>

namespace {

// The device types the open map's devices use that can stand for a computer:
// a type whose state is taken from bound devices cannot.
std::vector<TGroup *> mapTypes()
{
    std::vector<TGroup *> types;
    const TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return types;
    // std::find keeps each type once, in the order it first appears among map->Devices; devices
    // without a type are skipped.
    for (TDevice *d : map->Devices) {
        TGroup *g = d->Group;
        if (g && g->PollMode != 1 && std::find(types.begin(), types.end(), g) == types.end())
            types.push_back(g);
    }
    return types;
}

} // namespace

namespace InventoryAction {

std::vector<CollectionControl::TDeviceType> MapTypes()
{
    std::vector<CollectionControl::TDeviceType> out;
    for (const TGroup *g : mapTypes())
        out.push_back({g->Name, g->UseInInventoryControl});
    return out;
}

void MarkTypeUsed(int index, bool used)
{
    // The list is recomputed rather than kept, so the index is matched against the map as it is
    // now; an index out of range is ignored.
    const std::vector<TGroup *> types = mapTypes();
    if (index >= 0 && index < int(types.size()))
        types[size_t(index)]->UseInInventoryControl = used;
}

std::vector<InventoryMergeUnit::TMapComputer> MapComputers()
{
    std::vector<InventoryMergeUnit::TMapComputer> out;
    const TMap *map = MapsUnit::CurrentMap();
    if (!map)
        return out;
    for (TDevice *d : map->Devices) {
        const TGroup *g = d->Group;
        // The mapTypes filter, plus the type's inventory mark and a non-empty address.
        if (g && g->PollMode != 1 && g->UseInInventoryControl && !d->Address.isEmpty())
            out.push_back({d->GetFullCaption(), d->Address});
    }
    return out;
}

bool SelectOnMap(TQuorvelMainCore &core, const QStringList &addresses)
{
    // The first device found for any of the addresses; on false the selection is left unchanged.
    TDevice *device = SearchUnit::GetDeviceByAddresses(addresses);
    if (!device)
        return false;
    core.SuperSelectDevice(device);
    return true;
}

bool OpenOptions(QWidget *parent, int page)
{
    Trace("IA.OOOpenOptions");
    // A page of 0 or less keeps LastInvPage, so the dialog opens on the page last shown.
    if (page > 0)
        InventoryConfigUnit::Options().LastInvPage = page;
    return InventoryOptionsDialog::ChangeData(parent);
}

void ShowFor(QWidget *window, TDevice *device)
{
    Trace("IA.SFShowFor");
    // device must not be null, since its address is read directly.
    InventoryWindowUnit::ShowInventoryData(window, device->Address);
}

void Install(QWidget *window, const std::function<void(const QString &, ActionsUnit::THandler)> &set)
{
    set(QStringLiteral("actInventory"), [window] { InventoryWindowUnit::ShowInventoryData(window); });
}

} // namespace InventoryAction
