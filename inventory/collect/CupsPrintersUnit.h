#pragma once
// The printers of this computer as the print server knows them, read with the
// print server's own client library, which carries no window code: the
// collection agent lists them as the program does.
#include <QStringList>

namespace CupsPrintersUnit {

// Each queue as "\"queue\" : make and model": queues of this computer go to
// local, queues the server found on other computers to network. A server
// that does not answer within a few seconds lists nothing.
void ListPrinters(QStringList &local, QStringList &network);

} // namespace CupsPrintersUnit
