#pragma once
// A fresh program folder per test, the inventory settings read from it, a
// fixed clock and a fixed home folder (the export paths' defaults).
#include "ClockUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace storetest {

constexpr const char *Home = "/home/inventory";
constexpr const char *LocalHost = "WS-ADMIN";

inline QString fixture(const QString &name)
{
    return testutil::fixture(QStringLiteral("inventory/store/") + name);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(box.isValid());
        oldFolder = ProgramFolder();
        oldHome = qgetenv("HOME");
        qputenv("HOME", Home);
        SetProgramFolder(box.path());
        clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        SetClock(&clock);
    }
    void TearDown() override
    {
        InventoryDataUnit::InventoryDatas().Clear();
        InventoryConfigUnit::Destroy();
        SetClock(nullptr);
        SetProgramFolder(oldFolder);
        qputenv("HOME", oldHome);
    }

    // Reads the settings as a start of the program would.
    bool initConfig(bool otherVersion = false)
    {
        return InventoryConfigUnit::Init(QLatin1String(LocalHost), otherVersion);
    }
    QString path(const QString &rel) const { return box.path() + QLatin1Char('/') + rel; }
    QString storePath(const QString &host) const { return path(QStringLiteral("Inventory/") + host + QStringLiteral(".ini")); }
    bool putFile(const QString &rel, const QByteArray &bytes) const { return testutil::writeBytes(path(rel), bytes); }
    QByteArray fileBytes(const QString &rel) const { return testutil::readBytes(path(rel)); }

    QTemporaryDir box;
    QString oldFolder;
    QByteArray oldHome;
    TFixedClock clock;
};

// CR LF line ends for texts written in the tests.
inline QByteArray crlf(const char *text)
{
    QByteArray b(text);
    b.replace("\n", "\r\n");
    return b;
}

} // namespace storetest

