#pragma once
// Where the inventory texts the access server receives go. The store merges
// them once it installs its handler; until then each text that names its
// computer is kept whole as that computer's file in "Inventory/", where the
// store keeps every computer. Main thread only.
#include "Join.h"

#include <QString>

#include <functional>

namespace InventoryReceiveUnit {

// text: the whole received text, decoded; peer: the sender's address, for
// messages.
using TReceivedTextHandler = std::function<void(const QString &text, const QString &peer)>;

// What a received text is handed to: the core's wiring installs the merge
// into the store; without it the text is kept as a file.
extern TJoin<void(const QString &text, const QString &peer)> ReceivedTextHandler;
// Hands a received text to the installed handler.
void ProcessReceivedText(const QString &text, const QString &peer);

// The default handler: a text that reads as an inventory whose host name is
// a plain file name is written to "<program folder>/Inventory/<HostName>.ini"
// (replacing an older one) and logged; any other text is ignored.
void KeepReceivedText(const QString &text, const QString &peer);

// A host name usable as a file name of its own: not empty, no "/", "\" or
// control character, not "." or "..", short enough with ".ini" added.
bool IsPlainHostFileName(const QString &name);

} // namespace InventoryReceiveUnit
