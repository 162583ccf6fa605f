#pragma once
// The trace-route panel under the map: the hops of a route to a device as
// they come in, each in its colour, and the route drawn on the map from the
// device of one hop to the device of the next. Hiding the panel stops the
// trace.
#include "SettingsNotice.h"
#include "TraceRouteUnit.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QListWidget;
class QMenu;
class QSplitter;
class QToolButton;
class TDevice;
class TQuorvelMainCore;
class TQuorvelMainForm;

class TTraceRoutePanel : public QWidget
{
    Q_OBJECT
public:
    TTraceRoutePanel(TQuorvelMainForm *form, TQuorvelMainCore *core);
    ~TTraceRoutePanel() override;

    QListWidget *edTraceRoute = nullptr;
    QToolButton *btClose = nullptr;
    QMenu *menuTraceRoute = nullptr;
    // Between the map and the panel; the panel keeps the height it is
    // dragged to when it is hidden and shown again.
    QSplitter *Splitter = nullptr;

    // Starts a trace to the device's address, or to its extra address.
    void Start(const TDevice &device, int addressIndex);
    // Stops a running trace and empties the list.
    void ClearTraceRoute();
    // The panel goes and the trace with it.
    void HideTraceRoute();
    // Repeats the trace every "TraceRouteUpdatePeriod" seconds while the
    // panel is shown and "UpdateTraceRoute" is on; stops otherwise.
    void UpdateTraceRouteTimer();
    bool RepeatTimerActive() const { return repeatTimer_.isActive(); }
    // Traces started since the panel was made, repeats included.
    int TracesStarted() const { return traces_; }
    // The devices of the hops looked up again (after map edits).
    void UpdateTraceRouteDevices();
    // One line of the running trace.
    void OnTraceRouteStatus(const TTraceRouteData &data);

    const QList<TTraceRouteData> &Data() const { return data_; }
    // The hops drawn on the map; nullptr while the panel is hidden.
    const QList<TMapDeviceRef> *Hops() const;
    bool Running() const { return !trace_.isNull(); }
    // The hop of the selected row; nullptr without one.
    const TTraceRouteData *GetCurrentTraceRouteData() const;

private:
    void updateDevice(TTraceRouteData &data);
    void menuPopup();
    void startTrace();

    TQuorvelMainForm *form_;
    TQuorvelMainCore *core_;
    QPointer<TTraceRoute> trace_;
    QList<TTraceRouteData> data_;
    QList<TMapDeviceRef> hops_;
    // The address of the last trace, traced again by the repeat timer.
    QString address_;
    QTimer repeatTimer_;
    TJoinOwner joinOwner_{"TTraceRoutePanel"};
    TSubscription<TSettingsFile> settingsNotice_{"SettingsNotice::Changed/TTraceRoutePanel::UpdateTraceRouteTimer",
                                                 TJoinBy::Owner, SettingsNotice::Changed, "TTraceRoutePanel"};
    int traces_ = 0;
    int height_ = 160;
    QAction *copyIP_ = nullptr;
    QAction *copyHost_ = nullptr;
    QAction *copyLine_ = nullptr;
    QAction *selectOnMap_ = nullptr;
};
