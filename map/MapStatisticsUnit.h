#pragma once
// Counts of a map's devices by device type and of its lines by line type,
// as the map information window shows them, and the objects behind each row
// so that a row can be selected on the map.
#include <QString>
#include <vector>

class TMap;

namespace MapStatisticsUnit {

enum class TRowKind { Type, Total, IPAddresses, Undefined };

struct TDeviceRow {
    TRowKind Kind = TRowKind::Type;
    int TypeID = -1;
    // The type's name, or the message of a total row.
    QString Caption;
    QString On;
    QString Off;
    QString Total;
};

struct TLineRow {
    TRowKind Kind = TRowKind::Type;
    int TypeID = 0;
    QString Caption;
    int Count = 0;
    int Length = 0;
};

struct TStatistics {
    std::vector<TDeviceRow> Devices;
    std::vector<TLineRow> Lines;
};

// onlySelected counts only the selected objects. Addresses are compared as
// the name cache resolves them.
TStatistics Compute(const TMap &map, bool onlySelected);

// Deselects everything, then selects the counted objects of the row.
void SelectDeviceRow(TMap &map, const TDeviceRow &row, bool onlySelected);
void SelectLineRow(TMap &map, const TLineRow &row, bool onlySelected);

} // namespace MapStatisticsUnit
