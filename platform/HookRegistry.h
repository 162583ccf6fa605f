#pragma once
// Which joins between units are in place. Every setter of a hook a unit
// exposes notes here whether one is installed now, under "<header>:<setter>"
// (e.g. "LumchatUnit.h:SetNameCacheHook"), so that a check of the program's
// wiring finds a hook that nobody installs.
#include <QString>
#include <QStringList>

namespace HookRegistry {

void Note(const char *name, bool installed);
// False for a name never noted.
bool Installed(const QString &name);
// Every name noted so far, installed or not.
QStringList Names();

} // namespace HookRegistry
