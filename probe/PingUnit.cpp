#include "PingUnit.h"
#include "DNSUnit.h"
#include "DebugUnit.h"
#include "DueQueue.h"
#include "IcmpEngine.h"
#include "IcmpUnit.h"
#include "MainThread.h"
#include "PluginsUnit.h"
#include "RawUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

TMainThreadOnly<std::set<QThread *>> g_batches;

constexpr int PingDataSize = 128;

int CompareText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Results and status texts on their way to the main thread, in the order
// the workers produced them. A cycle's results arrive in bursts of thousands:
// they wait here and the main thread takes them in batches, one queued call
// per batch instead of one per result.
struct TOutgoing {
    bool IsStatus = false;
    bool Error = false;
    std::unique_ptr<TPingInfo> Info;
    QString Text;
    bool Alive = false;
};

struct TOutbox {
    std::mutex Lock;
    std::deque<TOutgoing> Items;  // guarded by Lock
    bool Posted = false;          // guarded by Lock: a batch call is on its way
};

TOutbox &Outbox()
{
    // Never destroyed: a worker may still report while the program ends.
    static auto *outbox = new TOutbox;
    return *outbox;
}

// Results handed over in one go, so the event loop still runs in between.
constexpr int BatchSize = 500;

void DeliverBatch()
{
    TOutbox &out = Outbox();
    std::vector<TOutgoing> batch;
    bool more = false;
    {
        std::lock_guard lock(out.Lock);
        const size_t n = std::min(out.Items.size(), size_t(BatchSize));
        batch.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(out.Items.front()));
            out.Items.pop_front();
        }
        more = !out.Items.empty();
        out.Posted = more;
    }
    if (more)
        QMetaObject::invokeMethod(QCoreApplication::instance(), DeliverBatch, Qt::QueuedConnection);
    for (TOutgoing &o : batch) {
        IProbeSink *sink = PingUnit::ResultSink.Get();
        if (!sink)
            continue;
        if (o.IsStatus)
            sink->ShowStatus(o.Text);
        else
            sink->DecPingCount(o.Error, std::move(o.Info), o.Text, o.Alive);
    }
}

void Post(TOutgoing item)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    TOutbox &out = Outbox();
    bool post = false;
    {
        std::lock_guard lock(out.Lock);
        out.Items.push_back(std::move(item));
        post = !std::exchange(out.Posted, true);
    }
    if (post)
        QMetaObject::invokeMethod(app, DeliverBatch, Qt::QueuedConnection);
}

// Hands a request's result to the main thread; the sink there takes the
// request over.
void Deliver(bool error, std::unique_ptr<TPingInfo> info, const QString &text, bool alive)
{
    if (info)
        Post({false, error, std::move(info), text, alive});
}

void Status(const QString &text)
{
    Post({true, false, nullptr, text, false});
}

// What every probe worker has: the request it reports, with the result.
class TPingThread : public TDNSThread {
public:
    TPingThread(std::unique_ptr<TPingInfo> info, int timeOut) : TimeOut(timeOut), Info(std::move(info)) {}

    int TimeOut;
    std::unique_ptr<TPingInfo> Info;
    bool Alive = false;
    QString StatusText;

protected:
    // Result delivery and error delivery; either hands Info on.
    void DecPingCount() { Deliver(false, std::move(Info), StatusText, Alive); }
    void AddError() { Deliver(true, std::move(Info), StatusText, false); }
    void ShowStatus() { Status(StatusText); }
};

// One echo request through the ICMP engine. No thread of its own: a name is
// looked up on the resolver pool, the echo waits in the engine, and the
// engine's thread reports the outcome.
class TICMPThread : public TPingThread, public std::enable_shared_from_this<TICMPThread> {
public:
    TICMPThread(std::unique_ptr<TPingInfo> info, int timeOut, IcmpEngine &engine, const QByteArray &data,
                int delayMs)
        : TPingThread(std::move(info), timeOut), engine_(engine), data_(data),
          due_(Clock::now() + std::chrono::milliseconds(delayMs))
    {
    }

