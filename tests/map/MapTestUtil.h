#pragma once
// Fixed text metrics for the map tests: 6 pixels per character of the widest
// line, 13 pixels per line.
#include "MainWindowHooks.h"

namespace maptest {

// Installs the fixed measurer for the lifetime of the object.
struct TMeasurerScope {
    TFixedTextMeasurer measurer{6, 13};
    TMeasurerScope() { MapHooks::SetTextMeasurer(&measurer); }
    ~TMeasurerScope() { MapHooks::SetTextMeasurer(nullptr); }
};

} // namespace maptest
