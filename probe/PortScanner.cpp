#include "PortScanner.h"

#include "ResolveUnit.h"
#include "SysUnit.h"
#include "TcpClient.h"

#include <QHash>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// Descriptors kept free for the rest of the process while a scan runs.
constexpr int kSpareDescriptors = 64;

int DescriptorBudget(int wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    const long room = long(limit.rlim_cur) / 2 - kSpareDescriptors;
    return int(qBound(1L, room, long(wanted)));
}

struct TSlot {
    int Fd = -1;
    int Index = -1;
    uint32_t Serial = 0;
};

struct TDeadline {
    TClock::time_point At;
    int Slot;
    uint32_t Serial;
};

} // namespace

TPortScanner::TPortScanner(QObject *parent) : QObject(parent) {}

TPortScanner::~TPortScanner() { Stop(); }

void TPortScanner::Start(std::vector<TScanTarget> targets, const TPortScanOptions &options)
{
    Stop();
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    finished_ = false;
    const int generation = generation_.load();
    worker_ = std::thread(&TPortScanner::run, this, generation, std::move(targets), options, wakeFd_);
}

void TPortScanner::Stop()
{
    ++generation_;
    if (worker_.joinable()) {
        const uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof one);
        worker_.join();
    }
    if (wakeFd_ >= 0) {
        close(wakeFd_);
        wakeFd_ = -1;
    }
    finished_ = true;
}

void TPortScanner::deliver(int generation, const QVector<TScanOutcome> &batch, bool last)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, batch, last] {
            if (generation != generation_.load())
                return;
            if (!batch.isEmpty() && onBatch_)
                onBatch_(batch);
            if (last) {
                finished_ = true;
                if (onFinished_)
                    onFinished_();
            }
        },
        Qt::QueuedConnection);
}

