#pragma once
// What the main window's core needs from a window.
#include "MainWindowHooks.h"
#include "PlacementUnit.h"

#include <QString>
#include <QStringList>

#include <QList>
#include <QPoint>

class TDevice;
class TMap;
class TTrayModel;

// One tab of an open map.
struct TMapTab {
    int SeqNo = -1;
    QString Caption;
    // 0 plain, 1 edit mode, 2 unsaved changes; plus 3 for the current map.
    int Picture = 0;
};

// View work the core hands to the window: the desktop window implements it,
// headless runs use a view without a window.
class IMainView {
public:
    virtual ~IMainView() = default;
    // The units whose state lives in widgets.
    virtual void InitErrorIndicator() = 0;
    virtual void DestroyErrorIndicator() = 0;
    // The message table followed by the texts of every window class.
    virtual QStringList CurrentLngList() = 0;

    virtual void ShowAppMainForm() = 0;
    virtual void MinimizeMainForm() = 0;
    virtual void Status(const QString &text) = 0;
    virtual void SetMapCaption(const QString &fileName) = 0;
    // Starts closing the window (whose close event asks the core); false when
    // there is no window to close.
    virtual bool CloseWindow() = 0;
    // Rejects open modal dialogs and pop-ups before a close request runs.
    virtual void DismissModals() = 0;
    // The window's place on the desktop, from and into the "Window" record.
    // A view without a window leaves the record as it was read.
    virtual void ApplyPlacement(const TFormPlacement &) {}
    virtual void ReadPlacement(TFormPlacement &) {}
    // The tool bars take their saved layout (after the window's place).
    virtual void InitToolBars() {}

    // The tray. Without a tray on the desktop the model is never shown, and
    // a window minimised "to the tray" goes to the task bar instead.
    virtual bool TrayAvailable() const { return false; }
    virtual void ShowTray(const TTrayModel &) {}
    virtual void ShowBalloon(const QString &, const QString &) {}
    // Opens the share watcher's window (a pop-up alert); no window, nothing.
    virtual void ShowShareWatcher() {}
    // Hides the window into the tray.
    virtual void HideToTray() {}
    // The window title and the tray hint.
    virtual void SetTitle(const QString &) {}
    // The status timer runs while the window is shown.
    virtual void ArmStatusTimer(bool) {}
    // Probe results: one device's picture (addressIndex -1) or the square of
    // one of its extra addresses on the current map, or every device.
    virtual void RepaintDevice(const TMap &, const TDevice &, int) {}
    virtual void RepaintDeviceWindow() {}
    // A device or one of its extra addresses changed state (or the device
    // had its first result), on any map: a log line where nobody sees a map.
    virtual void DeviceStateChanged(const TDevice &, int) {}

    // The map view: the current map changed (its remembered scroll position
    // comes with it), the tabs of the open maps, a device to point out.
    virtual void MapSwitched(const QPoint &) {}
    virtual QPoint ScrollPosition() const { return {}; }
    virtual void UpdateMapsTabs(const QList<TMapTab> &) {}
    virtual void SuperSelectDevice(TDevice *, bool) {}
    // The mode of the current map (view or edit) and the recent-maps menu.
    virtual void ShowViewEditMode(bool) {}
    virtual void UpdateRecentMaps(const QStringList &) {}
    // The commands' enabled states follow the current map.
    virtual void UpdateActionsState() {}
};
