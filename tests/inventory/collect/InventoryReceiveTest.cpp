// Where received texts go until the store takes them.
#include "InventoryReceiveUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace InventoryReceiveUnit;

namespace {

class InventoryReceive : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = ProgramFolder();
        SetProgramFolder(home_.path());
    }
    void TearDown() override
    {
        ReceivedTextHandler.Install(nullptr);
        SetProgramFolder(saved_);
    }
    QString file(const QString &host) const
    {
        return home_.path() + QStringLiteral("/Inventory/") + host + QStringLiteral(".ini");
    }
    QStringList files() const
    {
        return QDir(home_.path() + QStringLiteral("/Inventory")).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir home_;
    QString saved_;
};

QString inventoryOf(const QString &host)
{
    return QStringLiteral("[General]\r\n UserName=Kim Bergström\r\n HostName=") + host
           + QStringLiteral("\r\n IPAddresses=10.0.0.5\r\n[Additional]\r\n Room=214\r\n");
}

TEST_F(InventoryReceive, EachComputerIsKeptWholeUnderItsName)
{
    const QString first = inventoryOf(QStringLiteral("WS-17"));
    ProcessReceivedText(first, QStringLiteral("192.0.2.17"));
    EXPECT_EQ(testutil::readBytes(file(QStringLiteral("WS-17"))), first.toUtf8());

    // The newest text of a computer replaces the older one.
    const QString second = first + QStringLiteral("[DisplaySettings]\r\n Width=1920\r\n");
    ProcessReceivedText(second, QStringLiteral("192.0.2.17"));
    EXPECT_EQ(testutil::readBytes(file(QStringLiteral("WS-17"))), second.toUtf8());
    EXPECT_EQ(files(), QStringList{QStringLiteral("WS-17.ini")});
}

TEST_F(InventoryReceive, TextsThatNameNoPlainFileAreLeftAlone)
{
    for (const QString &text : {QStringLiteral("garbage \x01\x02"), QStringLiteral("[General]\r\n UserName=x\r\n"),
                                inventoryOf(QStringLiteral("../evil")), inventoryOf(QStringLiteral("..")),
                                inventoryOf(QStringLiteral("a\\b"))}) {
        ProcessReceivedText(text, QStringLiteral("192.0.2.66"));
    }
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home_.path() + QStringLiteral("/evil.ini")));
}

TEST_F(InventoryReceive, AnInstalledHandlerTakesEveryText)
{
    QStringList seen;
    ReceivedTextHandler.Install([&seen](const QString &text, const QString &peer) { seen << peer + QLatin1Char('|') + text; });
    ProcessReceivedText(QStringLiteral("anything"), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("192.0.2.1|anything")});
    EXPECT_TRUE(files().isEmpty());
    ReceivedTextHandler.Install(nullptr);
    ProcessReceivedText(inventoryOf(QStringLiteral("WS-18")), QStringLiteral("192.0.2.18"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("WS-18.ini")});
}

TEST(InventoryReceiveNames, PlainHostFileNames)
{
    const struct {
        QString Name;
        bool Plain;
    } cases[] = {
        {QStringLiteral("WS-17"), true},
        {QStringLiteral("ПК-17"), true},
        {QStringLiteral("host.example"), true},
        {QString(251, QLatin1Char('a')), true},
        {QString(252, QLatin1Char('a')), false},
        // 126 two-byte characters: 252 bytes.
        {QString(126, QChar(0x0416)), false},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\tb"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsPlainHostFileName(c.Name), c.Plain) << c.Name.toStdString();
}

} // namespace
