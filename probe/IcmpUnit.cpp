/*
 * Wraps the process's IcmpEngine as TICMP. The constructor requires the engine to open. SetAddress
 * marks the address for a fresh lookup. Ping resolves on first use, sends one echo built from
 * Size, TTL and TimeOut, and copies the outcome into Reply and LastError, calling the optional
 * callbacks along the way. The IcmpUnit helpers build the payload, the no-socket message and an
 * echo's status text.
 */
#include "IcmpUnit.h"
#include "FmtUnit.h"
#include "IcmpSocket.h"
#include "LanguageUnit.h"
#include "ResolveUnit.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

const char IcmpUnit::EchoText[] = "Quorvel network monitor echo request";

QString IcmpUnit::NoHandleMessage(const IcmpEngine &engine)
{
    // Probes build it on workers: the texts are those the main thread kept
    // when it handed the probes over (KeepNoHandleTexts).
    const QString why = engine.OpenFailure();
    if (why.isEmpty())
        return WorkerMsg("NoPingHandle");
    // The engine's reason and the two commands are passed to Fmt in that order.
    return Fmt(WorkerMsg("NoPingHandleFix"), why, IcmpSocketSysctlCommand(), IcmpSocketSetcapCommand());
}

void IcmpUnit::KeepNoHandleTexts()
{
    KeepForWorkers({"NoPingHandle", "NoPingHandleFix", "RAWError"});
}

TICMP::TICMP(IcmpEngine &engine) : engine_(engine)
{
    if (!engine_.Open())
        throw TICMPException(IcmpUnit::NoHandleMessage(engine_));
    // hICMP starts at -1. Setting it to 1 records that the engine opened.
    hICMP = 1;
}

TICMP::~TICMP() = default;

void TICMP::SetAddress(const QString &address)
{
    // Setting the same text keeps the resolved address, so repeated pings skip the lookup.
    if (address == Address)
        return;
    Address = address;
    AddrResolved = false;
}

void TICMP::ResolveAddr()
{
    const QByteArray text = Address.toLatin1();
    // A name, or text inet_addr rejects, yields INADDR_NONE. An empty Address is forced to it, so
    // both go to ResolveHost.
    IPAddress = Address.isEmpty() ? INADDR_NONE : inet_addr(text.constData());
    if (IPAddress == INADDR_NONE) {
        sockaddr_in found{};
        if (!ResolveHost(Address, found, NameLookupTimeOutMs)) {
            LastError = IcmpStatus::BadDestination;
            if (OnDisplay)
                OnDisplay(this, QStringLiteral("Unable to resolve ") + Address);
            // AddrResolved stays false here, so Ping reports BadDestination and the next Ping
            // tries the lookup again.
            return;
        }
        IPAddress = found.sin_addr.s_addr;
        HostName = Address;
    } else {
        HostName = Address;
    }
    // HostIP is always derived from the address actually pinged; HostName keeps the text as given.
    HostIP = DottedText(IPAddress);
    AddrResolved = true;
}

int TICMP::Ping()
{
    // Cleared first, so no earlier ping's status survives into this one.
    LastError = 0;
    if (!AddrResolved)
        ResolveAddr();
    if (IPAddress == INADDR_NONE) {
        LastError = IcmpStatus::BadDestination;
        if (OnDisplay)
            OnDisplay(this, QStringLiteral("Invalid host address"));
        return 0;
    }
    const QByteArray data = IcmpUnit::EchoData(Size);
    if (OnEchoRequest)
        OnEchoRequest(this);

    IcmpEchoRequest request;
    request.Address = IPAddress;
    request.Ttl = TTL;
    request.TimeoutMs = TimeOut;
    request.Data = data;
    const IcmpEchoResult r = engine_.Echo(request);

    LastError = r.Status;
    // Reply is reset and then filled. DataSize is narrowed to 16 bits, so a larger size wraps.
    Reply = TIcmpEchoReply{};
    Reply.Address = r.ReplyAddress;
    Reply.Status = r.Status;
    Reply.RoundTripTime = r.RoundTripMs;
    Reply.DataSize = uint16_t(r.DataSize);
    if (OnEchoReply)
        OnEchoReply(this, r.Replies);
    return r.Replies;
}

QString TICMP::ErrorString(uint32_t code)
{
    switch (code) {
    case 0: return QStringLiteral("No error");
    case 11001: return QStringLiteral("Buffer too small");
    case 11002: return QStringLiteral("Destination network unreachable");
    case 11003: return QStringLiteral("Destination host unreachable");
    case 11004: return QStringLiteral("Destination protocol unreachable");
    case 11005: return QStringLiteral("Destination port unreachable");
    case 11006: return QStringLiteral("No resources");
    case 11007: return QStringLiteral("Bad option");
    case 11008: return QStringLiteral("Hardware error");
    case 11009: return QStringLiteral("Packet too big");
    case 11010: return QStringLiteral("Request timed out");
    case 11011: return QStringLiteral("Bad request");
    case 11012: return QStringLiteral("Bad route");
    case 11013: return QStringLiteral("TTL expired in transit");
    case 11014: return QStringLiteral("TTL expired in reassembly");
    case 11015: return QStringLiteral("Parameter problem");
    case 11016: return QStringLiteral("Source quench");
    case 11017: return QStringLiteral("Option too big");
    case 11018: return QStringLiteral("Bad Destination");
    case 11019: return QStringLiteral("Address deleted");
    case 11020: return QStringLiteral("Spec MTU change");
    case 11021: return QStringLiteral("MTU change");
    case 11050: return QStringLiteral("General failure");
    case 11255: return QStringLiteral("Pending");
    // A code outside the table, e.g. 11100, gives "ICMP error #11100".
    default: return QStringLiteral("ICMP error #") + QString::number(code);
    }
}

int MinInteger(int a, int b)
{
    return a < b ? a : b;
}

QByteArray IcmpUnit::EchoData(int size)
{
    // A negative size gives an empty array. The payload is blanks, with the text copied over its
    // start, cut short when the size is smaller than the text.
    QByteArray data(qMax(0, size), ' ');
    // sizeof counts the terminating NUL, which the payload leaves out.
    const int textLength = int(sizeof EchoText) - 1;
    const int textBytes = MinInteger(int(data.size()), textLength);
    std::memcpy(data.data(), EchoText, size_t(textBytes));
    return data;
}

bool IcmpUnit::EchoStatus(int replies, const TIcmpEchoReply &reply, uint32_t lastError, QString &text)
{
    // With no reply the text comes from the status code; e.g. 11010 gives "Request timed out".
    if (replies == 0) {
        text = TICMP::ErrorString(lastError);
        return false;
    }
    // A reply that carries no data still counts as not alive.
    if (reply.DataSize == 0) {
        text = QStringLiteral("Destination unreachable");
        return false;
    }
    // A round trip measured as 0 ms is shown as under 1 ms.
    if (reply.RoundTripTime == 0)
        text = QStringLiteral("Received %1 bytes in less 1 ms").arg(reply.DataSize);
    else
        text = QStringLiteral("Received %1 bytes in %2 ms").arg(reply.DataSize).arg(reply.RoundTripTime);
    return true;
}
