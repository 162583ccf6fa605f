/*
 * Runs every ICMP echo through one socket and one engine thread. Submit appends a Pending to
 * incoming under m and wakes the thread through an eventfd. run moves pending requests into a heap
 * ordered by due time and sends those that are due. Each sent request takes the slot of its
 * sequence number and gets an entry in a deadline heap. drain and drainErrors match replies and
 * router errors to slots by sequence number and target, and complete frees the slot and calls the
 * callback once. expire ends overdue requests, and finishAll ends everything at shutdown.
 */
#include "IcmpEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Raw mode's fixed packet uses this sequence number; our own requests never do,
// so its replies cannot be taken for one of ours.
constexpr uint16_t RawModeSeq = 0x0A00;
// Keeps at least 535 of the 65,535 usable sequence numbers free, so the search for a free one in
// sendOne always ends.
constexpr int MaxInFlight = 65000;
// Sends between two reads of the receive queue. Replies to so few echoes
// cannot fill it, while reading it (and the error queue) before every send
// cost two calls into the system per echo for nothing.
constexpr int SendsPerDrain = 8;

// A submitted request that has not been sent yet; Order breaks ties between equal due times.
struct Pending {
    IcmpEchoRequest Request;
    IcmpEchoCallback Done;
    Clock::time_point Due;
    uint64_t Order = 0;
};

// priority_queue pops its greatest element, so "later is greater" puts the earliest Due on top.
// Requests due at the same instant go out in submission order.
struct PendingLater {
    bool operator()(const Pending &a, const Pending &b) const
    {
        return a.Due != b.Due ? a.Due > b.Due : a.Order > b.Order;
    }
};

// The state of one sequence number while a request is in flight. Gen is bumped on each completion,
// so a deadline recorded for an earlier use of the same number no longer matches.
struct Slot {
    bool Used = false;
    uint32_t Gen = 0;
    uint32_t Target = 0;
    Clock::time_point Sent;
    IcmpEchoCallback Done;
};

// The slots of all 65,536 sequence numbers, made a block at a time as the
// numbers come into use: a start with a few thousand requests touches a few
// blocks, not 4 MB of slots at once.
class SlotTable {
public:
    static constexpr uint32_t Size = 65536;

    // Allocates the block on first touch. For example, seq 10000 is block 2 (10000/4096), index
    // 1808.
    Slot &operator[](uint16_t seq)
    {
        std::unique_ptr<Slot[]> &block = blocks_[seq / BlockSize];
        if (!block)
            block = std::make_unique<Slot[]>(BlockSize);
        return block[seq % BlockSize];
    }

    // The slot in use under seq, or null.
    Slot *FindUsed(uint16_t seq) const
    {
        // Never allocates: an untouched block can hold no slot in use.
        const std::unique_ptr<Slot[]> &block = blocks_[seq / BlockSize];
        Slot *s = block ? &block[seq % BlockSize] : nullptr;
        return s && s->Used ? s : nullptr;
    }

private:
    static constexpr uint32_t BlockSize = 4096;
    std::array<std::unique_ptr<Slot[]>, Size / BlockSize> blocks_;
};

// The time-out point of one send, with the slot generation at that send; std::greater makes the
// heap pop the earliest At first.
struct Deadline {
    Clock::time_point At;
    uint16_t Seq;
    uint32_t Gen;
    bool operator>(const Deadline &o) const { return At > o.At; }
};

// Writes v in network (big-endian) order.
void put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

} // namespace

// m guards the open state and incoming, and lm guards the listeners. Everything under "Engine
// thread only" is touched by run and its callees alone.
struct IcmpEngine::Impl {
    Backend backend;
    mutable std::mutex m;
    int fd = -1;
    bool raw = false;
    bool warned = false;
    QString failure; // why the last open failed; guarded by m
    // An eventfd: wake adds to its counter, and run's poll returns when it becomes readable.
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::vector<Pending> incoming;  // guarded by m
    uint64_t order = 0;             // guarded by m

    std::mutex lm;
    std::map<int, IcmpSourceCallback> listeners;  // guarded by lm
    int nextListener = 1;

