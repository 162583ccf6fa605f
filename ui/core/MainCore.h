#pragma once
// The main window without its widgets: the start/close flags, the order in
// which the units come up and go down, the close query, the window messages
// and the service controls. The desktop window and the headless run share it
// and differ only in the IMainView they give it.
#include "Join.h"
#include "MainView.h"
#include "SettingsNotice.h"
#include "PingCycle.h"
#include "TrayModel.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class MsgTransportServer;
class TInventoryAccessServer;
class TVersionCheck;

// The window title: the product name and the map's file name.
QString MainTitle(const QString &mapFileName);

class TQuorvelMainCore : public QObject, public IMainWindow, private IPingCycleHost
{
    Q_OBJECT
public:
    // headless: no window can be shown (the service, "--headless").
    TQuorvelMainCore(IMainView *view, bool headless, QObject *parent = nullptr);
    ~TQuorvelMainCore() override;

    // Where the message socket goes; empty (the default) is the user's run folder.
    void SetRunFolder(const QString &folder) { runFolder_ = folder; }

    // Brings the units up in their fixed order and opens the first map. False
    // when the run ends here ("/updatelng").
    bool FormCreate();
    // The exit status of a run that ended in FormCreate: 1 when "/updatelng"
    // could not write a file or was stopped before its end, else 0.
    int EndCode() const { return endCode_; }
    // The close query: true when the window may close; the units were then
    // torn down in their fixed order and Finished was emitted.
    bool FormCloseQuery();

    // One window message; the answer goes back to the sender.
    qint64 HandleMessage(quint32 msg, quint64 wParam, qint64 lParam);

    // The Exit command of the tray menu (also reached by the close message)
    // and of the main menu.
    void Exit2Click();
    void actExitExecute();
    // Service control (signals): the program ends without asking anything;
    // changes of maps not saved are kept beside them (KeepUnsavedCopy). A
    // stop during start-up ends the start-up's own questions and runs once
    // it is over; none that comes before the settings were read writes them.
    void ServiceStop();
    // The desktop session ends: the window closes as if forced, with the
    // questions about unsaved maps.
    void QueryEndSession();
    void ServicePause();
    void ServiceContinue();

    void ShowAppMainForm();
    void MinimizeMainForm();
    // One shot after the window came back into view: the whole program's
    // lock asks its password there.
    QTimer Timer2;
    void Timer2Timer();
    // True when the window may be seen: no whole-program lock, or the right
    // password (which lifts it); otherwise the window is put away again.
    bool CheckLockWholeApp();

    // After the program's settings were stored: the hot key follows a change
    // of it; a change of anything the window does not apply by itself redraws
    // the map and the tray; a change of what probing uses restarts the ping
    // period and probes at once.
    void ApplySettings(const TSettingsChanges &changes);
    // What a stored settings file changes for the core (its subscription to
    // the settings notice).
    void SettingsChanged(TSettingsFile file);

    // The three global hot keys as the settings give them: the window's,
    // the share watcher's and the inventory's (at start-up and after each
    // options dialog's OK).
    void RegisterHotKeys();

    // Opens a map; reload reads it again when it is open already. False
    // when the file could not be read: the open maps stay as they were.
    bool Load(const QString &fileName, bool reload);
    // Map files, tabs and modes.
    void SelectMap(TMap *map, bool reload);
    bool Save();
    bool SaveAs();
    bool NewProject();
    bool Open();
    // The Close Map and Close All commands, and Close on a map's tab.
    void actCloseMapExecute();
    bool actCloseAllMapsExecute();
    void CloseMapOfTab(int seqNo);
    // The tab of that map was chosen.
    void TabChanged(int seqNo);
    // True when the current map may be left (saved, or its changes given up).
    // The question names the map; a stop asks nothing and keeps the changes.
    bool CheckForSave();
    // The same for every open map, at the program's close; then every
    // maps-server lock is released.
    bool CheckAllToClose();
    // A map made current for the first time (or reloaded) looks for a newer
    // master copy on the maps server.
    void CheckForUpdateOnce(TMap &map, bool reload);
    void actViewEditModeExecute();
    // A map in edit mode lets its maps-server lock go; one shared through a
    // maps server returns to view mode (after the save question).
    void CheckToCancelEditMode();
    // The open maps' tabs: by caption, letter case ignored.
    QList<TMapTab> MapTabs() const;
    // The find command: every match is selected, the first pointed out.
    TDevice *FindDevice(const QString &text);
    // The device with that address, on the current map or else the first
    // other open map holding it; map is set to its map.
    static TDevice *DeviceByAddress(const QString &address, TMap *&map);

    bool Headless() const { return headless_; }
    bool ForcedClose() const { return forcedClose_; }
    bool Hidden() const override { return hidden_; }
    bool FirstRun() const { return firstRun_; }
    bool Paused() const { return cycle_.GetPaused(); }
    QString CurrentMapFileName() const { return currentMap_; }
    MsgTransportServer *Bus() const { return bus_; }
    TInventoryAccessServer *InventoryAccessServer() const { return inventoryAccessServer_; }
    // The check for a newer version ("CheckNewVersion"), run from the start-up.
    TVersionCheck *VersionCheck() const { return versionCheck_; }

