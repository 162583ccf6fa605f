/*
 * Asks the system for the host name, the effective user's account entry, the physical memory and
 * the network interfaces. ListNetInterfaces folds the getifaddrs list, one entry per address, into
 * one record per interface name and sorts them by index. Each function answers from calls made now
 * and keeps no state.
 */
#include "SystemIdentity.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace SystemIdentity {

bool ListNetInterfaces(std::vector<TNetInterface> &interfaces, int &error)
{
    // Cleared first, so a failure leaves it empty.
    interfaces.clear();
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) {
        error = errno;
        return false;
    }
    // The list repeats an interface once per address; its index comes with
    // the link-layer entry, so entries are grouped by name first.
    std::vector<TNetInterface> found;
    std::map<QString, size_t> byName;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_name)
            continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        auto it = byName.find(name);
        if (it == byName.end()) {
            TNetInterface entry;
            entry.Name = name;
            entry.Index = ::if_nametoindex(a->ifa_name);
            it = byName.emplace(name, found.size()).first;
            found.push_back(entry);
        }
        TNetInterface &entry = found[it->second];
        // Each entry of a name overwrites Flags, so the last one listed stands.
        entry.Flags = a->ifa_flags;
        if (!a->ifa_addr)
            continue;
        if (a->ifa_addr->sa_family == AF_INET) {
            entry.IPv4.push_back(reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr);
        } else if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto *ll = reinterpret_cast<const sockaddr_ll *>(a->ifa_addr);
            // The link-layer index replaces the one if_nametoindex gave; the address is cut at the
            // size of sll_addr.
            entry.Index = unsigned(ll->sll_ifindex);
            entry.HardwareType = ll->sll_hatype;
            const int length = std::min<int>(ll->sll_halen, int(sizeof ll->sll_addr));
            entry.HardwareAddress = QByteArray(reinterpret_cast<const char *>(ll->sll_addr), length);
        }
    }
    ::freeifaddrs(list);
    // stable_sort keeps the listing order among equal indices, such as interfaces whose index
    // lookup gave 0.
    std::stable_sort(found.begin(), found.end(),
                     [](const TNetInterface &a, const TNetInterface &b) { return a.Index < b.Index; });
    interfaces = std::move(found);
    return true;
}

bool HostName(QString &name, int &error)
{
    char buffer[HOST_NAME_MAX + 1] = {};
    // One byte less than the zeroed buffer is passed, so a truncated name still ends in NUL.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        error = errno;
        return false;
    }
    name = QString::fromLocal8Bit(buffer);
    return true;
}

bool CurrentUser(QString &name, QString &comment, int &error)
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd *result = nullptr;
    const int rc = ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &result);
    // getpwuid_r returns 0 with a null result when the account is absent; that is reported as
    // ENOENT.
    if (rc != 0 || !result) {
        error = rc != 0 ? rc : ENOENT;
        return false;
    }
    name = QString::fromLocal8Bit(result->pw_name ? result->pw_name : "");
    comment = QString::fromLocal8Bit(result->pw_gecos ? result->pw_gecos : "");
    return true;
}

quint64 TotalMemoryBytes()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit, and 0 is read as 1. Example: 2,000,000 units of 4096
    // bytes give 8,192,000,000 bytes.
    return quint64(info.totalram) * quint64(info.mem_unit ? info.mem_unit : 1);
}

} // namespace SystemIdentity
