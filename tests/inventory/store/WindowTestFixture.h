#pragma once
// The store the inventory window is tried on: the two computers of the export
// tests (WS-1 in the department "Lab", WS-2 without one) and WS-3 with a
// little of every field the search looks at, all saved to their files; this
// computer is WS-2, handed over by a stand-in for the live collection.
#include "ExportTestFixture.h"
#include "InventoryWindowModel.h"
#include "ScriptedUiHost.h"
#include "UiHost.h"

namespace storetest {

class WindowStoreTest : public ExportStoreTest {
protected:
    void SetUp() override
    {
        ExportStoreTest::SetUp();
        SetUiHost(&host);
        TInventoryData *ws3 = addComputer("WS-3");
        TInventory &c = *ws3->Inventory;
        c.UserName = QStringLiteral("anna");
        c.IPAddresses = QStringLiteral("10.0.0.7;192.168.1.5");
        c.MACAddresses = QStringLiteral("00-AA-BB-CC-DD-EE");
        device(c, "Net", "Realtek 8111");
        c.Software.push_back({QStringLiteral("Office Suite"), QStringLiteral("7.4"), {}, {}});
        c.Software.push_back({QStringLiteral("Realtek driver"), {}, {}, QStringLiteral("https://example.invalid/")});
        ws3->CollectionTime = QDateTime(QDate(2024, 4, 20), QTime(12, 0));
        for (TInventoryData *d : InventoryDataUnit::InventoryDatas())
            ASSERT_TRUE(d->Save());
        InventoryDataUnit::InventoryDatas().Clear();
        collections = 0;
        InventoryWindowModel::LocalCollector.Install([this] {
            ++collections;
            return QStringLiteral("WS-2");
        });
        InventoryWindowModel::ForgetLocalInventory();
    }
    void TearDown() override
    {
        InventoryWindowModel::LocalCollector.Install(nullptr);
        InventoryWindowModel::ForgetLocalInventory();
        SetUiHost(nullptr);
        ExportStoreTest::TearDown();
    }
    TInventoryData *record(const char *host)
    {
        return InventoryDataUnit::InventoryDatas().FindByHostName(QLatin1String(host));
    }

    TScriptedUiHost host;
    int collections = 0;
};

} // namespace storetest
