#pragma once
// The built-in English texts of the language table for every test of an
// executable whose code shows messages: one source file of the executable
// registers it with AddGlobalTestEnvironment.
#include "LanguageUnit.h"

#include <gtest/gtest.h>

namespace testutil {

class TBuiltInTexts : public ::testing::Environment {
public:
    void SetUp() override { LanguageUnit::Init(); }
    void TearDown() override { LanguageUnit::Destroy(); }
};

} // namespace testutil
