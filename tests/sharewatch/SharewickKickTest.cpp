// The disconnect rules: white and black lists, masks, unused entries, the
// application-window rule, and which server processes a poll ends.
#include "DNSUnit.h"
#include "ResolveUnit.h"
#include "SharewickFixture.h"

#include <QThreadPool>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

using namespace sharetest;

namespace {

// One row of the kick list as setList turns it into a TKick: use becomes Use, and a null computer
// or user sets AnyComputer or AnyUser and leaves that name empty.
struct TEntry {
    bool use;
    const char *computer;  // nullptr: any computer
    const char *user;      // nullptr: any user
};

// Adds a scripted name lookup and a name cache started with a fixed host name and no interfaces or
// routes, so matching computers by name or address depends only on what these tests set.
class SharewickKick : public TSharewickTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the program folder, clock and watcher exist before the
        // name cache is started.
        TSharewickTest::SetUp();
        // Names ending in ".known" resolve to 127.0.0.5; no other does.
        Resolve::SetLookupFunction([](const QString &name, in_addr &address, int &error) {
            if (name.endsWith(".known")) {
                address.s_addr = ::inet_addr("127.0.0.5");
                return true;
            }
            // Every other name fails with EAI_NONAME, the getaddrinfo code for an unknown host, so
            // such a client keeps no address.
            error = EAI_NONAME;
            return false;
        });
        // The local host is called "box", with no interfaces and an empty route table; the case
        // "local name of the address" relies on that name.
        TLocalAddressSource local;
        local.HostName = [] { return QStringLiteral("box"); };
        local.Interfaces = [] { return std::vector<TNetInterface>{}; };
        local.RouteTable = [] { return QByteArray(); };
        ASSERT_TRUE(DNSUnit::Init(local));
    }
    // This runs in the reverse order of SetUp: the subscription goes before the name cache is
    // destroyed, and the resolver pool is drained so that no lookup still running calls the lookup
    // function after it is cleared.
    void TearDown() override
    {
        SharewickUnit::WindowTitleSource.Install({});
        addresses_.Unsubscribe();
        DNSUnit::ResolverPool().waitForDone(5000);
        DNSUnit::Destroy();
        Resolve::SetLookupFunction(nullptr);
        TSharewickTest::TearDown();
    }
    // This replaces the list mode and every entry; the Clear stops one table row's entries from
    // carrying over into the next row.
    static void setList(bool white, const std::vector<TEntry> &entries)
    {
        SharewickOptionsUnit::Options().IsWhiteList = white;
        SharewickOptionsUnit::Kicks().Clear();
        for (const TEntry &e : entries) {
            auto k = std::make_unique<TKick>();
            k->Use = e.use;
            k->AnyComputer = !e.computer;
            k->Computer = e.computer ? e.computer : "";
            k->AnyUser = !e.user;
            k->User = e.user ? e.user : "";
            SharewickOptionsUnit::Kicks().Add(std::move(k));
        }
    }
    // The name cache's changes reach the watcher, as the core joins them.
    TSubscription<> addresses_{"SharewickKick::Addresses", TJoinBy::Tests, DNSUnit::OnChanged};
};

} // namespace

// A black list kicks only a session that a used entry matches, and a white list kicks every
// session that no used entry matches, so an empty white list kicks everyone.
TEST_F(SharewickKick, NeedKick)
{
    struct TCase {
        const char *name;
        bool white;
        std::vector<TEntry> entries;
        const char *computer;
        const char *user;
        bool kick;
    };
    const TCase cases[] = {
        {"empty black list", false, {}, "pc1", "u1", false},
        {"empty white list", true, {}, "pc1", "u1", true},
        {"black, listed user", false, {{true, nullptr, "u1"}}, "pc1", "u1", true},
        {"black, other user", false, {{true, nullptr, "u1"}}, "pc1", "u2", false},
        {"black, unused entry", false, {{false, nullptr, "u1"}}, "pc1", "u1", false},
        {"white, listed user spared", true, {{true, nullptr, "u1"}}, "pc1", "u1", false},
        {"white, other user", true, {{true, nullptr, "u1"}}, "pc1", "u2", true},
        {"white, unused entry", true, {{false, nullptr, "u1"}}, "pc1", "u1", true},
        {"user mask, case ignored", false, {{true, nullptr, "A*"}}, "pc1", "alice", true},
        {"computer mask", false, {{true, "10.0.0.*", nullptr}}, "10.0.0.5", "u1", true},
        {"computer mask misses", false, {{true, "10.0.0.*", nullptr}}, "10.1.0.5", "u1", false},
        {"computer mask with exclusion", false, {{true, "pc*|pc9", nullptr}}, "pc9", "u1", false},
        {"computer and user both needed", false, {{true, "pc1", "u1"}}, "pc1", "u2", false},
        {"address of the local name", false, {{true, "127.0.0.1", nullptr}}, "localhost", "u1", true},
        {"local name of the address", false, {{true, "box", nullptr}}, "127.0.0.1", "u1", true},
        {"second entry matches", false, {{true, nullptr, "u9"}, {true, nullptr, "u1"}}, "pc1", "u1", true},
    };
    // All rows share one fixture, and setList resets the list before each row is checked.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        setList(c.white, c.entries);
        EXPECT_EQ(SharewickUnit::NeedKick(c.computer, c.user), c.kick);
    }
}

