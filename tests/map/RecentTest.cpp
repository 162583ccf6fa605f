/*
 * Checks the recent-maps list. Registering a name brings it to the front, ignoring letter case and
 * slash direction. Cleanup drops entries whose file is gone and then keeps ten. Loading reads
 * [MapN] sections until a number is missing, and saving writes them back as the same text. The
 * fixture points the program folder at a temporary directory, so relative names and existence
 * checks resolve there.
 */
#include "MyIniFileUnit.h"
#include "RecentUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace {

class RecentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldFolder = ProgramFolder();
        SetProgramFolder(home.path());
    }
    void TearDown() override { SetProgramFolder(oldFolder); }

    // Writes a one-byte file so the cleanup sees it as existing, and returns the relative name
    // that goes into the list.
    QString make(const QString &rel)
    {
        testutil::writeBytes(home.path() + QLatin1Char('/') + rel, "x");
        return rel;
    }
    static QStringList files(const TMapsHistory &h)
    {
        QStringList list;
        for (int i = 0; i < h.Count(); ++i)
            list << h.Get(i)->File;
        return list;
    }

    QTemporaryDir home;
    QString oldFolder;
};

} // namespace

TEST_F(RecentTest, RegisteringAKnownMapSwapsItWithTheFirst)
{
    TMapsHistory h;
    for (const char *f : {"Maps\\c.map", "Maps\\b.map", "Maps\\a.map"})
        h.RegisterFileName(QString::fromLatin1(f));
    // Each new name goes in at the front, so registering c, b, a leaves a first.
    EXPECT_EQ(files(h), QStringList({"Maps\\a.map", "Maps\\b.map", "Maps\\c.map"}));
    // Letter case and separator form do not make another entry.
    h.RegisterFileName(QStringLiteral("maps/C.MAP"));
    // A known name swaps places with the first instead of shifting the rest: c at index 2 of a,b,c
    // gives c,b,a.
    EXPECT_EQ(files(h), QStringList({"Maps\\c.map", "Maps\\b.map", "Maps\\a.map"}));
    EXPECT_EQ(h.FindByFileName(home.path() + QStringLiteral("/Maps/B.map")), 1);
    EXPECT_EQ(h.FindByFileName(QStringLiteral("Maps\\d.map")), -1);
    h.RegisterPosition(QStringLiteral("Maps\\b.map"), 120, 40);
    // An unknown name changes nothing, so b keeps index 1 with its position and the first entry
    // keeps the origin.
    h.RegisterPosition(QStringLiteral("Maps\\none.map"), 1, 1);
    EXPECT_EQ(h.Get(1)->Pos, QPoint(120, 40));
    EXPECT_EQ(h.Get(0)->Pos, QPoint(0, 0));
}

TEST_F(RecentTest, CleanUpDropsMissingFilesThenKeepsTheFirstTen)
{
    TMapsHistory h;
    for (int i = 0; i < 11; ++i) {
        auto item = std::make_unique<TMapsHistoryItem>();
        item->File = make(QStringLiteral("Maps/m%1.map").arg(i));
        h.Add(std::move(item));
    }
    h.DeleteOld();
    ASSERT_EQ(h.Count(), 10);
    EXPECT_EQ(h.Get(9)->File, QStringLiteral("Maps/m9.map"));

    // A deleted file goes; an "ftp://" name cannot be checked and stays.
    QFile::remove(home.path() + QStringLiteral("/Maps/m3.map"));
    auto ftp = std::make_unique<TMapsHistoryItem>();
    ftp->File = QStringLiteral("ftp://user:pw@127.0.0.1/x.map");
    h.Insert(0, std::move(ftp));
    // Missing files go before the cut to ten: ftp plus m0 to m9 is eleven, dropping m3 leaves ten,
    // so m9 survives.
    h.DeleteOld();
    ASSERT_EQ(h.Count(), 10);
    EXPECT_EQ(h.Get(0)->File, QStringLiteral("ftp://user:pw@127.0.0.1/x.map"));
    EXPECT_EQ(h.FindByFileName(QStringLiteral("Maps/m3.map")), -1);
    EXPECT_EQ(h.Get(9)->File, QStringLiteral("Maps/m9.map"));
}

TEST_F(RecentTest, SectionsRoundTripAndOriginHasNoPos)
{
    const QString text = QStringLiteral("[Map0]\r\n File=Maps\\Müller.map\r\n Pos=120,40\r\n"
                                        "[Map1]\r\n File=/abs/y.map\r\n"
                                        "[Map2]\r\n File=ftp://127.0.0.1/z.map\r\n Pos=-5,0\r\n"
                                        "[Map4]\r\n File=after-gap.map\r\n");
    TMyIniFile in(QStringLiteral("x.ini"));
    in.LoadFromText(text);
    TMapsHistory h;
    h.LoadConfig(in);
    ASSERT_EQ(h.Count(), 3);
    EXPECT_EQ(h.Get(2)->Pos, QPoint(-5, 0));
    TMyIniFile out(QStringLiteral("y.ini"));
    h.SaveConfig(out);
    // Saving stops at the gap too: Map1 gets no Pos line, and the non-ASCII name and negative Pos
    // come back unchanged.
    EXPECT_EQ(out.SaveToText(), text.left(text.indexOf(QStringLiteral("[Map4]"))));

    TMyIniFile zero(QStringLiteral("z.ini"));
    zero.LoadFromText(QStringLiteral("[Map0]\r\n File=a.map\r\n Pos=0,0\r\n"));
    TMapsHistory z;
    z.LoadConfig(zero);
    TMyIniFile zout(QStringLiteral("w.ini"));
    z.SaveConfig(zout);
    // A position of 0,0 is written as no Pos line at all.
    EXPECT_EQ(zout.SaveToText(), QStringLiteral("[Map0]\r\n File=a.map\r\n"));
}