    // Engine thread only.
    std::priority_queue<Pending, std::vector<Pending>, PendingLater> due;
    SlotTable seqTable;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<Deadline>> deadlines;
    int inFlight = 0;
    int sendsSinceDrain = 0;
    uint16_t nextSeq = 0;
    // Used only in raw mode, both as the identifier of outgoing requests and to tell our replies
    // from other programs' ones.
    uint16_t ident = uint16_t(getpid());
    // 64 KiB, so any IPv4 datagram fits in one read.
    std::vector<uint8_t> buf = std::vector<uint8_t>(65536);

    void wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(wakeFd, &one, sizeof one);
    }

    void run();
    void takeIncoming();
    void sendOne(Pending &p);
    void drain();
    void drainErrors();
    void handle(const IcmpPacketInfo &info, Clock::time_point when);
    void complete(uint16_t seq, const IcmpEchoResult &r);
    void expire(Clock::time_point now);
    void finishAll();
};

IcmpEngine::IcmpEngine(Backend backend) : d(new Impl)
{
    d->backend = backend;
}

// finishAll runs on the engine thread before join returns, so every outstanding callback has run
// before the socket is closed.
IcmpEngine::~IcmpEngine()
{
    if (d->thread.joinable()) {
        d->stop = true;
        d->wake();
        d->thread.join();
    }
    if (d->fd >= 0)
        close(d->fd);
    if (d->wakeFd >= 0)
        close(d->wakeFd);
}

IcmpEngine &IcmpEngine::Instance()
{
    // Allocated on the heap and never deleted.
    static IcmpEngine *engine = new IcmpEngine(Backend::Auto);
    return *engine;
}

bool IcmpEngine::Open(QString *error)
{
    // The whole open runs under m, so concurrent callers open the socket only once.
    std::lock_guard lock(d->m);
    if (d->fd >= 0)
        return true;
    QString why;
    // Auto allows both kinds of socket, Datagram rules out raw, and Raw rules out datagram.
    const IcmpSocketInfo s = IcmpOpenSocket(d->backend != Backend::Raw, d->backend != Backend::Datagram, &why);
    if (s.Fd < 0) {
        if (error)
            *error = why;
        d->failure = why;
        // warned stays set, so only the first failure prints; later failures still update failure
        // and *error.
        if (!d->warned) {
            d->warned = true;
            std::fprintf(stderr, "%s\n", qPrintable(IcmpSocketFixText(why)));
        }
        return false;
    }
    // If this fails, the socket is closed and fd stays -1, so the next Open tries again from the
    // start.
    d->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0) {
        close(s.Fd);
        if (error)
            *error = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    d->fd = s.Fd;
    d->raw = s.Raw;
    // The thread starts last, because run polls both fd and wakeFd.
    d->thread = std::thread([this] { d->run(); });
    return true;
}

QString IcmpEngine::OpenFailure() const
{
    std::lock_guard lock(d->m);
    return d->fd >= 0 ? QString() : d->failure;
}

bool IcmpEngine::IsOpen() const
{
    std::lock_guard lock(d->m);
    return d->fd >= 0;
}

bool IcmpEngine::IsRaw() const
{
    std::lock_guard lock(d->m);
    return d->raw;
}

// A negative DelayMs counts as 0. Order is taken under m, so requests from different threads get
// distinct values.
bool IcmpEngine::Submit(const IcmpEchoRequest &request, IcmpEchoCallback done)
{
    if (!Open())
        return false;
    bool first;
    {
        std::lock_guard lock(d->m);
        Pending p;
        p.Request = request;
        p.Done = std::move(done);
        p.Due = Clock::now() + std::chrono::milliseconds(std::max(0, request.DelayMs));
        p.Order = d->order++;
        first = d->incoming.empty();
        d->incoming.push_back(std::move(p));
    }
    // Requests queued behind another are taken with it: the wake that one
    // gave is enough, and a cycle of thousands makes one wake, not thousands.
    if (first)
        d->wake();
    return true;
}