    // The ping cycle driver and the tray icon.
    TPingCycle &Cycle() { return cycle_; }
    const TTrayModel &Tray() const { return tray_; }
    // A request of the external control interface (client number, request
    // code); the result goes back to the client. The interface lives with
    // the publishing units, so the program's entry installs it
    // (CoreWiring::WireExternalControl); without it requests answer 0.
    using TAPIRequestHandler = std::function<qint64(quint64 client, qint64 code)>;
    TJoin<qint64(quint64 client, qint64 code)> APIRequestHandler{"TQuorvelMainCore::APIRequestHandler",
                                                                 TJoinBy::Core};
    // Where cycles send their requests; nullptr goes back to the dispatcher.
    void SetDispatcher(IProbeDispatcher *dispatcher);
    // The last status text, shown or not.
    QString StatusText() const { return statusText_; }
    bool NotifyAnimation() const { return notifyAnimation_; }
    // The status timer's texts: device counts of the current map and the
    // time to the next cycle.
    QString StatusCountsText() const;
    QString TimeToNextCycleText() const;
    // The window title: the product and the current map's file name.
    QString TitleText() const;
    // What the core shows through: the window or the headless view.
    IMainView &View() const { return *view_; }
    // What the settings keep of the running window: the current map with its
    // appearance and edit mode, the window's place.
    void PutStateIntoSettings();

    // IMainWindow
    void OnGroupOrDeviceChanged() override;
    void SuperSelectDevice(TDevice *device) override;
    void Status(const QString &text) override;
    void DrawOnBitmap() override {}
    void UpdateActionsState() override;
    void UpdateTrayIcon() override;
    void AnimateTrayIcon() override;

signals:
    // The close went through; the application may quit.
    void Finished();

protected:
    // The global hot key arrives as an event.
    bool event(QEvent *e) override;

private:
    // Timer2's questions: the unlock password, then the demonstration.
    void askStartQuestions();
    void InitMinimizedState();
    void GeneralInit();
    void StartBus();
    // The share watcher polls at once and then on its own timer, re-armed
    // with its refresh period; its alerts go to the view through the wiring.
    void StartShareWatch();
    static void MeasureCaptions(TMap &map);
    // Close requests run from the event loop, after open dialogs were dismissed.
    void RequestClose();
    void RunClose();
    // Writes the map's changes beside it (MapsUnit::UnsavedCopyName) and
    // says so on stderr: a stop cannot wait for an answer, and the map's own
    // file keeps what the user last saved.
    void KeepUnsavedCopy(TMap &map);
    // Copies kept at an earlier stop that are newer than their maps are
    // named in the error list.
    void ReportUnsavedCopies(const QString &startMap);
    void OpenHandedOverFile();
    // The ping timer restarts with the period, the tray shows the state.
    void UpdateBackGround();
    void TimerSchedullerTimer();
    // Stops the timers and waits for the probes handed out (closing).
    void StopWork();
    void RegisterFile(const TMap &map);
    void RememberPosition();
    void UpdateMapsTabs();
    // The message handlers of the chat program.
    void SelectChatterMessage(quint64 wParam);
    qint64 GetInfoByAddressMessage();

    // IPingCycleHost
    void CycleStatus(const QString &text) override;
    void ResetTitle() override;
    void RepaintDevice(const TMap &map, const TDevice &device, int addressIndex) override;
    void RepaintDeviceWindow() override;
    void DeviceStateChanged(const TDevice &device, int addressIndex) override;

    IMainView *view_;
    // The close writes the settings: what it writes needs no applying.
    bool savingOwnState_ = false;
    TSubscription<TSettingsFile> settingsNotice_{"SettingsNotice::Changed/TQuorvelMainCore::SettingsChanged",
                                                 TJoinBy::Core, SettingsNotice::Changed};
    MsgTransportServer *bus_;
    TInventoryAccessServer *inventoryAccessServer_;
    TVersionCheck *versionCheck_;
    QString runFolder_;
    bool headless_;
    bool forcedClose_ = false;
    bool hidden_ = true;
    bool firstRun_ = false;
    bool notifyAnimation_ = false;
    QString statusText_;
    TSettingsDispatcher settingsDispatcher_;
    TPingCycle cycle_;
    TTrayModel tray_;
    QTimer schedulerTimer_;
    bool closeMessageSeen_ = false;
    // FormCreate ran to its end; before that a close only waits (stopPending_).
    bool startDone_ = false;
    bool stopPending_ = false;
    int endCode_ = 0;
    // The unlock and demonstration questions of Timer2 are open.
    bool startQuestions_ = false;
    // Timer2 found the version question open: it runs again at its answer.
    bool demoWaits_ = false;
    // A stop asks no question: set by ServiceStop, never cleared.
    bool stopWithoutQuestions_ = false;
    // When the close first had to wait for open dialogs to end.
    qint64 closeDeferredSince_ = -1;
    // Hot keys 1 (the window), 2 (the share watcher), 3 (the inventory).
    bool hotKeyRegistered_[3] = {false, false, false};
    QString currentMap_;
    // Maps made by New: they have no file of their own until Save As.
    QList<int> unnamed_;
    // The key of the map named at a headless start that was not found: it
    // is opened empty, but never remembered as the map to open next time.
    QString missingStartMap_;
};
