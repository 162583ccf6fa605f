// TICMP: status texts, address handling, and echoes through a private network
// (loopback, a router namespace, a black hole) on both socket kinds.
#include "IcmpUnit.h"
#include "RawUnit.h"
#include "ResolveUnit.h"
#include "../platform/IcmpTestNet.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <arpa/inet.h>

namespace {

using Backend = IcmpEngine::Backend;

// The address comes back in network byte order, the form Reply.Address holds. inet_pton's result
// is unchecked, so only valid literals are passed.
uint32_t ipOf(const char *text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Codes with no text of their own fall back to "ICMP error #" and the code in decimal, up to the
// largest uint32.
TEST(TICMP, ErrorStrings)
{
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "No error"},
        {11001, "Buffer too small"},
        {11002, "Destination network unreachable"},
        {11003, "Destination host unreachable"},
        {11004, "Destination protocol unreachable"},
        {11005, "Destination port unreachable"},
        {11006, "No resources"},
        {11007, "Bad option"},
        {11008, "Hardware error"},
        {11009, "Packet too big"},
        {11010, "Request timed out"},
        {11011, "Bad request"},
        {11012, "Bad route"},
        {11013, "TTL expired in transit"},
        {11014, "TTL expired in reassembly"},
        {11015, "Parameter problem"},
        {11016, "Source quench"},
        {11017, "Option too big"},
        {11018, "Bad Destination"},
        {11019, "Address deleted"},
        {11020, "Spec MTU change"},
        {11021, "MTU change"},
        {11050, "General failure"},
        {11255, "Pending"},
        {11099, "ICMP error #11099"},
        {11000, "ICMP error #11000"},
        {4294967295u, "ICMP error #4294967295"},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(TICMP::ErrorString(code), QString::fromLatin1(text)) << code;
}

// A zero round trip reads "less 1 ms". With no replies, the text is the error string of LastError.
TEST(TICMP, ProbeStatusOfAnEcho)
{
    struct Case { int Replies; uint16_t DataSize; uint32_t Rtt; uint32_t LastError; bool Alive; const char *Text; };
    const Case cases[] = {
        {1, 128, 0, 0, true, "Received 128 bytes in less 1 ms"},
        {1, 128, 17, 0, true, "Received 128 bytes in 17 ms"},
        // An error a router sent counts as a reply without data.
        {1, 0, 3, 11003, false, "Destination unreachable"},
        {0, 0, 0, 11010, false, "Request timed out"},
        {0, 0, 0, 11003, false, "Destination host unreachable"},
    };
    for (const Case &c : cases) {
        TIcmpEchoReply reply;
        reply.DataSize = c.DataSize;
        reply.RoundTripTime = c.Rtt;
        QString text;
        // EchoStatus returns whether the device is alive and writes the status text into its last
        // argument.
        EXPECT_EQ(IcmpUnit::EchoStatus(c.Replies, reply, c.LastError, text), c.Alive) << c.Text;
        EXPECT_EQ(text, QString::fromLatin1(c.Text));
    }
}

class TicmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        // Each test gets a fresh namespace where ICMP sockets may open. When one can't be made,
        // SKIP_OR_FAIL_IN_CI decides between skipping and failing.
        if (!icmptest::FreshNamespace(true, &why))
            SKIP_OR_FAIL_IN_CI(qPrintable(why));
    }
    // A test's lookup lambda captures a local counter by reference, so it is cleared before the
    // counter goes away.
    void TearDown() override { Resolve::SetLookupFunction(nullptr); }
};

