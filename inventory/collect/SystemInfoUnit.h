#pragma once
// The operating system's name and the display mode, for the "Windows" and
// "Display settings" steps of a collection.
#include "CollectSourcesUnit.h"

#include <QString>

namespace SystemInfoUnit {

// name: the system's pretty name (os-release under root); servicePack: empty,
// as no service packs exist here.
void CollectWindows(QString &name, QString &servicePack, const QString &root);

// The primary screen of the desktop the program shows windows on; else the
// first frame buffer under root (its size and depth, no refresh rate); else
// all zero.
TScreenMode GetDisplaySettings(ICollectSources &sources, const QString &root);

} // namespace SystemInfoUnit
