#include "TraceRouteUnit.h"
#include "ClockUnit.h"
#include "FmtUnit.h"
#include "IcmpUnit.h"
#include "LanguageUnit.h"
#include "MyStrUnit.h"
#include "ResolveUnit.h"
#include "SysUnit.h"

#include <QDir>
#include <QFile>
#include <netinet/in.h>

TTraceRoute *CurrentTraceRoute = nullptr;

bool TraceRouteUnit::LogTraceRoute = false;
QString TraceRouteUnit::TraceRouteLogFile = QStringLiteral("TraceRoute.log");

namespace {

const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);

// Statuses after which no later hop can answer: the route ends here.
bool endsRoute(uint32_t status)
{
    return (status >= IcmpStatus::DestNetUnreachable && status <= IcmpStatus::DestPortUnreachable)
        || status == IcmpStatus::BadRoute;
}

} // namespace

TTraceRoute::TTraceRoute(const QString &address, bool resolveNames, IcmpEngine &engine)
    : Address(address), ResolveNames(resolveNames), engine_(engine)
{
    // The lines are made on the worker, from the texts of the language
    // chosen now.
    IcmpUnit::KeepNoHandleTexts();
    KeepForWorkers({"TraceRouteStart", "TraceRouteUnresolved", "TraceRouteComplete"});
    connect(this, &QThread::finished, this, [this] {
        if (FreeOnTerminate)
            deleteLater();
    });
}

TTraceRoute::~TTraceRoute()
{
    if (CurrentTraceRoute == this)
        CurrentTraceRoute = nullptr;
    Cancel();
    wait();
}

void TTraceRoute::Cancel()
{
    cancelled_ = true;
    stopSource_.request_stop();
}

bool TTraceRoute::StopRequested() const
{
    return cancelled_ || isInterruptionRequested() || IsClosing();
}

// Worker side: the line travels as a value in a queued call, so the worker
// never waits for the main thread, which may itself be waiting for the
// worker during a teardown.
void TTraceRoute::Status(const QString &text, const QString &ip, bool header, int hop, const QColor &color,
                         const QString &hostName)
{
    if (StopRequested()) {
        stopped_ = true;
        return;
    }
    TTraceRouteData data;
    data.Text = text;
    data.IP = ip;
    data.Header = header;
    data.Hop = hop;
    data.Color = color;
    data.HostName = hostName;
    QMetaObject::invokeMethod(this, [this, data] { ShowStatus(data); }, Qt::QueuedConnection);
}

void TTraceRoute::ShowStatus(const TTraceRouteData &data)
{
    if (stopped_ || StopRequested()) {
        stopped_ = true;
        return;
    }
    emit OnStatus(data);
}

void TTraceRoute::run()
{
    try {
        Execute();
    } catch (const TICMPException &e) {
        Status(e.Message, QString(), false, 0, Red, QString());
    }
}

void TTraceRoute::Execute()
{
    sockaddr_in found{};
    if (!ResolveHost(Address, found, NameLookupTimeOutMs, stopSource_.get_token())) {
        Status(Fmt(WorkerMsg("TraceRouteUnresolved"), Address), QString(), false, 0, Red, QString());
        return;
    }
    const uint32_t target = found.sin_addr.s_addr;
    const QString targetIP = DottedText(target);
    Status(Fmt(WorkerMsg("TraceRouteStart"), Address, targetIP), QString(), true, 0, Lime, Address);

    TICMP icmp(engine_);
    icmp.SetAddress(targetIP);
    icmp.TimeOut = TimeOut;
    for (int ttl = 1; ttl <= MaxTTL; ++ttl) {
        if (StopRequested()) {
            stopped_ = true;
            return;
        }
        icmp.TTL = ttl;
        if (icmp.Ping() > 0) {
            const QString hop = DottedText(icmp.Reply.Address);
            const QString name = ResolveNames ? ResolveAddressToName(hop, TimeOut) : QString();
            Status(TraceRouteUnit::HopLine(ttl, icmp.Reply.RoundTripTime, hop, name), hop, false, ttl, Yellow,
                   name);
            if (endsRoute(icmp.LastError)) {
                QString text;
                icmp.GetErrorString(text);
                Status(text, QString(), false, 0, Red, QString());
                return;
            }
            if (icmp.Reply.Address == target) {
                Status(WorkerMsg("TraceRouteComplete"), QString(), false, 0, Lime, QString());
                return;
            }
        } else if (icmp.IsTimeOutError()) {
            QString text;
            icmp.GetErrorString(text);
            Status(TraceRouteUnit::TimeOutLine(ttl, text), QString(), false, 0, Red, QString());
        } else {
            QString text;
            icmp.GetErrorString(text);
            Status(text, QString(), false, 0, Red, QString());
            return;
        }
    }
}

QString TraceRouteUnit::HopLine(int ttl, uint32_t roundTripMs, const QString &ip, const QString &hostName)
{
    return PadLeft(QString::number(ttl), 2) + QLatin1Char(' ') + PadLeft(QString::number(roundTripMs), 5)
         + QStringLiteral(" ms  ") + PadRight(QLatin1Char('[') + ip + QLatin1Char(']'), 18) + hostName;
}

QString TraceRouteUnit::TimeOutLine(int ttl, const QString &statusText)
{
    return PadLeft(QString::number(ttl), 2) + QStringLiteral("     * ms  ") + statusText;
}

bool LogTraceRoute(const QString &text, bool withHeader)
{
    using namespace TraceRouteUnit;
    if (!TraceRouteUnit::LogTraceRoute)
        return true;
    QFile file(ExpandProgramPath(TraceRouteLogFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QStringList lines;
    if (withHeader) {
        lines << QString(40, QLatin1Char('-')) << DateTimeToStrYMDHMS(Now())
              << QString(40, QLatin1Char('-'));
    }
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines << body.split(QLatin1Char('\n'));
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    return file.write(bytes) == bytes.size();
}
