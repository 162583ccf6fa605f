#pragma once
// The map model sits below the main window, the probe unit's name cache and
// the notification rules, yet has to reach them: each is a small interface or
// hook declared here and installed by the higher unit at start-up. With
// nothing installed every call is a harmless no-op, so the model works on its
// own in tools and tests.
#include "Join.h"
#include "SubscriberList.h"
#include "TextMeasurer.h"

#include <QString>
#include <functional>
#include <memory>

class TDevice;
class TMap;

// The maps-server client of one map (master copies, the edit lock and the
// write-through of saves), made by the publishing unit for every map and
// owned by it. Without a factory a map has none and edits freely.
class IMapServerClient {
public:
    virtual ~IMapServerClient() = default;
    // Looks for a newer master copy in the background; the answer comes later.
    virtual void CheckMapForUpdate() = 0;
    // True when editing may start (the master is locked, or none takes part).
    virtual bool LockMapFile() = 0;
    // After each successful save: true when nothing had to be written or the
    // master copy took the map.
    virtual bool SaveMapFile() = 0;
    virtual void UnlockMapFile() = 0;
    // The user's command: check now and offer a newer master copy.
    virtual void UpdateTheMap() = 0;
    // From the main window's status timer: keeps a held connection alive.
    virtual void Noop() = 0;
    // The map takes part: a master copy may exist for it.
    virtual bool HasMaster() const = 0;
};

// The single main window, as the model sees it.
class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // Refresh after devices or device types were edited.
    virtual void OnGroupOrDeviceChanged() = 0;
    virtual void SuperSelectDevice(TDevice *device) = 0;
    virtual void Status(const QString &text) = 0;
    virtual void DrawOnBitmap() = 0;
    virtual void UpdateActionsState() = 0;
    // The tray icon shows the present state again (after a dispatch).
    virtual void UpdateTrayIcon() {}
    // A notification asks for the tray icon's animation; it runs until the
    // window is shown.
    virtual void AnimateTrayIcon() {}
};

namespace MapHooks {

// The main window, or the headless core in its place; the core's wiring
// installs it.
extern TJoin<IMainWindow> Window;
IMainWindow *MainWindow();

// Captions and labels are measured with this; nullptr goes back to the
// program's real measurer (the font's own metrics).
void SetTextMeasurer(ITextMeasurer *measurer);
ITextMeasurer &TextMeasurer();

// The dotted IPv4 text of an address from the name cache (the address itself
// when the cache does not know it); empty while the cache is not running.
// The core's wiring installs it.
extern TJoin<QString(const QString &name)> ResolveHook;
QString ResolvedIP(const QString &name);

// A device's state just changed: notification evaluation, publishing and
// the share watcher subscribe; NotifyProcess tells every subscriber.
using TStateSubscribers = TSubscriberList<TDevice *>;
TStateSubscribers &StateChanged();
void NotifyProcess(TDevice *device);

// A probe cycle ended together with the confirming cycles it needed (no
// device is left under verification): the notification dispatch subscribes.
using TCycleSubscribers = TSubscriberList<>;
TCycleSubscribers &CycleFinished();
void NotifyCycleFinished();

// Whether two addresses name the same host, as the name cache judges it
// (equal after resolution; the local host's aliases are one). Without the
// cache: both non-empty and equal ignoring letter case.
// The core's wiring installs it.
extern TJoin<bool(const QString &a, const QString &b)> CompareAddressesHook;
bool CompareAddresses(const QString &a, const QString &b);

// Attaches the notification rules to the devices of the open maps again,
// after devices were replaced (undo, redo, paste).
// The core's wiring installs it.
extern TJoin<void()> LinkNotificationsHook;
void LinkNotifications();

// Makes the maps-server client of a new map; the core's wiring installs it
// through MapsServer::Install.
using TMapServerFactory = std::function<std::unique_ptr<IMapServerClient>(TMap &map)>;
extern TJoin<std::unique_ptr<IMapServerClient>(TMap &map)> MapServerFactory;
std::unique_ptr<IMapServerClient> MakeMapServer(TMap &map);

} // namespace MapHooks
