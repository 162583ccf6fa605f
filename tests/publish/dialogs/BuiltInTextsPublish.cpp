// Messages of the kit and the exports come from the language table.
#include "BuiltInTexts.h"

namespace {
[[maybe_unused]] ::testing::Environment *const builtInTexts =
    ::testing::AddGlobalTestEnvironment(new testutil::TBuiltInTexts);
} // namespace
