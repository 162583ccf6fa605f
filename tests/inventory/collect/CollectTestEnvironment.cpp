// Captions come from the language table and the text reader looks classes
// up in the device-class table: give every test of this executable the
// built-in English texts and the standard classes.
#include "DeviceClassUnit.h"
#include "LanguageUnit.h"

#include <gtest/gtest.h>

namespace {
class CollectEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        LanguageUnit::Init();
        DeviceClassUnit::RegisterDeviceClasses(false);
    }
    void TearDown() override
    {
        DeviceClassUnit::ClearDeviceClasses();
        LanguageUnit::Destroy();
    }
};
[[maybe_unused]] ::testing::Environment *const collectEnvironment =
    ::testing::AddGlobalTestEnvironment(new CollectEnvironment);
} // namespace
