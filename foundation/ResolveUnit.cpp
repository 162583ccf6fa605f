#include "ResolveUnit.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

thread_local int tLastError = 0;

bool SystemLookup(const QString &name, in_addr &address, int &error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    const int rc = getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &res);
    if (rc != 0) {
        error = rc == EAI_SYSTEM ? errno : rc;
        return false;
    }
    bool found = false;
    for (addrinfo *p = res; p; p = p->ai_next) {
        if (p->ai_family == AF_INET && p->ai_addr) {
            address = reinterpret_cast<const sockaddr_in *>(p->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(res);
    if (!found)
        error = EAI_NODATA;
    return found;
}

bool SystemReverse(const in_addr &address, QString &name, int &error)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    char host[NI_MAXHOST];
    const int rc = getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host,
                               nullptr, 0, NI_NAMEREQD);
    if (rc != 0) {
        error = rc == EAI_SYSTEM ? errno : rc;
        return false;
    }
    name = QString::fromUtf8(host);
    return true;
}

// The installed lookups; copied out under the lock, so a worker keeps the
// function it started with even when a test swaps it meanwhile.
struct TLookups {
    std::mutex lock;
    Resolve::TLookupFn forward;
    Resolve::TReverseFn reverse;
};

TLookups &Lookups()
{
    // Never destroyed: abandoned workers may still run at process exit.
    static auto *l = new TLookups;
    return *l;
}

Resolve::TLookupFn CurrentLookup()
{
    std::lock_guard g(Lookups().lock);
    return Lookups().forward ? Lookups().forward : Resolve::TLookupFn(SystemLookup);
}

Resolve::TReverseFn CurrentReverse()
{
    std::lock_guard g(Lookups().lock);
    return Lookups().reverse ? Lookups().reverse : Resolve::TReverseFn(SystemReverse);
}

// Bounds the number of lookup workers, so a burst of calls against a dead
// name server cannot pile up threads.
struct TSlots {
    std::mutex lock;
    std::condition_variable_any freed;
    int used = 0;
};

TSlots &Slots()
{
    static auto *s = new TSlots; // never destroyed, for the same reason as above
    return *s;
}

void ReleaseSlot()
{
    TSlots &s = Slots();
    {
        std::lock_guard g(s.lock);
        --s.used;
    }
    s.freed.notify_one();
}

// Shared by the caller and its worker; whichever lets go last frees it.
template <class V>
struct TRecord {
    std::mutex lock;
    std::condition_variable_any finished;
    bool done = false;
    bool ok = false;
    V value{};
    int error = 0;
};

// A lookup: true with the value found, else false with the resolver's error.
template <class V>
using TLookupWork = std::function<bool(V &value, int &error)>;

// Runs the lookup and gives what it found, setting this thread's last error
// either way. Without a time-out or a stop the lookup runs on the calling
// thread. Otherwise it runs on a worker thread, waited for at most timeoutMs
// (for ever with a negative time-out) or until stop is requested; a caller
// that gives up (ETIMEDOUT, EINTR when stopped, EAGAIN when no thread could
// start) leaves the worker to finish alone.
template <class V>
std::optional<V> BoundedLookup(TLookupWork<V> lookup, int timeoutMs, std::stop_token stop)
{
    const auto answer = [](bool ok, V &value, int error) {
        tLastError = ok ? 0 : (error ? error : EAI_NONAME);
        return ok ? std::optional<V>(std::move(value)) : std::nullopt;
    };
    const auto giveUp = [](int why) {
        tLastError = why;
        return std::optional<V>();
    };

    const bool infinite = timeoutMs < 0;
    if (infinite && !stop.stop_possible()) {
        V value{};
        int error = 0;
        const bool ok = lookup(value, error);
        return answer(ok, value, error);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);

    if (stop.stop_requested())
        return giveUp(EINTR);

    TSlots &pool = Slots();
    {
        std::unique_lock g(pool.lock);
        const auto hasSlot = [&pool] { return pool.used < Resolve::MaxLookupThreads; };
        const bool got = infinite ? pool.freed.wait(g, stop, hasSlot)
                                  : pool.freed.wait_until(g, stop, deadline, hasSlot);
        if (!got)
            return giveUp(stop.stop_requested() ? EINTR : ETIMEDOUT);
        ++pool.used;
    }

    auto record = std::make_shared<TRecord<V>>();
    try {
        std::thread([record, lookup = std::move(lookup)] {
            V value{};
            int error = 0;
            const bool ok = lookup(value, error);
            {
                std::lock_guard g(record->lock);
                record->ok = ok;
                record->value = std::move(value);
                record->error = error;
                record->done = true;
            }
            record->finished.notify_all();
            ReleaseSlot();
        }).detach();
    } catch (const std::system_error &) {
        ReleaseSlot();
        return giveUp(EAGAIN);
    }

    std::unique_lock g(record->lock);
    const auto isDone = [&record] { return record->done; };
    const bool done = infinite ? record->finished.wait(g, stop, isDone)
                               : record->finished.wait_until(g, stop, deadline, isDone);
    if (!done)
        return giveUp(stop.stop_requested() ? EINTR : ETIMEDOUT);
    return answer(record->ok, record->value, record->error);
}