// The three sessions get processes 1001, 1002 and 1003, and only u2 is listed, so kicking by the
// list ends 1002 alone.
TEST_F(SharewickKick, PidsToKick)
{
    const TRawListing l = ListingOf({{"pc1", "u1", {}}, {"pc2", "u2", {}}, {"pc3", "u3", {}}});
    // ListingOf numbers the sessions' processes from 1001.
    setList(false, {{true, nullptr, "u2"}});
    struct TCase {
        const char *name;
        int status;
        bool appRule;
        std::vector<TWindowTitle> windows;
        std::vector<qint64> pids;
    };
    // The test process's own pid, so a window owned by the watcher itself can be shown not to set
    // off the application rule.
    const qint64 self = ::getpid();
    const TCase cases[] = {
        {"nobody", 0, true, {{"Virus Scanner", 1}}, {}},
        {"by the list", 1, false, {}, {1002}},
        {"everybody", 2, false, {}, {1001, 1002, 1003}},
        {"listed application open", 1, true, {{"The VIRUS scanner", 1}}, {1001, 1002, 1003}},
        {"application rule off", 1, false, {{"Virus Scanner", 1}}, {1002}},
        {"our own window", 1, true, {{"Virus Scanner", self}}, {1002}},
        {"hidden window", 1, true, {{"Virus Scanner", 1, false}}, {1002}},
        {"child window", 1, true, {{"Virus Scanner", 1, true, true}}, {1002}},
        {"program titles", 1, true, {{"Quorvel", 1}, {"Tarnwell Vantel", 1}}, {1002}},
    };
    // The case "listed application open" matches "virus" inside a title of another letter case,
    // and in "program titles" the empty entry does not match every title.
    SharewickOptionsUnit::Options().AppList = {"virus", "Quorvel", "Tarnwell", ""};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        SharewickOptionsUnit::Options().KickStatus = c.status;
        SharewickOptionsUnit::Options().KickAllWhileExecutedApp = c.appRule;
        // The windows are copied into the installed source because the source stays installed
        // after this row ends; TearDown removes it.
        const std::vector<TWindowTitle> windows = c.windows;
        SharewickUnit::WindowTitleSource.Install([windows] { return windows; });
        EXPECT_EQ(SharewickUnit::PidsToKick(l), c.pids);
    }
}

// A client known by name gets its address once the name cache found it.
TEST_F(SharewickKick, AddressFilledWhenTheNameIsResolved)
{
    // This connects the name cache's change signal to the watcher, so a finished lookup fills in
    // the client's address.
    addresses_.Subscribe([] { SharewickUnit::OnIPDetermined(); });
    // The test expects the second session at index 0 and the named one at index 1, and an address
    // given as text to be the IP at once.
    SharewickUnit::Process(ListingOf({{"pc.known", "u", {}}, {"10.0.0.9", "v", {}}}));
    const TConnection *named = SharewickUnit::Current().Get(1);
    ASSERT_EQ(named->Computer, "pc.known");
    // The name is not known yet, because the lookup runs on the resolver pool and not during
    // Process.
    EXPECT_EQ(named->IP, "");
    EXPECT_EQ(SharewickUnit::Current().Get(0)->IP, "10.0.0.9");
    // The event loop is pumped for up to ten seconds so that the queued change notification can
    // reach OnIPDetermined.
    QElapsedTimer t;
    t.start();
    while (named->IP.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(named->IP, "127.0.0.5");
    // The history entry of the same connection gets the address as well.
    EXPECT_EQ(SharewickUnit::Former().Get(1)->IP, "127.0.0.5");
}
