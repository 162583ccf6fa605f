#include "TraceRouteUnit.h"
#include "ClockUnit.h"
#include "IcmpUnit.h"
#include "MyStrUnit.h"
#include "ResolveUnit.h"
#include "SysUnit.h"

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPen>
#include <cmath>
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
    : Address(address), ResolveNames(resolveNames), Engine(engine)
{
    connect(this, &QThread::finished, this, [this] {
        if (FreeOnTerminate)
            deleteLater();
    });
}

TTraceRoute::~TTraceRoute()
{
    if (CurrentTraceRoute == this)
        CurrentTraceRoute = nullptr;
    delete Data;
}

void TTraceRoute::Status(const QString &text, const QString &ip, bool header, int hop, const QColor &color,
                         const QString &hostName)
{
    Data = new TTraceRouteData;
    Data->Text = text;
    Data->IP = ip;
    Data->Header = header;
    Data->Hop = hop;
    Data->Color = color;
    Data->HostName = hostName;
    if (Cancelled || isInterruptionRequested()) {
        Stopped = true;
    } else {
        QMetaObject::invokeMethod(this, "ShowStatus", Qt::BlockingQueuedConnection);
    }
    delete Data;
    Data = nullptr;
}

void TTraceRoute::ShowStatus()
{
    if (isInterruptionRequested() || Cancelled) {
        Stopped = true;
        return;
    }
    if (OnStatus) {
        TTraceRouteData *data = Data;
        Data = nullptr;
        OnStatus(data);
    }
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
    if (!ResolveHost(Address, found, TraceRouteUnit::ResolveTimeOutMs)) {
        Status(QStringLiteral("Unable to resolve target system name ") + Address + QStringLiteral("."), QString(),
               false, 0, Red, QString());
        return;
    }
    const uint32_t target = found.sin_addr.s_addr;
    const QString targetIP = DottedText(target);
    Status(QStringLiteral("Tracing route to ") + Address + QStringLiteral(" [") + targetIP + QStringLiteral("]"),
           QString(), true, 0, Lime, Address);
    if (Stopped)
        return;

    TICMP icmp(Engine);
    icmp.SetAddress(targetIP);
    icmp.TimeOut = TimeOut;
    for (int ttl = 1; ttl <= MaxTTL; ++ttl) {
        icmp.TTL = ttl;
        if (icmp.Ping() > 0) {
            const QString hop = DottedText(icmp.Reply.Address);
            const QString name = ResolveNames ? ResolveAddressToName(hop, TimeOut) : QString();
            Status(TraceRouteUnit::HopLine(ttl, icmp.Reply.RoundTripTime, hop, name), hop, false, ttl, Yellow,
                   name);
            if (Stopped)
                return;
            if (endsRoute(icmp.LastError)) {
                QString text;
                icmp.GetErrorString(text);
                Status(text, QString(), false, 0, Red, QString());
                return;
            }
            if (icmp.Reply.Address == target) {
                Status(QStringLiteral("Trace complete."), QString(), false, 0, Lime, QString());
                return;
            }
        } else if (icmp.IsTimeOutError()) {
            QString text;
            icmp.GetErrorString(text);
            Status(TraceRouteUnit::TimeOutLine(ttl, text), QString(), false, 0, Red, QString());
            if (Stopped)
                return;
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

QPolygon TraceRouteUnit::Arrow(const QPoint &p1, const QPoint &p2)
{
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 1e-10))
        return {};
    const double c = dx / length;
    const double s = dy / length;
    const double corners[7][2] = {{-2, 2},          {-2, -2},         {length - 10, -2}, {length - 10, -7},
                                  {length - 3, 0},  {length - 10, 7}, {length - 10, 2}};
    QPolygon polygon;
    for (const auto &k : corners)
        polygon << QPoint(int(std::lround(k[0] * c - k[1] * s)) + p1.x(),
                          int(std::lround(k[0] * s + k[1] * c)) + p1.y());
    return polygon;
}

void TraceRouteUnit::DrawTraceRoute(QPainter &canvas, const QList<TTraceRouteData *> &lines,
                                    const std::function<bool(const TTraceRouteData &, QPoint &)> &pointOf,
                                    const QPoint &offset)
{
    canvas.save();
    canvas.setBrush(QBrush(Qt::red, Qt::SolidPattern));
    canvas.setPen(QPen(QBrush(Qt::black), 1, Qt::SolidLine));
    bool havePrevious = false;
    QPoint previous;
    for (const TTraceRouteData *line : lines) {
        QPoint point;
        if (!line || !line->Device || !pointOf(*line, point))
            continue;
        point += offset;
        if (havePrevious) {
            const QPolygon arrow = Arrow(previous, point);
            if (!arrow.isEmpty())
                canvas.drawPolygon(arrow);
        }
        previous = point;
        havePrevious = true;
    }
    canvas.restore();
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
