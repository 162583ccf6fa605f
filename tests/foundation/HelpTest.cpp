#include "HelpUnit.h"

#include "LanguageUnit.h"
#include "ServiceUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "ScriptedUiHost.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Help : public ::testing::Test {
protected:
    QTemporaryDir Home;
    QString OldFolder;
    TScriptedUiHost Host;
    QStringList Opened;

    void SetUp() override
    {
        OldFolder = ProgramFolder();
        SetProgramFolder(Home.path());
        SetUiHost(&Host);
        HelpUnit::SetHelpLanguage(QString());
        HelpUnit::DocumentOpener.Install([this](const QString &p) {
            Opened.append(p);
            return true;
        });
    }
    void TearDown() override
    {
        HelpUnit::DocumentOpener.Install(nullptr);
        SetUiHost(nullptr);
        SetProgramFolder(OldFolder);
    }
};

} // namespace

TEST_F(Help, MissingHelpIsReportedEveryTime)
{
    HelpUnit::ShowHelpTopic(QStringLiteral("Options"));
    HelpUnit::ShowHelpTopic(QStringLiteral("Options"));
    EXPECT_EQ(Host.Calls, QStringList(2, QStringLiteral("Error: Help file not found (\"Help/\")")));
    EXPECT_TRUE(Opened.isEmpty());

    QDir(Home.path()).mkpath(QStringLiteral("Help"));
    Host.Calls.clear();
    for (const char *topic : {"Options", "../Quorvel", "Options#x/../y"})
        HelpUnit::ShowHelpTopic(QString::fromUtf8(topic));
    EXPECT_EQ(Host.Calls, QStringList({QStringLiteral("Error: Help file not found (\"Help/Options.htm\")"),
                                       QStringLiteral("Error: Help file not found (\"Help/../Quorvel.htm\")"),
                                       QStringLiteral("Error: Help file not found (\"Help/Options.htm\")")}));
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(Help, TopicOpensItsPageAndAnAnchorGoesThroughARedirect)
{
    ASSERT_TRUE(testutil::writeBytes(Home.filePath(QStringLiteral("Help/MenuFile.htm")), "<html></html>"));
    HelpUnit::ShowHelpTopic(QStringLiteral("MenuFile"));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(QFileInfo(Opened.at(0)).canonicalFilePath(),
              QFileInfo(Home.filePath(QStringLiteral("Help/MenuFile.htm"))).canonicalFilePath());

    HelpUnit::ShowHelpTopic(QStringLiteral("MenuFile#Lock"));
    ASSERT_EQ(Opened.size(), 2);
    const QByteArray redirect = testutil::readBytes(Opened.at(1));
    EXPECT_TRUE(redirect.contains("MenuFile.htm#Lock\"")) << redirect.constData();
    EXPECT_TRUE(redirect.contains("http-equiv=\"refresh\""));
    EXPECT_TRUE(Host.Calls.isEmpty());
}

TEST_F(Help, EveryShippedTopicHasAPage)
{
    const QString shipped = QStringLiteral(QUORVEL_SOURCE_DIR "/resources/Help/");
    for (const char *topic : {"Quorvel", "FAQ", "Options", "MapsServer", "ExtCmds", "EMail", "Service", "System",
                              "Lng", "MapInfo", "LineProps", "LabelProp", "FTP", "Addresses", "Wizard", "Print",
                              "Plugins", "Notifications", "NotificationCfg", "Notification", "MenuFile",
                              "GroupOperations", "ConfigureType", "Configure", "Scan", "ScanOptions", "Inventory",
                              "FAQInventory", "InventoryCfg", "InventorySearch", "InventorySQL", "InventoryADO",
                              "InventoryAutoExport"})
        EXPECT_TRUE(QFileInfo(shipped + QString::fromUtf8(topic) + QStringLiteral(".htm")).isFile()) << topic;
}

TEST(Service, WaitStatusAndLateBinding)
{
    LanguageUnit::Init();
    QStringList shown;
    ServiceUnit::ShowWaitStatus(QStringLiteral("nobody listens"));   // no window: nothing happens
    ServiceUnit::WaitStatusHandler.Install([&](const QString &t) { shown.append(t); });

    std::atomic<void *> missing{nullptr};
    EXPECT_FALSE(ServiceUnit::BindFunction(missing, QStringLiteral("libm.so.6"), "no_such_function_here"));
    EXPECT_FALSE(ServiceUnit::BindFunction(missing, QStringLiteral("libm.so.6"), "no_such_function_here"));
    EXPECT_FALSE(ServiceUnit::BindFunction(missing, QStringLiteral("libquorvel-none.so"), "f"));
    EXPECT_EQ(shown, QStringList({QStringLiteral("Collecting:   Function not found: libm.so.6::no_such_function_here"),
                                  QStringLiteral("Collecting:   Function not found: libm.so.6::no_such_function_here"),
                                  QStringLiteral("Collecting:   Library not found: libquorvel-none.so")}));

    std::atomic<void *> cosine{nullptr};
    ASSERT_TRUE(ServiceUnit::BindFunction(cosine, QStringLiteral("libm.so.6"), "cos"));
    auto *fn = reinterpret_cast<double (*)(double)>(cosine.load());
    EXPECT_EQ(fn(0.0), 1.0);
    // A bound function is not looked up again, even under another name.
    EXPECT_TRUE(ServiceUnit::BindFunction(cosine, QStringLiteral("libquorvel-none.so"), "f"));
    EXPECT_EQ(cosine.load(), reinterpret_cast<void *>(fn));
    ServiceUnit::WaitStatusHandler.Install(nullptr);
}
