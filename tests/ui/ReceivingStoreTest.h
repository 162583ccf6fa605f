#pragma once
// The inventory store in a program folder of its own, with the inventory
// access server on loopback in front of it, joined as the running program
// joins them: each text the server reads is merged on the merging thread,
// then shown by an open inventory window, and records no longer needed
// leave memory.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryReceiver.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryWindowModel.h"
#include "LanguageUnit.h"
#include "SysUnit.h"
#include "TextExportUnit.h"
#include "UiTestUtil.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <thread>

// The store in a program folder of its own with the receiver listening on
// loopback: every text the receiver hands over is counted (received_), and
// what the store made of it (merged_, stored_, storedHosts_, then arrived()).
class TStoreWithReceiver : public ::testing::Test {
protected:
    using TExporter = std::function<void(const QString &folder, bool isNew, TInventoryData &record)>;

    void SetUp() override
    {
        ASSERT_TRUE(box_.isValid());
        ErrorsUnit::Init();
        LanguageUnit::Init();
        DeviceClassUnit::RegisterDeviceClasses(false);
        oldFolder_ = ProgramFolder();
        SetProgramFolder(box_.path());
        ASSERT_TRUE(InventoryConfigUnit::Init(QStringLiteral("WS-ADMIN")));
        InventoryMergeUnit::WebSiteExporter.Install(exporter());
        InventoryAccess::MergeWatch.Install([this](const TReceiveBuffer &, const QString &) {
            ++received_;
            return done();
        });
        ASSERT_TRUE(server_.listen(0, QHostAddress::LocalHost)) << server_.errorString().toStdString();
        port_ = server_.serverPort();
    }
    void TearDown() override
    {
        server_.close();
        InventoryAccess::MergeWatch.Uninstall();
        InventoryMergeUnit::StopMerging();
        TextExportUnit::FinishWebSiteWrites();
        InventoryDataUnit::SetMemoryBudget(InventoryDataUnit::DefaultMemoryBudget);
        InventoryMergeUnit::WebSiteExporter.Install({});
        InventoryDataUnit::InventoryDatas().Clear();
        InventoryConfigUnit::Destroy();
        DeviceClassUnit::ClearDeviceClasses();
        LanguageUnit::Destroy();
        SetProgramFolder(oldFolder_);
        ErrorsUnit::Destroy();
    }

    // How the web site follows each merge.
    virtual TExporter exporter() const = 0;
    // After the counts, for each text the store took or refused.
    virtual void arrived(TInventoryData *) {}

    // The store's own ending, counted.
    InventoryMergeUnit::TMergedHandler done()
    {
        return [this](TInventoryData *record) {
            ++merged_;
            if (record) {
                ++stored_;
                storedHosts_ << record->HostName();
            }
            arrived(record);
        };
    }

    // Sends the text and waits until the store has taken it (or refused it)
    // and its file is written.
    bool deliver(const QByteArray &text, const char *from = "127.0.0.1")
    {
        const int before = merged_;
        std::jthread sender = testutil::SendFromAndClose(port_, text, from);
        const bool done = uitest::PumpUntil(
            [&] { return merged_ > before && InventoryMergeUnit::PendingMerges() == 0; }, 120000);
        sender.join();
        return done;
    }

    QString storePath(const QString &host) const
    {
        return box_.path() + QStringLiteral("/Inventory/") + host + QStringLiteral(".ini");
    }

    QTemporaryDir box_;
    QString oldFolder_;
    TInventoryAccessServer server_;
    quint16 port_ = 0;
    int received_ = 0;
    int merged_ = 0;
    int stored_ = 0;
    QStringList storedHosts_;
};

// As the running program joins them: the computer pages written on their
// own thread, an open inventory window shown each arrival.
class TReceivingStoreTest : public TStoreWithReceiver {
protected:
    TExporter exporter() const override
    {
        return [](const QString &folder, bool isNew, TInventoryData &record) {
            TextExportUnit::UpdateWebSite(folder, isNew, record);
        };
    }
    void arrived(TInventoryData *record) override
    {
        InventoryWindowModel::ReceivedInventoryMerged(record);
        mostInMemory_ = std::max(mostInMemory_, InventoryDataUnit::InventoryDatas().Count());
    }

    int mostInMemory_ = 0;
};