    void Start()
    {
        const uint32_t dotted = inet_addr(Info->IP.toLatin1().constData());
        if (dotted != INADDR_NONE) {
            send(dotted);
            return;
        }
        auto self = shared_from_this();
        DNSUnit::ResolverPool().start([self] { self->resolve(); });
    }

private:
    void resolve()
    {
        sockaddr_in sin{};
        if (!GetSINByAddress(Info->IP, sin)) {
            StatusText = QStringLiteral("Incorrect address");
            Alive = false;
            DecPingCount();
            return;
        }
        send(sin.sin_addr.s_addr);
    }

    void send(uint32_t address)
    {
        IcmpEchoRequest request;
        request.Address = address;
        request.TimeoutMs = TimeOut;
        request.Data = data_;
        request.DelayMs = int(std::max<long long>(
            0, std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now()).count()));
        auto self = shared_from_this();
        if (!engine_.Submit(request, [self](const IcmpEchoResult &r) { self->reply(r); })) {
            StatusText = IcmpUnit::NoHandleMessage(engine_);
            AddError();
        }
    }

    void reply(const IcmpEchoResult &r)
    {
        TIcmpEchoReply echo;
        echo.Address = r.ReplyAddress;
        echo.Status = r.Status;
        echo.RoundTripTime = r.RoundTripMs;
        echo.DataSize = uint16_t(r.DataSize);
        Alive = IcmpUnit::EchoStatus(r.Replies, echo, r.Status, StatusText);
        DecPingCount();
    }

    IcmpEngine &engine_;
    QByteArray data_;
    Clock::time_point due_;
};

// Raw mode: every echo request of a cycle sent from one thread, 10 ms apart,
// then replies collected by their source address until the time-out.
class TRAWPingThread : public QThread, public TPingThread {
public:
    TRAWPingThread(std::vector<std::unique_ptr<TPingInfo>> list, int timeOut, IcmpEngine &engine, int delayMs)
        : TPingThread(nullptr, timeOut), list_(std::move(list)), engine_(engine), delayMs_(delayMs)
    {
        for (auto &info : list_) {
            info->SockAddr.sin_family = AF_INET;
            info->SockAddr.sin_port = htons(7);  // a raw socket ignores it
        }
    }

protected:
    void run() override
    {
        pause(delayMs_);
        for (int i = int(list_.size()) - 1; i >= 0; --i) {
            TPingInfo &info = *list_[size_t(i)];
            StatusText = QStringLiteral("Getting host by name (") + info.Address + QStringLiteral(") ...");
            ShowStatus();
            if (!GetSINByAddress(info.IP, info.SockAddr))
                report(i, false, QStringLiteral("Incorrect address"));
        }

        std::unique_ptr<TRAW> raw;
        try {
            raw = std::make_unique<TRAW>(engine_);
        } catch (const TRAWException &e) {
            if (!list_.empty()) {
                Info = take(0);
                StatusText = e.Message;
                AddError();
            }
            reportRest();
            return;
        }
        if (!list_.empty()) {
            StatusText = QStringLiteral("Pinging...");
            ShowStatus();
        }
        for (const auto &info : list_) {
            raw->Send(info->SockAddr);
            pause(10);
        }

        const Clock::time_point t0 = Clock::now();
        const auto elapsed = [t0] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        };
        while (!list_.empty() && elapsed() < TimeOut && !stopping()) {
            sockaddr_in from{};
            // A short wait rather than a spin, and the stop is still seen.
            if (!raw->Recv(from, int(std::clamp<long long>(TimeOut - elapsed(), 1, 50))))
                continue;
            const QString text = QStringLiteral("Received 16 bytes in less %1 ms").arg(std::max<long long>(1, elapsed()));
            for (int i = int(list_.size()) - 1; i >= 0; --i) {
                if (list_[size_t(i)]->SockAddr.sin_addr.s_addr == from.sin_addr.s_addr)
                    report(i, true, text);
            }
        }
        raw.reset();
        reportRest();
    }

