/*
 * Tests reading and writing line types. Init reads consecutive LineType<n> sections from an ini,
 * SaveConfig writes the current types back, and an ID counter hands out new IDs. The types live in
 * TLineTypeUnit's global state, so each case calls Destroy before the next Init.
 */
#include "LineTypeUnit.h"
#include "MyIniFileUnit.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Runs fn on an ini loaded from text and returns what SaveConfig then writes to a fresh ini. The
// saved text shows exactly what was read.
QString render(const QString &text, void (*fn)(TMyIniFile &))
{
    TMyIniFile ini(QStringLiteral("x.ini"));
    ini.LoadFromText(text);
    fn(ini);
    TMyIniFile out(QStringLiteral("y.ini"));
    TLineTypeUnit::SaveConfig(out);
    return out.SaveToText();
}

} // namespace

TEST(LineTypeTest, NoSectionGivesTheStandardTypes)
{
    const QString saved = render(QString(), TLineTypeUnit::Init);
    EXPECT_EQ(saved, QStringLiteral("[LineType0]\r\n Name=Fibre-optic cable\r\n ID=100\r\n"
                                    "[LineType1]\r\n Name=Twisted-pair cable\r\n ID=101\r\n"
                                    "[LineType2]\r\n Name=Coaxial cable\r\n ID=102\r\n"
                                    "[LineType3]\r\n Name=Wireless\r\n ID=103\r\n"
                                    "[LineType4]\r\n Name=Telephone line\r\n ID=104\r\n"
                                    "[LineType5]\r\n Name=Dedicated line\r\n ID=105\r\n"
                                    "[LineType6]\r\n Name=Satellite communication\r\n ID=106\r\n"));
    // The seven standard types use IDs 100 to 106, so the counter stands at 107.
    EXPECT_EQ(TLineTypeUnit::NextLineTypeID(), 107);
    EXPECT_EQ(TLineTypeUnit::LineTypes().FindByID(103)->Name, QStringLiteral("Wireless"));
    EXPECT_EQ(TLineTypeUnit::LineTypes().FindByID(99), nullptr);
    TLineTypeUnit::Destroy();
}

TEST(LineTypeTest, ReadsUpToTheFirstGapAndCountsOnFromTheLargestID)
{
    struct Row {
        const char *file;
        const char *saved;
        int next;
    };
    // The counter ends one past the largest ID read but never below 100: 120 gives 121, 3 gives
    // 100, and INT_MAX stays INT_MAX.
    const Row rows[] = {
        // Section 2 is behind a gap: not read, gone after saving.
        {"[LineType0]\r\n Name=Glas\r\n ID=120\r\n[LineType1]\r\n Name=Kupfer\r\n ID=7\r\n"
         "[LineType3]\r\n Name=Lost\r\n ID=300\r\n",
         "[LineType0]\r\n Name=Glas\r\n ID=120\r\n[LineType1]\r\n Name=Kupfer\r\n ID=7\r\n", 121},
        // Small IDs only: the counter still starts at 100.
        {"[LineType0]\r\n Name=A\r\n ID=3\r\n", "[LineType0]\r\n Name=A\r\n ID=3\r\n", 100},
        // Missing keys: the record's defaults.
        {"[LineType0]\r\n", "[LineType0]\r\n Name=New type of lines\r\n ID=-1\r\n", 100},
        {"[LineType0]\r\n Name=Top\r\n ID=2147483647\r\n",
         "[LineType0]\r\n Name=Top\r\n ID=2147483647\r\n", INT_MAX},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(render(QString::fromUtf8(r.file), TLineTypeUnit::Init), QString::fromUtf8(r.saved))
            << r.file;
        EXPECT_EQ(TLineTypeUnit::NextLineTypeID(), r.next) << r.file;
        TLineTypeUnit::Destroy();
    }
}

TEST(LineTypeTest, NewIDNeverWrapsPastTheLargest)
{
    TMyIniFile ini(QStringLiteral("x.ini"));
    ini.LoadFromText(QStringLiteral("[LineType0]\r\n ID=100\r\n[LineType1]\r\n ID=2147483647\r\n"));
    TLineTypeUnit::Init(ini);
    // With INT_MAX taken, a new ID is the lowest free one from 100 upward; 100 is in use, so 101.
    EXPECT_EQ(TLineTypeUnit::NewLineTypeID(), 101);
    TLineTypeUnit::Destroy();
    TLineTypeUnit::Init(ini);
    // A counter pointing at a used ID is stepped over for the returned ID (101), but the counter
    // itself stays at 100.
    TLineTypeUnit::SetNextLineTypeID(100);
    EXPECT_EQ(TLineTypeUnit::NewLineTypeID(), 101);
    EXPECT_EQ(TLineTypeUnit::NextLineTypeID(), 100);
    TLineTypeUnit::Destroy();
}
