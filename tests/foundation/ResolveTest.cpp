// Lookups and connects with time-outs. Lookups of anything but dotted text
// and "localhost" go through an injected resolver, so no test needs a name
// server; connects only go to listeners on 127.0.0.1 made by the test.
#include "ResolveUnit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <set>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

QString ToText(const in_addr &a)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

// A resolver that blocks every lookup until the test opens the gate, and
// counts lookups entered and finished, so the test can wait for abandoned
// workers instead of sleeping.
struct TGate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    int finished = 0;

    bool Lookup(in_addr &address)
    {
        std::unique_lock g(lock);
        ++entered;
        changed.notify_all();
        changed.wait(g, [this] { return open; });
        ++finished;
        changed.notify_all();
        address.s_addr = htonl(0x0A000001);
        return true;
    }
    void WaitEntered(int n)
    {
        std::unique_lock g(lock);
        changed.wait(g, [&] { return entered >= n; });
    }
    void OpenAndDrain()
    {
        std::unique_lock g(lock);
        open = true;
        changed.notify_all();
        changed.wait(g, [&] { return finished == entered; });
    }
};

// Lookups may run on workers that outlive the call (and the test), so the
// injected resolver holds its state by shared pointer.
struct TResolverState {
    TGate gate;
    std::mutex lock;
    std::vector<QString> lookedUp;
};

class ResolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resolve::SetLookupFunction([state = state](const QString &name, in_addr &a, int &error) {
            {
                std::lock_guard g(state->lock);
                state->lookedUp.push_back(name);
            }
            if (name == QLatin1String("gated"))
                return state->gate.Lookup(a);
            if (name == QLatin1String("quick")) {
                a.s_addr = htonl(0xC0A80105);
                return true;
            }
            if (name == QLatin1String("broadcast")) {
                a.s_addr = INADDR_NONE;
                return true;
            }
            error = EAI_NONAME;
            return false;
        });
    }
    void TearDown() override
    {
        state->gate.OpenAndDrain();
        Resolve::SetLookupFunction({});
        Resolve::SetReverseFunction({});
    }
    bool LookedUp()
    {
        std::lock_guard g(state->lock);
        const bool any = !state->lookedUp.empty();
        state->lookedUp.clear();
        return any;
    }

    std::shared_ptr<TResolverState> state = std::make_shared<TResolverState>();
    TGate *gate = &state->gate;
};

TEST_F(ResolveTest, DottedTextNeedsNoLookupAndOthersDo)
{
    struct Case {
        const char *name;
        bool resolved;
        const char *address; // when resolved
        bool lookup;
    };
    const Case cases[] = {
        {"10.1.2.3", true, "10.1.2.3", false},
        {"255.255.255.255", false, "", false},
        {"1.2.3.4 x", false, "", true}, // not an address: goes to the resolver, which knows nothing
        {"quick", true, "192.168.1.5", true},
        {"broadcast", false, "", true}, // a name giving the all-ones address counts as unresolved
        {"", false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LookedUp();
        sockaddr_in addr{};
        EXPECT_EQ(ResolveHost(QString::fromLatin1(c.name), addr, Resolve::InfiniteTimeout), c.resolved);
        if (c.resolved)
            EXPECT_EQ(ToText(addr.sin_addr), QLatin1String(c.address));
        else
            EXPECT_EQ(addr.sin_addr.s_addr, INADDR_NONE);
        EXPECT_EQ(LookedUp(), c.lookup);
        // With a finite time-out the answer is the same.
        EXPECT_EQ(ResolveHost(QString::fromLatin1(c.name), addr, 5000), c.resolved);
    }
    EXPECT_EQ(ResolveToIPText("10.1.2.3", 1000), "10.1.2.3");
    EXPECT_EQ(ResolveToIPText("quick", 1000), "192.168.1.5");
    EXPECT_EQ(ResolveToIPText("unknown", 1000), "unknown");
    EXPECT_EQ(WSAErrorName(), "WSA_HOST_NOT_FOUND");
}

TEST_F(ResolveTest, LocalhostResolvesThroughTheSystem)
{
    Resolve::SetLookupFunction({});
    for (int timeout : {Resolve::InfiniteTimeout, 10000}) {
        sockaddr_in addr{};
        ASSERT_TRUE(ResolveHost("localhost", addr, timeout)) << WSAErrorName().toStdString();
        EXPECT_EQ(ntohl(addr.sin_addr.s_addr) >> 24, 127u);
    }
}

TEST_F(ResolveTest, SlowLookupIsAbandonedAtTheTimeOutOrTheStop)
{
    sockaddr_in addr{};
    EXPECT_FALSE(ResolveHost("gated", addr, 0));
    EXPECT_FALSE(ResolveHost("gated", addr, 50));
    EXPECT_EQ(WSAErrorName(), "WSA_ETIMEDOUT");
    EXPECT_EQ(addr.sin_addr.s_addr, INADDR_NONE);

    // No time-out, but a stop: the stop ends the wait, whenever it comes.
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    EXPECT_FALSE(ResolveHost("gated", addr, Resolve::InfiniteTimeout, stop.get_token()));
    stopper.join();
    EXPECT_EQ(WSAErrorName(), "WSA_EINTR");

    // A stop requested before the call ends it at once.
    EXPECT_FALSE(ResolveHost("gated", addr, 60000, stop.get_token()));

    // The abandoned lookups finish on their own once the lookup returns.
    gate->OpenAndDrain();
    EXPECT_TRUE(ResolveHost("gated", addr, Resolve::InfiniteTimeout, std::stop_source().get_token()));
}

// Many lookups share the pool's threads instead of one thread each.
TEST_F(ResolveTest, LookupsRunOnThePoolsOwnThreads)
{
    auto threads = std::make_shared<std::pair<std::mutex, std::set<std::thread::id>>>();
    Resolve::SetLookupFunction([threads](const QString &, in_addr &a, int &) {
        std::lock_guard g(threads->first);
        threads->second.insert(std::this_thread::get_id());
        a.s_addr = htonl(0xC0A80105);
        return true;
    });
    std::vector<std::thread> callers;
    std::atomic<int> resolved{0};
    for (int c = 0; c < 8; ++c)
        callers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                sockaddr_in addr{};
                resolved += ResolveHost("any", addr, 60000);
            }
        });
    for (std::thread &t : callers)
        t.join();
    EXPECT_EQ(resolved, 800);
    std::lock_guard g(threads->first);
    EXPECT_LE(int(threads->second.size()), Resolve::MaxLookupThreads);
}

