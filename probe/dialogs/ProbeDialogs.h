#pragma once
// Entry points of the probing windows for the main window's commands: the
// port scanner and the discovery wizard.
#include "DiscoveryUnit.h"
#include "Join.h"

#include <QString>
#include <functional>

class QWidget;
class TMap;

namespace ProbeDialogs {

// Asked before the scanner's OK and each Next of the wizard, so that locked
// settings stay unchanged; the desktop's wiring installs the lock's question.
// Without it changes are allowed.
extern TJoin<bool()> CanChangeHook;
bool CanChange();

// The port scanner, modal. With scanNow it opens on its scan page and scans
// the current map at once, otherwise on its options page. True when the
// port list was confirmed with OK (and written).
bool ShowPortScanner(QWidget *parent, bool scanNow);
// The scanner on its scan page, scanning that one address at once.
bool ShowPortScannerFor(QWidget *parent, const QString &address);

// The wizard, modal, started from the settings and giving them back. True
// with the result filled when the user finished it.
bool DoWizard(QWidget *parent, TWizardSettings &settings, TWizardResult &result);
// Gives a new empty map, made current, for "Add devices to the new map".
using TNewMapFn = std::function<TMap *()>;
// The wizard, then its devices added to the current map, or to the map
// newMap gives when the user asked for a new one (the current map without
// newMap), as one undoable edit, arranged for a map area of the client
// size. The number of devices added.
int RunDiscoveryWizard(QWidget *parent, TWizardSettings &settings, QSize client, const TNewMapFn &newMap = {});

} // namespace ProbeDialogs