private:
    bool stopping() const { return isInterruptionRequested() || IsClosing(); }

    void pause(int ms)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        while (!stopping() && Clock::now() < end)
            QThread::msleep(std::min<unsigned long>(20, std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count()));
    }

    std::unique_ptr<TPingInfo> take(int index)
    {
        std::unique_ptr<TPingInfo> info = std::move(list_[size_t(index)]);
        list_.erase(list_.begin() + index);
        return info;
    }

    void report(int index, bool alive, const QString &text)
    {
        Info = take(index);
        Alive = alive;
        StatusText = text;
        DecPingCount();
    }

    // Whatever no reply answered.
    void reportRest()
    {
        for (auto &info : list_) {
            Info = std::move(info);
            Alive = false;
            StatusText = QStringLiteral("Destination unreachable");
            DecPingCount();
        }
        list_.clear();
    }

    std::vector<std::unique_ptr<TPingInfo>> list_;
    IcmpEngine &engine_;
    int delayMs_;
};

// One plug-in call on the plug-in pool. The call may hang: at its deadline
// the main thread answers it instead, and whichever comes first is the one
// result; the other is dropped.
class TPluginPingThread : public TPingThread {
public:
    TPluginPingThread(std::unique_ptr<TPingInfo> info, int timeOut)
        : TPingThread(std::move(info), timeOut), plugin_(Info->Plugin), fileName_(plugin_->FileName),
          address_(Info->Address), ip_(Info->IP), port_(Info->Port), userName_(Info->UserName),
          password_(Info->Password), params_(Info->Params)
    {
    }

    // On a pool thread. Reads only its own copies of the request: the
    // request itself belongs to whoever finishes.
    void Execute()
    {
        // Answered while it waited for a thread; or closing, when nobody
        // waits for a result and the call could hold up the teardown.
        if (finished_ || IsClosing())
            return;
        QString address = address_;
        if (plugin_->SolveIP && !GetIPAddressByAddress(ip_, address)) {
            finish(false, QStringLiteral("Incorrect address"), false);
            return;
        }
        QString status, error;
        bool alive = false;
        try {
            alive = plugin_->Request(address, status, error, port_, userName_, password_, params_, TimeOut);
        } catch (const std::exception &e) {
            finish(true, QString::fromUtf8(e.what()), false);
            return;
        } catch (...) {
            finish(true, QStringLiteral("Unknown exception in the probe plug-in ") + fileName_, false);
            return;
        }
        if (!error.isEmpty())
            finish(true, error, false);
        else
            finish(false, status, alive);
    }

    // On the main thread, at the deadline.
    void Expire() { finish(false, QStringLiteral("Request timed out"), false); }

private:
    void finish(bool error, const QString &text, bool alive)
    {
        if (finished_.exchange(true))
            return;
        Alive = alive;
        StatusText = text;
        if (error)
            AddError();
        else
            DecPingCount();
    }

    std::atomic<bool> finished_{false};
    TPlugin *plugin_;
    QString fileName_, address_, ip_;
    int port_;
    QString userName_, password_, params_;
};

} // namespace

