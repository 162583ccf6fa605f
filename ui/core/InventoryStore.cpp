#include "InventoryStore.h"

#include "DebugUnit.h"
#include "DeviceClassUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryWindowModel.h"
#include "TextExportUnit.h"

namespace InventoryStore {

void Start()
{
    Trace("IS.SStart");
    DeviceClassUnit::RegisterDeviceClasses(false);
    // An unreadable file leaves the inventory read-only and says so in the
    // error list; the program runs on.
    InventoryConfigUnit::Init(InventoryConfigUnit::LocalHostName());
    // A run that stops may still be writing its last files.
    InventoryDataUnit::WaitForStoppingRun();
    // Saves cut short by a kill leave their files aside; none can be ours yet.
    InventoryDataUnit::RemoveStaleTemporaries(QDateTime::currentDateTime());
    // This computer's own collection gathers what the settings ask for.
    InventoryCollectUnit::InventoryFilters() = InventoryConfigUnit::Options().Filters;
}

void SendOwnInventory()
{
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    if (!o.Send || o.Addresses.isEmpty())
        return;
    InventoryCollectUnit::CollectInventory();
    const TInventory *own = InventoryCollectUnit::LocalInventory();
    if (!own)
        return;
    QString text;
    own->SaveToText(text);
    InventoryMergeUnit::ProcessInventoryStr(text);
    InventoryMergeUnit::SendInventory(text, o.Addresses);
}

void Stopping()
{
    InventoryDataUnit::ClaimStoreForStop();
}

void Stop()
{
    Trace("IS.SStop");
    InventoryMergeUnit::StopSending();
    // Files of merged inventories still on their way are written first.
    InventoryMergeUnit::StopMerging();
    TextExportUnit::FinishWebSiteWrites();
    InventoryDatabaseUnit::StopAutomaticExport();
    // The last file is written: a run starting now may read the store.
    InventoryDataUnit::ReleaseStore();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    // This computer's collected inventory points into the class table: it
    // goes with it, or a later start would write it through freed classes.
    InventoryWindowModel::ForgetLocalInventory();
    InventoryCollectUnit::FreeLocalInventory();
    DeviceClassUnit::ClearDeviceClasses();
}

} // namespace InventoryStore
