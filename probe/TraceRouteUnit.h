#pragma once
// Trace route: echo requests with a growing time to live, one hop after the
// other, each hop reported to the main thread as a coloured line; the route
// drawn on the map as red arrows; and the optional trace log.
#include "IcmpEngine.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QPainter;
class TDevice;

struct TTraceRouteData {
    QString Text;
    QString IP;
    QString HostName;
    QColor Color;
    int Hop = 0;
    TDevice *Device = nullptr;  // filled by the main window
    int AddressIndex = -1;      // filled by the main window
    bool Header = false;
};

class TTraceRoute : public QThread {
    Q_OBJECT
public:
    // Created idle: set OnStatus, then start(). Deletes itself when run ends
    // unless FreeOnTerminate is cleared.
    TTraceRoute(const QString &address, bool resolveNames, IcmpEngine &engine = IcmpEngine::Instance());
    ~TTraceRoute() override;

    int TimeOut = 4000;
    std::atomic<bool> Stopped{false};
    std::atomic<bool> Cancelled{false};
    // Receives every line on the main thread and takes it over.
    std::function<void(TTraceRouteData *data)> OnStatus;
    QString Address;
    bool ResolveNames = false;
    int MaxTTL = 255;
    bool FreeOnTerminate = true;

    void Status(const QString &text, const QString &ip, bool header, int hop, const QColor &color,
                const QString &hostName);

protected:
    void run() override;

private:
    Q_INVOKABLE void ShowStatus();
    void Execute();
    IcmpEngine &Engine;
    TTraceRouteData *Data = nullptr;
};

// The running trace, if any; cleared when that trace is destroyed.
extern TTraceRoute *CurrentTraceRoute;

namespace TraceRouteUnit {
// Time-out of the target and hop name lookups.
constexpr int ResolveTimeOutMs = 30000;
// Trace log settings (section "TraceRoute" of the main settings); a relative
// file name lies in the program folder.
extern bool LogTraceRoute;
extern QString TraceRouteLogFile;

QString HopLine(int ttl, uint32_t roundTripMs, const QString &ip, const QString &hostName);
QString TimeOutLine(int ttl, const QString &statusText);
// The arrow from p1 to p2 (offset already added); empty when the points meet.
QPolygon Arrow(const QPoint &p1, const QPoint &p2);
// Draws arrows between consecutive lines that have a point on the map;
// pointOf says where a line's device (or extra address) is.
void DrawTraceRoute(QPainter &canvas, const QList<TTraceRouteData *> &lines,
                    const std::function<bool(const TTraceRouteData &, QPoint &)> &pointOf,
                    const QPoint &offset);
} // namespace TraceRouteUnit

// Appends a trace to the log when logging is on. False when the file cannot
// be written.
bool LogTraceRoute(const QString &text, bool withHeader);
