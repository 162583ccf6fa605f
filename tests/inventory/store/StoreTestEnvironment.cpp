// Captions come from the language table and inventories are read against the
// device-class table: give every test of this executable the built-in
// English texts, the standard classes and en_US for what the locale shows.
#include "DeviceClassUnit.h"
#include "LanguageUnit.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
class StoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        LanguageUnit::Init();
        DeviceClassUnit::RegisterDeviceClasses(false);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        DeviceClassUnit::ClearDeviceClasses();
        LanguageUnit::Destroy();
    }
};
[[maybe_unused]] ::testing::Environment *const storeEnvironment =
    ::testing::AddGlobalTestEnvironment(new StoreEnvironment);
} // namespace
