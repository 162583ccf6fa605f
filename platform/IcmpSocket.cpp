/*
 * Provides the socket-level pieces behind the engine. It maps ICMP type/code pairs and errno
 * values to IcmpStatus codes and computes the Internet checksum. It parses received packets into
 * IcmpPacketInfo, either with the IPv4 header of a raw socket or as the bare ICMP of a datagram
 * socket. IcmpOpenSocket tries a datagram socket first and then a raw one, collecting each failure
 * reason. The fix text built from those reasons names a sysctl and a setcap command.
 */
#include "IcmpSocket.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// For a pair without a mapping it returns false and leaves status unchanged, and callers then drop
// the packet. For example, type 3 code 13 gives DestHostUnreachable.
bool IcmpStatusFromIcmp(int type, int code, uint32_t &status)
{
    using namespace IcmpStatus;
    switch (type) {
    case 3: // destination unreachable
        switch (code) {
        case 0: case 6: case 9: case 11:
            status = DestNetUnreachable; return true;
        case 1: case 7: case 8: case 10: case 12: case 13: case 14: case 15:
            status = DestHostUnreachable; return true;
        case 2: status = DestProtUnreachable; return true;
        case 3: status = DestPortUnreachable; return true;
        case 4: status = PacketTooBig; return true;
        case 5: status = BadRoute; return true;
        default: return false;
        }
    case 11: // time exceeded
        if (code == 0) { status = TtlExpiredTransit; return true; }
        if (code == 1) { status = TtlExpiredReassembly; return true; }
        return false;
    case 12: status = ParamProblem; return true;
    case 4: status = SourceQuench; return true;
    default: return false;
    }
}

// Any errno not listed maps to GeneralFailure.
uint32_t IcmpStatusFromErrno(int err)
{
    using namespace IcmpStatus;
    switch (err) {
    case ENETUNREACH: return DestNetUnreachable;
    case EHOSTUNREACH: case EACCES: case EPERM: return DestHostUnreachable;
    case EMSGSIZE: return PacketTooBig;
    case ENOBUFS: case ENOMEM: case EAGAIN: return NoResources;
    default: return GeneralFailure;
    }
}

// Bytes are paired low byte first, and a trailing odd byte is added as a low byte. The
// ones'-complement sum does not depend on byte order, so storing the result low byte first gives
// the right bytes. For example, 08 00 00 00 sums to 0x0008, whose complement 0xFFF7 is stored as
// F7 FF.
uint16_t IcmpChecksum(const uint8_t *data, size_t size)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2)
        sum += uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8);
    if (i < size)
        sum += data[i];
    // Carries are folded back in; for example, 0x1FFFE becomes 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

static uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
// Unlike be16, raw32 keeps network order, matching the addresses stored elsewhere.
static uint32_t raw32(const uint8_t *p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// The quoted request inside an ICMP error: IPv4 header + the first 8 bytes of
// our echo request.
static bool parseQuoted(const uint8_t *q, size_t size, IcmpPacketInfo &info)
{
    // The quote must be IPv4 carrying ICMP (protocol byte 9), and its ICMP part must be type 8.
    // The target is the destination address at offset 16.
    if (size < 20 || (q[0] >> 4) != 4)
        return false;
    const size_t ihl = size_t(q[0] & 0x0F) * 4;
    if (ihl < 20 || size < ihl + 8 || q[9] != IPPROTO_ICMP || q[ihl] != 8)
        return false;
    info.QuotedTarget = raw32(q + 16);
    info.Id = be16(q + ihl + 4);
    info.Seq = be16(q + ihl + 6);
    return true;
}

// A raw socket delivers the IPv4 header, and its length comes from IHL; for example, a first byte
// of 0x45 gives 20. The source is at offset 12.
IcmpPacketInfo IcmpParseRaw(const uint8_t *data, size_t size)
{
    IcmpPacketInfo info;
    if (size < 20 || (data[0] >> 4) != 4)
        return info;
    const size_t ihl = size_t(data[0] & 0x0F) * 4;
    if (ihl < 20 || size < ihl + 8)
        return info;
    info.Source = raw32(data + 12);
    const uint8_t *icmp = data + ihl;
    info.Type = icmp[0];
    info.Code = icmp[1];
    if (info.Type == 0) {
        // An echo reply shorter than 32 bytes in total is left Ignored.
        if (size < 32)
            return info;
        info.Kind = IcmpPacketInfo::EchoReply;
        info.Id = be16(icmp + 4);
        info.Seq = be16(icmp + 6);
        // The payload is the total size less the IP header and the 8-byte ICMP header.
        info.DataSize = int(size - ihl - 8);
        return info;
    }
    uint32_t status;
    // An error needs a known status and a quoted echo request; otherwise the packet stays Ignored.
    if (IcmpStatusFromIcmp(info.Type, info.Code, status) && parseQuoted(icmp + 8, size - ihl - 8, info))
        info.Kind = IcmpPacketInfo::Error;
    return info;
}

// A datagram socket gives no IP header, so the source comes from recvmsg's address. Only echo
// replies are reported, because errors arrive through the error queue.
IcmpPacketInfo IcmpParseDatagram(const uint8_t *data, size_t size, uint32_t source)
{
    IcmpPacketInfo info;
    if (size < 8)
        return info;
    info.Source = source;
    info.Type = data[0];
    info.Code = data[1];
    if (info.Type != 0)
        return info;
    info.Kind = IcmpPacketInfo::EchoReply;
    info.Id = be16(data + 4);
    info.Seq = be16(data + 6);
    info.DataSize = int(size - 8);
    return info;
}

static void setReceiveBuffer(int fd)
{
    // Thousands of replies can arrive between two drains: a stock buffer
    // overflows and silently turns live hosts into time-outs.
    int size = 4 * 1024 * 1024;
    // SO_RCVBUFFORCE can exceed the system maximum but needs privilege. The SO_RCVBUF fallback is
    // capped by that maximum.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // A full send queue must not stall the engine for long.
    timeval tv{1, 0};
    // A send blocked longer than 1 s fails with EAGAIN, which maps to NoResources.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

IcmpSocketInfo IcmpOpenSocket(bool allowDatagram, bool allowRaw, QString *error)
{
    IcmpSocketInfo s;
    QString why;
    // The datagram socket is tried first; the sysctl command in the fix text widens the groups
    // allowed to open it.
    if (allowDatagram) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            const int on = 1;
            // Router errors (unreachable, TTL expired) reach a datagram socket
            // only through its error queue.
            if (setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0) {
                setReceiveBuffer(fd);
                s.Fd = fd;
                return s;
            }
            why += QStringLiteral("datagram ICMP socket: IP_RECVERR: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            close(fd);
        } else {
            why += QStringLiteral("datagram ICMP socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        }
    }
    if (allowRaw) {
        const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            // The mask lists the types to drop: keep echo replies and the
            // errors that answer an echo; on loopback this also hides our own
            // requests.
            icmp_filter filter;
            // Set bits are the types dropped, so only types 0, 3, 4, 11 and 12 get through.
            filter.data = ~((1u << 0) | (1u << 3) | (1u << 4) | (1u << 11) | (1u << 12));
            if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0) {
                setReceiveBuffer(fd);
                s.Fd = fd;
                s.Raw = true;
                return s;
            }
            // Reasons from both attempts are joined with "; ".
            if (!why.isEmpty()) why += QStringLiteral("; ");
            why += QStringLiteral("raw ICMP socket: ICMP_FILTER: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            close(fd);
        } else {
            if (!why.isEmpty()) why += QStringLiteral("; ");
            why += QStringLiteral("raw ICMP socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        }
    }
    if (error)
        *error = why;
    return s;
}

QString IcmpSocketSysctlCommand()
{
    // The range covers every group id.
    return QStringLiteral("sysctl -w net.ipv4.ping_group_range='0 2147483647'");
}

QString IcmpSocketSetcapCommand()
{
    // applicationFilePath needs an application object, so a placeholder stands in without one.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                    : QStringLiteral("<program>");
    return QStringLiteral("setcap cap_net_raw+ep ") + exe;
}

QString IcmpSocketFixText(const QString &why)
{
    return QStringLiteral(
               "No ICMP socket could be opened (%1), so devices cannot be pinged. "
               "Allow ICMP echo sockets for your group with \"%2\", "
               "or give the program raw sockets with \"%3\".")
        .arg(why, IcmpSocketSysctlCommand(), IcmpSocketSetcapCommand());
}
