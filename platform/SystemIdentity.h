#pragma once
// What the system tells about this computer that no file holds: its name,
// the account the program runs as, its network interfaces and its memory.
// The inventory reads these for the computer it describes; each call answers
// now, from the calling thread's network namespace.
#include <QByteArray>
#include <QString>

#include <vector>

namespace SystemIdentity {

struct TNetInterface {
    unsigned Index = 0;
    QString Name;
    // IFF_UP, IFF_LOOPBACK, ...
    unsigned Flags = 0;
    // IPv4 addresses in network byte order, in the order the system lists them.
    std::vector<quint32> IPv4;
    // The link-layer address and its ARPHRD_ type; -1 when the interface has none.
    QByteArray HardwareAddress;
    int HardwareType = -1;
};

// Every interface, in index order. False with errno in error.
bool ListNetInterfaces(std::vector<TNetInterface> &interfaces, int &error);

// The host name as the system keeps it. False with errno in error.
bool HostName(QString &name, int &error);

// The effective user's login name and the comment field of its account.
// False with errno in error (ENOENT when the account is not in the database).
bool CurrentUser(QString &name, QString &comment, int &error);

// Bytes of physical memory; 0 when the system does not say.
quint64 TotalMemoryBytes();

} // namespace SystemIdentity
