#pragma once
// The identity texts of an inventory: the computer's name, the user, the
// IPv4 addresses and the adapters' MAC addresses. Failures become text in
// the value, which goes into the inventory as it is.
#include "SystemIdentity.h"

#include <QString>

#include <vector>

class ICollectSources;

namespace NetworkIdentityUnit {

// The host name up to its first "."; the system's error text on failure.
QString GetComputerNameText(ICollectSources &sources);
// The account the program runs as (a service reports its service account);
// the system's error text on failure.
QString GetUserNameText(ICollectSources &sources);
// The account's full name: its comment up to the first ","; empty when it
// has none.
QString GetUserFullName(ICollectSources &sources);

// The IPv4 addresses of the interfaces that are up, loopback aside, in
// interface order, each once, joined by "; "; with none, the loopback
// interface's addresses.
QString IPAddressesText(const std::vector<SystemIdentity::TNetInterface> &interfaces);
// Ethernet addresses ("02-00-5e-10-00-01"), two blanks between, each once,
// in interface order; down interfaces count. Interfaces of a device (whose
// folder under root's sys/class/net has a "device" link) only, when there
// are any: bridges, tunnels and container links get new addresses on every
// start, and the history compares this text.
QString MACAddressesText(const std::vector<SystemIdentity::TNetInterface> &interfaces, const QString &root);

// The two above over the live list; "Error: getifaddrs()=" and the system's
// error text when the system cannot list its interfaces.
QString GetIPAddresses(ICollectSources &sources);
QString GetMACAddresses(ICollectSources &sources, const QString &root);

} // namespace NetworkIdentityUnit
