/*
 * Runs the main-thread name cache behind the DNSUnit functions and feeds it from worker threads.
 * The cache and the pending and failed name sets live in a TState that exists only between Init
 * and Destroy, and each function that reads it copes with null. Lookups run on ResolverPool
 * workers, from DifferedGet through TGetThread or from probe workers through TDNSThread. They post
 * what they found back through OnMainThread, so the sets are touched only on the main thread.
 */
#include "DNSUnit.h"
#include "DebugUnit.h"
#include "DueQueue.h"
#include "MainThread.h"
#include "ResolveUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <set>
#include <unistd.h>

namespace {

struct TTextLess {
    bool operator()(const QString &a, const QString &b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

struct TState {
    std::map<QString, uint32_t, TTextLess> Cache;  // CacheNames with CacheIPs
    // Names whose background lookup has started and not yet come back; DifferedGet answers empty
    // for them without starting another.
    std::set<QString, TTextLess> PendingNames;
    // Nothing here removes a name from this set, so a failed name stays "Unknown" until Destroy
    // and Init rebuild the state; ClearCache leaves it.
    std::set<QString, TTextLess> FailedNames;
    QString LocalHostName;
    QString LocalIP;
};

// Null while the unit is not initialised.
TMainThreadOnly<std::unique_ptr<TState>> g_state;

TState *State()
{
    return g_state.Get().get();
}

// inet_addr's reading: INADDR_NONE for anything that is not dotted text,
// including 255.255.255.255 itself, which is then taken for a name.
uint32_t DottedAddress(const QString &text)
{
    // toLatin1 turns characters outside Latin-1 into '?', which inet_addr cannot read, so such
    // text always counts as a name.
    return inet_addr(text.toLatin1().constData());
}

// Runs on the main thread whatever a worker found, unless the program is
// closing by then.
void OnMainThread(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            if (!IsClosing())
                work();
        },
        Qt::QueuedConnection);
}

// One background lookup of a name shown to the user.
class TGetThread {
public:
    static void Start(const QString &name)
    {
        // The lookup waits a random delay on the due queue before taking a pool thread, so names
        // shown at once do not all reach the pool together.
        TDueQueue::Instance().At(RandomDelayMs(), [name] {
            DNSUnit::ResolverPool().start([name] {
                if (IsClosing())
                    return;
                sockaddr_in found{};
                const bool ok = ResolveHost(name, found, NameLookupTimeOutMs);
                const uint32_t ip = found.sin_addr.s_addr;
                OnMainThread([name, ok, ip] { Done(name, ok, ip); });
            });
        });
    }

private:
    static void Done(const QString &name, bool ok, uint32_t ip)
    {
        TState *s = State();
        // Only DifferedGet inserts a name and only here is one erased, so a missing name means the
        // state was rebuilt since the lookup started, and its result is dropped.
        if (!s || s->PendingNames.erase(name) == 0)
            return;
        if (ok)
            DNSUnit::Add(name, ip);
        else
            s->FailedNames.insert(name);
        // Published on failure too, so subscribers also see names that turn "Unknown".
        DNSUnit::OnChanged().Publish();
    }
};

// The interface of the default route with the lowest metric, from the
// /proc/net/route text; empty when there is none.
QString DefaultRouteInterface(const QByteArray &table)
{
    QString best;
    long bestMetric = 0;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Fields of /proc/net/route: interface, destination, gateway, flags, reference count, use,
        // metric, mask; destination, flags and mask are hexadecimal.
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8)
            continue;
        bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
        const uint destination = f[1].toUInt(&ok1, 16);
        const uint flags = f[3].toUInt(&ok2, 16);
        const long metric = f[6].toLong(&ok3);
        const uint mask = f[7].toUInt(&ok4, 16);
        constexpr uint RouteUp = 0x1;
        if (!ok1 || !ok2 || !ok3 || !ok4 || destination != 0 || mask != 0 || !(flags & RouteUp))
            continue;
        // Strictly lower, so the first of two equal metrics wins; eth0 at metric 100 beats wlan0
        // at 600.
        if (best.isEmpty() || metric < bestMetric) {
            best = QString::fromLatin1(f[0]);
            bestMetric = metric;
        }
    }
    return best;
}

} // namespace

