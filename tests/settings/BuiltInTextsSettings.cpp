// Records take their default names from the language table: give every test
// of this executable the built-in English texts.
#include "BuiltInTexts.h"

namespace {
[[maybe_unused]] ::testing::Environment *const builtInTexts =
    ::testing::AddGlobalTestEnvironment(new testutil::TBuiltInTexts);
} // namespace