TFeedBack *TFeedBacks::Get(int index)
{
    return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

const TFeedBack *TFeedBacks::Get(int index) const
{
    return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

int CompareFunc(const TPingInfo &a, const TPingInfo &b)
{
    if (!a.Plugin != !b.Plugin)
        return a.Plugin ? 1 : -1;
    if (a.Plugin != b.Plugin) {
        if (a.Plugin->Order != b.Plugin->Order)
            return a.Plugin->Order < b.Plugin->Order ? -1 : 1;
        return std::less<const TPlugin *>()(a.Plugin, b.Plugin) ? -1 : 1;
    }
    int c = CompareText(a.Address, b.Address);
    if (c != 0 || !a.Plugin)
        return Sign(c);
    if (a.Port != b.Port)
        return a.Port < b.Port ? -1 : 1;
    if ((c = CompareText(a.UserName, b.UserName)) != 0)
        return Sign(c);
    if ((c = CompareText(a.Password, b.Password)) != 0)
        return Sign(c);
    return Sign(CompareText(a.Params, b.Params));
}

bool TPingInfos::Find(const TPingInfo &request, int &index) const
{
    int low = 0, high = Count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (CompareFunc(*Get(mid), request) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < Count() && CompareFunc(*Get(low), request) == 0;
}

int TPingInfos::Add(std::unique_ptr<TPingInfo> request)
{
    int index = 0;
    if (Find(*request, index)) {
        TPingInfo *listed = Get(index);
        for (const TFeedBack &f : request->FeedBacks)
            listed->FeedBacks.Add(f);
        return index;
    }
    Insert(index, std::move(request));
    return index;
}

void TPingInfos::AddAll(std::vector<std::unique_ptr<TPingInfo>> requests)
{
    // The listed requests come first: each is already unique and keeps its
    // place as the one later equals join.
    std::vector<std::unique_ptr<TPingInfo>> all = TakeAll();
    all.reserve(all.size() + requests.size());
    for (auto &request : requests) {
        if (request)
            all.push_back(std::move(request));
    }
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return CompareFunc(*a, *b) < 0; });
    TPingInfo *listed = nullptr;
    for (auto &request : all) {
        if (listed && CompareFunc(*listed, *request) == 0) {
            for (const TFeedBack &f : request->FeedBacks)
                listed->FeedBacks.Add(f);
            continue;
        }
        listed = TOwnedList::Add(std::move(request));
    }
}

namespace PingUnit {

TJoin<IProbeSink> ResultSink{"PingUnit::ResultSink", TJoinBy::Core};

IProbeSink *Sink()
{
    AssertMainThread();
    return ResultSink.Get();
}

void MultyPing(TPingInfos &requests, const TPingOptions &options)
{
    Trace("PU.MPMultyPing");
    IcmpUnit::KeepNoHandleTexts();
    IcmpEngine &engine = options.Engine ? *options.Engine : IcmpEngine::Instance();
    const auto delay = [&options] { return options.RandomDelays ? RandomDelayMs() : 0; };

    for (int i = requests.Count() - 1; i >= 0; --i) {
        TPingInfo *request = requests.Get(i);
        request->IP = DNSUnit::Get(request->Address);
        if (!request->Plugin)
            continue;
        auto job = std::make_shared<TPluginPingThread>(requests.Take(i), options.TimeOutMs);
        const int start = delay();
        TDueQueue &queue = TDueQueue::Instance();
        queue.At(start, [job] { PluginsUnit::Pool().start([job] { job->Execute(); }); });
        queue.At(start + options.TimeOutMs + options.HungPluginGraceMs, [job] { job->Expire(); });
    }
    if (requests.Count() == 0)
        return;

    if (options.EasyPingMode) {
        auto *batch = new TRAWPingThread(requests.TakeAll(), options.TimeOutMs, engine, delay());
        g_batches.Get().insert(batch);
        QObject::connect(batch, &QThread::finished, batch, [batch] {
            g_batches.Get().erase(batch);
            batch->deleteLater();
        });
        batch->start(QThread::LowPriority);
        return;
    }

    // Without a socket (opening is tried again next cycle) every echo
    // request ends at once as an error.
    const bool open = engine.Open();
    const QByteArray data = IcmpUnit::EchoData(PingDataSize);
    for (int i = requests.Count() - 1; i >= 0; --i) {
        std::unique_ptr<TPingInfo> info = requests.Take(i);
        if (!open) {
            Deliver(true, std::move(info), IcmpUnit::NoHandleMessage(engine), false);
            continue;
        }
        std::make_shared<TICMPThread>(std::move(info), options.TimeOutMs, engine, data, delay())->Start();
    }
}

int RunningBatches()
{
    return int(g_batches.Get().size());
}

void Destroy()
{
    Trace("PU.DDestroy");
    const std::set<QThread *> batches = std::exchange(g_batches.Get(), {});
    for (QThread *batch : batches)
        batch->requestInterruption();
    for (QThread *batch : batches) {
        batch->wait();
        delete batch;
    }
}

} // namespace PingUnit
