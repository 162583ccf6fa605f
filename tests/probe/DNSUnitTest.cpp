// The name cache: look-ups through the cache only, background resolution with
// an injected resolver, the comparison of addresses, the local address from
// the routing table, and one real look-up against a hosts file of the test's
// own.
#include "DNSUnit.h"
#include "ProbeTestUtil.h"
#include "ResolveUnit.h"
#include "../platform/IcmpTestNet.h"

#include <TestUtil.h>
#include <gtest/gtest.h>

#include <QThreadPool>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netdb.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

using namespace probetest;

namespace {

uint32_t ip(const char *text)
{
    // inet_addr gives the address in network byte order, the same form as the s_addr values
    // compared below.
    return inet_addr(text);
}

// Listens to the cache's changes for as long as it lives.
class TListening {
public:
    // Subscribing in the constructor and unsubscribing in the destructor ties the listener to this
    // object's scope. A lambda that captures a local counter is then never called after the
    // counter is gone.
    explicit TListening(std::function<void()> listener) : token_(DNSUnit::OnChanged().Subscribe(std::move(listener))) {}
    ~TListening() { DNSUnit::OnChanged().Unsubscribe(token_); }
    // A copy would unsubscribe the same token twice.
    TListening(const TListening &) = delete;
    TListening &operator=(const TListening &) = delete;

private:
    DNSUnit::TChangedSubscribers::TToken token_;
};

// A resolver that knows a few names and counts what it is asked.
class DNSUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resolve::SetLookupFunction([this](const QString &name, in_addr &address, int &error) {
            {
                std::lock_guard lock(mutex_);
                asked_ << name;
            }
            if (name.startsWith("slow"))
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (name.endsWith(".known") || name.startsWith("slow")) {
                address.s_addr = ip("127.0.0.5");
                return true;
            }
            error = EAI_NONAME;
            return false;
        });
        TLocalAddressSource local;
        local.HostName = [] { return QStringLiteral("Quorvel-Box"); };
        local.Interfaces = [] {
            return std::vector<TNetInterface>{{"lo", ip("127.0.0.1"), true, true}, {"eth0", ip("10.1.2.3"), true, false}};
        };
        ASSERT_TRUE(DNSUnit::Init(local));
    }
    void TearDown() override
    {
        // Waiting for the pool first keeps a pending lookup from calling the lambda, which
        // captures this, after the fixture is gone.
        DNSUnit::ResolverPool().waitForDone(5000);
        DNSUnit::Destroy();
        Resolve::SetLookupFunction(nullptr);
    }
    QStringList asked()
    {
        // Returns a copy taken under the lock, so the caller may read it while lookups go on.
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    std::mutex mutex_;
    QStringList asked_;
};

TEST_F(DNSUnitTest, GetAnswersFromTheCacheOnly)
{
    EXPECT_EQ(DNSUnit::Get("host.known"), "host.known");
    EXPECT_EQ(DNSUnit::Get("127.1"), "127.0.0.1");  // dotted text comes back normalised
    EXPECT_EQ(DNSUnit::Get("10.0.0.001"), "10.0.0.1");
    // The all-ones address reads as a name.
    EXPECT_EQ(DNSUnit::Get("255.255.255.255"), "255.255.255.255");
    EXPECT_EQ(DNSUnit::Get(""), "");
    EXPECT_TRUE(asked().isEmpty());

    DNSUnit::Add("Host.Known", ip("192.0.2.7"));
    DNSUnit::Add("HOST.KNOWN", ip("192.0.2.8"));  // the first address stays
    EXPECT_EQ(DNSUnit::Get("host.known"), "192.0.2.7");
    EXPECT_EQ(DNSUnit::Get("HOST.known"), "192.0.2.7");
    // The all-ones text is a key like any name, so an address added for it is returned.
    DNSUnit::Add("255.255.255.255", ip("192.0.2.9"));
    EXPECT_EQ(DNSUnit::Get("255.255.255.255"), "192.0.2.9");

    DNSUnit::ClearCache();
    EXPECT_EQ(DNSUnit::Get("host.known"), "host.known");
}

