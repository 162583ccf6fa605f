#pragma once
// Trace route: echo requests with a growing time to live, one hop after the
// other, each hop reported to the main thread as a coloured line; and the
// optional trace log. The route is drawn on the map by map/TraceRouteDraw.
#include "IcmpEngine.h"
#include "TraceRouteDraw.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <atomic>
#include <stop_token>

// One reported line, handed over by value.
struct TTraceRouteData {
    QString Text;
    QString IP;
    QString HostName;
    QColor Color;
    int Hop = 0;
    // The device this hop is, with its address index; filled by the main
    // window, none on creation.
    TMapDeviceRef Device;
    bool Header = false;
};
Q_DECLARE_METATYPE(TTraceRouteData)

class TTraceRoute : public QThread {
    Q_OBJECT
public:
    // Created idle: connect OnStatus, then start(). Deletes itself when run
    // ends unless FreeOnTerminate is cleared.
    TTraceRoute(const QString &address, bool resolveNames, IcmpEngine &engine = IcmpEngine::Instance());
    // Cancels a trace still running and waits for it, which takes at most
    // one network wait.
    ~TTraceRoute() override;

    int TimeOut = 4000;
    QString Address;
    bool ResolveNames = false;
    int MaxTTL = 255;
    bool FreeOnTerminate = true;

    // Ends the trace at its next step, a pending target lookup at once; no
    // line is delivered after it. Any thread.
    void Cancel();
    bool IsCancelled() const { return cancelled_; }

signals:
    // Every line, on the thread that created the trace, in order. Nothing
    // arrives once the trace is cancelled or interrupted or the program is
    // closing.
    void OnStatus(const TTraceRouteData &data);

protected:
    void run() override;

private:
    // The worker must end: cancelled, interrupted, or the program closing.
    bool StopRequested() const;
    void Status(const QString &text, const QString &ip, bool header, int hop, const QColor &color,
                const QString &hostName);
    void ShowStatus(const TTraceRouteData &data);
    void Execute();
    IcmpEngine &engine_;
    std::atomic<bool> cancelled_{false};
    // Set once a stop was seen, so lines already queued are dropped even
    // after the thread has finished.
    std::atomic<bool> stopped_{false};
    std::stop_source stopSource_;
};

// The running trace, if any; cleared when that trace is destroyed.
extern TTraceRoute *CurrentTraceRoute;

namespace TraceRouteUnit {
// Trace log settings (section "TraceRoute" of the main settings); a relative
// file name lies in the program folder.
extern bool LogTraceRoute;
extern QString TraceRouteLogFile;

QString HopLine(int ttl, uint32_t roundTripMs, const QString &ip, const QString &hostName);
QString TimeOutLine(int ttl, const QString &statusText);
} // namespace TraceRouteUnit

// Appends a trace to the log when logging is on. False when the file cannot
// be written.
bool LogTraceRoute(const QString &text, bool withHeader);
