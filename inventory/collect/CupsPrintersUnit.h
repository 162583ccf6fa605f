#pragma once
// The printers of this computer as the print server knows them, read with the
// print server's own client library, which carries no window code: the
// collection agent lists them as the program does.
#include <QStringList>

namespace CupsPrintersUnit {

// Each queue as "\"port\" : make and model" in local, for queues of this
// computer, where the port is the queue's device URI (PortName); queues the
// server found on other computers go to network as "\"server\" : make and
// model" (ServerName). Without a device URI the queue's name stands in. A
// server that does not answer within a few seconds lists nothing. The
// client library is loaded at the first call that may find a server, not
// before.
void ListPrinters(QStringList &local, QStringList &network);

// The device URI without the user name and password it may carry, in its
// user information ("smb://kim:secret@host/laser" gives "smb://host/laser",
// also with a "/" or "@" in the password) or in query parameters ("user=",
// "password=" and the like are left out): inventories are sent, stored and
// shown to others.
QString PortName(const QString &deviceUri);
// The host part of a device URI, without user name and port; empty when it
// has none ("parallel:/dev/lp0").
QString ServerName(const QString &deviceUri);

// Whether a print server may answer the client library: one named by
// CUPS_SERVER or CUPS_SERVERROOT, a client.conf (the user's or the system's),
// the local server's socket, or anything taking connections on port 631 of
// this computer. When none is there, there is no printer to list.
bool PrintServerMayAnswer();

} // namespace CupsPrintersUnit
