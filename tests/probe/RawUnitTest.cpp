// TRAW: the fixed echo request byte for byte, and collecting replies by source.
#include "RawUnit.h"
#include "../platform/IcmpTestNet.h"

#include <TestUtil.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <set>

namespace {

TEST(TRAW, PacketMatchesTheHandWrittenFixtureAndItsChecksumVerifies)
{
    // The fixture is read from the test data folder; the size check keeps the byte comparison
    // below from passing on a short or empty file.
    const QByteArray fixture = testutil::readBytes(testutil::fixture(QStringLiteral("probe/raw_echo_request.bin")));
    ASSERT_EQ(fixture.size(), 16);
    EXPECT_EQ(TRAW::BuildPacket().toHex(' '), fixture.toHex(' '));
    // Summed over all 16 bytes including the stored checksum: 0.
    EXPECT_EQ(TRAW::InetChkSumm(fixture), 0);
    // Bytes 2 and 3 hold the ICMP checksum; with them cleared, the sum is the value a sender
    // computes and stores there.
    QByteArray zeroed = fixture;
    zeroed[2] = 0;
    zeroed[3] = 0;
    EXPECT_EQ(TRAW::InetChkSumm(zeroed), 0x9149);
}

// Each test runs once per backend, in a fresh namespace; when none can be made it is skipped, or
// fails in CI.
class TrawTest : public ::testing::TestWithParam<IcmpEngine::Backend> {
protected:
    void SetUp() override
    {
        QString why;
        if (!icmptest::FreshNamespace(true, &why))
            SKIP_OR_FAIL_IN_CI(qPrintable(why));
    }
};

TEST_P(TrawTest, RepliesComeBackBySourceAddress)
{
    IcmpEngine engine(GetParam());
    TRAW raw(engine);
    EXPECT_EQ(raw.Packet, TRAW::BuildPacket());
    const std::set<QString> targets = {QStringLiteral("127.0.0.2"), QStringLiteral("127.3.4.5")};
    for (const QString &t : targets) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(7);
        inet_pton(AF_INET, t.toLatin1().constData(), &to.sin_addr);
        EXPECT_TRUE(raw.Send(to));
    }
    std::set<QString> seen;
    sockaddr_in from;
    // Ends when both sources are seen or a 5000 ms wait passes empty; a repeated reply from one
    // source does not grow the set.
    while (seen.size() < targets.size() && raw.Recv(from, 5000))
        seen.insert(QString::fromLatin1(inet_ntoa(from.sin_addr)));
    EXPECT_EQ(seen, targets);
    // With both replies taken, nothing more is pending.
    EXPECT_FALSE(raw.Recv(from));
}

INSTANTIATE_TEST_SUITE_P(Backends, TrawTest,
                         ::testing::Values(IcmpEngine::Backend::Datagram, IcmpEngine::Backend::Raw),
                         [](const auto &info) {
                             return std::string(info.param == IcmpEngine::Backend::Raw ? "Raw" : "Datagram");
                         });

} // namespace
