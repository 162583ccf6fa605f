#include "ResolveUnit.h"

#include "TcpClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <vector>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>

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

// A lookup handed to the pool. Its state moves once from queued to running
// and then to done, or from queued or running to abandoned (time-out or
// stop); whichever move wins delivers the one answer.
struct TJob {
    enum : int { Queued, Running, Done, Abandoned };
    virtual ~TJob() = default;
    // Runs the lookup on a pool thread; returns the finisher that delivers
    // its answer (called only when the job was not abandoned meanwhile).
    virtual std::function<void()> Run() = 0;
    virtual void GiveUp(int why) = 0;
    std::atomic<int> State{Queued};
    bool HasDeadline = false;
    Clock::time_point Deadline{};
};

// The lookup threads. At most MaxLookupThreads run lookups; a lookup that
// overruns its time-out keeps its thread (a system lookup cannot be
// interrupted) and the pool may start one extra thread in its place until
// it returns. A thread ends when it finds no work, and one whose lookup
// overran ends after it, so no idle threads are kept.
class TLookupPool {
public:
    // Queues the job; false (and nothing queued) when no thread can run it.
    bool Submit(const std::shared_ptr<TJob> &job)
    {
        std::unique_lock g(lock_);
        if (job->HasDeadline)
            watch(job);
        queue_.push_back(job);
        // Idle threads that were woken but have not taken their job yet
        // still count as idle: only more jobs than idle threads need one.
        if (int(queue_.size()) <= idle_) {
            work_.notify_one();
            return true;
        }
        if (startThread())
            return true;
        if (threads_ > 0)
            return true; // a running thread takes it after its lookup
        queue_.pop_back();
        return false;
    }

