#include "InventoryStore.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryDatabaseUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryReceiveUnit.h"

#include <cstdio>

namespace InventoryStore {

void Start()
{
    DeviceClassUnit::RegisterDeviceClasses(false);
    // An unreadable file leaves the inventory read-only and says so in the
    // error list; the program runs on.
    InventoryConfigUnit::Init(InventoryConfigUnit::LocalHostName());
    InventoryReceiveUnit::SetReceivedTextHandler([](const QString &text, const QString &peer) {
        if (const TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text))
            std::fprintf(stderr, "Inventory of %s received from %s\n", qPrintable(record->HostName()),
                         qPrintable(peer));
    });
}

void Stop()
{
    InventoryReceiveUnit::SetReceivedTextHandler({});
    InventoryMergeUnit::StopSending();
    InventoryDatabaseUnit::StopAutomaticExport();
    InventoryDataUnit::InventoryDatas().Clear();
    InventoryConfigUnit::Destroy();
    DeviceClassUnit::ClearDeviceClasses();
}

} // namespace InventoryStore