TEST_F(DNSUnitTest, AProbeThreadsLookupFeedsTheCache)
{
    sockaddr_in sin{};
    TDNSThread worker;
    bool ok = false;
    // The lookup runs on a thread of its own, as a probe's would, and is answered by the injected
    // resolver.
    std::thread t([&] { ok = worker.GetSINByAddress("probe.known", sin); });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(sin.sin_addr.s_addr, ip("127.0.0.5"));
    EXPECT_EQ(worker.Name, "probe.known");
    // Handed over by a queued call: the cache has it once the main thread ran.
    EXPECT_EQ(DNSUnit::Get("probe.known"), "probe.known");
    // Right after the join the cache still gives the name itself. Only once the queued call has
    // run does it give the address.
    EXPECT_TRUE(WaitFor([] { return DNSUnit::Get("probe.known") == "127.0.0.5"; }, 2000));

    QString text;
    // Dotted text is returned without asking the resolver. An unknown name and the all-ones
    // address both give false, but only the unknown name reaches the resolver.
    EXPECT_TRUE(worker.GetIPAddressByAddress("10.9.8.7", text));
    EXPECT_EQ(text, "10.9.8.7");
    EXPECT_FALSE(worker.GetIPAddressByAddress("nowhere.test", text));
    EXPECT_FALSE(worker.GetIPAddressByAddress("255.255.255.255", text));
    EXPECT_EQ(asked(), QStringList({"probe.known", "nowhere.test"}));
}

TEST_F(DNSUnitTest, DifferedGetResolvesInTheBackgroundOncePerName)
{
    int changed = 0;
    const TListening listening([&] { ++changed; });

    // Dotted text comes back at once, normalised, with no background lookup. A name not yet known
    // gives an empty text and starts one lookup on the pool.
    EXPECT_EQ(DNSUnit::DifferedGet("192.0.2.001"), "192.0.2.1");
    EXPECT_EQ(DNSUnit::DifferedGet("slow.test"), "");
    EXPECT_EQ(DNSUnit::DifferedGet("SLOW.test"), "");  // pending: not started again
    EXPECT_EQ(DNSUnit::DifferedGet("gone.test"), "");
    // Two changes are expected, one for slow.test and one for gone.test; the repeated request
    // added none.
    ASSERT_TRUE(WaitFor([&] { return changed == 2; }, 5000));
    EXPECT_EQ(DNSUnit::DifferedGet("slow.test"), "127.0.0.5");
    EXPECT_EQ(DNSUnit::Get("Slow.Test"), "127.0.0.5");
    // A failed lookup is cached as "Unknown" under the case-insensitive key.
    EXPECT_EQ(DNSUnit::DifferedGet("gone.test"), "Unknown");
    EXPECT_EQ(DNSUnit::DifferedGet("GONE.TEST"), "Unknown");
    QStringList names = asked();
    names.sort();
    EXPECT_EQ(names, QStringList({"gone.test", "slow.test"}));

    // A failed name stays failed, even after the cache is cleared.
    DNSUnit::ClearCache();
    EXPECT_EQ(DNSUnit::DifferedGet("gone.test"), "Unknown");
    Settle(250);
    // Still two: the cleared cache did not send gone.test to the resolver again.
    EXPECT_EQ(asked().size(), 2);
}

TEST_F(DNSUnitTest, ALookupThatEndsAfterDestroyIsDropped)
{
    int changed = 0;
    const TListening listening([&] { ++changed; });
    EXPECT_EQ(DNSUnit::DifferedGet("slow.later"), "");
    // Waiting until the resolver has actually been asked makes Destroy fall inside the 300 ms
    // lookup.
    ASSERT_TRUE(WaitFor([&] { return !asked().isEmpty(); }, 2000));
    DNSUnit::Destroy();
    // Once destroyed, DifferedGet answers empty and starts nothing.
    EXPECT_EQ(DNSUnit::DifferedGet("slow.later"), "");
    DNSUnit::ResolverPool().waitForDone(5000);
    Settle(100);
    // The lookup that ended after Destroy raised no change, and after a fresh Init nothing of it
    // is in the cache.
    EXPECT_EQ(changed, 0);
    ASSERT_TRUE(DNSUnit::Init(TLocalAddressSource{}));
    EXPECT_EQ(DNSUnit::Get("slow.later"), "slow.later");
}

