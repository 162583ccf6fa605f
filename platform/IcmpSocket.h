#pragma once
// The process's ICMP socket and the pure pieces around it: the echo-library
// status codes the probe units speak, the mapping of ICMP errors and local
// send errors onto them, the Internet checksum and the parsing of what the
// socket hands back. Datagram ICMP sockets need no privilege but are gated by
// net.ipv4.ping_group_range; raw sockets need CAP_NET_RAW.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace IcmpStatus {
constexpr uint32_t Success = 0;
constexpr uint32_t BufTooSmall = 11001;
constexpr uint32_t DestNetUnreachable = 11002;
constexpr uint32_t DestHostUnreachable = 11003;
constexpr uint32_t DestProtUnreachable = 11004;
constexpr uint32_t DestPortUnreachable = 11005;
constexpr uint32_t NoResources = 11006;
constexpr uint32_t BadOption = 11007;
constexpr uint32_t HwError = 11008;
constexpr uint32_t PacketTooBig = 11009;
constexpr uint32_t RequestTimedOut = 11010;
constexpr uint32_t BadRequest = 11011;
constexpr uint32_t BadRoute = 11012;
constexpr uint32_t TtlExpiredTransit = 11013;
constexpr uint32_t TtlExpiredReassembly = 11014;
constexpr uint32_t ParamProblem = 11015;
constexpr uint32_t SourceQuench = 11016;
constexpr uint32_t OptionTooBig = 11017;
constexpr uint32_t BadDestination = 11018;
constexpr uint32_t GeneralFailure = 11050;
} // namespace IcmpStatus

// Status of an ICMP error message (type, code) received for one of our
// requests; False for types that do not end the wait (the wait goes on).
bool IcmpStatusFromIcmp(int type, int code, uint32_t &status);
// Status of a request that failed locally (send error or an error the kernel
// queued from this host itself).
uint32_t IcmpStatusFromErrno(int err);

// RFC 1071 checksum; the result is in host order of the 16-bit sum of
// little-endian words, so storing its low byte first puts it in network
// order on the wire.
uint16_t IcmpChecksum(const uint8_t *data, size_t size);

// What one received datagram is, as far as echo matching cares.
struct IcmpPacketInfo {
    enum Kind { Ignored, EchoReply, Error } Kind = Ignored;
    uint16_t Id = 0;            // echo identifier (of the reply, or quoted in the error)
    uint16_t Seq = 0;           // echo sequence number, likewise
    uint32_t Source = 0;        // sender of the datagram, network order
    uint32_t QuotedTarget = 0;  // errors: destination of the quoted request, network order
    int Type = 0, Code = 0;     // ICMP type and code of the datagram
    int DataSize = 0;           // echo reply: payload bytes after the 8-byte header
};

// A datagram from a raw ICMP socket: IPv4 header (length from IHL), then the
// ICMP message. An echo reply must be at least 32 bytes long; errors must quote
// an IPv4 header and the 8 header bytes of an ICMP echo request.
IcmpPacketInfo IcmpParseRaw(const uint8_t *data, size_t size);
// A datagram from an ICMP datagram socket: the ICMP message only.
IcmpPacketInfo IcmpParseDatagram(const uint8_t *data, size_t size, uint32_t source);

// Opens the ICMP socket: a datagram socket unless forceRaw, else (or when the
// system refuses it) a raw socket passing only echo replies and the error
// types we map. Returns the descriptor or -1 with *error saying why.
struct IcmpSocketInfo {
    int Fd = -1;
    bool Raw = false;
};
IcmpSocketInfo IcmpOpenSocket(bool allowDatagram, bool allowRaw, QString *error);

// The two commands that allow ICMP for this program: echo sockets for every
// group, raw sockets for the program file.
QString IcmpSocketSysctlCommand();
QString IcmpSocketSetcapCommand();
// Text that says how to allow ICMP for this program, for the one start-up
// message on stderr when no socket could be opened.
QString IcmpSocketFixText(const QString &why);
