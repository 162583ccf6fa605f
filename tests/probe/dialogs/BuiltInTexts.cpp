// The windows show texts from the language table: give every test of this
// executable the built-in English texts.
#include "LanguageUnit.h"

#include <gtest/gtest.h>

namespace {
class BuiltInTexts : public ::testing::Environment {
public:
    void SetUp() override { LanguageUnit::Init(); }
    void TearDown() override { LanguageUnit::Destroy(); }
};
[[maybe_unused]] ::testing::Environment *const builtInTexts =
    ::testing::AddGlobalTestEnvironment(new BuiltInTexts);
} // namespace
