#pragma once
// Name lookups and TCP connects that never hang: the system's own calls have
// no time-out, so a dead name server or a silent host would stall a probe
// cycle, a trace route or a transfer. IPv4 only.
//
// Time-outs are in milliseconds; InfiniteTimeout (-1) waits as long as the
// system call does. A finite time-out runs the lookup on a thread of the
// lookup pool; a caller that gives up leaves the lookup to finish there on
// its own, and the pool may start one extra thread while it does.
#include <QString>

#include <functional>
#include <stop_token>

#include <netinet/in.h>
#include <sys/socket.h>

namespace Resolve {

constexpr int InfiniteTimeout = -1;

// Forward lookup: true with the first IPv4 address (network byte order).
// Replaceable for tests, so that no test needs a real name server. The
// function runs on a worker thread and must be safe to call from any thread;
// it may outlive the call that started it.
using TLookupFn = std::function<bool(const QString &name, in_addr &address, int &error)>;
// Reverse lookup of an address to a host name; false when there is none.
using TReverseFn = std::function<bool(const in_addr &address, QString &name, int &error)>;

// Install a lookup (an empty function restores the system's); returns the old one.
TLookupFn SetLookupFunction(TLookupFn fn);
TReverseFn SetReverseFunction(TReverseFn fn);

// At most this many pool threads run lookups at once, plus one for each
// lookup that overran its time-out and still runs; further lookups wait in
// line within their own time-out.
constexpr int MaxLookupThreads = 64;

// Looks up the host name of the address on the lookup pool and calls done
// once, on a pool thread or the pool's time-out watcher: with the name, or
// with an empty name when there is none, the lookup failed or the time-out
// (from now; InfiniteTimeout: none) passed.
void ReverseLookup(const in_addr &address, int timeoutMs, std::function<void(const QString &name)> done);

} // namespace Resolve

// The time-out of the name lookups of the name cache, the probes and the
// trace route, so that a dead name server cannot hold one for ever.
constexpr int NameLookupTimeOutMs = 30000;

// Sets the address part of addr; true when the name gave an address other
// than 255.255.255.255. Dotted text is taken as it stands, without a lookup.
bool ResolveHost(const QString &name, sockaddr_in &addr, int timeoutMs, std::stop_token stop = {});

// "a.b.c.d" text of an IPv4 address given in network byte order.
QString DottedText(in_addr_t address);

// Dotted address text of the name when it resolves, else the name itself.
QString ResolveToIPText(const QString &name, int timeoutMs, std::stop_token stop = {});

// "host" or "host:port" (both trimmed); a port that is no number gives
// defaultPort. Fills family, port (network order) and address. A number out
// of range (PortOutOfRange) is refused before anything is looked up: False,
// with the address and port left 0.
bool MakeSockAddr(const QString &text, int defaultPort, sockaddr_in &addr, std::stop_token stop = {},
                  int timeoutMs = Resolve::InfiniteTimeout);
// Whether the text after the first ":" of "host:port" is a number, blanks
// around it and a sign allowed, outside 1..65535.
bool PortOutOfRange(const QString &text);

// Host name of a dotted address; empty when the text is no address, the
// lookup fails or the time-out passes.
QString ResolveAddressToName(const QString &addressText, int timeoutMs);

// Connects the socket within the time-out; true when connected. The socket
// keeps its blocking mode. After a failure the caller closes the socket.
// With cancelled, the wait looks at it every 100 ms and gives up
// (ECANCELED) once it answers true, so a closing program need not wait out
// the time-out.
bool ConnectWithTimeout(int socket, const sockaddr *addr, socklen_t addrLen, int timeoutMs,
                        const std::function<bool()> &cancelled = {});

// Symbolic name of the last socket or lookup error of this thread, as
// "WSA_ECONNREFUSED"; "WSA_NOERRORS" when there was none.
QString WSAErrorName();
// The same for a given code: an errno value, or an EAI_* lookup code.
QString WSAErrorName(int code);
// The error code WSAErrorName reports for this thread (0: none).
int LastSocketError();
void SetLastSocketError(int code);
