#pragma once
// Selecting a device's user in the chat program. The chat program listens on
// the window-message transport under the class "TLumchatForm"; message 1905
// with the device's IPv4 address as wParam asks it to select the user at
// that address, and it answers 1 when it did.
#include "Join.h"

#include <QString>
#include <QtGlobal>
#include <functional>

namespace LumchatUnit {

inline constexpr const char *kWindowClass = "TLumchatForm";
constexpr quint32 kSelectByAddress = 1024 + 881;

// Turns a device address into a dotted IP from the names already known;
// empty when the address is unknown. The core's wiring installs the name
// cache's lookup; without it the address is resolved as it stands.
extern TJoin<QString(const QString &address)> NameCacheHook;

// Brings the chat program's window (named by its transport socket) forward;
// the core's wiring installs it. Without one nothing is raised.
extern TJoin<void(const QString &window)> BringForwardHook;

// The chat program's window (its socket), empty when it does not run.
QString GetLumchatHandle();
bool LumchatExist();
// With the chat program running: "UnknownAddress" when the address is not a
// plain host or does not resolve; "LumchatterNotFound" when the program does
// not answer 1 (a program that does not answer in time counts as 0);
// otherwise its window is brought forward 100 ms later.
void SelectInLumchat(const QString &address);

} // namespace LumchatUnit
