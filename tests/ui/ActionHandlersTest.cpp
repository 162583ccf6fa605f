// The units that come up and go down with the main window's core.
#include "MainFormUnit.h"
#include "MapsUnit.h"
#include "ScanUnit.h"
#include "ScriptedUiHost.h"
#include "SharewickUnit.h"
#include "UiTestUtil.h"

#include <QFileInfo>

#include <csignal>
#include <gtest/gtest.h>

using namespace uitest;

namespace {

const char kTwoDevices[] = "[Device0]\r\n Name=One\r\n Group=1\r\n ID=1\r\n Address=127.0.0.1\r\n Hint=\r\n"
                           "[Device1]\r\n Name=Two\r\n Group=1\r\n ID=2\r\n Address=127.0.0.2\r\n Hint=\r\n";

class ActionHandlersTest : public TCoreTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        SetUiHost(&host_);
    }
    void TearDown() override
    {
        SetUiHost(nullptr);
        TCoreTest::TearDown();
    }
    // A running window on the map; PingTimeOut keeps cycles short.
    void Start(const QByteArray &map, const QByteArray &config = {})
    {
        box_.write(QStringLiteral("Quorvel.ini"),
                   "[Config]\r\n PingTimeOut=1\r\n MapFile=Maps\\Office.map\r\n" + config);
        box_.write(QStringLiteral("Maps/Office.map"), map);
        form_ = std::make_unique<TQuorvelMainForm>();
        core_ = std::make_unique<TQuorvelMainCore>(form_.get(), false);
        form_->SetCore(core_.get());
        core_->SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core_->FormCreate());
    }
    void Close()
    {
        core_->actExitExecute();
        ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    }

    TScriptedUiHost host_;
    std::unique_ptr<TQuorvelMainForm> form_;
    std::unique_ptr<TQuorvelMainCore> core_;
};

// The port list and the share watcher come up with the core and go down
// with it; the watcher writes its settings file as it stops.
TEST_F(ActionHandlersTest, ScannerAndShareWatcherFollowTheCore)
{
    ASSERT_NO_FATAL_FAILURE(Start(kTwoDevices));
    EXPECT_TRUE(SharewickUnit::Started());
    EXPECT_FALSE(ScanUnit::Ports().empty());
    ASSERT_NO_FATAL_FAILURE(Close());
    EXPECT_FALSE(SharewickUnit::Started());
    EXPECT_TRUE(ScanUnit::Ports().empty());
    EXPECT_TRUE(QFileInfo::exists(box_.home() + QStringLiteral("/Sharewick.ini")));
}

TEST(HeadlessShareWatcher, StartsAndStopsWithTheProgram)
{
    Sandbox box;
    QProcess p;
    uitest::Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
    ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(p));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(box.home() + QStringLiteral("/Sharewick.ini")));
}

} // namespace
