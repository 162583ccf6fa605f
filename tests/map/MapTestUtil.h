#pragma once
// Fixed text metrics for the map tests: 6 pixels per character of the widest
// line (boldExtra more in a bold font), 13 pixels per line.
#include "MainWindowHooks.h"

namespace maptest {

// Installs the fixed measurer for the lifetime of the object.
struct TMeasurerScope {
    TFixedTextMeasurer measurer;
    explicit TMeasurerScope(int boldExtra = 0) : measurer(6, 13, boldExtra) { MapHooks::SetTextMeasurer(&measurer); }
    ~TMeasurerScope() { MapHooks::SetTextMeasurer(nullptr); }
};

} // namespace maptest
