// The program's inventory store started and stopped more than once in one
// process, as a second core does.
#include "DeviceClassUnit.h"
#include "InventoryCollectUnit.h"
#include "InventoryStore.h"
#include "SysUnit.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The collected inventory of this computer points into the class table
// that a stop frees: a stop lets go of both, so that a start after it
// collects afresh instead of writing a text through freed classes (which
// AddressSanitizer reported in the whole-program tests).
TEST(InventoryStoreTest, AStopLetsGoOfThisComputersInventoryWithTheClasses)
{
    const QTemporaryDir home;
    const QString saved = ProgramFolder();
    SetProgramFolder(home.path());
    InventoryStore::Start();
    InventoryCollectUnit::CollectInventory();
    ASSERT_NE(InventoryCollectUnit::LocalInventory(), nullptr);
    InventoryStore::Stop();
    EXPECT_EQ(InventoryCollectUnit::LocalInventory(), nullptr);

    InventoryStore::Start();
    InventoryCollectUnit::CollectInventory();
    ASSERT_NE(InventoryCollectUnit::LocalInventory(), nullptr);
    QString text;
    InventoryCollectUnit::LocalInventory()->SaveToText(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Class=")));
    InventoryStore::Stop();
    SetProgramFolder(saved);
}

} // namespace