bool ParseDotted(const QString &text, in_addr &address)
{
    // getaddrinfo refuses trailing junk that inet_aton would accept.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *res = nullptr;
    if (text.isEmpty() || getaddrinfo(text.toLatin1().constData(), nullptr, &hints, &res) != 0)
        return false;
    address = reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return true;
}

} // namespace

namespace Resolve {

TLookupFn SetLookupFunction(TLookupFn fn)
{
    std::lock_guard g(Lookups().lock);
    std::swap(Lookups().forward, fn);
    return fn;
}

TReverseFn SetReverseFunction(TReverseFn fn)
{
    std::lock_guard g(Lookups().lock);
    std::swap(Lookups().reverse, fn);
    return fn;
}

} // namespace Resolve

bool ResolveHost(const QString &name, sockaddr_in &addr, int timeoutMs, std::stop_token stop)
{
    addr.sin_addr.s_addr = INADDR_NONE;
    in_addr address{};
    if (ParseDotted(name, address)) {
        tLastError = 0;
        addr.sin_addr = address;
        return address.s_addr != INADDR_NONE;
    }
    if (name.isEmpty()) {
        tLastError = EAI_NONAME;
        return false;
    }

    const Resolve::TLookupFn lookup = CurrentLookup();
    const std::optional<in_addr> found = BoundedLookup<in_addr>(
        [lookup, name](in_addr &address, int &error) { return lookup(name, address, error); }, timeoutMs, stop);
    if (!found)
        return false;
    addr.sin_addr = *found;
    if (found->s_addr == INADDR_NONE) {
        tLastError = EAI_NONAME;
        return false;
    }
    return true;
}

QString DottedText(in_addr_t address)
{
    // inet_ntop rather than inet_ntoa: callers run on worker threads too, and
    // inet_ntoa answers in one static buffer.
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

QString ResolveToIPText(const QString &name, int timeoutMs, std::stop_token stop)
{
    sockaddr_in addr{};
    if (!ResolveHost(name, addr, timeoutMs, stop))
        return name;
    return DottedText(addr.sin_addr.s_addr);
}

bool MakeSockAddr(const QString &text, int defaultPort, sockaddr_in &addr, std::stop_token stop, int timeoutMs)
{
    QString host = text;
    int port = defaultPort;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        bool ok = false;
        const int p = text.mid(colon + 1).trimmed().toInt(&ok);
        if (ok && p >= 0 && p <= 65535)
            port = p;
    }
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return ResolveHost(host.trimmed(), addr, timeoutMs, stop);
}

QString ResolveAddressToName(const QString &addressText, int timeoutMs)
{
    in_addr address{};
    if (!ParseDotted(addressText.trimmed(), address))
        return {};
    const Resolve::TReverseFn reverse = CurrentReverse();
    const std::optional<QString> name = BoundedLookup<QString>(
        [reverse, address](QString &found, int &error) { return reverse(address, found, error); }, timeoutMs, {});
    return name.value_or(QString());
}