    // Gives up on the job: a queued one is dropped, a running one is left
    // to finish on its own thread while another takes its place.
    void Abandon(const std::shared_ptr<TJob> &job, int why)
    {
        {
            std::unique_lock g(lock_);
            int expected = TJob::Queued;
            if (!job->State.compare_exchange_strong(expected, TJob::Abandoned)) {
                if (expected != TJob::Running)
                    return;
                if (!job->State.compare_exchange_strong(expected, TJob::Abandoned))
                    return;
                ++overrunning_;
                if (int(queue_.size()) > idle_)
                    startThread();
            }
        }
        job->GiveUp(why);
    }

private:
    // Caller holds lock_.
    bool startThread()
    {
        if (threads_ >= Resolve::MaxLookupThreads + overrunning_)
            return false;
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error &) {
            return false;
        }
        ++threads_;
        return true;
    }

    void serve()
    {
        std::unique_lock g(lock_);
        for (;;) {
            if (queue_.empty()) {
                // A short wait keeps a burst of lookups on the same threads.
                ++idle_;
                const bool got = work_.wait_for(g, std::chrono::milliseconds(50), [this] { return !queue_.empty(); });
                --idle_;
                if (!got) {
                    --threads_;
                    return;
                }
            }
            std::shared_ptr<TJob> job = std::move(queue_.front());
            queue_.pop_front();
            int expected = TJob::Queued;
            if (!job->State.compare_exchange_strong(expected, TJob::Running))
                continue;
            g.unlock();
            std::function<void()> finish = job->Run();
            g.lock();
            expected = TJob::Running;
            if (job->State.compare_exchange_strong(expected, TJob::Done)) {
                g.unlock();
                finish();
                finish = nullptr;
                job.reset();
                g.lock();
                continue;
            }
            // It overran and was answered already; its place was given away.
            --overrunning_;
            --threads_;
            return;
        }
    }

    // Caller holds lock_. The watchdog abandons jobs whose deadline passed.
    void watch(const std::shared_ptr<TJob> &job)
    {
        const bool first = deadlines_.empty() || job->Deadline < deadlines_.begin()->first;
        deadlines_.emplace(job->Deadline, job);
        if (!watchdogStarted_) {
            watchdogStarted_ = true;
            std::thread([this] { watchdog(); }).detach();
        } else if (first) {
            wake_.notify_one();
        }
    }

    void watchdog()
    {
        std::unique_lock g(lock_);
        for (;;) {
            if (deadlines_.empty()) {
                wake_.wait(g);
                continue;
            }
            const auto next = deadlines_.begin()->first;
            if (Clock::now() < next) {
                wake_.wait_until(g, next);
                continue;
            }
            std::vector<std::shared_ptr<TJob>> due;
            while (!deadlines_.empty() && deadlines_.begin()->first <= Clock::now()) {
                if (std::shared_ptr<TJob> job = deadlines_.begin()->second.lock())
                    due.push_back(std::move(job));
                deadlines_.erase(deadlines_.begin());
            }
            g.unlock();
            for (const std::shared_ptr<TJob> &job : due)
                Abandon(job, ETIMEDOUT);
            due.clear();
            g.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<TJob>> queue_;
    std::multimap<Clock::time_point, std::weak_ptr<TJob>> deadlines_;
    int threads_ = 0;
    int idle_ = 0;
    int overrunning_ = 0;
    bool watchdogStarted_ = false;
};

TLookupPool &Pool()
{
    // Never destroyed: lookups that overran may still run at process exit.
    static auto *pool = new TLookupPool;
    return *pool;
}

// A lookup: true with the value found, else false with the resolver's error.
template <class V>
using TLookupWork = std::function<bool(V &value, int &error)>;

// Delivers once: (true, value, 0), (false, {}, resolver error) or
// (false, {}, why it was given up).
template <class V>
using TDeliver = std::function<void(bool ok, V &value, int error)>;

template <class V>
struct TLookupJob : TJob {
    TLookupWork<V> Lookup;
    TDeliver<V> Deliver;

    std::function<void()> Run() override
    {
        auto value = std::make_shared<V>();
        int error = 0;
        const bool ok = Lookup(*value, error);
        return [this, ok, value, error] { Deliver(ok, *value, ok ? 0 : (error ? error : EAI_NONAME)); };
    }
    void GiveUp(int why) override
    {
        V none{};
        Deliver(false, none, why);
    }
};

// Starts the lookup on the pool; deliver is called once, on a pool thread
// or the watchdog's, or at once with EAGAIN when no thread could start.
// Returns the job, so that a caller can abandon it.
template <class V>
std::shared_ptr<TJob> StartLookup(TLookupWork<V> lookup, int timeoutMs, TDeliver<V> deliver)
{
    auto job = std::make_shared<TLookupJob<V>>();
    job->Lookup = std::move(lookup);
    job->Deliver = std::move(deliver);
    if (timeoutMs >= 0) {
        job->HasDeadline = true;
        job->Deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    if (!Pool().Submit(job))
        job->GiveUp(EAGAIN);
    return job;
}

// Runs the lookup and gives what it found, setting this thread's last error
// either way. Without a time-out or a stop the lookup runs on the calling
// thread. Otherwise it runs on the lookup pool, waited for at most timeoutMs
// (for ever with a negative time-out) or until stop is requested; a caller
// that gives up (ETIMEDOUT, EINTR when stopped, EAGAIN when no thread could
// start) leaves the lookup to finish alone.
template <class V>
std::optional<V> BoundedLookup(TLookupWork<V> lookup, int timeoutMs, std::stop_token stop)
{
    if (timeoutMs < 0 && !stop.stop_possible()) {
        V value{};
        int error = 0;
        const bool ok = lookup(value, error);
        tLastError = ok ? 0 : (error ? error : EAI_NONAME);
        return ok ? std::optional<V>(std::move(value)) : std::nullopt;
    }
    if (stop.stop_requested()) {
        tLastError = EINTR;
        return std::nullopt;
    }

    struct TAnswer {
        std::mutex lock;
        std::condition_variable done;
        bool given = false;
        bool ok = false;
        V value{};
        int error = 0;
    };
    auto answer = std::make_shared<TAnswer>();
    const std::shared_ptr<TJob> job =
        StartLookup<V>(std::move(lookup), timeoutMs, [answer](bool ok, V &value, int error) {
            {
                std::lock_guard g(answer->lock);
                answer->ok = ok;
                answer->value = std::move(value);
                answer->error = error;
                answer->given = true;
            }
            answer->done.notify_all();
        });
    std::stop_callback onStop(stop, [job] { Pool().Abandon(job, EINTR); });
    std::unique_lock g(answer->lock);
    answer->done.wait(g, [&answer] { return answer->given; });
    tLastError = answer->error;
    return answer->ok ? std::optional<V>(std::move(answer->value)) : std::nullopt;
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

void ReverseLookup(const in_addr &address, int timeoutMs, std::function<void(const QString &name)> done)
{
    const TReverseFn reverse = CurrentReverse();
    StartLookup<QString>([reverse, address](QString &found, int &error) { return reverse(address, found, error); },
                         timeoutMs, [done = std::move(done)](bool ok, QString &name, int) {
                             done(ok ? name : QString());
                         });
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

namespace {

// The port of "host:port" when it is written as a number; nullopt when there
// is none or it is something else (a service name, nothing), which the
// callers take as their default port. A number too long for any integer is
// still a number: 0 stands for it, out of range as well.
std::optional<qlonglong> portNumber(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString port = text.mid(colon + 1).trimmed();
    const qsizetype digits = port.startsWith(QLatin1Char('+')) || port.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (port.size() == digits ||
        !std::all_of(port.begin() + digits, port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = port.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

bool PortOutOfRange(const QString &text)
{
    const std::optional<qlonglong> port = portNumber(text);
    return port && (*port < 1 || *port > 65535);
}

bool MakeSockAddr(const QString &text, int defaultPort, sockaddr_in &addr, std::stop_token stop, int timeoutMs)
{
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    // Another port than the one written is never used in its place.
    if (PortOutOfRange(text)) {
        tLastError = EINVAL;
        return false;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString host = colon >= 0 ? text.left(colon) : text;
    const std::optional<qlonglong> port = portNumber(text);
    addr.sin_port = htons(static_cast<uint16_t>(port ? *port : defaultPort));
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

bool ConnectWithTimeout(int socket, const sockaddr *addr, socklen_t addrLen, int timeoutMs,
                        const std::function<bool()> &cancelled)
{
    tLastError = TcpClient::ConnectWithin(socket, addr, addrLen, timeoutMs, cancelled);
    return tLastError == 0;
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
