#pragma once
// Opening a device's shares in the file manager: the configured command
// (xdg-open unless set otherwise) is started with exactly one argument,
// "smb://<host>/". Nothing is typed into a running file manager.
#include <QString>

namespace TotalCmdUnit {

QString Command();
void SetCommand(const QString &command);

// The command's program file: an absolute executable as given, else the
// command found on PATH. False when there is none.
bool Find(QString &exeName);
bool IsInstalled();
// "UnknownAddress" for an address that is not a plain host; otherwise the
// command is launched with "smb://<address>/".
void Open(const QString &address);

} // namespace TotalCmdUnit
