#pragma once
// Where the inventory texts the access server receives go: to the handler
// the core's wiring installs, which merges each into the store, keeping the
// computer's history. There is no other way in; the server listens only
// while the handler is installed. Main thread only.
#include "Join.h"

#include <QString>

#include <functional>

namespace InventoryReceiveUnit {

// text: the whole received text, decoded; peer: the sender's address, for
// messages.
using TReceivedTextHandler = std::function<void(const QString &text, const QString &peer)>;

// What a received text is handed to: the core's wiring installs the merge
// into the store.
extern TJoin<void(const QString &text, const QString &peer)> ReceivedTextHandler;
// Hands a received text to the installed handler; without one the text is
// dropped, and the error list names its sender.
void ProcessReceivedText(const QString &text, const QString &peer);

// A host name usable as a file name of its own: not empty, no "/", "\" or
// control character, not "." or "..", short enough with ".ini" added.
bool IsPlainHostFileName(const QString &name);

} // namespace InventoryReceiveUnit
