/*
 * Turns what ICollectSources reports into the identity texts of an inventory: the short host name,
 * the current account and its full name, and the IPv4 and MAC address lists. Each Get function
 * asks the source once and, when the source fails, returns the error text as the value (the full
 * name gives an empty text instead). The two address getters fetch the interface list and pass it
 * to IPAddressesText or MACAddressesText, which work on any given list and read nothing themselves
 * apart from the sys/class/net device links under root.
 */
#include "NetworkIdentityUnit.h"

#include "CollectSourcesUnit.h"
#include "MyStrUnit.h"
#include "ResolveUnit.h"
#include "SysFilesUnit.h"

#include <QStringList>

#include <net/if.h>
#include <net/if_arp.h>

using SystemIdentity::TNetInterface;

namespace {

QString interfacesError(int error)
{
    return QStringLiteral("Error: getifaddrs()=") + SysErrorText(error);
}

} // namespace

namespace NetworkIdentityUnit {

QString GetComputerNameText(ICollectSources &sources)
{
    QString name;
    int error = 0;
    if (!sources.HostName(name, error))
        return SysErrorText(error);
    // Keeps only the text before the first dot: "pc1.lan" gives "pc1", and a name without a dot
    // comes back whole.
    return name.section(QLatin1Char('.'), 0, 0);
}

QString GetUserNameText(ICollectSources &sources)
{
    QString name, comment;
    int error = 0;
    if (!sources.CurrentUser(name, comment, error))
        return SysErrorText(error);
    return name;
}

QString GetUserFullName(ICollectSources &sources)
{
    QString name, comment;
    int error = 0;
    if (!sources.CurrentUser(name, comment, error))
        return {};
    // Only the first comma-separated field of the account comment counts: "Build Agent,,," gives
    // "Build Agent".
    return comment.section(QLatin1Char(','), 0, 0).trimmed();
}

QString IPAddressesText(const std::vector<TNetInterface> &interfaces)
{
    // With loopback true, only loopback interfaces count and their up flag is ignored; with false,
    // only non-loopback interfaces that are up count. An address seen before keeps its first place
    // and is not added again.
    const auto collect = [&interfaces](bool loopback) {
        QStringList addresses;
        for (const TNetInterface &i : interfaces) {
            const bool isLoopback = i.Flags & IFF_LOOPBACK;
            if (isLoopback != loopback || (!loopback && !(i.Flags & IFF_UP)))
                continue;
            for (quint32 a : i.IPv4) {
                const QString text = DottedText(a);
                if (!addresses.contains(text))
                    addresses << text;
            }
        }
        return addresses;
    };
    QStringList addresses = collect(false);
    // A computer without a network still answers on loopback, as its name
    // resolved to then.
    if (addresses.isEmpty())
        addresses = collect(true);
    return addresses.join(QStringLiteral("; "));
}

QString MACAddressesText(const std::vector<TNetInterface> &interfaces, const QString &root)
{
    std::vector<const TNetInterface *> ethernet;
    bool anyDevice = false;
    std::vector<bool> isDevice;
    for (const TNetInterface &i : interfaces) {
        // Skips interfaces that are not Ethernet, whose hardware address is not six bytes long, or
        // whose six bytes are all zero.
        if (i.HardwareType != ARPHRD_ETHER || i.HardwareAddress.size() != 6
            || i.HardwareAddress.count('\0') == 6)
            continue;
        const bool device = SysFilesUnit::Exists(
            SysFilesUnit::RootPath(root, QStringLiteral("sys/class/net/") + i.Name + QStringLiteral("/device")));
        ethernet.push_back(&i);
        isDevice.push_back(device);
        anyDevice = anyDevice || device;
    }
    QStringList addresses;
    for (size_t k = 0; k < ethernet.size(); ++k) {
        // The device filter applies only when at least one Ethernet interface has a device link;
        // when none has one, every Ethernet interface is kept.
        if (anyDevice && !isDevice[k])
            continue;
        // toHex writes lowercase hex pairs joined by '-'.
        const QString text = QString::fromLatin1(ethernet[k]->HardwareAddress.toHex('-'));
        if (!addresses.contains(text))
            addresses << text;
    }
    return addresses.join(QStringLiteral("  "));
}

QString GetIPAddresses(ICollectSources &sources)
{
    std::vector<TNetInterface> interfaces;
    int error = 0;
    if (!sources.NetInterfaces(interfaces, error))
        return interfacesError(error);
    return IPAddressesText(interfaces);
}

QString GetMACAddresses(ICollectSources &sources, const QString &root)
{
    std::vector<TNetInterface> interfaces;
    int error = 0;
    if (!sources.NetInterfaces(interfaces, error))
        return interfacesError(error);
    return MACAddressesText(interfaces, root);
}

} // namespace NetworkIdentityUnit
