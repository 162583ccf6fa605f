#pragma once
// The command line of the collection agent, as the inventory options compose
// it: "-s:addr;addr" names the collecting computers (without it the agent
// prints the text), and each further switch turns one part of the
// collection off ("-Software", "-Memory", ...) or, for the two shortcut
// scans, on ("-Desktop", "-StartMenu"). Switches begin with "-" or "/" and
// ignore letter case.
#include "InventoryCollectUnit.h"

#include <QString>
#include <QStringList>

namespace CollectAgentUnit {

struct TAgentCommand {
    // Given with "-s:"; empty entries dropped.
    QStringList Addresses;
    bool Send = false;
    bool Help = false;
    // The first argument that is no known switch; empty when all were.
    QString Unknown;
    // The first address whose port is a number outside 1 to 65535.
    QString BadPort;
};

// Reads the arguments (program name excluded), applying the switches to the
// filters and to the collect flags of the device-class table, which must be
// registered.
TAgentCommand ParseCommandLine(const QStringList &args, TInventoryFilters &filters);

// " -Switch" for every filter switch (InventoryFilterDefs) the filters need,
// in the order the agent reads and the options dialog writes them: a part the
// agent collects by default when it is off, a shortcut scan when it is on.
QString FilterSwitchesFor(const TInventoryFilters &filters);

// The usage text printed for "-h", "--help" and "-?" and after a wrong switch.
QString Usage();

} // namespace CollectAgentUnit
