// The engine on real sockets, inside a network namespace of the test's own,
// on both socket kinds.
#include "IcmpEngine.h"
#include "IcmpTestNet.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>

namespace {

using Backend = IcmpEngine::Backend;

// Turns dotted text into the network-byte-order form that Address and ReplyAddress hold.
uint32_t ip(const char *text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Counts the names in a folder other than . and .. ; on /proc/self/fd and /proc/self/task this
// gives the open descriptors and threads of the process.
int entries(const char *folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Each test first enters a fresh network namespace with datagram ICMP allowed, so both backends
// can open. Routes added by one test stay in that test's namespace.
class EngineTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QString why;
        if (!icmptest::FreshNamespace(true, &why))
            SKIP_OR_FAIL_IN_CI(qPrintable(why));
    }
};

TEST_P(EngineTest, LoopbackAnswers)
{
    IcmpEngine engine(GetParam());
    ASSERT_TRUE(engine.Open());
    // IsRaw reports the socket kind that Open chose, and it must be the kind that was requested.
    EXPECT_EQ(engine.IsRaw(), GetParam() == Backend::Raw);
    IcmpEchoRequest request;
    request.Address = ip("127.0.0.1");
    request.Data = QByteArray(128, ' ');
    const IcmpEchoResult r = engine.Echo(request);
    EXPECT_EQ(r.Replies, 1);
    EXPECT_EQ(r.Status, IcmpStatus::Success);
    EXPECT_EQ(r.ReplyAddress, request.Address);
    // The reply must carry back all 128 payload bytes.
    EXPECT_EQ(r.DataSize, 128);
}

// Thousands of requests in flight at once: every one answered exactly once,
// and neither descriptors nor threads grow with their number.
TEST_P(EngineTest, ManyAddressesEachAnsweredOnce)
{
    // The engine is held by pointer so that it can be destroyed before the final count.
    auto engine = std::make_unique<IcmpEngine>(GetParam());
    ASSERT_TRUE(engine->Open());

    std::mutex m;
    std::condition_variable cv;
    // Spread over 100 ms as the start delays spread a cycle, or all due at
    // once: the receive queue is read while sending and must never fill.
    auto probe = [&](int n, std::vector<int> &calls, std::vector<IcmpEchoResult> &results, bool burst = false) {
        // Callback i writes only slot i, under m. The one that brings done to n wakes the waiting
        // thread.
        calls.assign(size_t(n), 0);
        results.assign(size_t(n), {});
        int done = 0;
        for (int i = 0; i < n; ++i) {
            IcmpEchoRequest request;
            request.Address = htonl((127u << 24) | (1u << 16) | uint32_t(i + 1));  // 127.1.x.y
            request.TimeoutMs = 20000;
            // Start delays cycle through 0 to 99 ms; in a burst every request is due at once.
            request.DelayMs = burst ? 0 : i % 100;
            request.Data = QByteArray(128, 'q');
            ASSERT_TRUE(engine->Submit(request, [&, i](const IcmpEchoResult &r) {
                std::lock_guard lock(m);
                ++calls[size_t(i)];
                results[size_t(i)] = r;
                if (++done == n)
                    cv.notify_all();
            }));
        }
        std::unique_lock lock(m);
        // The predicate also covers the case where every callback already ran before the wait
        // began.
        cv.wait(lock, [&] { return done >= n; });
    };

    std::vector<int> calls;
    std::vector<IcmpEchoResult> results;
    // This 500-request warm-up takes the baseline after the engine has opened whatever it keeps,
    // so the 5000-request rounds are measured against a steady state.
    probe(500, calls, results);
    const int fds = entries("/proc/self/fd");
    const int threads = entries("/proc/self/task");

    for (const bool burst : {true, false}) {
        SCOPED_TRACE(burst ? "all due at once" : "spread");
        probe(5000, calls, results, burst);
        EXPECT_EQ(entries("/proc/self/fd"), fds);
        EXPECT_EQ(entries("/proc/self/task"), threads);
        for (size_t i = 0; i < results.size(); ++i) {
            ASSERT_EQ(results[i].Status, IcmpStatus::Success) << i;
            // Each slot must hold the reply from its own address, which shows that results are
            // never swapped between requests.
            ASSERT_EQ(results[i].ReplyAddress, htonl((127u << 24) | (1u << 16) | uint32_t(i + 1))) << i;
        }
        // The spread round runs last; its exactly-once counts are checked after the engine is
        // destroyed below.
        if (burst) {
            for (size_t i = 0; i < calls.size(); ++i)
                ASSERT_EQ(calls[i], 1) << i;
        }
    }
    // Nothing arrives late: after the engine is gone each request still
    // counted exactly one result.
    engine.reset();
    // Taking m orders this read after any callback that ran during destruction.
    std::lock_guard lock(m);
    for (size_t i = 0; i < calls.size(); ++i)
        ASSERT_EQ(calls[i], 1) << i;
}

TEST_P(EngineTest, LocalSendErrorsEndAtOnceWithoutReply)
{
    IcmpEngine engine(GetParam());
    ASSERT_TRUE(engine.Open());
    // The "unreachable" and "prohibit" routes make the local kernel refuse the send, so Echo
    // returns at once with no reply. Both cases map to the same status.
    ASSERT_EQ(icmptest::Run({"ip", "route", "add", "unreachable", "203.0.113.0/24"}), 0);
    ASSERT_EQ(icmptest::Run({"ip", "route", "add", "prohibit", "198.51.100.0/24"}), 0);
    const std::pair<const char *, uint32_t> cases[] = {
        {"203.0.113.5", IcmpStatus::DestHostUnreachable},
        {"198.51.100.5", IcmpStatus::DestHostUnreachable},
    };
    for (const auto &[target, status] : cases) {
        IcmpEchoRequest request;
        request.Address = ip(target);
        const IcmpEchoResult r = engine.Echo(request);
        EXPECT_EQ(r.Replies, 0) << target;
        EXPECT_EQ(r.Status, status) << target;
    }
}

TEST(IcmpEngineOpen, NoSocketOfAForbiddenKind)
{
    QString why;
    // Passing false leaves ping_group_range at a new namespace's default.
    if (!icmptest::FreshNamespace(false, &why))
        SKIP_OR_FAIL_IN_CI(qPrintable(why));
    // Datagram ICMP is closed to every group here, so only raw opens.
    IcmpEngine datagramOnly(Backend::Datagram);
    QString error;
    EXPECT_FALSE(datagramOnly.Open(&error));
    EXPECT_FALSE(error.isEmpty());
    // An engine that failed to open must refuse Submit and never call the callback; FAIL inside it
    // would flag a call.
    EXPECT_FALSE(datagramOnly.Submit({}, [](const IcmpEchoResult &) { FAIL(); }));
    EXPECT_EQ(datagramOnly.Echo({}).Replies, 0);

    IcmpEngine automatic(Backend::Auto);
    // With datagram closed, Auto must still open, and it must end up raw.
    ASSERT_TRUE(automatic.Open());
    EXPECT_TRUE(automatic.IsRaw());
}

// The name generator gives readable Raw and Datagram suffixes in place of numeric indices.
INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::Values(Backend::Datagram, Backend::Raw),
                         [](const auto &info) {
                             return std::string(info.param == Backend::Raw ? "Raw" : "Datagram");
                         });

} // namespace
