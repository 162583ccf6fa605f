#pragma once
// The monitor's main loop. The ping timer starts a cycle: PingAll turns the
// devices to probe into one list of requests for the dispatcher; each result
// comes back on the main thread to DecPingCount, which stores it on its
// devices and hands changes to the notification evaluation; after the last
// result OnPingComplete either probes the devices whose change is being
// verified once more or ends the cycle (tray, export, notification dispatch).
#include "Join.h"
#include "PingUnit.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_set>

class TDevice;
class TMap;

// What a cycle needs of the main window it runs in.
class IPingCycleHost {
public:
    virtual ~IPingCycleHost() = default;
    // The window is not shown (in the tray, minimised, or there is none).
    virtual bool Hidden() const = 0;
    // "Pinging...", "Executing..." and the texts at rest.
    virtual void CycleStatus(const QString &text) = 0;
    virtual void UpdateTrayIcon() = 0;
    // The window title and the tray hint for the current map.
    virtual void ResetTitle() = 0;
    // A device of the current map shows a new state: its picture
    // (addressIndex -1) or the square of one of its extra addresses.
    virtual void RepaintDevice(const TMap &map, const TDevice &device, int addressIndex) = 0;
    // Every device may show a new state (bound devices took theirs).
    virtual void RepaintDeviceWindow() = 0;
    // A device (addressIndex -1) or one of its extra addresses changed state,
    // or had its first result of this run, on any map: a restarted program
    // tells its current states, whatever it remembered from the last run.
    virtual void DeviceStateChanged(const TDevice &device, int addressIndex) = 0;
};

// One line for a log that follows the devices' states: the device's
// caption, the address probed (an extra address named so), the new state
// "up" or "down", and the probe's status text in brackets, on one line
// whatever the texts hold.
QString StateChangeText(const TDevice &device, int addressIndex);

// Where the requests of a cycle go: the probe dispatcher, or a script in tests.
class IProbeDispatcher {
public:
    virtual ~IProbeDispatcher() = default;
    // Takes every request out of the list; each yields exactly one result
    // through the probe sink, on the main thread, later.
    virtual void MultyPing(TPingInfos &requests) = 0;
};

// The dispatcher with the time-out and probe method of the main settings.
class TSettingsDispatcher : public IProbeDispatcher {
public:
    void MultyPing(TPingInfos &requests) override;
};

class TPingCycle : public QObject, public IProbeSink {
    Q_OBJECT
public:
    enum TMode { ModeSelected = 0, ModeFull = 1, ModeConfirm = 2 };

    // Neither is owned; both outlive the cycle.
    TPingCycle(IPingCycleHost *host, IProbeDispatcher *dispatcher, QObject *parent = nullptr);
    void SetDispatcher(IProbeDispatcher *dispatcher) { dispatcher_ = dispatcher; }

    // Requests of the running cycle still without a result; 0: no cycle runs.
    int PingCount() const { return pingCount_; }
    // Requests handed to the dispatcher whose result has not come back,
    // whether or not the program is closing.
    int Outstanding() const { return outstanding_; }
    // Set when a cycle's requests were handed over and by RestartTimer;
    // invalid before the first.
    QDateTime CycleStartTime() const { return cycleStart_; }
    // Outside programs started and not finished yet.
    int ExecuteCount() const { return executeCount_; }
    // The ping period in milliseconds, from the main settings.
    static int PeriodMs();
    // The probe time-out in milliseconds, from the main settings.
    static int TimeOutMs();

    // The ping timer's tick.
    void Timer1Timer();
    // A full cycle now, unless one runs.
    void PingTotally();
    void PingAll(bool checkPaused, int mode, bool economy);
    void IncPingCount(int count);
    void DecPingCount(bool error, std::unique_ptr<TPingInfo> info, const QString &statusText,
                      bool alive) override;
    void ShowStatus(const QString &text) override;
    void OnPingComplete();
    // Status text and window title at rest.
    void Reset();
    void DoPeriodicallyExport();

    // Commands: Ping all, Ping selected.
    void actPingExecute();
    void actPingDeviceExecute();
    // Timer cycles and PingTotally wait while paused; the commands and
    // confirming cycles still run.
    void SetPaused(bool paused);
    bool GetPaused() const { return paused_; }
    void IncExecuteCount();
    void DecExecuteCount();

    // Arms the ping timer with the period from now on.
    void RestartTimer();
    // Stops the ping timer for good (the program closes).
    void Stop();
    bool TimerActive() const { return timer_.isActive(); }
    // Serves events until every request handed over has come back, at most
    // waitMs; false when some are still out.
    bool WaitForOutstanding(int waitMs);

    // The picture export after a cycle: file name (expanded) and format
    // (0 BMP, 1 GIF, 2 PNG). The core's wiring installs the picture export;
    // without it nothing is written.
    TJoin<void(const QString &fileName, int format)> ExportToFile{"TPingCycle::ExportToFile", TJoinBy::Core};

private:
    // The device of a feedback record on its open map; nullptr when either
    // is gone.
    static TDevice *FindDevice(const TFeedBack &feedBack, TMap **map);
    // True the first time a device (addressIndex -1) or one of its extra
    // addresses is asked about in this run.
    bool FirstReport(const TMap &map, const TDevice &device, int addressIndex);
    // Whether the device takes part in a cycle of this mode.
    bool Chosen(const TMap &map, const TDevice &device, int mode, bool economy) const;

    IPingCycleHost *host_;
    IProbeDispatcher *dispatcher_;
    QTimer timer_;
    int pingCount_ = 0;
    int outstanding_ = 0;
    int executeCount_ = 0;
    bool paused_ = false;
    QDateTime cycleStart_;
    // Error texts already listed in this cycle.
    QSet<QString> cycleErrors_;
    // Devices (map sequence number and ID) and extra addresses whose state
    // has been reported in this run.
    std::unordered_set<quint64> reported_;
    std::set<std::tuple<int, int, int>> reportedAddresses_;
};
