#pragma once
// The program's help: HTML pages in "Help/" of the program folder (or in
// "Languages/<name>/Help/" when the chosen language brings its own), shown in
// the desktop's browser. A topic is a page name with an optional "#anchor".
#include "Join.h"

#include <QString>
#include <functional>

namespace HelpUnit {

// The help folder as set, relative to the program folder: "Help/" at start.
QString HelpFileName();
// Follows the chosen language: "Languages/<name>/Help/" when that folder
// exists, else "Help/". An empty name is the built-in English.
void SetHelpLanguage(const QString &language);

// True when the help folder exists; otherwise shows "Help file not found".
bool LoadHelp();
// Opens the topic's page ("Page" or "Page#anchor" opens "Page.htm"); a
// missing page shows "Help file not found" with the page's name.
void ShowHelpTopic(const QString &topic);
// Help windows belong to the browser: nothing to close.
void CloseHelp();

// The one place that hands a page to the desktop: the launcher's
// OpenDocument, unless an opener is installed here (tests record pages).
extern TJoin<bool(const QString &path)> DocumentOpener;

} // namespace HelpUnit
