#pragma once
// Operations on many devices of a map at once: laying them out in a grid,
// giving them one device type, naming them by their addresses, or replacing
// their addresses by IP addresses. The wizard in ui/ collects the choice;
// the main window's arrange commands call Arrange directly.
#include <QList>
#include <QSize>
#include <vector>

class TDevice;
class TMap;

namespace GroupOperationsUnit {

enum class TOperation { Arrange, ChangeType, Names, Addresses };
// Which devices of the map an operation is applied to.
enum class TScope { All, Selected, OfType, Unknown };

struct TGroupOperation {
    TOperation Operation = TOperation::Arrange;
    TScope Scope = TScope::All;
    // The type of the devices for TScope::OfType.
    int ScopeTypeID = -1;
    // The type given by TOperation::ChangeType.
    int NewTypeID = -1;
    // Arrange: columns first instead of rows first, names to the right.
    bool TopDown = false;
    bool Right = false;
};

// The map's devices of the scope, in map order.
std::vector<TDevice *> CollectDevices(const TMap &map, TScope scope, int typeID = -1);

// Lays the devices out in a grid of cells as large as the largest device,
// 10 pixels apart, from 10,10, sorted by caption; a row (or column, when
// topDown) ends before it would leave the client area. Everything on the map
// is deselected first; right sets the show-name-to-the-right flag of the
// devices' types, which changes every device of those types.
void Arrange(TMap &map, const std::vector<TDevice *> &devices, bool topDown, bool right, QSize client);

// Applies the operation to the devices of its scope and records an undo
// step; client is the map area's size for arranging.
void Apply(TMap &map, const TGroupOperation &operation, QSize client);

// The facts the wizard enables its choices by.
bool AnySelectedDevice(const TMap &map);
bool AnyDeviceWithoutType(const TMap &map);
// The device types that occur on the map, each once, in map order.
QList<int> TypesOnMap(const TMap &map);
// The type first offered: that of the first selected device that has one,
// else type 2, else the first type; -1 without types.
int PreselectedTypeID(const TMap &map);

} // namespace GroupOperationsUnit
