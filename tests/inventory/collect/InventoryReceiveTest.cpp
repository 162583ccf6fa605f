// Where received texts go.
#include "InventoryReceiveUnit.h"
#include "ErrorsUnit.h"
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

// The installed handler takes every text; without one a text goes nowhere,
// no file least of all, and the error list names its sender.
TEST_F(InventoryReceive, OnlyTheInstalledHandlerTakesTexts)
{
    QStringList seen;
    ReceivedTextHandler.Install([&seen](const QString &text, const QString &peer) { seen << peer + QLatin1Char('|') + text; });
    ProcessReceivedText(QStringLiteral("anything"), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("192.0.2.1|anything")});
    ReceivedTextHandler.Install(nullptr);
    ErrorsUnit::Init();
    ProcessReceivedText(inventoryOf(QStringLiteral("WS-18")), QStringLiteral("192.0.2.18"));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(LastError().contains(QStringLiteral("from 192.0.2.18 was dropped"))) << LastError().toStdString();
    ErrorsUnit::Destroy();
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