bool ConnectWithTimeout(int socket, const sockaddr *addr, socklen_t addrLen, int timeoutMs)
{
    // A blocking connect cannot be abandoned (closing the socket under it
    // neither stops it nor keeps the descriptor from being reused), so the
    // wait is a poll on a non-blocking connect.
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0) {
        tLastError = errno;
        return false;
    }
    if (!(flags & O_NONBLOCK) && fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        tLastError = errno;
        return false;
    }
    const auto restore = [&] {
        if (!(flags & O_NONBLOCK))
            fcntl(socket, F_SETFL, flags);
    };

    int error = 0;
    if (::connect(socket, addr, addrLen) < 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
            for (;;) {
                int wait = -1;
                if (timeoutMs >= 0) {
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    wait = left > 0 ? static_cast<int>(left) : 0;
                }
                pollfd p{socket, POLLOUT, 0};
                const int n = poll(&p, 1, wait);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    error = errno;
                    break;
                }
                if (n == 0) {
                    error = ETIMEDOUT;
                    break;
                }
                socklen_t len = sizeof error;
                if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
                    error = errno;
                break;
            }
        }
    }
    restore();
    tLastError = error;
    return error == 0;
}

int LastSocketError()
{
    return tLastError;
}

void SetLastSocketError(int code)
{
    tLastError = code;
}

QString WSAErrorName()
{
    return WSAErrorName(tLastError);
}

QString WSAErrorName(int code)
{
    struct TName {
        int code;
        const char *name;
    };
    static const TName names[] = {
        {0, "WSA_NOERRORS"},
        {EINTR, "WSA_EINTR"},
        {EBADF, "WSA_EBADF"},
        {EACCES, "WSA_EACCES"},
        {EFAULT, "WSA_EFAULT"},
        {EINVAL, "WSA_EINVAL"},
        {EMFILE, "WSA_EMFILE"},
        {EWOULDBLOCK, "WSA_EWOULDBLOCK"},
        {EINPROGRESS, "WSA_EINPROGRESS"},
        {EALREADY, "WSA_EALREADY"},
        {ENOTSOCK, "WSA_ENOTSOCK"},
        {EDESTADDRREQ, "WSA_EDESTADDRREQ"},
        {EMSGSIZE, "WSA_EMSGSIZE"},
        {EPROTOTYPE, "WSA_EPROTOTYPE"},
        {ENOPROTOOPT, "WSA_ENOPROTOOPT"},
        {EPROTONOSUPPORT, "WSA_EPROTONOSUPPORT"},
        {ESOCKTNOSUPPORT, "WSA_ESOCKTNOSUPPORT"},
        {EOPNOTSUPP, "WSA_EOPNOTSUPP"},
        {EPFNOSUPPORT, "WSA_EPFNOSUPPORT"},
        {EAFNOSUPPORT, "WSA_EAFNOSUPPORT"},
        {EADDRINUSE, "WSA_EADDRINUSE"},
        {EADDRNOTAVAIL, "WSA_EADDRNOTAVAIL"},
        {ENETDOWN, "WSA_ENETDOWN"},
        {ENETUNREACH, "WSA_ENETUNREACH"},
        {ENETRESET, "WSA_ENETRESET"},
        {ECONNABORTED, "WSA_ECONNABORTED"},
        {ECONNRESET, "WSA_ECONNRESET"},
        {ENOBUFS, "WSA_ENOBUFS"},
        {EISCONN, "WSA_EISCONN"},
        {ENOTCONN, "WSA_ENOTCONN"},
        {ESHUTDOWN, "WSA_ESHUTDOWN"},
        {ETOOMANYREFS, "WSA_ETOOMANYREFS"},
        {ETIMEDOUT, "WSA_ETIMEDOUT"},
        {ECONNREFUSED, "WSA_ECONNREFUSED"},
        {ELOOP, "WSA_ELOOP"},
        {ENAMETOOLONG, "WSA_ENAMETOOLONG"},
        {EHOSTDOWN, "WSA_EHOSTDOWN"},
        {EHOSTUNREACH, "WSA_EHOSTUNREACH"},
        {ENOTEMPTY, "WSA_ENOTEMPTY"},
        {EUSERS, "WSA_EUSERS"},
        {EDQUOT, "WSA_EDQUOT"},
        {ESTALE, "WSA_ESTALE"},
        {EREMOTE, "WSA_EREMOTE"},
        // Lookup failures, in the resolver's own code space (negative).
        {EAI_NONAME, "WSA_HOST_NOT_FOUND"},
        {EAI_AGAIN, "WSA_TRY_AGAIN"},
        {EAI_FAIL, "WSA_NO_RECOVERY"},
        {EAI_NODATA, "WSA_NO_DATA"},
    };
    for (const TName &n : names)
        if (n.code == code)
            return QString::fromLatin1(n.name);
    return QStringLiteral("WSA_") + QString::number(code);
}
