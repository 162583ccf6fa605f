// What a save of a settings file changed, and how its followers hear it.
#include "MyIniFileUnit.h"
#include "SettingsNotice.h"

#include <gtest/gtest.h>

namespace {

// Builds an ini held only in memory, with an empty file name, from Latin-1 text.
TMyIniFile fileOf(const char *text)
{
    TMyIniFile file{QString()};
    file.LoadFromText(QString::fromLatin1(text));
    return file;
}

// Shows each change as Section/Key joined by blanks. A whole added section has an empty key, as in
// "Device1/".
QString keysOf(const TSettingsChanges &changes)
{
    QStringList keys;
    for (const TSettingsChanges::TKeyName &k : changes.Keys())
        keys << k.Section + QLatin1Char('/') + k.Key;
    return keys.join(QLatin1Char(' '));
}

} // namespace

TEST(SettingsChanges, TheKeysThatDifferBetweenTwoRenderings)
{
    // The [Allow] lines are a sub-section nested inside Config.
    const char *base = "[Config]\r\n PingPeriod=60\r\n HotKey=Ctrl+Alt+P\r\n [Allow]\r\n  Count=1\r\n  Item0=a\r\n"
                       "[Device0]\r\n Name=Server\r\n";
    const struct {
        const char *what;
        const char *after;
        const char *changed;
    } cases[] = {
        {"the same", base, ""},
        {"one value", "[Config]\r\n PingPeriod=30\r\n HotKey=Ctrl+Alt+P\r\n [Allow]\r\n  Count=1\r\n  Item0=a\r\n"
                      "[Device0]\r\n Name=Server\r\n", "Config/PingPeriod"},
        {"names in another case", "[config]\r\n pingperiod=60\r\n HotKey=Ctrl+Alt+P\r\n [allow]\r\n  Count=1\r\n"
                                  "  Item0=a\r\n[Device0]\r\n Name=Server\r\n", ""},
        {"a key gone, a sub-section's line", "[Config]\r\n PingPeriod=60\r\n [Allow]\r\n  Count=1\r\n  Item0=b\r\n"
                                             "[Device0]\r\n Name=Server\r\n", "Config/[Allow] Config/HotKey"},
        {"a section added", "[Config]\r\n PingPeriod=60\r\n HotKey=Ctrl+Alt+P\r\n [Allow]\r\n  Count=1\r\n"
                            "  Item0=a\r\n[Device0]\r\n Name=Server\r\n[Device1]\r\n Name=Hub\r\n",
         "Device1/ Device1/Name"},
        {"a key written twice", "[Config]\r\n PingPeriod=60\r\n PingPeriod=60\r\n HotKey=Ctrl+Alt+P\r\n [Allow]\r\n"
                                "  Count=1\r\n  Item0=a\r\n[Device0]\r\n Name=Server\r\n", "Config/PingPeriod"},
    };
    const TMyIniFile before = fileOf(base);
    for (const auto &c : cases) {
        const TSettingsChanges changes = TSettingsChanges::Between(before, fileOf(c.after));
        EXPECT_EQ(keysOf(changes).toStdString(), c.changed) << c.what;
        EXPECT_EQ(changes.Any(), *c.changed != 0) << c.what;
        EXPECT_FALSE(changes.IsEverything()) << c.what;
    }

    const TSettingsChanges added = TSettingsChanges::Between(before, fileOf(cases[4].after));
    // Section patterns take "*" and ignore case; Device0 itself was not changed.
    EXPECT_TRUE(added.TouchesSection(u"Device*"));
    EXPECT_TRUE(added.TouchesSection(u"device1"));
    EXPECT_FALSE(added.TouchesSection(u"Device0"));
    EXPECT_TRUE(added.Touches(u"Device*", u"name"));
    EXPECT_FALSE(added.Touches(u"Config", u"Name"));
    // Everything() matches every section and key.
    const TSettingsChanges everything = TSettingsChanges::Everything();
    EXPECT_TRUE(everything.IsEverything());
    EXPECT_TRUE(everything.Touches(u"Any", u"Key"));
    EXPECT_TRUE(everything.TouchesSection(u"Any"));
}

// Followers read what a save changed while they hear of it; a follower that
// saves the same file meanwhile is heard with its own changes, and a notice
// published without changes counts as changing everything.
TEST(SettingsChanges, FollowersHearWhatTheirSaveChanged)
{
    const TMyIniFile before = fileOf("[Config]\r\n A=1\r\n B=1\r\n");
    const TSettingsChanges outer = TSettingsChanges::Between(before, fileOf("[Config]\r\n A=2\r\n B=1\r\n"));
    const TSettingsChanges inner = TSettingsChanges::Between(before, fileOf("[Config]\r\n A=1\r\n B=2\r\n"));
    QStringList heard;
    bool nested = false;
    // Changes(file) read inside the callback gives the changes of the notice being heard.
    TSubscription<TSettingsFile> follower{"SettingsChangesTest::Follower", TJoinBy::Tests, SettingsNotice::Changed};
    follower.Subscribe([&](TSettingsFile file) {
        const TSettingsChanges &changes = SettingsNotice::Changes(file);
        heard << (changes.IsEverything() ? QStringLiteral("everything") : keysOf(changes));
        // The nested flag makes the inner publish happen only once. The follower first hears
        // Config/B inside it, and afterwards Changes(file) gives outer's Config/A again.
        if (!nested && file == TSettingsFile::Program && changes.Touches(u"Config", u"A")) {
            nested = true;
            SettingsNotice::Publish(TSettingsFile::Program, inner);
            heard << keysOf(SettingsNotice::Changes(file));
        }
    });
    SettingsNotice::Publish(TSettingsFile::Program, outer);
    // Publishing straight on Changed() carries no changes, so it is heard as everything.
    SettingsNotice::Changed().Publish(TSettingsFile::Program);
    SettingsNotice::Publish(TSettingsFile::Inventory, inner);
    follower.Unsubscribe();
    EXPECT_EQ(heard, (QStringList{"Config/A", "Config/B", "Config/A", "everything", "Config/B"}));
    // After all the notices, Program's changes are still the bare notice's "everything".
    EXPECT_TRUE(SettingsNotice::Changes(TSettingsFile::Program).IsEverything());
}