TEST_F(DNSUnitTest, CompareUsesTheCacheAndTheLocalHostsNames)
{
    EXPECT_EQ(DNSUnit::LocalHostName(), "Quorvel-Box");
    // The local address is eth0's, not the loopback's.
    EXPECT_EQ(DNSUnit::LocalIP(), "10.1.2.3");
    DNSUnit::Add("printer.known", ip("192.0.2.20"));
    // localhost and the local host name, in any case, match the loopback and the local address. A
    // cached name matches its address. Two unknown names match only as text, ignoring case. An
    // empty text matches nothing, not even another empty text.
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"LOCALHOST", "127.0.0.1", true},
        {"localhost", "quorvel-box", true},
        {"10.1.2.3", "localhost", true},
        {"10.1.2.3", "127.1", true},
        {"Printer.Known", "192.0.2.20", true},
        {"printer.known", "PRINTER.KNOWN", true},
        {"unknown.name", "UNKNOWN.name", true},
        {"unknown.name", "192.0.2.20", false},
        {"printer.known", "127.0.0.1", false},
        {"", "", false},
        {"", "localhost", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DNSUnit::Compare(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Compare reads only the cache and the local names; it never resolves.
    EXPECT_TRUE(asked().isEmpty());
}

TEST(DNSUnitNotInitialised, AnswersWithoutACache)
{
    // Without Init, Get still normalises dotted text and returns names unchanged, while
    // DifferedGet and LocalIP give empty text.
    EXPECT_FALSE(DNSUnit::Initialised());
    EXPECT_EQ(DNSUnit::Get("a.test"), "a.test");
    EXPECT_EQ(DNSUnit::Get("127.000.0.1"), "127.0.0.1");
    EXPECT_EQ(DNSUnit::DifferedGet("a.test"), "");
    EXPECT_EQ(DNSUnit::DifferedGet("127.0.0.1"), "");
    EXPECT_EQ(DNSUnit::LocalIP(), "");
}

// The local address, from tables that describe a machine.
TEST(LocalIP, ChosenFromTheDefaultRouteThenTheInterfaces)
{
    // The tables use the kernel's route-table text layout. The cases below rely on the flags
    // field: 0003 and 0001 rows count as routes, while 0002 is treated as not up.
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const QByteArray lan = "eth0\t0002000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const QByteArray viaWlan = "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    const QByteArray viaEth = "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const QByteArray downRoute = "eth0\t00000000\t0100000A\t0002\t0\t0\t1\t00000000\t0\t0\t0\n";
    const QByteArray viaTun = "tun9\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::vector<TNetInterface> machine = {
        {"lo", ip("127.0.0.1"), true, true},
        {"docker0", ip("172.17.0.1"), false, false},
        {"eth0", ip("10.0.2.15"), true, false},
        {"wlan0", ip("192.168.1.40"), true, false},
    };
    const struct {
        const char *name;
        QByteArray table;
        std::vector<TNetInterface> interfaces;
        const char *hostName;
        const char *expected;
    } cases[] = {
        {"default route", header + lan + viaWlan, machine, "", "192.168.1.40"},
        {"lowest metric wins", header + viaWlan + viaEth, machine, "", "10.0.2.15"},
        {"a route that is not up is no route", header + downRoute + viaWlan, machine, "", "192.168.1.40"},
        {"no default: first interface up", header + lan, machine, "", "10.0.2.15"},
        {"route on an interface without IPv4", header + viaTun, machine, "", "10.0.2.15"},
        {"only loopback: the host name", header, {{"lo", ip("127.0.0.1"), true, true}}, "box.known", "127.0.0.5"},
        {"host name unknown", "", {}, "box.unknown", "127.0.0.1"},
        {"nothing at all", "", {}, "", "127.0.0.1"},
        {"garbage table", "x\ny z\n\n", machine, "", "10.0.2.15"},
    };
    // Any name ending in ".known" resolves to 127.0.0.5. The address is set on failure too, but
    // only the return value decides.
    Resolve::SetLookupFunction([](const QString &name, in_addr &address, int &) {
        address.s_addr = ip("127.0.0.5");
        return name.endsWith(".known");
    });
    for (const auto &c : cases) {
        TLocalAddressSource source;
        // Copies let each lambda own its data apart from the case array.
        const QByteArray table = c.table;
        const std::vector<TNetInterface> interfaces = c.interfaces;
        source.RouteTable = [table] { return table; };
        source.Interfaces = [interfaces] { return interfaces; };
        EXPECT_EQ(DNSUnit::FindLocalIP(source, c.hostName), c.expected) << c.name;
    }
    // Removes the injected resolver so that later tests do not use it.
    Resolve::SetLookupFunction(nullptr);
}

// The same from the system, in a network namespace of the test's own with
// two tun devices.
TEST(LocalIP, TheInterfaceHoldingTheDefaultRouteOfThisNamespace)
{
    QString why;
    // Without a network namespace of its own the test is skipped.
    if (!icmptest::FreshNamespace(false, &why))
        GTEST_SKIP() << qPrintable(why);
    const int a = icmptest::OpenTun("qv0"), b = icmptest::OpenTun("qv1");
    if (a < 0 || b < 0)
        GTEST_SKIP() << "no tun devices";
    // Both devices get an address and are brought up, but no default route is added yet.
    const QList<QStringList> steps = {
        {"ip", "addr", "add", "192.0.2.1/24", "dev", "qv0"},
        {"ip", "link", "set", "qv0", "up"},
        {"ip", "addr", "add", "198.51.100.1/24", "dev", "qv1"},
        {"ip", "link", "set", "qv1", "up"},
    };
    for (const QStringList &s : steps)
        ASSERT_EQ(icmptest::Run(s), 0) << qPrintable(s.join(' '));
    const TLocalAddressSource system = SystemLocalAddressSource();
    // With no default route, the first interface up wins, which is qv0.
    EXPECT_EQ(DNSUnit::FindLocalIP(system, ""), "192.0.2.1");  // no default route: first up
    ASSERT_EQ(icmptest::Run({"ip", "route", "add", "default", "via", "198.51.100.2", "dev", "qv1"}), 0);
    // The default route through qv1's subnet makes qv1's address the local one. Init reads the
    // same system source, so LocalIP agrees.
    EXPECT_EQ(DNSUnit::FindLocalIP(system, ""), "198.51.100.1");
    ASSERT_TRUE(DNSUnit::Init());
    EXPECT_EQ(DNSUnit::LocalIP(), "198.51.100.1");
    DNSUnit::Destroy();
    close(a);
    close(b);
}

