#include "CollectSourcesUnit.h"
#include "CupsPrintersUnit.h"
#include "PrintServerPeer.h"

#include <QFileInfo>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

class CupsPrinters : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QLatin1String(TPrintServerPeer::Program)))
            GTEST_SKIP() << "no print server installed (scripts/setup installs cups-daemon)";
        server_ = std::make_unique<TPrintServerPeer>();
        ASSERT_TRUE(server_->Ready()) << server_->Log().toStdString();
        cupsSetServer(server_->Socket().toUtf8().constData());
    }
    void TearDown() override
    {
        cupsSetServer(nullptr);
        CollectSourcesUnit::SetPrinterLister(nullptr);
    }
    std::unique_ptr<TPrintServerPeer> server_;
};

TEST_F(CupsPrinters, QueuesOfThisComputerAndOfOthersAreListedApart)
{
    QStringList local{QStringLiteral("stale")}, network{QStringLiteral("stale")};
    CupsPrintersUnit::ListPrinters(local, network);
    EXPECT_EQ(local, QStringList{QStringLiteral("\"office-laser\" : Acme LaserJet 4200 'Duplex', 1.0")});
    EXPECT_EQ(network, QStringList{QStringLiteral("\"lab_color\" : Acme ColorJet 9, 2.1")});

    // The live sources give what the installed lister reads.
    CollectSourcesUnit::SetPrinterLister(CupsPrintersUnit::ListPrinters);
    QStringList liveLocal, liveNetwork;
    CollectSourcesUnit::LiveSources().Printers(liveLocal, liveNetwork);
    EXPECT_EQ(liveLocal, local);
    EXPECT_EQ(liveNetwork, network);
}

TEST_F(CupsPrinters, AServerThatIsNotThereListsNothing)
{
    server_.reset();
    QStringList local{QStringLiteral("stale")}, network{QStringLiteral("stale")};
    CupsPrintersUnit::ListPrinters(local, network);
    EXPECT_TRUE(local.isEmpty());
    EXPECT_TRUE(network.isEmpty());
}

TEST_F(CupsPrinters, TheAgentListsThePrintersOfThePrintServer)
{
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), server_->Socket());
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"), {QStringLiteral("-Software")});
    ASSERT_TRUE(agent.waitForFinished(120000));
    ASSERT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(agent.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("\"office-laser\" : Acme LaserJet 4200 'Duplex', 1.0\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"lab_color\" : Acme ColorJet 9, 2.1\r\n")));
}

} // namespace
