#pragma once
// The console file manager hand-off. That program does not exist on this
// system, so it is never found; the share hand-off goes through
// TotalCmdUnit's command instead.
#include <QString>

namespace FARUnit {

bool Find(QString &exeName);
bool IsInstalled();

// The page about the program opened when it is not found; empty (the
// default) opens nothing.
QString InfoPage();
void SetInfoPage(const QString &url);
void Open(const QString &address);

} // namespace FARUnit
