#include "InventoryHistory.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"

namespace {

bool softwarePasses(const TInvEvent &e, const TInventoryOptions &o)
{
    if (!o.HistorySoftware)
        return false;
    const bool added = e.EventType == ietAdded;
    if (!(added ? o.HistoryInstallations : o.HistoryUninstallations))
        return false;
    return !o.OnlyUndesirableSoftware || InventoryConfigUnit::IsSoftwareBad(added ? e.NewValue : e.OldValue);
}

} // namespace

bool TInvEvent::UpdateCanDisplay()
{
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    switch (SourceType) {
    case istUserName:
        CanDisplay = o.HistoryUserName;
        break;
    case istWindows:
        CanDisplay = o.HistoryWindows;
        break;
    case istIPAddresses:
        CanDisplay = o.HistoryIPAddresses;
        break;
    case istMACAddresses:
        CanDisplay = o.HistoryMACAddresses;
        break;
    case istDiskSpace:
        CanDisplay = o.HistoryTotalSpace;
        break;
    case istHardware: {
        const TDeviceClass *c = DeviceClassUnit::FindDeviceClass(HardwareClass);
        CanDisplay = c && c->InHistory && !InventoryConfigUnit::IsHardwareException(OldValue) &&
                     !InventoryConfigUnit::IsHardwareException(NewValue);
        break;
    }
    case istSoftware:
        CanDisplay = softwarePasses(*this, o);
        break;
    default:
        CanDisplay = false;
    }
    return CanDisplay;
}

int TInvEvents::AddNew(quint8 eventType, quint8 sourceType, const QString &oldValue, const QString &newValue,
                       const QString &hardwareClass)
{
    auto e = std::make_unique<TInvEvent>();
    e->EventType = eventType;
    e->SourceType = sourceType;
    e->OldValue = oldValue;
    e->NewValue = newValue;
    e->HardwareClass = hardwareClass;
    Add(std::move(e));
    return Count() - 1;
}

bool TInvEvents::UpdateCanDisplay()
{
    CanDisplay = false;
    for (TInvEvent *e : *this) {
        if (e->UpdateCanDisplay())
            CanDisplay = true;
    }
    return CanDisplay;
}

void TInvHistory::UpdateCanDisplay()
{
    for (TInvEvents *c : *this)
        c->UpdateCanDisplay();
}

bool TInvHistory::DeleteOld()
{
    const int keep = InventoryConfigUnit::Options().NumberOfEventsToRemember;
    bool dropped = false;
    while (Count() > keep && Count() > 0) {
        Delete(Count() - 1);
        dropped = true;
    }
    if (dropped)
        Truncated = true;
    return dropped;
}