TEST_F(TicmpTest, NamesResolveOncePerAddressAndDottedAddressesNever)
{
    std::atomic<int> lookups = 0;
    Resolve::SetLookupFunction([&](const QString &name, in_addr &address, int &) {
        ++lookups;
        if (name != QLatin1String("loop.test"))
            return false;
        address.s_addr = ipOf("127.0.0.7");
        return true;
    });
    IcmpEngine engine(Backend::Datagram);
    TICMP icmp(engine);
    icmp.SetAddress(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(icmp.Ping(), 1);
    // A dotted address is used as it stands, without a lookup.
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(icmp.HostName, QStringLiteral("127.0.0.1"));

    icmp.SetAddress(QStringLiteral("loop.test"));
    EXPECT_EQ(icmp.Ping(), 1);
    icmp.SetAddress(QStringLiteral("loop.test"));
    EXPECT_EQ(icmp.Ping(), 1);
    // A second SetAddress with the same name reuses the first answer, so the lookup counter stays
    // at 1.
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(icmp.HostName, QStringLiteral("loop.test"));
    EXPECT_EQ(icmp.HostIP, QStringLiteral("127.0.0.7"));
    EXPECT_EQ(icmp.Reply.Address, ipOf("127.0.0.7"));

    QStringList shown;
    icmp.OnDisplay = [&](TICMP *, const QString &text) { shown << text; };
    icmp.SetAddress(QStringLiteral("nowhere.test"));
    // A name that fails lookup makes Ping return 0. OnDisplay receives the two messages in this
    // order.
    EXPECT_EQ(icmp.Ping(), 0);
    EXPECT_EQ(icmp.LastError, IcmpStatus::BadDestination);
    EXPECT_EQ(shown, QStringList({QStringLiteral("Unable to resolve nowhere.test"),
                                  QStringLiteral("Invalid host address")}));
}

TEST(TICMPNoSocket, ConstructorsRaiseWhenNoSocketOpens)
{
    QString why;
    // With false, the namespace lets no group open a datagram ICMP socket.
    if (!icmptest::FreshNamespace(false, &why))
        SKIP_OR_FAIL_IN_CI(qPrintable(why));
    IcmpEngine engine(Backend::Datagram);  // closed to every group here
    // Each constructor throws its own exception type when no socket can be opened.
    try {
        TICMP icmp(engine);
        FAIL() << "no exception";
    } catch (const TICMPException &e) {
        // With why and how to allow ICMP, as the user reads it.
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Unable to get ping handle: No ICMP socket could be opened")))
            << e.Message.toStdString();
        EXPECT_TRUE(e.Message.contains(QStringLiteral("net.ipv4.ping_group_range"))) << e.Message.toStdString();
    }
    try {
        TRAW raw(engine);
        FAIL() << "no exception";
    } catch (const TRAWException &e) {
        EXPECT_EQ(e.Message, QStringLiteral(
            "Unable to create RAW-socked. Turn off RAW-socket ping mode in program configuration"));
    }
}

class TicmpNetTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QString why;
        if (!icmptest::FreshNamespace(true, &why) || !Net.Start(&why))
            SKIP_OR_FAIL_IN_CI(qPrintable(why));
    }
    // Net.Start builds the private network that the echo cases below are sent through.
    icmptest::Chain Net;
};

TEST_P(TicmpNetTest, EchoOutcomes)
{
    struct Case {
        const char *Target;
        int Ttl;
        int Replies;
        uint32_t Status;
        const char *ReplyFrom;  // nullptr: no reply
        const char *Text;       // device status text, a pattern
    };
    const Case cases[] = {
        {"127.0.0.1", 64, 1, 0, "127.0.0.1", "Received 128 bytes in (less 1|[0-9]+) ms"},
        {"198.51.100.2", 64, 1, 0, "198.51.100.2", "Received 128 bytes in (less 1|[0-9]+) ms"},
        {"203.0.113.99", 64, 0, 11010, nullptr, "Request timed out"},
        {"198.51.100.200", 64, 1, 11003, "192.0.2.2", "Destination unreachable"},
        {"203.0.113.200", 64, 0, 11003, nullptr, "Destination host unreachable"},
        {"198.51.100.2", 1, 1, 11013, "192.0.2.2", "Destination unreachable"},
    };
    IcmpEngine engine(GetParam());
    TICMP icmp(engine);
    // 1500 ms limits each case with no reply.
    icmp.TimeOut = 1500;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Target) + " ttl " + std::to_string(c.Ttl));
        icmp.SetAddress(QString::fromLatin1(c.Target));
        icmp.TTL = c.Ttl;
        EXPECT_EQ(icmp.Ping(), c.Replies);
        EXPECT_EQ(icmp.LastError, c.Status);
        if (c.ReplyFrom) {
            EXPECT_EQ(icmp.Reply.Address, ipOf(c.ReplyFrom));
        }
        // Only a successful echo carries its 128 data bytes.
        EXPECT_EQ(icmp.Reply.DataSize, c.Status == 0 ? 128 : 0);
        QString text;
        IcmpUnit::EchoStatus(c.Replies, icmp.Reply, icmp.LastError, text);
        // The pattern is wrapped in ^( )$, so the whole text must match and an alternation inside
        // stays inside the group.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^(%1)$").arg(QLatin1String(c.Text))).match(text).hasMatch())
            << qPrintable(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, TicmpNetTest, ::testing::Values(Backend::Datagram, Backend::Raw),
                         [](const auto &info) {
                             // Parameter names come from the backend, so each instance reads Raw
                             // or Datagram.
                             return std::string(info.param == Backend::Raw ? "Raw" : "Datagram");
                         });

} // namespace
