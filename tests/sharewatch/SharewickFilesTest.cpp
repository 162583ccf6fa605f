// "Sharewick.ini" and "Sharewick.log": read and written back byte for byte,
// files of older versions, damaged history, the refresh-rate text.
#include "SharewickFixture.h"

#include "ErrorsUnit.h"
#include "MyFileUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace sharetest;

namespace {

class SharewickFiles : public TSharewickTest {
protected:
    void put(const QString &fixtureName, const QString &asName)
    {
        ASSERT_TRUE(testutil::writeBytes(Home() + asName,
                                         testutil::readBytes(testutil::fixture("sharewatch/" + fixtureName))));
    }
    QByteArray golden(const QString &name) { return testutil::readBytes(testutil::fixture("sharewatch/" + name)); }
    QByteArray written(const QString &name) { return testutil::readBytes(Home() + name); }
    static void reload()
    {
        SharewickOptionsUnit::Init();
        SharewickUnit::Init();
    }
};

} // namespace

TEST_F(SharewickFiles, OptionsRoundTrip)
{
    put("Sharewick.ini", "Sharewick.ini");
    reload();
    const TSharewickOptions &o = SharewickOptionsUnit::Options();
    EXPECT_TRUE(o.IsWhiteList);
    EXPECT_EQ(o.SoundFileName, "Sounds\\Knock.wav");
    EXPECT_EQ(o.KickStatus, 1);
    EXPECT_EQ(o.RefreshRate, 2500);
    EXPECT_EQ(o.ConnectionsToRemember, 20);
    EXPECT_FALSE(o.PlaySound);
    EXPECT_EQ(o.HotKey, TextToShortCut("Shift+Ctrl+F7"));
    EXPECT_EQ(o.RemoteComputer, "server9");
    EXPECT_EQ(o.AppList, (QStringList{"Virus Scanner", "backup"}));
    EXPECT_TRUE(SharewickOptionsUnit::Placement().Maximized);
    EXPECT_EQ(SharewickOptionsUnit::CfgPage(), 2);
    EXPECT_EQ(SharewickOptionsUnit::PanelWidth(), 250);
    ASSERT_EQ(SharewickOptionsUnit::Kicks().Count(), 2);
    const TKick *k0 = SharewickOptionsUnit::Kicks().Get(0);
    EXPECT_TRUE(k0->Use);
    EXPECT_FALSE(k0->AnyComputer);
    EXPECT_EQ(k0->Computer, "10.0.0.*|10.0.0.9");
    EXPECT_FALSE(SharewickOptionsUnit::Kicks().Get(1)->Use);
    EXPECT_EQ(SharewickOptionsUnit::Kicks().Get(1)->User, "guest");

    ASSERT_TRUE(QFile::remove(Home() + "Sharewick.ini"));
    ASSERT_TRUE(SharewickOptionsUnit::SaveSharewickConfig());
    EXPECT_EQ(written("Sharewick.ini"), golden("Sharewick.ini"));

    // A sound chosen inside the program folder is stored relative to it.
    SharewickOptionsUnit::Options().SoundFileName = Home() + "Sounds\\Knock.wav";
    ASSERT_TRUE(SharewickOptionsUnit::SaveSharewickConfig());
    EXPECT_EQ(written("Sharewick.ini"), golden("Sharewick.ini"));
}

TEST_F(SharewickFiles, DefaultsAndMissingKeys)
{
    ASSERT_TRUE(SharewickOptionsUnit::SaveSharewickConfig());
    EXPECT_EQ(written("Sharewick.ini"), golden("Sharewick-defaults.ini"));

    // A kick entry without "Use" is not in force; its other keys keep the
    // entry's defaults.
    SharewickOptionsUnit::LoadFromText("[Kick0]\r\n User=guest\r\n[Options]\r\n Popup=1\r\n");
    ASSERT_EQ(SharewickOptionsUnit::Kicks().Count(), 1);
    const TKick *k = SharewickOptionsUnit::Kicks().Get(0);
    EXPECT_FALSE(k->Use);
    EXPECT_TRUE(k->AnyComputer);
    EXPECT_TRUE(k->AnyUser);
    EXPECT_EQ(k->User, "guest");
    EXPECT_TRUE(SharewickOptionsUnit::Options().Popup);
    EXPECT_TRUE(SharewickOptionsUnit::Options().SoundOnFirstFileOpened);
    EXPECT_EQ(SharewickOptionsUnit::Options().RefreshRate, 1000);
}

// A name that exists but cannot be read (here a folder: the suite runs as
// root, so permission bits would not stop a read) is never written over.
TEST_F(SharewickFiles, UnreadableOptionsAreNotWrittenOver)
{
    ASSERT_TRUE(QDir().mkpath(Home() + "Sharewick.ini"));
    reload();
    EXPECT_EQ(SharewickOptionsUnit::Options().RefreshRate, 1000);
    EXPECT_FALSE(SharewickOptionsUnit::SaveSharewickConfig());
    EXPECT_TRUE(QFileInfo(Home() + "Sharewick.ini").isDir());
}