IcmpEchoResult IcmpEngine::Echo(const IcmpEchoRequest &request)
{
    // The promise is held by a shared_ptr because std::function needs a copyable callable and
    // std::promise can only be moved.
    auto promise = std::make_shared<std::promise<IcmpEchoResult>>();
    auto future = promise->get_future();
    // Blocks until the engine thread runs the callback. When Submit fails, the default result is
    // returned: no replies, GeneralFailure.
    if (!Submit(request, [promise](const IcmpEchoResult &r) { promise->set_value(r); }))
        return IcmpEchoResult{};
    return future.get();
}

// Sends from the caller's thread, outside the slot table. A reply to such a packet reaches the
// source listeners, but it completes a request only if its sequence number happens to be in use.
bool IcmpEngine::SendPacket(uint32_t address, const QByteArray &icmp)
{
    if (!Open())
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    const ssize_t n = sendto(d->fd, icmp.constData(), size_t(icmp.size()), 0,
                             reinterpret_cast<sockaddr *>(&to), sizeof to);
    return n == icmp.size();
}

// Ids start at 1 and only grow, so a removed id is never handed out again.
int IcmpEngine::AddSourceListener(IcmpSourceCallback callback)
{
    std::lock_guard lock(d->lm);
    const int id = d->nextListener++;
    d->listeners.emplace(id, std::move(callback));
    return id;
}

// handle calls the listeners while holding lm, so once the erase has the lock no call to this
// listener is running or to come.
void IcmpEngine::RemoveSourceListener(int id)
{
    std::lock_guard lock(d->lm);
    d->listeners.erase(id);
}

// Each pass takes new requests, sends those that are due, expires overdue ones, then sleeps in
// poll until the next due time or deadline, a reply, or a wake.
void IcmpEngine::Impl::run()
{
    while (!stop) {
        takeIncoming();
        Clock::time_point now = Clock::now();
        // stop is also checked inside the loop, so a shutdown does not wait for a long burst of
        // sends.
        while (!due.empty() && due.top().Due <= now && inFlight < MaxInFlight && !stop) {
            // Moved out, not copied: the heap orders by Due and Order alone,
            // which a move leaves in place for the pop.
            Pending p = std::move(const_cast<Pending &>(due.top()));
            due.pop();
            // A full receive queue drops replies: it is read while sending.
            if (sendsSinceDrain >= SendsPerDrain)
                drain();
            ++sendsSinceDrain;
            sendOne(p);
            // now is refreshed so that requests which become due during a long burst go out in the
            // same pass.
            now = Clock::now();
        }
        expire(now);

        Clock::time_point next = Clock::time_point::max();
        // While inFlight is at MaxInFlight, a due request gives no reason to wake; the loop waits
        // for a reply or a deadline instead.
        if (!due.empty() && inFlight < MaxInFlight)
            next = due.top().Due;
        if (!deadlines.empty())
            next = std::min(next, deadlines.top().At);
        int waitMs = -1;
        if (next != Clock::time_point::max()) {
            // Rounding up means the wait never ends early; for example, 2.3 ms left gives 3. The
            // clamp turns a past time into 0 and caps the wait at 60 s.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            waitMs = int(std::clamp<long long>(left, 0, 60000));
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int n = poll(fds, 2, waitMs);
        if (n > 0) {
            // Reading the eventfd resets its counter, so the next poll can block again.
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                [[maybe_unused]] ssize_t r = read(wakeFd, &v, sizeof v);
            }
            // On a datagram socket a queued error raises POLLERR, and drain ends with drainErrors.
            if (fds[0].revents & (POLLIN | POLLERR))
                drain();
        }
    }
    finishAll();
}

// Only the swap happens under m, so Submit is never held up by pushes into the heap.
void IcmpEngine::Impl::takeIncoming()
{
    std::vector<Pending> batch;
    {
        std::lock_guard lock(m);
        batch.swap(incoming);
    }
    for (auto &p : batch)
        due.push(std::move(p));
}

