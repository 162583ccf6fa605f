#pragma once
// What the hand-offs to outside programs (file manager, chat program) share:
// a device address reaches them only when it is a plain host name or an IPv4
// literal, so that it can never change what the other program is asked to
// open.
#include <QString>

namespace HandOffUnit {

// Non-empty, only letters A-Z a-z, digits, "-", "." and "_" (which also
// covers a dotted IPv4 literal).
bool IsPlainHost(const QString &address);
// The "UnknownAddress" error box for the address.
void ShowUnknownAddress(const QString &address);

} // namespace HandOffUnit
