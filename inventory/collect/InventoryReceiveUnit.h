#pragma once
// What the store needs of a computer that sends its inventory: a host name
// it can keep a file under. The texts themselves come in through the
// store's receiver (inventory/store/InventoryReceiver.h), straight to the
// merge.
#include <QString>

namespace InventoryReceiveUnit {

// A host name usable as a file name of its own: not empty, no "/", "\" or
// control character, not "." or "..", short enough with ".ini" added.
bool IsPlainHostFileName(const QString &name);

} // namespace InventoryReceiveUnit