// Gives the calling thread, and every thread it starts afterwards, a mount
// namespace of its own in which names come from the given hosts file only:
// no name server is ever asked.
bool PrivateHostsFile(const QString &hosts, QString *why)
{
    // The directory is static, so the files behind the bind mounts outlive this function.
    static QTemporaryDir dir;
    const QString nsswitch = dir.filePath("nsswitch.conf");
    const QString resolv = dir.filePath("resolv.conf");
    const QString hostsFile = dir.filePath("hosts");
    // The resolv.conf points at the loopback with a 1-second timeout and one attempt, which bounds
    // any query that does reach the resolver library.
    if (!testutil::writeBytes(nsswitch, "hosts: files\n")
        || !testutil::writeBytes(resolv, "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        || !testutil::writeBytes(hostsFile, hosts.toUtf8())) {
        *why = "cannot write the files";
        return false;
    }
    // unshare gives a new mount namespace. Making / recursively private keeps the bind mounts
    // below from showing in the parent namespace.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = QStringLiteral("no mount namespace: %1").arg(strerror(errno));
        return false;
    }
    const std::pair<QString, const char *> binds[] = {
        {nsswitch, "/etc/nsswitch.conf"}, {hostsFile, "/etc/hosts"}, {resolv, "/etc/resolv.conf"}};
    for (const auto &[from, to] : binds) {
        // Only targets that exist are replaced, since a bind mount needs one; a missing target is
        // skipped without failing.
        if (QFileInfo::exists(to)
            && mount(from.toLocal8Bit().constData(), to, nullptr, MS_BIND, nullptr) != 0) {
            *why = QStringLiteral("bind %1: %2").arg(to, strerror(errno));
            return false;
        }
    }
    return true;
}

TEST(DNSUnitRealLookup, NamesFromTheNamespacesOwnHostsFile)
{
    QString why;
    // Either setup step may fail without privilege, which skips the test. The hosts file knows
    // qv-alpha by its short alias, and qv-beta.test, but not qv-missing.test.
    if (!icmptest::FreshNamespace(false, &why) || !PrivateHostsFile("127.0.0.2 qv-alpha.test qv-alpha\n"
                                                                    "127.0.0.3 qv-beta.test\n",
                                                                    &why))
        GTEST_SKIP() << qPrintable(why);
    ASSERT_TRUE(DNSUnit::Init(TLocalAddressSource{}));
    int changed = 0;
    const TListening listening([&] { ++changed; });
    EXPECT_EQ(DNSUnit::DifferedGet("qv-alpha"), "");
    EXPECT_EQ(DNSUnit::DifferedGet("qv-missing.test"), "");
    // One change comes for each name, whether its lookup succeeded or failed.
    ASSERT_TRUE(WaitFor([&] { return changed == 2; }, 10000));
    EXPECT_EQ(DNSUnit::DifferedGet("qv-alpha"), "127.0.0.2");
    EXPECT_EQ(DNSUnit::DifferedGet("qv-missing.test"), "Unknown");
    EXPECT_TRUE(DNSUnit::Compare("QV-ALPHA", "127.0.0.2"));

    TDNSThread worker;
    sockaddr_in sin{};
    bool ok = false;
    // The thread lookup also goes through the system resolver, and its result reaches the cache
    // once the queued call has run.
    std::thread t([&] { ok = worker.GetSINByAddress("qv-beta.test", sin); });
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(sin.sin_addr.s_addr, ip("127.0.0.3"));
    EXPECT_TRUE(WaitFor([] { return DNSUnit::Get("qv-beta.test") == "127.0.0.3"; }, 2000));
    // Waiting for the pool first means no lookup is still running when the cache is destroyed.
    DNSUnit::ResolverPool().waitForDone(5000);
    DNSUnit::Destroy();
}

} // namespace