TEST_F(SharewickFiles, HistoryRoundTrip)
{
    put("Sharewick.log", "Sharewick.log");
    reload();
    EXPECT_EQ(Dump(SharewickUnit::Former()),
              (QStringList{"10.0.0.5 (alice)", " a", "  /srv/a/notes.txt", " ab", "  /srv/ab/report.txt", "pc2 (bob)",
                           " a", "  /srv/a/b c.txt"}));
    const TConnection *bob = SharewickUnit::Former().Get(1);
    EXPECT_EQ(bob->TimeText, "2024-05-05 17:00:00");
    EXPECT_EQ(bob->Shares->Get(0)->Files->Get(0)->TimeText, "2024-05-05 17:00:05");
    EXPECT_EQ(bob->Shares->Get(0)->Files->Get(0)->Permission, PermRead | PermWrite);

    ASSERT_TRUE(QFile::remove(Home() + "Sharewick.log"));
    SharewickUnit::Destroy();
    EXPECT_EQ(written("Sharewick.log"), golden("Sharewick.log"));

    // An empty history leaves no file.
    SharewickUnit::Init();
    ASSERT_EQ(SharewickUnit::Former().Count(), 2);
    SharewickUnit::Former().Clear();
    SharewickUnit::Destroy();
    EXPECT_FALSE(QFileInfo::exists(Home() + "Sharewick.log"));
    SharewickUnit::Init();
}

// A history that is there but cannot be read (here: above the file layer's
// read limit) is neither removed nor written over at the stop, whether the
// session saw connections or not, and the error list says so at the start.
TEST_F(SharewickFiles, UnreadableHistoryIsLeftAsItIs)
{
    put("Sharewick.log", "Sharewick.log");
    const QByteArray before = written("Sharewick.log");
    for (const bool seen : {false, true}) {
        SCOPED_TRACE(seen ? "connections seen" : "nothing seen");
        ErrorsUnit::Init();
        MyFile::SetWholeReadLimit(16);
        SharewickUnit::Init();
        MyFile::SetWholeReadLimit(MyFile::DefaultWholeReadLimit);
        EXPECT_EQ(SharewickUnit::Former().Count(), 0);
        ASSERT_EQ(ErrorList().size(), 1);
        EXPECT_TRUE(ErrorList()[0].contains("Unable to read the share watcher's history " + Home() +
                                            "Sharewick.log; it is left unchanged"))
            << ErrorList()[0].toStdString();
        if (seen)
            SharewickUnit::Process(ListingOf({{"pc9", "carol", {{"docs", {"x.txt"}}}}}));
        EXPECT_EQ(SharewickUnit::Former().Count(), seen ? 1 : 0);
        SharewickUnit::Destroy();
        EXPECT_EQ(written("Sharewick.log"), before);
    }
    ErrorsUnit::Destroy();
    // Readable again, it is read and written as always.
    SharewickUnit::Init();
    EXPECT_EQ(SharewickUnit::Former().Count(), 2);
}

TEST_F(SharewickFiles, HistoryWithBadIndices)
{
    put("Sharewick-bad.log", "Sharewick.log");
    reload();
    SharewickUnit::Destroy();
    EXPECT_EQ(written("Sharewick.log"), golden("Sharewick-bad-kept.log"));
    SharewickUnit::Init();
}

TEST_F(SharewickFiles, OlderFileNames)
{
    put("Sharewick.ini", "Connections.ini");
    put("Sharewick.log", "Connections.log");
    reload();
    EXPECT_FALSE(QFileInfo::exists(Home() + "Connections.ini"));
    EXPECT_FALSE(QFileInfo::exists(Home() + "Connections.log"));
    EXPECT_EQ(written("Sharewick.ini"), golden("Sharewick.ini"));
    EXPECT_TRUE(SharewickOptionsUnit::Options().IsWhiteList);
    EXPECT_EQ(SharewickUnit::Former().Count(), 2);

    // A file under the new name wins; the old one stays where it is.
    put("Sharewick-defaults.ini", "Connections.ini");
    reload();
    EXPECT_TRUE(QFileInfo::exists(Home() + "Connections.ini"));
    EXPECT_TRUE(SharewickOptionsUnit::Options().IsWhiteList);
}

TEST(SharewickRefreshRate, TextForms)
{
    const std::pair<const char *, int> reads[] = {{"2.5", 2500}, {"0", 100},  {"x", 1000},   {"1.25", 3500},
                                                  {"0.1", 100},  {"x.5", 1500}, {"3", 3000}, {"-2", 100},
                                                  {"2.x", 2000}, {"", 1000}};
    for (const auto &[text, ms] : reads)
        EXPECT_EQ(SharewickOptionsUnit::StrToRefreshRate(text), ms) << text;
    const std::pair<int, const char *> writes[] = {{1500, "1.5"}, {100, "0.1"}, {1000, "1.0"}, {2550, "2.5"}, {60000, "60.0"}};
    for (const auto &[ms, text] : writes)
        EXPECT_EQ(SharewickOptionsUnit::RefreshRateToStr(ms), text) << ms;
}