// The search skips RawModeSeq and any number still in use, and wraps from 65535 to 0.
void IcmpEngine::Impl::sendOne(Pending &p)
{
    do {
        ++nextSeq;
    } while (nextSeq == RawModeSeq || seqTable[nextSeq].Used);
    const uint16_t seq = nextSeq;

    // The layout is 8 header bytes (type 8 = echo request, code 0, checksum, identifier, sequence)
    // followed by the payload. The identifier is ident on a raw socket and 0 on a datagram socket.
    std::vector<uint8_t> packet(8 + size_t(p.Request.Data.size()));
    packet[0] = 8;
    put16(&packet[4], raw ? ident : 0);
    put16(&packet[6], seq);
    std::memcpy(packet.data() + 8, p.Request.Data.constData(), size_t(p.Request.Data.size()));
    if (raw) {
        // The checksum is taken while its field is still zero. IcmpChecksum pairs bytes low byte
        // first, so its low byte is written first.
        const uint16_t sum = IcmpChecksum(packet.data(), packet.size());
        packet[2] = uint8_t(sum);
        packet[3] = uint8_t(sum >> 8);
    }

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = p.Request.Address;
    iovec iov{packet.data(), packet.size()};
    // TTL goes per message as an IP_TTL control message, so each request can carry its own TTL
    // without changing the socket.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_TTL;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    const int ttl = p.Request.Ttl;
    std::memcpy(CMSG_DATA(c), &ttl, sizeof ttl);

    // A failed send ends the request at once, without taking a slot or counting it in flight.
    if (sendmsg(fd, &msg, 0) < 0) {
        IcmpEchoResult r;
        r.Status = IcmpStatusFromErrno(errno);
        p.Done(r);
        return;
    }
    Slot &s = seqTable[seq];
    s.Used = true;
    s.Target = p.Request.Address;
    s.Sent = Clock::now();
    s.Done = std::move(p.Done);
    ++inFlight;
    // The deadline counts from the send. A negative TimeoutMs becomes 0, so the request ends at
    // the next expire.
    deadlines.push({s.Sent + std::chrono::milliseconds(std::max(0, p.Request.TimeoutMs)), seq, s.Gen});
}

// Reads until the socket would block. The receive time is taken before parsing and callbacks, so
// they do not add to the round trip.
void IcmpEngine::Impl::drain()
{
    sendsSinceDrain = 0;
    for (;;) {
        sockaddr_in from{};
        iovec iov{buf.data(), buf.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            // A pending socket error is reported once by recvmsg; the details
            // wait in the error queue.
            continue;
        }
        const Clock::time_point when = Clock::now();
        const IcmpPacketInfo info = raw ? IcmpParseRaw(buf.data(), size_t(n))
                                        : IcmpParseDatagram(buf.data(), size_t(n), from.sin_addr.s_addr);
        handle(info, when);
    }
    // Only a datagram socket needs this, because router errors reach it only through the error
    // queue.
    if (!raw)
        drainErrors();
}

// Each error-queue message returns the start of our own echo request, with its target in msg_name.
// A message shorter than 8 bytes, or one whose type is not 8, is skipped.
void IcmpEngine::Impl::drainErrors()
{
    for (;;) {
        sockaddr_in target{};
        uint8_t data[64];
        iovec iov{data, sizeof data};
        alignas(cmsghdr) char control[512];
        msghdr msg{};
        msg.msg_name = &target;
        msg.msg_namelen = sizeof target;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0)
            break;
        if (n < 8 || data[0] != 8)
            continue;
        // Read as big-endian; for example, bytes 0x12 0x34 give seq 0x1234.
        const uint16_t seq = uint16_t((data[6] << 8) | data[7]);
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            const auto *ee = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
            const Slot *used = seqTable.FindUsed(seq);
            // The error counts only if that sequence number is in use for the same target;
            // otherwise the request keeps waiting.
            if (!used || used->Target != target.sin_addr.s_addr)
                break;
            const Slot &s = *used;
            IcmpEchoResult r;
            if (ee->ee_origin == SO_EE_ORIGIN_ICMP) {
                // A type or code without a status is dropped, and the request later times out.
                if (!IcmpStatusFromIcmp(ee->ee_type, ee->ee_code, r.Status))
                    break;
                const auto *offender = reinterpret_cast<const sockaddr_in *>(SO_EE_OFFENDER(ee));
                r.Replies = 1;
                // The offender is the router or host that sent the ICMP error.
                r.ReplyAddress = offender->sin_family == AF_INET ? offender->sin_addr.s_addr : 0;
                r.RoundTripMs = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             Clock::now() - s.Sent).count());
            } else if (ee->ee_origin == SO_EE_ORIGIN_LOCAL) {
                // A local error leaves Replies at 0 and carries the errno mapped to a status.
                r.Status = IcmpStatusFromErrno(int(ee->ee_errno));
            } else {
                break;
            }
            complete(seq, r);
            // Only the first IP_RECVERR of a message is used.
            break;
        }
    }
}