void TPortScanner::run(int generation, std::vector<TScanTarget> targets, TPortScanOptions options, int wakeFd)
{
    auto current = [&] { return generation_.load() == generation && !IsClosing(); };
    const int epollFd = epoll_create1(EPOLL_CLOEXEC);
    const int capacity = DescriptorBudget(qMax(1, options.MaxInFlight));
    std::vector<TSlot> pool(static_cast<size_t>(capacity));
    std::vector<int> freeSlots;
    for (int i = capacity - 1; i >= 0; --i)
        freeSlots.push_back(i);
    // Every connect gets the same time-out, so deadlines come in start order.
    std::deque<TDeadline> deadlines;
    uint32_t serial = 0;
    int inFlight = 0;

    QVector<TScanOutcome> batch;
    auto lastFlush = TClock::now();
    auto flush = [&](bool last) {
        if (!current())
            return;
        deliver(generation, batch, last);
        batch.clear();
        lastFlush = TClock::now();
    };
    auto outcome = [&](int index, bool open, int error) {
        batch.append(TScanOutcome{index, open, error});
        if (batch.size() >= options.BatchSize)
            flush(false);
    };
    auto release = [&](int slot) {
        TSlot &s = pool[size_t(slot)];
        epoll_ctl(epollFd, EPOLL_CTL_DEL, s.Fd, nullptr);
        TcpClient::Close(s.Fd);
        s.Fd = -1;
        freeSlots.push_back(slot);
        --inFlight;
    };

    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = UINT64_MAX;
    if (epollFd < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wake) != 0) {
        for (size_t i = 0; i < targets.size(); ++i)
            outcome(int(i), false, errno);
        flush(true);
        if (epollFd >= 0)
            close(epollFd);
        return;
    }

    // Names are looked up once per scan; a failed lookup fails every port
    // of that host.
    QHash<QString, in_addr_t> addresses;
    auto addressOf = [&](const QString &host) {
        auto it = addresses.constFind(host);
        if (it != addresses.constEnd())
            return it.value();
        sockaddr_in sin{};
        const in_addr_t a = ResolveHost(host, sin, options.ResolveTimeOutMs) ? sin.sin_addr.s_addr : INADDR_NONE;
        addresses.insert(host, a);
        return a;
    };

    size_t next = 0;
    std::vector<epoll_event> events(size_t(qMin(capacity, 1024)) + 1);
    while (current()) {
        while (next < targets.size() && !freeSlots.empty() && current()) {
            const int index = int(next);
            const TScanTarget &t = targets[next];
            sockaddr_in sin{};
            sin.sin_family = AF_INET;
            sin.sin_port = htons(t.Port);
            sin.sin_addr.s_addr = addressOf(t.Host);
            if (sin.sin_addr.s_addr == INADDR_NONE) {
                ++next;
                outcome(index, false, EHOSTUNREACH);
                continue;
            }
            const int fd = TcpClient::Open(AF_INET);
            if (fd < 0) {
                // Out of descriptors: wait for the connects in flight to end.
                if ((errno == EMFILE || errno == ENFILE) && inFlight > 0)
                    break;
                ++next;
                outcome(index, false, errno);
                continue;
            }
            ++next;
            const int started = TcpClient::StartConnect(fd, reinterpret_cast<const sockaddr *>(&sin), sizeof sin);
            if (started == 1) {
                outcome(index, !TcpClient::ConnectedToItself(fd), 0);
                TcpClient::Close(fd);
                continue;
            }
            if (started < 0) {
                outcome(index, false, errno);
                TcpClient::Close(fd);
                continue;
            }
            const int slot = freeSlots.back();
            freeSlots.pop_back();
            TSlot &s = pool[size_t(slot)];
            s.Fd = fd;
            s.Index = index;
            s.Serial = ++serial;
            epoll_event ev{};
            ev.events = EPOLLOUT;
            ev.data.u64 = uint64_t(slot);
            epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
            ++inFlight;
            deadlines.push_back({TClock::now() + std::chrono::milliseconds(options.ConnectTimeOutMs), slot, s.Serial});
        }
        if (next >= targets.size() && inFlight == 0)
            break;

        // Wait for connects, the next deadline or the next batch, whichever
        // comes first.
        auto now = TClock::now();
        auto until = lastFlush + std::chrono::milliseconds(options.BatchIntervalMs);
        if (!deadlines.empty() && deadlines.front().At < until)
            until = deadlines.front().At;
        const int waitMs = int(qMax<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
        const int n = epoll_wait(epollFd, events.data(), int(events.size()), waitMs);
        for (int i = 0; i < n; ++i) {
            if (events[size_t(i)].data.u64 == UINT64_MAX)
                continue; // woken by Stop: the loop test ends the scan
            const int slot = int(events[size_t(i)].data.u64);
            TSlot &s = pool[size_t(slot)];
            const int error = TcpClient::ConnectError(s.Fd);
            outcome(s.Index, error == 0 && !TcpClient::ConnectedToItself(s.Fd), error);
            release(slot);
        }
        now = TClock::now();
        while (!deadlines.empty() && deadlines.front().At <= now) {
            const TDeadline d = deadlines.front();
            deadlines.pop_front();
            TSlot &s = pool[size_t(d.Slot)];
            if (s.Fd < 0 || s.Serial != d.Serial)
                continue; // ended already
            outcome(s.Index, false, ETIMEDOUT);
            release(d.Slot);
        }
        while (!deadlines.empty() && (pool[size_t(deadlines.front().Slot)].Fd < 0 ||
                                      pool[size_t(deadlines.front().Slot)].Serial != deadlines.front().Serial))
            deadlines.pop_front();
        if (!batch.isEmpty() && now - lastFlush >= std::chrono::milliseconds(options.BatchIntervalMs))
            flush(false);
    }
    // Stopped or done: nothing of this scan stays open.
    for (TSlot &s : pool) {
        if (s.Fd >= 0)
            TcpClient::Close(s.Fd);
    }
    close(epollFd);
    if (next >= targets.size() && inFlight == 0)
        flush(true);
}