TLocalAddressSource SystemLocalAddressSource()
{
    TLocalAddressSource source;
    source.RouteTable = [] {
        // The calling thread's namespace, which need not be the process's.
        QFile f(QStringLiteral("/proc/thread-self/net/route"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    source.Interfaces = [] {
        std::vector<TNetInterface> list;
        ifaddrs *all = nullptr;
        if (getifaddrs(&all) != 0)
            return list;
        // getifaddrs gives one entry per address, so an interface with two IPv4 addresses appears
        // twice, in the system's order.
        for (ifaddrs *p = all; p; p = p->ifa_next) {
            if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET)
                continue;
            TNetInterface i;
            i.Name = QString::fromLocal8Bit(p->ifa_name);
            i.Address = reinterpret_cast<const sockaddr_in *>(p->ifa_addr)->sin_addr.s_addr;
            i.Up = (p->ifa_flags & IFF_UP) != 0;
            i.Loopback = (p->ifa_flags & IFF_LOOPBACK) != 0;
            list.push_back(i);
        }
        freeifaddrs(all);
        return list;
    };
    source.HostName = [] {
        char name[256] = {};
        // At most 255 bytes go into a zeroed 256-byte buffer, so the last byte stays 0 even when
        // the name is cut.
        if (gethostname(name, 255) != 0)
            return QString();
        return QString::fromLocal8Bit(name);
    };
    return source;
}

bool TDNSThread::GetSINByAddress(const QString &address, sockaddr_in &sin)
{
    const uint32_t dotted = DottedAddress(address);
    if (dotted != INADDR_NONE) {
        sin.sin_addr.s_addr = dotted;
        return true;
    }
    sockaddr_in found{};
    if (!ResolveHost(address, found, NameLookupTimeOutMs))
        return false;
    Name = address;
    IP = found.sin_addr.s_addr;
    sin.sin_addr.s_addr = IP;
    // Copied into locals so the queued call does not refer to this object, which may be gone by
    // the time the main thread runs it.
    const QString name = Name;
    const uint32_t ip = IP;
    OnMainThread([name, ip] { DNSUnit::Add(name, ip); });
    return true;
}

bool TDNSThread::GetIPAddressByAddress(const QString &address, QString &ip)
{
    sockaddr_in sin{};
    if (!GetSINByAddress(address, sin))
        return false;
    ip = DottedText(sin.sin_addr.s_addr);
    return true;
}

namespace DNSUnit {

// Replaces any earlier state with its cache and name sets; the host name is cut to 255 characters
// before the local address is searched with it.
bool Init(const TLocalAddressSource &source)
{
    Trace("DU.IInit");
    g_state.Get() = std::make_unique<TState>();
    TState *s = State();
    s->LocalHostName = source.HostName ? source.HostName().left(255) : QString();
    s->LocalIP = FindLocalIP(source, s->LocalHostName);
    return true;
}

void Destroy()
{
    Trace("DU.DDestroy");
    // Drops lookups queued on the pool but not yet started; those that still finish are dropped in
    // Done, which finds no state or no pending name.
    ResolverPool().clear();
    g_state.Get().reset();
}

bool Initialised()
{
    return State() != nullptr;
}

void Add(const QString &name, uint32_t ip)
{
    if (TState *s = State())
        s->Cache.emplace(name, ip);
}

QString Get(const QString &address)
{
    uint32_t ip = DottedAddress(address);
    if (ip == INADDR_NONE) {
        const TState *s = State();
        if (!s)
            return address;
        const auto at = s->Cache.find(address);
        if (at == s->Cache.end())
            return address;
        ip = at->second;
    }
    return DottedText(ip);
}

void ClearCache()
{
    if (TState *s = State())
        s->Cache.clear();
}

QString DifferedGet(const QString &address)
{
    TState *s = State();
    if (!s)
        return QString();
    const uint32_t dotted = DottedAddress(address);
    if (dotted != INADDR_NONE)
        return DottedText(dotted);
    if (s->PendingNames.count(address))
        return QString();
    if (s->FailedNames.count(address))
        return QStringLiteral("Unknown");
    const QString known = Get(address);
    if (known != address)
        return known;
    s->PendingNames.insert(address);
    TGetThread::Start(address);
    return QString();
}

bool Compare(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const TState *s = State();
    const auto local = [s](const QString &text) {
        const bool isLocal = (s && !s->LocalIP.isEmpty() && text == s->LocalIP)
                             || text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                             || (s && !s->LocalHostName.isEmpty()
                                 && text.compare(s->LocalHostName, Qt::CaseInsensitive) == 0);
        return isLocal ? QStringLiteral("127.0.0.1") : text;
    };
    return local(Get(a)).compare(local(Get(b)), Qt::CaseInsensitive) == 0;
}

QString LocalHostName()
{
    const TState *s = State();
    return s ? s->LocalHostName : QString();
}

QString LocalIP()
{
    const TState *s = State();
    return s ? s->LocalIP : QString();
}

TChangedSubscribers &OnChanged()
{
    static TChangedSubscribers subscribers;
    return subscribers;
}

QString FindLocalIP(const TLocalAddressSource &source, const QString &hostName)
{
    const std::vector<TNetInterface> interfaces = source.Interfaces ? source.Interfaces() : std::vector<TNetInterface>();
    const QString routed = DefaultRouteInterface(source.RouteTable ? source.RouteTable() : QByteArray());
    // The routed interface's first IPv4 address in list order wins; if the list holds none for it,
    // the search falls through.
    if (!routed.isEmpty()) {
        for (const TNetInterface &i : interfaces) {
            if (i.Name == routed)
                return DottedText(i.Address);
        }
    }
    for (const TNetInterface &i : interfaces) {
        if (i.Up && !i.Loopback)
            return DottedText(i.Address);
    }
    sockaddr_in found{};
    if (!hostName.isEmpty() && ResolveHost(hostName, found, HostNameTimeOutMs))
        return DottedText(found.sin_addr.s_addr);
    // Also reached when the host name is empty or does not resolve within HostNameTimeOutMs.
    return QStringLiteral("127.0.0.1");
}

QThreadPool &ResolverPool()
{
    // Never destroyed: a lookup may still be running when the program ends,
    // and it ends within its own time-out anyway.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(16);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

} // namespace DNSUnit
