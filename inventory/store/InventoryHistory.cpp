/*
 * Keeps the change events one merge found and decides which of them pass the inventory history
 * filters. Each event passes or fails on its own in TInvEvent::UpdateCanDisplay and stores the
 * result in its CanDisplay. A collection is shown when at least one of its events passes, and
 * TInvHistory re-checks every collection. Names and icons come from a table indexed by source
 * type, except for hardware events, which use their device class. DeleteOld trims the history to
 * the configured length.
 */
#include "InventoryHistory.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "LanguageUnit.h"

#include <iterator>

namespace {

// A change counts as an uninstallation here. With OnlyUndesirableSoftware set, an addition is
// judged by its new value, while a removal or change is judged by its old value.
bool softwarePasses(const TInvEvent &e, const TInventoryOptions &o)
{
    if (!o.HistorySoftware)
        return false;
    const bool added = e.EventType == ietAdded;
    if (!(added ? o.HistoryInstallations : o.HistoryUninstallations))
        return false;
    return !o.OnlyUndesirableSoftware || InventoryConfigUnit::IsSoftwareBad(added ? e.NewValue : e.OldValue);
}

struct TSourceType {
    const char *Name;
    // Language key of the field's name.
    const char *Comment;
    int Icon;
};

// By source type; hardware events take their device class's caption and
// picture instead.
constexpr TSourceType g_sourceTypes[] = {
    {"UserName", "TXTUserName", 21},   {"Windows", "TXTWindowsName", 22}, {"IP", "TXTIPAddresses", 23},
    {"MAC", "TXTMACAddresses", 24},    {"Space", "TXTDiskTotal", 6},      {"Hardware", nullptr, -1},
    {"Software", "TXTSoftware", 25},
};

const TSourceType *sourceType(quint8 type)
{
    // Types 0 to 6 index the table. Any other value, such as 7, gives nullptr, so callers return
    // an empty string or -1.
    return type < std::size(g_sourceTypes) ? &g_sourceTypes[type] : nullptr;
}

} // namespace

QString SourceTypeToStr(quint8 type)
{
    const TSourceType *t = sourceType(type);
    return t ? QLatin1String(t->Name) : QString();
}

QString TInvEvent::GetCaption() const
{
    switch (EventType) {
    case ietAdded:
        return NewValue;
    case ietRemoved:
        return OldValue;
    default:
        // For example, old "A" and new "B" give "A" <=> "B", with the quotes.
        return QLatin1Char('"') + OldValue + QStringLiteral("\" <=> \"") + NewValue + QLatin1Char('"');
    }
}

QString TInvEvent::GetTypeComment() const
{
    if (SourceType == istHardware) {
        const TDeviceClass *c = DeviceClassUnit::FindDeviceClass(HardwareClass);
        return c ? c->Caption : QString();
    }
    const TSourceType *t = sourceType(SourceType);
    // The Hardware entry's null Comment is never reached, because that type returns above.
    return t ? Msg(QLatin1String(t->Comment)) : QString();
}

int TInvEvent::GetIcon() const
{
    if (SourceType == istHardware) {
        const TDeviceClass *c = DeviceClassUnit::FindDeviceClass(HardwareClass);
        return c ? c->ImageIndex : -1;
    }
    const TSourceType *t = sourceType(SourceType);
    return t ? t->Icon : -1;
}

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
        // The event is hidden when its class is unknown or kept out of history, or when either
        // value is a hardware exception.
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
    // The loop has no early exit, so every event's own flag is refreshed.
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
    // Dropping from the end removes the oldest collections. With keep 3 and 5 collections, indexes
    // 4 and 3 go. The Count() > 0 test ends the loop when keep is negative.
    while (Count() > keep && Count() > 0) {
        Delete(Count() - 1);
        dropped = true;
    }
    // Truncated is only ever set here, never cleared.
    if (dropped)
        Truncated = true;
    return dropped;
}
