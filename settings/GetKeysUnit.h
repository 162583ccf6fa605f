#pragma once
// The values an external command asks the user for: every placeholder of
// its texts that no device fills ("%User", "%Password", "%Text", ...).
#include "Join.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace GetKeysUnit {

// "%Address", "%IP" and "%Name", letter case ignored: the device fills them.
bool IsDeviceKey(const QString &key);
// A key whose value is a password ("password" in it, any case): its value
// is typed masked and never shown.
bool IsPasswordKey(const QString &key);

// The prompt window, installed by the unit that builds it
// (SettingsDialogs::Install, from the desktop's wiring): values has one entry
// per key; the window fills those of the keys no device fills. True on OK.
extern TJoin<bool(const QString &caption, const QStringList &keys, QStringList &values)> GetKeysHook;

// True at once, asking nothing, when every key is filled by the device.
// Otherwise the prompt window asks; without one, each value is asked in turn
// through the installed message host (masked for a password), and a host
// without windows refuses. False when the user cancels: nothing may run.
bool GetKeys(const QString &caption, const QStringList &keys, QStringList &values);

} // namespace GetKeysUnit
