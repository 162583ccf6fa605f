#pragma once
// The printers of this computer as the print server knows them, read with the
// print server's own client library, which carries no window code: the
// collection agent lists them as the program does.
#include <QStringList>

namespace CupsPrintersUnit {

// Each queue as "\"queue\" : make and model": queues of this computer go to
// local, queues the server found on other computers to network. A server
// that does not answer within a few seconds lists nothing. The client
// library is loaded at the first call that may find a server, not before.
void ListPrinters(QStringList &local, QStringList &network);

// Whether a print server may answer the client library: one named by
// CUPS_SERVER or CUPS_SERVERROOT, a client.conf (the user's or the system's),
// the local server's socket, or anything taking connections on port 631 of
// this computer. When none is there, there is no printer to list.
bool PrintServerMayAnswer();

} // namespace CupsPrintersUnit
