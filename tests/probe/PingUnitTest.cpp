// Probe requests and the dispatcher: merging and order of requests, and one
// result per request over real echoes in a network namespace of the test's
// own, in both ping modes, with plug-ins that fail, throw and hang.
#include "DNSUnit.h"
#include "IcmpEngine.h"
#include "ProbeTestUtil.h"
#include "ResolveUnit.h"
#include "../platform/IcmpTestNet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>
#include <arpa/inet.h>
#include <map>
#include <set>

using namespace probetest;

namespace {

using Backend = IcmpEngine::Backend;

// Two plug-ins in list order, for requests that name one.
struct TwoPlugins {
    // Order sorts plug-in requests among themselves, so First lists before Second.
    TPlugin First, Second;
    TwoPlugins()
    {
        First.Order = 0;
        Second.Order = 1;
    }
};

std::unique_ptr<TPingInfo> Make(const QString &address, TPlugin *plugin = nullptr, int port = 139,
                                const QString &user = {}, const QString &password = {}, const QString &params = {})
{
    // A static counter gives every request made here its own DeviceID for the whole test run, so a
    // merged request shows whose records it carries. The port defaults to 139.
    static int device = 0;
    auto info = Request(address, ++device, plugin);
    info->Port = port;
    info->UserName = user;
    info->Password = password;
    info->Params = params;
    return info;
}

TEST(TPingInfos, MergeTable)
{
    TwoPlugins p;
    struct Case {
        const char *name;
        std::function<std::unique_ptr<TPingInfo>()> a, b;
        int requests;
    };
    // Echo requests (no plug-in) merge on exact address text alone and ignore port and
    // credentials. Plug-in requests merge only when plug-in, address, port, user, password and
    // parameters all match. Letter case counts, and a name is never compared with its address.
    const Case cases[] = {
        {"same text", [] { return Make("host"); }, [] { return Make("host"); }, 1},
        {"letter case", [] { return Make("Host"); }, [] { return Make("host"); }, 2},
        {"name against its address", [] { return Make("localhost"); }, [] { return Make("127.0.0.1"); }, 2},
        {"echoes differing in port and credentials",
         [] { return Make("host", nullptr, 21, "u", "p", "x"); }, [] { return Make("host", nullptr, 22); }, 1},
        {"plug-in, same everything",
         [&] { return Make("host", &p.First, 21, "u", "p", "x"); },
         [&] { return Make("host", &p.First, 21, "u", "p", "x"); }, 1},
        {"plug-in, parameters", [&] { return Make("host", &p.First, 21, "u", "p", "x"); },
         [&] { return Make("host", &p.First, 21, "u", "p", "y"); }, 2},
        {"plug-in, ports", [&] { return Make("host", &p.First, 21); }, [&] { return Make("host", &p.First, 22); }, 2},
        {"plug-in, user names", [&] { return Make("host", &p.First, 21, "u"); },
         [&] { return Make("host", &p.First, 21, "U"); }, 2},
        {"plug-in, passwords", [&] { return Make("host", &p.First, 21, "u", "p"); },
         [&] { return Make("host", &p.First, 21, "u", "q"); }, 2},
        {"two plug-ins", [&] { return Make("host", &p.First); }, [&] { return Make("host", &p.Second); }, 2},
        {"plug-in against echo", [&] { return Make("host", &p.First); }, [] { return Make("host"); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPingInfos list;
        auto a = c.a(), b = c.b();
        // The device IDs are read before the requests are moved into the list.
        const int firstDevice = a->FeedBacks.Get(0)->DeviceID, secondDevice = b->FeedBacks.Get(0)->DeviceID;
        TPingInfo *kept = a.get();
        // The first Add into an empty list returns index 0.
        EXPECT_EQ(list.Add(std::move(a)), 0);
        list.Add(std::move(b));
        ASSERT_EQ(list.Count(), c.requests);
        if (c.requests == 1) {
            // The request listed first stays and carries both records.
            EXPECT_EQ(list.Get(0), kept);
            ASSERT_EQ(kept->FeedBacks.Count(), 2);
            EXPECT_EQ(kept->FeedBacks.Get(0)->DeviceID, firstDevice);
            EXPECT_EQ(kept->FeedBacks.Get(1)->DeviceID, secondDevice);
        }
    }
}

TEST(TPingInfos, OrderAndFind)
{
    TwoPlugins p;
    TPingInfos list;
    // Added out of order: echoes first, then by plug-in, address (bytes,
    // case-sensitive, a prefix first), port and the texts.
    list.Add(Make("b", &p.Second));
    list.Add(Make("b", &p.First, 80));
    list.Add(Make("b", &p.First, 21, "z"));
    list.Add(Make("b", &p.First, 21, "a"));
    list.Add(Make("a", &p.First, 9999));
    list.Add(Make("host"));
    list.Add(Make("Host"));
    list.Add(Make("ho"));
    list.Add(Make("10.0.0.1"));
    // The second "host" merges into the first, so ten Adds leave nine requests, and the one at
    // index 3 carries two records.
    list.Add(Make("host"));
    QStringList order;
    for (TPingInfo *i : list)
        order << QStringLiteral("%1:%2:%3:%4").arg(i->Plugin ? i->Plugin->Order : -1).arg(i->Address).arg(i->Port).arg(i->UserName);
    EXPECT_EQ(order, QStringList({"-1:10.0.0.1:139:", "-1:Host:139:", "-1:ho:139:", "-1:host:139:", "0:a:9999:",
                                  "0:b:21:a", "0:b:21:z", "0:b:80:", "1:b:139:"}));
    // For each neighbouring pair, CompareFunc must be negative one way and positive the other, and
    // each request must compare equal to itself.
    for (int i = 0; i + 1 < list.Count(); ++i) {
        EXPECT_LT(CompareFunc(*list.Get(i), *list.Get(i + 1)), 0) << i;
        EXPECT_GT(CompareFunc(*list.Get(i + 1), *list.Get(i)), 0) << i;
        EXPECT_EQ(CompareFunc(*list.Get(i), *list.Get(i)), 0) << i;
    }
    EXPECT_EQ(list.Get(3)->FeedBacks.Count(), 2);

    int index = -1;
    EXPECT_TRUE(list.Find(*Make("ho"), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find(*Make("hp"), index));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(list.Find(*Make("0"), index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find(*Make("c", &p.Second), index));
    EXPECT_EQ(index, 9);
}

// A cycle's requests added in one go end as one Add after the other would
// leave them: same order, same merges, every record in its request in the
// order added; requests already listed stay the ones the others join.
TEST(TPingInfos, AddAllMergesAsAddDoes)
{
    TwoPlugins p;
    TPlugin *plugins[] = {nullptr, &p.First, &p.Second};
    const char *addresses[] = {"host", "Host", "10.0.0.1", "10.0.0.10", "10.0.0.2", "ho"};
    // The fixed seed 49 makes the mix the same on every run.
    QRandomGenerator random(49);
    // At most 6 echo keys (port and user ignored) plus 6 addresses * 2 plug-ins * 2 ports * 2
    // users = 48 plug-in keys: 54 in all. That is why 420 requests must collapse below 100.
    const auto make = [&] {
        return Make(addresses[random.bounded(6)], plugins[random.bounded(3)], 20 + random.bounded(2),
                    random.bounded(2) ? "u" : "U");
    };
    const auto describe = [](const TPingInfos &list) {
        QStringList out;
        for (const TPingInfo *i : list) {
            QString records;
            for (const TFeedBack &f : i->FeedBacks)
                records += QString::number(f.DeviceID) + ",";
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(i->Plugin ? i->Plugin->Order : -1)
                       .arg(i->Address)
                       .arg(i->Port)
                       .arg(i->UserName, records);
        }
        return out;
    };
    TPingInfos one, all;
    for (int i = 0; i < 20; ++i) {
        auto a = make();
        // The copy gives both lists equal requests with the same DeviceIDs, so describe can
        // compare them text for text.
        all.Add(std::make_unique<TPingInfo>(*a));
        one.Add(std::move(a));
    }
    // These pointers are the requests listed before the batch. Each must still be in the list
    // afterwards, with later requests joining it.
    const std::vector<TPingInfo *> kept(all.begin(), all.end());
    std::vector<std::unique_ptr<TPingInfo>> batch;
    for (int i = 0; i < 400; ++i) {
        auto a = make();
        batch.push_back(std::make_unique<TPingInfo>(*a));
        one.Add(std::move(a));
    }
    all.AddAll(std::move(batch));
    EXPECT_EQ(describe(all), describe(one));
    EXPECT_LT(all.Count(), 100);
    for (TPingInfo *listed : kept)
        EXPECT_NE(std::find(all.begin(), all.end(), listed), all.end()) << "a request already listed was replaced";
}

TEST(MultyPing, NothingToProbeStartsNothing)
{
    TRecordingSink sink;
    TPingInfos none;
    TPingOptions options;
    options.EasyPingMode = true;
    // An empty list in raw mode starts no batch.
    PingUnit::MultyPing(none, options);
    EXPECT_EQ(PingUnit::RunningBatches(), 0);

    // Raw mode with plug-in requests only: no batch either.
    auto plugin = Load(FixturePlugin("service"));
    ASSERT_TRUE(plugin);
    TPingInfos requests;
    // A plug-in request alone needs no echo batch, yet its result still reaches the sink.
    requests.Add(Request("a", 1, plugin.get()));
    options.RandomDelays = false;
    PingUnit::MultyPing(requests, options);
    EXPECT_EQ(PingUnit::RunningBatches(), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Results.size() == 1; }, 5000));
    EXPECT_EQ(PingUnit::RunningBatches(), 0);
    EXPECT_EQ(sink.Results[0].Text, "service a 139    3000");
}

// A namespace with only loopback and a black hole: the tun device bh0 holds
// 203.0.113.1/24 and nobody reads it, so 203.0.113.99 never answers.
class DispatchTest : public ::testing::TestWithParam<std::tuple<bool, Backend>> {
protected:
    void SetUp() override
    {
        QString why;
        if (!icmptest::FreshNamespace(true, &why))
            GTEST_SKIP() << qPrintable(why);
        // The tun descriptor is kept open until TearDown closes it.
        blackHole_ = icmptest::OpenTun("bh0");
        if (blackHole_ < 0 || icmptest::Run({"ip", "addr", "add", "203.0.113.1/24", "dev", "bh0"}) != 0
            || icmptest::Run({"ip", "link", "set", "bh0", "up"}) != 0)
            GTEST_SKIP() << "no tun device";
        // n<k>.test resolves to 127.0.2.<k> whatever its letter case, so N3.TEST resolves too. Any
        // other name fails, which the requests report as an incorrect address.
        Resolve::SetLookupFunction([](const QString &name, in_addr &address, int &) {
            // "n<k>.test" is 127.0.2.<k>; anything else is unknown.
            static const QRegularExpression known("^n(\\d+)\\.test$", QRegularExpression::CaseInsensitiveOption);
            const auto m = known.match(name);
            if (!m.hasMatch())
                return false;
            address.s_addr = inet_addr(("127.0.2." + m.captured(1)).toLatin1().constData());
            return true;
        });
        ASSERT_TRUE(DNSUnit::Init(TLocalAddressSource{}));
        engine_ = std::make_unique<IcmpEngine>(std::get<1>(GetParam()));
        options.Engine = engine_.get();
        options.EasyPingMode = std::get<0>(GetParam());
        // 600 ms limits each wait on the silent black-hole addresses.
        options.TimeOutMs = 600;
        options.HungPluginGraceMs = 300;
    }
    void TearDown() override
    {
        // The plug-in pool is drained first, so no plug-in call is still running when PingUnit and
        // DNSUnit are destroyed.
        PluginsUnit::Pool().waitForDone(10000);
        PingUnit::Destroy();
        DNSUnit::Destroy();
        Resolve::SetLookupFunction(nullptr);
        if (blackHole_ >= 0)
            close(blackHole_);
    }

    TPingOptions options;
    std::unique_ptr<IcmpEngine> engine_;

private:
    int blackHole_ = -1;
};

TEST_P(DispatchTest, StatusTextsOfEachOutcome)
{
    TRecordingSink sink;
    TPingInfos requests;
    requests.Add(Request("127.0.0.1", 1));
    requests.Add(Request("n7.test", 2));
    requests.Add(Request("nowhere.test", 3));
    requests.Add(Request("203.0.113.99", 4));
    PingUnit::MultyPing(requests, options);
    ASSERT_TRUE(WaitFor([&] { return sink.Results.size() == 4; }, 10000));

    // Raw mode reports 16 bytes in "less N ms", echo mode 128 bytes.
    const QString alive = options.EasyPingMode ? "^Received 16 bytes in less \\d+ ms$"
                                               : "^Received 128 bytes in (less 1|\\d+) ms$";
    for (int device : {1, 2}) {
        const TResult *r = sink.ForDevice(device);
        EXPECT_TRUE(r->Alive) << device;
        EXPECT_FALSE(r->Error);
        EXPECT_TRUE(QRegularExpression(alive).match(r->Text).hasMatch()) << qPrintable(r->Text);
    }
    // IP keeps the name text the request was made with, not the looked-up address.
    EXPECT_EQ(sink.ForDevice(2)->Info->IP, "n7.test");
    EXPECT_EQ(sink.ForDevice(3)->Text, "Incorrect address");
    EXPECT_FALSE(sink.ForDevice(3)->Alive);
    // In raw mode the black hole reads unreachable; in echo mode it times out. Neither counts as
    // an error.
    EXPECT_EQ(sink.ForDevice(4)->Text, options.EasyPingMode ? "Destination unreachable" : "Request timed out");
    EXPECT_FALSE(sink.ForDevice(4)->Error);
    // The name a probe looked up is in the cache for the next cycle.
    EXPECT_TRUE(WaitFor([] { return DNSUnit::Get("n7.test") == "127.0.2.7"; }, 2000));
    // Only raw mode reports status texts, and the last one is "Pinging...".
    if (options.EasyPingMode) {
        EXPECT_TRUE(sink.Statuses.contains("Getting host by name (n7.test) ..."));
        EXPECT_EQ(sink.Statuses.last(), "Pinging...");
    }
    EXPECT_TRUE(WaitFor([] { return PingUnit::RunningBatches() == 0; }, 2000));
}

// Random mixes of duplicates, names, silent and unknown hosts, and plug-ins
// that answer, fail, throw and hang; a second cycle starts while the first
// runs. Every request is answered once, and every device hears once.
TEST_P(DispatchTest, ExactlyOneResultPerRequest)
{
    auto service = Load(FixturePlugin("service"));
    auto error = Load(FixturePlugin("error"));
    auto thrower = Load(FixturePlugin("throw"));
    auto hang = Load(FixturePlugin("hang"));
    ASSERT_TRUE(service && error && thrower && hang);
    TPlugin *plugins[] = {service.get(), error.get(), thrower.get(), hang.get()};
    for (int i = 0; i < 4; ++i)
        plugins[i]->Order = i;

    // Each run gets a fresh seed, traced, so a failing mix can be replayed with it.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    // Raw mode sends 10 ms apart: fewer echoes keep it short.
    const int devices = options.EasyPingMode ? 120 : 400;
    TRecordingSink sink;
    int nextDevice = 0;
    std::vector<int> requestsPerCycle;
    for (int cycle = 0; cycle < 2; ++cycle) {
        TPingInfos requests;
        for (int i = 0; i < devices; ++i) {
            QString address;
            TPlugin *plugin = nullptr;
            // Eight draws: loopback 127.0.1.x, n<k>.test names, upper-case names that resolve the
            // same way, unknown gone names, black-hole addresses, plug-in requests over service,
            // error or throw, hang requests, and (draw 7) other loopback addresses.
            switch (random.bounded(8)) {
            case 0: address = QStringLiteral("127.0.1.%1").arg(random.bounded(1, 40)); break;
            case 1: address = QStringLiteral("n%1.test").arg(random.bounded(1, 20)); break;
            case 2: address = QStringLiteral("N%1.TEST").arg(random.bounded(1, 5)); break;
            case 3: address = QStringLiteral("gone%1.test").arg(random.bounded(1, 5)); break;
            case 4: address = QStringLiteral("203.0.113.%1").arg(random.bounded(90, 95)); break;
            case 5:
                plugin = plugins[random.bounded(3)];
                address = QStringLiteral("p%1").arg(random.bounded(1, 10));
                break;
            case 6:
                plugin = hang.get();
                // As checked below, "20" answers "slept 20" while "2000" reads "Request timed
                // out".
                address = random.bounded(2) ? QStringLiteral("2000") : QStringLiteral("20");
                break;
            default: address = QStringLiteral("127.0.0.%1").arg(random.bounded(1, 255)); break;
            }
            auto r = Request(address, nextDevice++, plugin);
            // Ports 1 or 2 let plug-in requests for one address split in two, while echoes to it
            // still merge.
            r->Port = int(random.bounded(2)) + 1;
            requests.Add(std::move(r));
        }
        // The count is taken after merging, because one result is expected per request, not per
        // device.
        requestsPerCycle.push_back(requests.Count());
        PingUnit::MultyPing(requests, options);
        // MultyPing takes the requests, leaving the list empty.
        EXPECT_EQ(requests.Count(), 0);
        // The first cycle gets a 100 ms head start, so the second begins while the first is still
        // running.
        if (cycle == 0)
            Settle(100);
    }
    const size_t expected = size_t(requestsPerCycle[0] + requestsPerCycle[1]);
    ASSERT_TRUE(WaitFor([&] { return sink.Results.size() >= expected; }, 30000))
        << sink.Results.size() << " of " << expected;
    // Late plug-in returns and stray replies bring nothing more.
    PluginsUnit::Pool().waitForDone(10000);
    Settle(300);
    EXPECT_EQ(sink.Results.size(), expected);

    // Every device ID must appear in exactly one result's records.
    std::map<int, int> heard;
    for (const TResult &r : sink.Results) {
        for (const TFeedBack &f : r.Info->FeedBacks)
            ++heard[f.DeviceID];
        const QString &a = r.Info->Address;
        if (a.startsWith("gone")) {
            EXPECT_EQ(r.Text, "Incorrect address");
        } else if (r.Info->Plugin == error.get()) {
            EXPECT_TRUE(r.Error && r.Text == "fixture failure");
        } else if (r.Info->Plugin == thrower.get()) {
            EXPECT_TRUE(r.Error && r.Text == "fixture exception");
        } else if (r.Info->Plugin == hang.get()) {
            EXPECT_EQ(r.Text, a == "20" ? "slept 20" : "Request timed out");
        } else if (!r.Info->Plugin && !a.startsWith("203.")) {
            EXPECT_TRUE(r.Alive) << qPrintable(a) << " " << qPrintable(r.Text);
        }
    }
    // Devices are numbered 0 to nextDevice - 1, so every one of them was heard.
    EXPECT_EQ(int(heard.size()), nextDevice);
    for (const auto &[device, times] : heard)
        EXPECT_EQ(times, 1) << device;
}

// Many echoes at once: all answered, without a thread or a socket each. (Raw
// mode paces its sends 10 ms apart, so it is left out.)
class EchoScaleTest : public DispatchTest {};

TEST_P(EchoScaleTest, ThousandsOfDevicesOnFewThreadsAndDescriptors)
{
    // count gives the number of entries in a /proc folder: threads for task, open descriptors for
    // fd.
    const auto count = [](const char *folder) {
        return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    };
    TRecordingSink sink;
    TPingInfos requests;
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        requests.Add(Request(QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1), i));
    const int fdsBefore = count("/proc/self/fd");
    PingUnit::MultyPing(requests, options);
    int threads = 0, fds = 0;
    // Threads and descriptors are sampled on each poll, so the peak while echoes run is what gets
    // checked.
    ASSERT_TRUE(WaitFor(
        [&] {
            threads = std::max(threads, count("/proc/self/task"));
            fds = std::max(fds, count("/proc/self/fd"));
            return int(sink.Results.size()) == n;
        },
        20000));
    int alive = 0;
    for (const TResult &r : sink.Results)
        alive += r.Alive;
    EXPECT_EQ(alive, n);
    EXPECT_LT(threads, 100);
    // 5000 echoes may add fewer than 10 descriptors in all.
    EXPECT_LT(fds - fdsBefore, 10);
}

TEST_P(DispatchTest, WithoutAnIcmpSocketEveryEchoEndsAtOnce)
{
    // A namespace whose ping_group_range admits nobody, and a datagram-only
    // engine: no socket opens.
    QString why;
    // This replaces the namespace SetUp made with one where no group may open an ICMP socket.
    ASSERT_TRUE(icmptest::FreshNamespace(false, &why)) << qPrintable(why);
    IcmpEngine closed(Backend::Datagram);
    options.Engine = &closed;
    TRecordingSink sink;
    TPingInfos requests;
    for (int i = 1; i <= 3; ++i)
        requests.Add(Request(QStringLiteral("127.0.0.%1").arg(i), i));
    PingUnit::MultyPing(requests, options);
    ASSERT_TRUE(WaitFor([&] { return sink.Results.size() == 3; }, 5000));
    int errors = 0;
    for (const TResult &r : sink.Results) {
        EXPECT_FALSE(r.Alive);
        errors += r.Error;
        // Raw mode's erring request carries the RAW-socket text. In echo mode every text must name
        // the datagram socket, the sysctl and the setcap command.
        if (r.Error && options.EasyPingMode)
            EXPECT_EQ(r.Text, "Unable to create RAW-socked. Turn off RAW-socket ping mode in program configuration");
        else if (r.Error)
            // The user reads why and how to allow ICMP where the error shows.
            for (const char *part : {"Unable to get ping handle: No ICMP socket could be opened (datagram ICMP socket: ",
                                     "net.ipv4.ping_group_range", "setcap cap_net_raw+ep "})
                EXPECT_TRUE(r.Text.contains(QLatin1String(part))) << part << " in " << r.Text.toStdString();
        else
            EXPECT_EQ(r.Text, "Destination unreachable");
    }
    // Raw mode: the first waiting request carries the error, the rest read
    // unreachable; echo mode: every request is an error.
    EXPECT_EQ(errors, options.EasyPingMode ? 1 : 3);
}

std::string ModeName(const ::testing::TestParamInfo<std::tuple<bool, Backend>> &info)
{
    // Names join mode and socket, e.g. EchoModeRawSocket.
    return std::string(std::get<0>(info.param) ? "RawMode" : "EchoMode")
           + (std::get<1>(info.param) == Backend::Raw ? "RawSocket" : "DatagramSocket");
}

INSTANTIATE_TEST_SUITE_P(Modes, DispatchTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(Backend::Datagram, Backend::Raw)),
                         ModeName);
// The scale test runs only in echo mode, on both socket kinds.
INSTANTIATE_TEST_SUITE_P(Modes, EchoScaleTest,
                         ::testing::Combine(::testing::Values(false), ::testing::Values(Backend::Datagram, Backend::Raw)),
                         ModeName);

} // namespace