// Every echo reply the socket delivers goes to the listeners before any matching is done, on the
// engine thread and under lm.
void IcmpEngine::Impl::handle(const IcmpPacketInfo &info, Clock::time_point when)
{
    if (info.Kind == IcmpPacketInfo::Ignored)
        return;
    if (info.Kind == IcmpPacketInfo::EchoReply) {
        std::lock_guard lock(lm);
        for (auto &[id, callback] : listeners)
            callback(info.Source);
    }
    // For an error, Id comes from the quoted request. On a datagram socket the kernel picks the
    // identifier, so Id is not compared there.
    if (raw && info.Id != ident)
        return;  // another program's echo
    const Slot *used = seqTable.FindUsed(info.Seq);
    if (!used)
        return;
    const Slot &s = *used;
    IcmpEchoResult r;
    r.Replies = 1;
    r.ReplyAddress = info.Source;
    r.RoundTripMs = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(when - s.Sent).count());
    if (info.Kind == IcmpPacketInfo::EchoReply) {
        // A reply from an address other than the target is ignored, and the request keeps waiting.
        if (info.Source != s.Target)
            return;
        r.Status = IcmpStatus::Success;
        r.DataSize = info.DataSize;
    } else {
        // An error counts only if it quotes our target and has a known status.
        if (info.QuotedTarget != s.Target || !IcmpStatusFromIcmp(info.Type, info.Code, r.Status))
            return;
    }
    complete(info.Seq, r);
}

// The slot is freed and Gen bumped before done runs, so expire skips the deadline still queued for
// this send.
void IcmpEngine::Impl::complete(uint16_t seq, const IcmpEchoResult &r)
{
    Slot &s = seqTable[seq];
    IcmpEchoCallback done = std::move(s.Done);
    s.Done = nullptr;
    s.Used = false;
    ++s.Gen;
    --inFlight;
    done(r);
}

// Deadlines pop in time order. For example, seq 5 sent at Gen 3 and then answered moves to Gen 4,
// so its {5, Gen 3} deadline is dropped.
void IcmpEngine::Impl::expire(Clock::time_point now)
{
    while (!deadlines.empty() && deadlines.top().At <= now) {
        const Deadline dl = deadlines.top();
        deadlines.pop();
        const Slot *s = seqTable.FindUsed(dl.Seq);
        if (!s || s->Gen != dl.Gen)
            continue;
        IcmpEchoResult r;
        r.Status = IcmpStatus::RequestTimedOut;
        complete(dl.Seq, r);
    }
}

// Requests that were never sent get the time-out directly, without touching inFlight. The slot
// scan then covers all 65,536 sequence numbers.
void IcmpEngine::Impl::finishAll()
{
    // Shutting down: whatever is still open ends as a time-out, so every
    // caller still hears exactly once.
    takeIncoming();
    IcmpEchoResult r;
    r.Status = IcmpStatus::RequestTimedOut;
    while (!due.empty()) {
        Pending p = due.top();
        due.pop();
        p.Done(r);
    }
    for (uint32_t seq = 0; seq < SlotTable::Size; ++seq)
        if (seqTable.FindUsed(uint16_t(seq)))
            complete(uint16_t(seq), r);
}
