#pragma once
// The name cache: one process-wide table from host names to IPv4 addresses,
// filled only by lookups that worked, so the rest of the program turns a
// device's address into a dotted address without waiting on the network.
// Unknown names shown to the user are resolved in the background; the local
// host's name and address are found once at start-up.
//
// The lists belong to the main thread. Lookups run on workers and hand what
// they found to the main thread by queued calls.
#include "SubscriberList.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <vector>

class QThreadPool;

// One IPv4 address of a network interface.
struct TNetInterface {
    QString Name;
    uint32_t Address = 0;  // network order
    bool Up = false;
    bool Loopback = false;
};

// Where the local address comes from: replaceable, so tests can describe a
// machine without having one.
struct TLocalAddressSource {
    // The IPv4 routing table in the kernel's /proc/net/route text form.
    std::function<QByteArray()> RouteTable;
    // Every IPv4 address of every interface, in the system's order.
    std::function<std::vector<TNetInterface>()> Interfaces;
    std::function<QString()> HostName;
};

// The running system's routing table (of the calling thread's network
// namespace), interfaces and host name.
TLocalAddressSource SystemLocalAddressSource();

// Base of the probe workers: lookups made on a worker thread, whose results
// also feed the cache.
class TDNSThread {
public:
    virtual ~TDNSThread() = default;

    // Of the last lookup that went to the resolver.
    QString Name;
    uint32_t IP = INADDR_NONE;

    // A dotted address is taken as it stands; a name is looked up with the
    // cache's time-out, and a name found is handed to the main thread's
    // cache. Any thread.
    bool GetSINByAddress(const QString &address, sockaddr_in &sin);
    bool GetIPAddressByAddress(const QString &address, QString &ip);
};

namespace DNSUnit {

// The host name's own address is looked up at start-up only when no
// interface has one; the wait is short.
constexpr int HostNameTimeOutMs = 5000;

// Creates the lists and finds the local host's name and address. Main
// thread. Always True: there is no socket library to start.
bool Init(const TLocalAddressSource &source = SystemLocalAddressSource());
void Destroy();
bool Initialised();

// Adds a name found by a lookup; a name already there keeps its address.
void Add(const QString &name, uint32_t ip);
// The dotted text of a dotted address (normalised) or of a cached name;
// anything else comes back unchanged. Never touches the network.
QString Get(const QString &address);
// Forgets the cached names; pending and failed names stay.
void ClearCache();
// For texts shown to the user, never waits: a dotted address or a cached
// name gives its dotted text, a name being resolved the empty text, a name
// whose lookup failed "Unknown"; any other name starts a background lookup
// and gives the empty text for now. Empty while the unit is not initialised.
QString DifferedGet(const QString &address);
// True when both texts name the same address as far as the cache knows,
// letter case ignored; the local host's names and address equal 127.0.0.1.
// False when either is empty.
bool Compare(const QString &a, const QString &b);

QString LocalHostName();
QString LocalIP();

// Told on the main thread after every background lookup has been applied
// (the share watcher fills in its clients' addresses). Subscriptions outlive
// the cache: a subscriber unsubscribes itself.
using TChangedSubscribers = TSubscriberList<>;
TChangedSubscribers &OnChanged();

// The address of the interface that holds the default route (the one with
// the lowest metric), else of the first interface that is up and not
// loopback, else the host name's address, else "127.0.0.1".
QString FindLocalIP(const TLocalAddressSource &source, const QString &hostName);

// The workers that run lookups for the probes and the background lookups
// (16 at most).
QThreadPool &ResolverPool();

} // namespace DNSUnit