// Lookups that overrun their time-out keep their threads, and each gets
// one in its place: a full pool of hung lookups still lets the next through.
TEST_F(ResolveTest, AnOverrunningLookupGetsAThreadInItsPlace)
{
    Resolve::SetReverseFunction([state = state](const in_addr &, QString &name, int &) {
        in_addr ignored{};
        state->gate.Lookup(ignored);
        name = QStringLiteral("late");
        return true;
    });
    auto given = std::make_shared<std::pair<std::mutex, std::vector<QString>>>();
    in_addr address{};
    address.s_addr = htonl(0x0A000009);
    // Long enough for every lookup to start before its time-out passes.
    for (int i = 0; i < Resolve::MaxLookupThreads; ++i)
        Resolve::ReverseLookup(address, 2000, [given](const QString &name) {
            std::lock_guard g(given->first);
            given->second.push_back(name);
        });
    gate->WaitEntered(Resolve::MaxLookupThreads);
    for (;;) {
        {
            std::lock_guard g(given->first);
            if (int(given->second.size()) == Resolve::MaxLookupThreads)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Given up on, without a name.
    {
        std::lock_guard g(given->first);
        for (const QString &name : given->second)
            EXPECT_EQ(name, "");
    }
    sockaddr_in addr{};
    EXPECT_TRUE(ResolveHost("quick", addr, 5000)) << WSAErrorName().toStdString();
    {
        std::lock_guard g(gate->lock);
        EXPECT_EQ(gate->finished, 0);
    }
    gate->OpenAndDrain();
    // A late answer is never delivered.
    std::lock_guard g(given->first);
    EXPECT_EQ(int(given->second.size()), Resolve::MaxLookupThreads);
}

TEST_F(ResolveTest, MakeSockAddrSplitsHostAndPort)
{
    struct Case {
        const char *text;
        bool resolved;
        const char *address;
        int port;
    };
    const Case cases[] = {
        {"10.0.0.1", true, "10.0.0.1", 80},
        {"10.0.0.1:8080", true, "10.0.0.1", 8080},
        {" 10.0.0.1 : 25 ", true, "10.0.0.1", 25},
        {"10.0.0.1:http", true, "10.0.0.1", 80},
        {"10.0.0.1:", true, "10.0.0.1", 80},
        {"10.0.0.1:+443", true, "10.0.0.1", 443},
        // A port out of range is no address to send to, nor one for the default port.
        {"10.0.0.1:70000", false, "0.0.0.0", 0},
        {"10.0.0.1:65536", false, "0.0.0.0", 0},
        {"10.0.0.1:0", false, "0.0.0.0", 0},
        {"10.0.0.1: -25 ", false, "0.0.0.0", 0},
        {"10.0.0.1:99999999999999999999", false, "0.0.0.0", 0},
        {"10.0.0.1:65535", true, "10.0.0.1", 65535},
        {"quick:21", true, "192.168.1.5", 21},
        {"nowhere:21", false, "255.255.255.255", 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        sockaddr_in addr{};
        EXPECT_EQ(MakeSockAddr(QString::fromLatin1(c.text), 80, addr, {}, 1000), c.resolved);
        EXPECT_EQ(addr.sin_family, AF_INET);
        EXPECT_EQ(ntohs(addr.sin_port), c.port);
        EXPECT_EQ(ToText(addr.sin_addr), QLatin1String(c.address));
    }
}

TEST_F(ResolveTest, ReverseLookupOnlyForAddressesAndWithinTheTimeOut)
{
    Resolve::SetReverseFunction([state = state](const in_addr &a, QString &name, int &error) {
        if (ToText(a) == QLatin1String("10.0.0.9")) {
            in_addr ignored{};
            state->gate.Lookup(ignored);
        }
        if (ToText(a) == QLatin1String("10.0.0.8")) {
            error = EAI_NONAME;
            return false;
        }
        name = QStringLiteral("host-") + ToText(a);
        return true;
    });
    EXPECT_EQ(ResolveAddressToName("10.0.0.7", Resolve::InfiniteTimeout), "host-10.0.0.7");
    EXPECT_EQ(ResolveAddressToName("10.0.0.7", 5000), "host-10.0.0.7");
    EXPECT_EQ(ResolveAddressToName("10.0.0.8", 5000), "");
    EXPECT_EQ(ResolveAddressToName("not.an.address", 5000), "");
    EXPECT_EQ(ResolveAddressToName("10.0.0.9", 50), "");
    EXPECT_EQ(WSAErrorName(), "WSA_ETIMEDOUT");
}

TEST(DottedTextTest, FormatsNetworkOrderAddresses)
{
    const std::pair<uint32_t, const char *> cases[] = {
        {0x0A000102u, "10.0.1.2"},
        {0x7F000001u, "127.0.0.1"},
        {0xC0A8FF00u, "192.168.255.0"}, // a zero last byte
        {0u, "0.0.0.0"},
        {0xFFFFFFFFu, "255.255.255.255"},
    };
    for (const auto &[hostOrder, text] : cases)
        EXPECT_EQ(DottedText(htonl(hostOrder)), QLatin1String(text)) << text;
}

class ConnectTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int fd : fds)
            ::close(fd);
    }
    int Socket()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        fds.push_back(fd);
        return fd;
    }
    // A listener on 127.0.0.1 with a free port.
    sockaddr_in Listen(int fd, int backlog)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        EXPECT_EQ(::listen(fd, backlog), 0);
        return a;
    }
    bool Connect(const sockaddr_in &a, int timeout)
    {
        return ConnectWithTimeout(Socket(), reinterpret_cast<const sockaddr *>(&a), sizeof a, timeout);
    }
    std::vector<int> fds;
};

