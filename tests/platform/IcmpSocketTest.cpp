// The pure parts of the ICMP layer: status mapping, checksum, parsing.
#include "IcmpSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <vector>

namespace {

// A row holds an ICMP type and code, whether that message ends the wait for an echo, and the
// status it maps to. The status is compared only when Ends is true.
struct IcmpCase { int Type, Code; bool Ends; uint32_t Status; };

TEST(IcmpSocket, IcmpErrorsMapToLibraryStatus)
{
    const IcmpCase cases[] = {
        {3, 0, true, 11002},  {3, 6, true, 11002},  {3, 9, true, 11002},  {3, 11, true, 11002},
        {3, 1, true, 11003},  {3, 7, true, 11003},  {3, 8, true, 11003},  {3, 10, true, 11003},
        {3, 12, true, 11003}, {3, 13, true, 11003}, {3, 15, true, 11003},
        {3, 2, true, 11004},  {3, 3, true, 11005},  {3, 4, true, 11009},  {3, 5, true, 11012},
        {11, 0, true, 11013}, {11, 1, true, 11014}, {12, 0, true, 11015}, {4, 0, true, 11016},
        // Not an answer to an echo: the wait goes on.
        {3, 16, false, 0}, {11, 2, false, 0}, {5, 0, false, 0}, {8, 0, false, 0}, {0, 0, false, 0},
        {13, 0, false, 0},
    };
    for (const auto &c : cases) {
        uint32_t status = 0;
        // The return value says whether the wait ends; status is checked only for messages that
        // end it.
        EXPECT_EQ(IcmpStatusFromIcmp(c.Type, c.Code, status), c.Ends) << c.Type << "/" << c.Code;
        if (c.Ends) {
            EXPECT_EQ(status, c.Status) << c.Type << "/" << c.Code;
        }
    }
}

TEST(IcmpSocket, LocalErrorsMapToLibraryStatus)
{
    // Errors from a failed send map so that EACCES and EPERM share EHOSTUNREACH's status. ENOBUFS,
    // ENOMEM and EAGAIN share one status, and EINVAL and EIO share another.
    const std::pair<int, uint32_t> cases[] = {
        {ENETUNREACH, 11002}, {EHOSTUNREACH, 11003}, {EACCES, 11003}, {EPERM, 11003},
        {EMSGSIZE, 11009},    {ENOBUFS, 11006},      {ENOMEM, 11006}, {EAGAIN, 11006},
        {EINVAL, 11050},      {EIO, 11050},
    };
    for (const auto &[err, status] : cases)
        EXPECT_EQ(IcmpStatusFromErrno(err), status) << err;
}

// An IPv4 header of ihl bytes from src to dst, then the ICMP bytes.
std::vector<uint8_t> ipDatagram(int ihl, const char *src, const char *dst, std::vector<uint8_t> icmp)
{
    // Byte 0 holds version 4 and the IHL in 32-bit words (24 bytes gives 6). Byte 8 is the TTL,
    // byte 9 is protocol 1 (ICMP), and bytes 12 and 16 hold the source and destination. All other
    // bytes stay zero.
    std::vector<uint8_t> d(size_t(ihl), 0);
    d[0] = uint8_t(0x40 | (ihl / 4));
    d[8] = 64;
    d[9] = 1;
    inet_pton(AF_INET, src, &d[12]);
    inet_pton(AF_INET, dst, &d[16]);
    d.insert(d.end(), icmp.begin(), icmp.end());
    return d;
}

std::vector<uint8_t> echo(uint8_t type, uint16_t id, uint16_t seq, size_t dataBytes)
{
    // The message is type, code 0, a zero checksum, then id and sequence high byte first (id
    // 0x1234 gives 12 34), followed by dataBytes of 'x'.
    std::vector<uint8_t> m = {type, 0, 0, 0, uint8_t(id >> 8), uint8_t(id), uint8_t(seq >> 8), uint8_t(seq)};
    m.resize(8 + dataBytes, 'x');
    return m;
}

TEST(IcmpSocket, RawDatagramsAcceptedOnlyAsEchoRepliesOfAtLeast32Bytes)
{
    in_addr from;
    inet_pton(AF_INET, "127.0.0.9", &from);

    // 20 + 8 + 4 = 32 bytes, the smallest size that is accepted.
    auto reply = ipDatagram(20, "127.0.0.9", "127.0.0.1", echo(0, 0x1234, 7, 4));  // 32 bytes
    ASSERT_EQ(reply.size(), 32u);
    IcmpPacketInfo info = IcmpParseRaw(reply.data(), reply.size());
    EXPECT_EQ(info.Kind, IcmpPacketInfo::EchoReply);
    EXPECT_EQ(info.Id, 0x1234);
    EXPECT_EQ(info.Seq, 7);
    EXPECT_EQ(info.Source, from.s_addr);
    EXPECT_EQ(info.DataSize, 4);

    // The same bytes cut to 31 fall below that minimum.
    EXPECT_EQ(IcmpParseRaw(reply.data(), 31).Kind, IcmpPacketInfo::Ignored);

    // The ICMP message found through IHL, not a fixed 20 bytes.
    auto withOptions = ipDatagram(24, "127.0.0.9", "127.0.0.1", echo(0, 1, 2, 16));
    // With IHL 24 the ICMP message starts at byte 24, and DataSize counts the 16 bytes after its
    // 8-byte header.
    info = IcmpParseRaw(withOptions.data(), withOptions.size());
    EXPECT_EQ(info.Kind, IcmpPacketInfo::EchoReply);
    EXPECT_EQ(info.Seq, 2);
    EXPECT_EQ(info.DataSize, 16);

    auto request = ipDatagram(20, "127.0.0.9", "127.0.0.1", echo(8, 1, 2, 16));
    // Type 8 is an echo request, not a reply, so it is ignored even though it is well formed.
    EXPECT_EQ(IcmpParseRaw(request.data(), request.size()).Kind, IcmpPacketInfo::Ignored);
}

TEST(IcmpSocket, RawErrorsCarryTheQuotedRequest)
{
    // The quoted part is the request the router answers. Id, Seq and QuotedTarget are read from
    // it, while Source comes from the outer header.
    const auto quoted = ipDatagram(20, "192.0.2.1", "198.51.100.2", echo(8, 0x4242, 99, 0));
    std::vector<uint8_t> icmp = {3, 1, 0, 0, 0, 0, 0, 0};
    icmp.insert(icmp.end(), quoted.begin(), quoted.end());
    // The datagram is 20 + 8 + 20 + 8 = 56 bytes, and the quoted echo header ends exactly at the
    // end.
    const auto error = ipDatagram(20, "192.0.2.2", "192.0.2.1", icmp);
    const IcmpPacketInfo info = IcmpParseRaw(error.data(), error.size());
    in_addr target, router;
    inet_pton(AF_INET, "198.51.100.2", &target);
    inet_pton(AF_INET, "192.0.2.2", &router);
    EXPECT_EQ(info.Kind, IcmpPacketInfo::Error);
    EXPECT_EQ(info.Type, 3);
    EXPECT_EQ(info.Code, 1);
    EXPECT_EQ(info.Id, 0x4242);
    EXPECT_EQ(info.Seq, 99);
    EXPECT_EQ(info.QuotedTarget, target.s_addr);
    EXPECT_EQ(info.Source, router.s_addr);

    // Cut inside the quoted echo header: nothing to match, ignored.
    EXPECT_EQ(IcmpParseRaw(error.data(), error.size() - 1).Kind, IcmpPacketInfo::Ignored);
    // An error about something that was not an echo request: ignored.
    auto other = error;
    // Offset 20 + 8 + 20 is the quoted ICMP type byte; it is changed from 8.
    other[20 + 8 + 20] = 13;
    EXPECT_EQ(IcmpParseRaw(other.data(), other.size()).Kind, IcmpPacketInfo::Ignored);
}

TEST(IcmpSocket, DatagramSocketMessages)
{
    const auto reply = echo(0, 5, 6, 128);
    // Datagram sockets deliver the ICMP message without an IP header, so the source is the address
    // the caller passes in (77).
    IcmpPacketInfo info = IcmpParseDatagram(reply.data(), reply.size(), 77);
    EXPECT_EQ(info.Kind, IcmpPacketInfo::EchoReply);
    EXPECT_EQ(info.Seq, 6);
    EXPECT_EQ(info.Source, 77u);
    EXPECT_EQ(info.DataSize, 128);
    // Seven bytes are shorter than the 8-byte ICMP header.
    EXPECT_EQ(IcmpParseDatagram(reply.data(), 7, 77).Kind, IcmpPacketInfo::Ignored);
}

TEST(IcmpSocket, ChecksumOfOddLengthAndVerification)
{
    // RFC 1071 example words 0001 f203 f4f5 f6f7 sum to ddf2, complement 220d.
    const uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    const uint16_t sum = IcmpChecksum(rfc, sizeof rfc);
    // Stored low byte first, the wire reads 22 0d.
    EXPECT_EQ(uint8_t(sum), 0x22);
    EXPECT_EQ(uint8_t(sum >> 8), 0x0d);
    const uint8_t odd[] = {0xff};
    // A lone last byte is summed as if a zero followed it: ff 00 complements to 00 ff, which read
    // low byte first is 0xff00.
    EXPECT_EQ(IcmpChecksum(odd, 1), uint16_t(~0x00ff));
}

} // namespace
