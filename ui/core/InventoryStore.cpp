#include "InventoryStore.h"

#include "DeviceClassUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryMergeUnit.h"

namespace InventoryStore {

void Start()
{
    DeviceClassUnit::RegisterDeviceClasses(false);
    // An unreadable file leaves the inventory read-only and says so in the
    // error list; the program runs on.
    InventoryConfigUnit::Init(InventoryConfigUnit::LocalHostName());
    // This computer's own collection gathers what the settings ask for.
    InventoryCollectUnit::InventoryFilters() = InventoryConfigUnit::Options().Filters;
}

void Stop()
{
    InventoryMergeUnit::StopSending();
    InventoryDatabaseUnit::StopAutomaticExport();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
}

} // namespace InventoryStore