TEST_F(ConnectTest, ListeningRefusedAndFullBacklog)
{
    const sockaddr_in open = Listen(Socket(), 8);
    for (int timeout : {Resolve::InfiniteTimeout, 5000}) {
        const int fd = Socket();
        EXPECT_TRUE(ConnectWithTimeout(fd, reinterpret_cast<const sockaddr *>(&open), sizeof open, timeout));
        EXPECT_EQ(WSAErrorName(), "WSA_NOERRORS");
        EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK); // the socket is handed back blocking
    }

    // A port nobody listens on: bound, never listening.
    const int closedFd = Socket();
    sockaddr_in closed{};
    closed.sin_family = AF_INET;
    closed.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(closedFd, reinterpret_cast<sockaddr *>(&closed), sizeof closed), 0);
    socklen_t len = sizeof closed;
    getsockname(closedFd, reinterpret_cast<sockaddr *>(&closed), &len);
    EXPECT_FALSE(Connect(closed, 60000));
    EXPECT_EQ(WSAErrorName(), "WSA_ECONNREFUSED");

    // A listener with a zero backlog holding one unaccepted connection drops
    // further handshakes: the connect can only end at the time-out.
    const sockaddr_in full = Listen(Socket(), 0);
    ASSERT_TRUE(Connect(full, 5000));
    EXPECT_FALSE(Connect(full, 200));
    EXPECT_EQ(WSAErrorName(), "WSA_ETIMEDOUT");
}

TEST(WSAErrorNameTest, NamesCodes)
{
    const std::pair<int, const char *> cases[] = {
        {0, "WSA_NOERRORS"},
        {ECONNREFUSED, "WSA_ECONNREFUSED"},
        {EWOULDBLOCK, "WSA_EWOULDBLOCK"},
        {EHOSTUNREACH, "WSA_EHOSTUNREACH"},
        {EAI_NONAME, "WSA_HOST_NOT_FOUND"},
        {EAI_AGAIN, "WSA_TRY_AGAIN"},
        {EAI_FAIL, "WSA_NO_RECOVERY"},
        {EAI_NODATA, "WSA_NO_DATA"},
        {4242, "WSA_4242"},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(WSAErrorName(code), QLatin1String(name)) << code;
    SetLastSocketError(ETIMEDOUT);
    EXPECT_EQ(WSAErrorName(), "WSA_ETIMEDOUT");
}

} // namespace
