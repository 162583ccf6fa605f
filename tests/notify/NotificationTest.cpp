/*
 * Tests the notification rules: reading the rules file into options, mail settings and rule
 * objects, writing it back byte for byte, sorting rules and linking them to devices and groups,
 * the per-device notify state, and the dispatch that turns confirmed changes into log lines,
 * messages, sounds, command launches and mails. NotificationTest adds helpers on top of the
 * fixture's program folder and recorders. loadFixture replaces the rules file and restarts the
 * unit so the new file is read. DispatchTest adds one open map, rules of a chosen priority, and
 * devices already confirmed (state 3) with a pending rule. TearDown in the fixture destroys all
 * global unit state between tests.
 */
#include "NotifyFixture.h"

#include "ErrorsUnit.h"
#include "MyIniFileUnit.h"
#include "TestUtil.h"

#include <QDir>
#include <QFileInfo>

using namespace notifytest;
using namespace testutil;

namespace {

class NotificationTest : public TNotifyTest {
protected:
    // A map held open as if read from its file in the program folder.
    TMap *openMap(const QString &name, bool current)
    {
        // Writes an empty file at the name so the map has a file on disk, then marks the map
        // loaded without reading it; current is passed through to newMap.
        const QString path = home.filePath(name);
        EXPECT_TRUE(writeBytes(path, QByteArray()));
        TMap *map = newMap(current);
        map->SetFileName(path);
        map->Loaded = true;
        return map;
    }
    void loadFixture(const QString &name)
    {
        // QFile::copy does not overwrite an existing file, so this expects no rules file in the
        // folder yet; Destroy then Init makes the unit read the copied one.
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("notify/") + name), NotificationUnit::NotificationFileName()));
        NotificationUnit::Destroy();
        NotificationUnit::Init();
    }
    // Returns raw pointers in the stored (sorted) order; the unit keeps ownership, so the pointers
    // are valid only until the list is cleared or the unit is destroyed.
    static std::vector<TNotification *> rules()
    {
        std::vector<TNotification *> out;
        for (const auto &r : NotificationUnit::Notifications())
            out.push_back(r.get());
        return out;
    }
};

TEST_F(NotificationTest, FileRoundTripsByteForByte)
{
    // Checks the parsed values first, then that SaveToText gives back the same bytes, so reading
    // and writing must keep the key order, the leading blanks and the CRLF line ends.
    loadFixture(QStringLiteral("Notification.ini"));
    const TNotifyOptions &o = NotificationUnit::Options();
    EXPECT_EQ(o.DeleteOlderThan, 14);
    EXPECT_EQ(o.EventUpTemplate, QStringLiteral("%Name (%Address) is back"));
    EXPECT_EQ(o.EventDownTemplate, QStringLiteral("%Name (%Address) went down at %Time"));
    EXPECT_EQ(o.Body, QStringLiteral("%Time\r\n\r\n%Events\r\n-- Quorvel"));
    EXPECT_EQ(o.StdRecipients, (QStringList{QStringLiteral("ops@localhost"), QStringLiteral("night@localhost")}));
    EXPECT_EQ(o.MessageLeft, 100);
    EXPECT_EQ(NotificationUnit::EMailCfg().SMTPAddress, QStringLiteral("127.0.0.1:2525"));
    // Exactly three rules are read from the file.
    const auto r = rules();
    ASSERT_EQ(r.size(), 3u);
    // "WhenWakesUp" is a text in "Config" and a flag in the rules.
    EXPECT_FALSE(r[0]->WhenWakesUp);
    EXPECT_TRUE(r[1]->WhenWakesUp);
    // Rules 0 and 1 are device rules and rule 2 is a group rule for group 5, because sorting puts
    // device rules first.
    EXPECT_TRUE(r[0]->ByHostName);
    EXPECT_EQ(r[1]->HostName, QStringLiteral("printer.lan"));
    EXPECT_FALSE(r[2]->ByHostName);
    EXPECT_EQ(r[2]->GroupID, 5);
    // After sorting, Priority equals the rule's position, as KindOfRuleFollowsTheKeysOfItsSection
    // also checks.
    EXPECT_EQ(r[2]->Priority, 2);
    // Compared as UTF-8 bytes with the fixture file itself, not with a second copy.
    EXPECT_EQ(NotificationUnit::SaveToText().toUtf8(), readBytes(fixture(QStringLiteral("notify/Notification.ini"))));
}

// A mail body the user cleared stays cleared on the next start: with no key
// at all it would read back as the default body.
TEST_F(NotificationTest, ClearedMailBodyStaysCleared)
{
    NotificationUnit::Options().Body.clear();
    // Saving an empty body must still write the Body key; Destroy and Init then read the saved
    // file again.
    ASSERT_TRUE(NotificationUnit::SaveNotificationConfig());
    NotificationUnit::Destroy();
    NotificationUnit::Init();
    EXPECT_EQ(NotificationUnit::Options().Body, QString());
}

TEST_F(NotificationTest, ReadingStopsAtAGapAndGroupRulesFollowDeviceRules)
{
    // N0 is a group rule, N1 and N2 device rules, N3 is missing, N4 unread.
    loadFixture(QStringLiteral("Notification-gap.ini"));
    // Only N0 to N2 are read: reading stops at the first missing index, so N4 is never reached.
    EXPECT_EQ(rules().size(), 3u);
    // Once the group rule N0 is sorted behind the device rules, the result must be the same bytes
    // as the plain fixture.
    EXPECT_EQ(NotificationUnit::SaveToText().toUtf8(), readBytes(fixture(QStringLiteral("notify/Notification.ini"))));
}

TEST_F(NotificationTest, MissingFileGivesDefaultsAndWritesNoMessageSection)
{
    // The fixture folder has no rules file, so Init starts from defaults with no rules.
    EXPECT_TRUE(NotificationUnit::Notifications().empty());
    const QString text = NotificationUnit::SaveToText();
    // The defaults DeleteOlderThan 7 and ShowOnWebPage 0 open the Config section, each key with a
    // leading blank and a CRLF end.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Config]\r\n DeleteOlderThan=7\r\n ShowOnWebPage=0\r\n")));
    // Keys left at their defaults are not written: no Message section, no Authorization and no
    // empty StdRecipients.
    EXPECT_FALSE(text.contains(QStringLiteral("[Message]")));
    EXPECT_FALSE(text.contains(QStringLiteral("Authorization")));
    EXPECT_FALSE(text.contains(QStringLiteral("StdRecipients")));
    // The test expects the key exactly as SMPTAddress, with the default server localhost.
    EXPECT_TRUE(text.contains(QStringLiteral(" SMPTAddress=localhost\r\n")));
    // A rule made in code carries its own defaults: recipient root@localhost and two
    // verifications.
    TNotification fresh;
    EXPECT_EQ(fresh.SendTo, QStringLiteral("root@localhost"));
    EXPECT_EQ(fresh.VerifyCount, 2);
}

TEST_F(NotificationTest, AnUnreadableFileIsNeverWrittenOver)
{
    // A folder in the file's place cannot be read (permissions would not
    // stop the suite's root).
    const QString name = NotificationUnit::NotificationFileName();
    // mkpath creates a directory at the rules file's path.
    ASSERT_TRUE(QDir().mkpath(name));
    NotificationUnit::Destroy();
    // Init cannot read a directory, so it leaves no rules.
    NotificationUnit::Init();
    EXPECT_TRUE(NotificationUnit::Notifications().empty());
    // Saving is refused, and the next check shows the directory is still there, so a failed read
    // never lets defaults replace the user's file.
    EXPECT_FALSE(NotificationUnit::SaveNotificationConfig());
    EXPECT_TRUE(QFileInfo(name).isDir());
}

TEST_F(NotificationTest, LogInIsSavedEncipheredAndReadBack)
{
    TEMailCfg &mail = NotificationUnit::EMailCfg();
    mail.Authorization = true;
    mail.UserName = QStringLiteral("monitor");
    mail.Password = QStringLiteral("s3cret word");
    ASSERT_TRUE(NotificationUnit::SaveNotificationConfig());
    const QString text = QString::fromUtf8(readBytes(NotificationUnit::NotificationFileName()));
    // Encoding and Authorization are written in plain form and the UserName key follows them;
    // neither the password nor the plain user name may appear in the file.
    EXPECT_TRUE(text.contains(QStringLiteral(" Encoding=0\r\n Authorization=1\r\n UserName=")));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(text.contains(QStringLiteral("monitor\r\n")));
    // Reading back must restore both values exactly, including the blank inside the password.
    NotificationUnit::Destroy();
    NotificationUnit::Init();
    EXPECT_TRUE(NotificationUnit::EMailCfg().Authorization);
    EXPECT_EQ(NotificationUnit::EMailCfg().UserName, QStringLiteral("monitor"));
    EXPECT_EQ(NotificationUnit::EMailCfg().Password, QStringLiteral("s3cret word"));
}

TEST_F(NotificationTest, KindOfRuleFollowsTheKeysOfItsSection)
{
    TMyIniFile ini(QStringLiteral("x"));
    // N0 has neither key, N1 only GroupID, N2 ByHostName=0, and N3 ByHostName=1 together with
    // GroupID.
    ini.LoadFromText(QStringLiteral("[N0]\r\n Notify=1\r\n[N1]\r\n GroupID=3\r\n[N2]\r\n ByHostName=0\r\n"
                                    "[N3]\r\n ByHostName=1\r\n GroupID=3\r\n"));
    // ByHostName=1 makes a device rule even when GroupID is set (N3); ByHostName=0 makes a group
    // rule (N2); without ByHostName, a GroupID key makes a group rule (N1) and its absence a
    // device rule (N0).
    NotificationUnit::LoadFromIni(ini);
    const auto r = rules();
    ASSERT_EQ(r.size(), 4u);
    // Device rules first after sorting: N0, N3, then the group rules N1, N2.
    EXPECT_TRUE(r[0]->ByHostName);
    // N3 stays a device rule but keeps the GroupID it read.
    EXPECT_TRUE(r[1]->ByHostName);
    EXPECT_EQ(r[1]->GroupID, 3);
    EXPECT_FALSE(r[2]->ByHostName);
    EXPECT_EQ(r[2]->GroupID, 3);
    EXPECT_FALSE(r[3]->ByHostName);
    // Sorting renumbers Priority to each rule's position, 0 to 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r[size_t(i)]->Priority, i);
}

TEST_F(NotificationTest, LinkingAttachesRulesInPriorityOrderAndConvertsAddressRules)
{
    TMap *map = openMap(QStringLiteral("office.map"), true);
    TDevice *a = addDevice(*map, 1, kProbed, QStringLiteral("a"), QStringLiteral("127.0.0.5"));
    TDevice *b = addDevice(*map, 2, kProbed, QStringLiteral("b"), QStringLiteral("127.0.0.6"));
    // addRule(byDevice, id, wakesUp): a down rule for device 1. A device rule needs Map set before
    // linking can find its map.
    TNotification *down = addRule(true, 1, false);
    down->Map = map->FileName;
    // A rule that gives only b's address as HostName; linking finds the device by that address and
    // turns the rule into a map-and-ID rule.
    auto byAddress = std::make_unique<TNotification>();
    byAddress->HostName = QStringLiteral("127.0.0.6");
    TNotification *converted = NotificationUnit::AddNotification(std::move(byAddress));
    // A wake-up rule for group kProbed, the group both devices were added with.
    TNotification *group = addRule(false, kProbed, true);
    // There is no device 99 on the map, so this rule stays unlinked.
    TNotification *lost = addRule(true, 99, false);
    lost->Map = map->FileName;
    TNotification *up = addRule(true, 1, true);
    up->Map = map->FileName;
    // Rules are sorted before linking, and they are attached in that sorted order.
    NotificationUnit::SortNotifications();
    // a is set as if a change were waiting; linking returns it to 1 with no pending rule.
    a->NotifyState = 3;
    a->PendingRule = down->ID;
    b->NotifyState = 0; // no result yet: its first one must not notify
    NotificationUnit::LinkNotifications();

    // Only a's two device rules, down before up as sorted; the group rule goes to the group list,
    // not to the device.
    EXPECT_EQ(a->Rules, (std::vector<TRuleID>{down->ID, up->ID}));
    EXPECT_EQ(b->Rules, (std::vector<TRuleID>{converted->ID}));
    // The converted rule now names the map file and b's ID 2 in place of the address.
    EXPECT_EQ(converted->Map, map->FileName);
    EXPECT_EQ(converted->DeviceID, 2);
    EXPECT_EQ(a->NotifyState, 1);
    EXPECT_EQ(a->PendingRule, TRuleID::None);
    // b stays at 0, so its first result still does not notify.
    EXPECT_EQ(b->NotifyState, 0);
    EXPECT_EQ(GroupUnit::Groups().Find(kProbed)->Rules, (std::vector<TRuleID>{group->ID}));
    EXPECT_TRUE(lost->NotFound());
    EXPECT_EQ(lost->GetComment(), QStringLiteral("???"));
    EXPECT_EQ(up->GetFullComment(true), QStringLiteral("When 'a' wakes up"));
    // With the third argument true, a matches its wake-up rule, the second entry of a->Rules. b's
    // own rule is a down rule, so the search falls back to the group list, where the match is at
    // 0. Without a group nothing matches and the result is -1.
    EXPECT_EQ(NotificationUnit::FindNotification(a, a->Group, true), 1);
    EXPECT_EQ(NotificationUnit::FindNotification(b, b->Group, true), 0); // the type's rule
    EXPECT_EQ(NotificationUnit::FindNotification(b, nullptr, true), -1);
    // The rule by address is stored by map and ID from now on.
    const QString text = NotificationUnit::SaveToText();
    EXPECT_FALSE(text.contains(QStringLiteral("HostName=")));
    // A map that no longer exists is neither found nor opened as an empty one.
    const int maps = MapsUnit::Maps().Count();
    lost->Map = QStringLiteral("gone.map");
    NotificationUnit::LinkNotifications();
    EXPECT_EQ(MapsUnit::Maps().Count(), maps);
}

// The cycle driver's part of the state machine, as the monitor runs it.
void deliver(TDevice &d, bool alive, bool errorDelivery = false)
{
    // An error result only ends a verification in progress: state 2 drops to 1, and any other
    // state is left as it is.
    if (errorDelivery) {
        if (d.NotifyState == 2)
            d.NotifyState = 1;
        return;
    }
    // changed is computed before Alive is overwritten, so these lines must keep this order.
    const bool changed = d.Alive != alive;
    const quint8 state = d.NotifyState;
    d.Alive = alive;
    // Process runs when a verification sees the same result again (2, unchanged) or when a settled
    // device changes (1, changed). A first result (0), or a change back during a verification (2,
    // changed), only sets 1. State 3 is left for the dispatch.
    if ((state == 2 && !changed) || (state == 1 && changed))
        NotificationUnit::Process(&d);
    else if (state == 0 || state == 2)
        d.NotifyState = 1;
}

TEST_F(NotificationTest, StateMachineTable)
{
    enum R { Down, Up, Err };
    struct Case {
        const char *name;
        bool verify;
        int verifyCount;
        bool bound;
        std::vector<R> results;
        std::vector<int> states;
    };
    // Trace of the first case: the first Up result gives 1; Down is a change at 1, so Process
    // moves to 2; each further Down at 2 is unchanged and calls Process again, and after
    // VerifyCount of them the state reaches 3, giving {2, 2, 3}.
    const std::vector<Case> cases{
        {"confirmed by two more results", true, 2, false, {Down, Down, Down}, {2, 2, 3}},
        {"changed back", true, 2, false, {Down, Up}, {2, 1}},
        {"error delivery ends the verification", true, 2, false, {Down, Err}, {2, 1}},
        {"one confirmation", true, 1, false, {Down, Down}, {2, 3}},
        {"without verification", false, 2, false, {Down}, {3}},
        {"bound kind is never verified", true, 2, true, {Down}, {3}},
        {"a confirmed change waits for the dispatch", false, 2, false, {Down, Up, Down}, {3, 3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no maps and no rules, so nothing from the previous case is linked.
        MapsUnit::Maps().FreeAndClear();
        NotificationUnit::Notifications().clear();
        TMap *map = openMap(QStringLiteral("m.map"), true);
        TDevice *d = addDevice(*map, 1, c.bound ? kBound : kProbed, QStringLiteral("d"), QStringLiteral("127.0.0.9"));
        TNotification *r = addRule(true, 1, false, c.verify, c.verifyCount);
        r->Map = map->FileName;
        NotificationUnit::LinkNotifications();
        d->NotifyState = 0;
        deliver(*d, true); // the first result never notifies
        ASSERT_EQ(d->NotifyState, 1);
        for (size_t i = 0; i < c.results.size(); ++i) {
            // A bound device skips deliver: every result goes straight to Process.
            if (c.bound) {
                d->Alive = c.results[i] == Up;
                NotificationUnit::Process(d);
            } else {
                deliver(*d, c.results[i] == Up, c.results[i] == Err);
            }
            EXPECT_EQ(d->NotifyState, c.states[i]) << "after result " << i + 1;
        }
        // A case that ends confirmed must leave the rule's ID pending for the dispatch.
        if (c.states.back() == 3) {
            EXPECT_EQ(d->PendingRule, r->ID);
        }
    }
}

TEST_F(NotificationTest, NoRuleOrSwitchedOffRuleEndsAChange)
{
    TMap *map = openMap(QStringLiteral("m.map"), true);
    TDevice *d = addDevice(*map, 1, kProbed, QStringLiteral("d"), QStringLiteral("127.0.0.9"));
    TNotification *r = addRule(true, 1, false);
    r->Map = map->FileName;
    NotificationUnit::LinkNotifications();
    // An alive device with only a down rule has no matching rule, so Process takes it from 3 back
    // to 1.
    d->Alive = true;
    d->NotifyState = 3;
    NotificationUnit::Process(d); // alive: no wake-up rule
    EXPECT_EQ(d->NotifyState, 1);
    // A matching down rule that is switched off counts as no rule, so the device stays at 1 and no
    // verification starts.
    r->Notify = false;
    d->Alive = false;
    NotificationUnit::Process(d);
    EXPECT_EQ(d->NotifyState, 1);
}

class DispatchTest : public NotificationTest {
protected:
    void SetUp() override
    {
        NotificationTest::SetUp();
        // Each dispatch test has one current map, and confirmed adds devices to it.
        map = openMap(QStringLiteral("m.map"), true);
    }
    // A device gone down whose rule (of that priority) is confirmed.
    TDevice *confirmed(int id, const QString &name, TNotification *rule)
    {
        // The address comes from the id: id 2 gives 127.0.0.2.
        TDevice *d = addDevice(*map, id, kProbed, name, QStringLiteral("127.0.0.%1").arg(id));
        d->NotifyState = 3;
        d->PendingRule = rule->ID;
        return d;
    }
    TNotification *rule(int priority)
    {
        // The rule names device -1. A device reaches the rule only through the PendingRule that
        // confirmed sets.
        TNotification *r = addRule(true, -1, false);
        r->Priority = priority;
        return r;
    }
    TMap *map = nullptr;
};

TEST_F(DispatchTest, EverythingFollowsThePriorityOrder)
{
    // %Name and %Events in the header are filled from the first event in priority order, which is
    // beta's, not from all events.
    NotificationUnit::Options().Header = QStringLiteral("First: %Name / %Events");
    // r3 is created first but has the higher number, so r1's event (beta) comes first.
    TNotification *r3 = rule(3);
    TNotification *r1 = rule(1);
    for (TNotification *r : {r3, r1}) {
        r->ShowMessage = true;
        r->SendEmail = true;
        r->SendTo = QStringLiteral("ops@localhost");
    }
    TDevice *a = confirmed(1, QStringLiteral("alpha"), r3);
    confirmed(2, QStringLiteral("beta"), r1);
    // The log is written in the background; WaitIdle waits up to 10 s for it to finish.
    NotificationUnit::DoNotify();
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    const QString time = NotificationUnit::TimeText(clock.Time);
    // Each log line is "- time", a tab and the event text, ending in CRLF, with beta first.
    EXPECT_EQ(logText(), QStringLiteral("- %1\tbeta (127.0.0.2) is down\r\n- %1\talpha (127.0.0.1) is down\r\n").arg(time));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("beta (127.0.0.2) is down"), QStringLiteral("alpha (127.0.0.1) is down")}));
    // The whole dispatch gives one message window and one mail subject, not one per event.
    EXPECT_EQ(captions, QStringList{QStringLiteral("First: beta / beta (127.0.0.2) is down")});
    EXPECT_EQ(subjects, captions);
    ASSERT_EQ(mails.size(), 1u);
    // Both events go in one mail to the shared address, in the same order as the log.
    EXPECT_TRUE(mails[0].second.contains(QStringLiteral("beta (127.0.0.2) is down\r\nalpha (127.0.0.1) is down\r\n")));
    EXPECT_EQ(a->NotifyState, 1);
    EXPECT_EQ(a->PendingRule, r3->ID); // kept until the next linking
}

TEST_F(DispatchTest, ExchangeSortOfEqualPriorities)
{
    // [2a, 2b, 1] becomes [1, 2b, 2a].
    TNotification *r2 = rule(2);
    TNotification *r1 = rule(1);
    confirmed(1, QStringLiteral("2a"), r2);
    confirmed(2, QStringLiteral("2b"), r2);
    // 2a and 2b share r2, so they have the same priority.
    confirmed(3, QStringLiteral("1"), r1);
    NotificationUnit::DoNotify();
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    QStringList names;
    // The device name is the first word after the tab in each log line.
    for (const QString &l : NotificationLogUnit::LogLines())
        names << l.section(QLatin1Char('\t'), 1).section(QLatin1Char(' '), 0, 0);
    // Worked trace: [2a, 2b, 1] swaps the smallest, 1, with the front entry 2a to give [1, 2b,
    // 2a]; the equal pair is never swapped back.
    EXPECT_EQ(names, (QStringList{QStringLiteral("1"), QStringLiteral("2b"), QStringLiteral("2a")}));
}

TEST_F(DispatchTest, OneSoundOneLaunchPerCommandOneMailPerAddress)
{
    // Only second.wav and third.wav are created; missing.wav has no file.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Sounds")));
    ASSERT_TRUE(writeBytes(home.filePath(QStringLiteral("Sounds/second.wav")), "RIFF"));
    ASSERT_TRUE(writeBytes(home.filePath(QStringLiteral("Sounds/third.wav")), "RIFF"));
    TNotification *r1 = rule(1);
    TNotification *r2 = rule(2);
    TNotification *r3 = rule(3);
    // All three rules play a sound, but r1's file is missing, so only the first playable one in
    // priority order, second.wav, is played.
    r1->PlaySound = r2->PlaySound = r3->PlaySound = true;
    r1->SoundFile = QStringLiteral("Sounds/missing.wav");
    r2->SoundFile = QStringLiteral("Sounds/second.wav");
    r3->SoundFile = QStringLiteral("Sounds/third.wav");
    r1->SendEmail = r2->SendEmail = true;
    // The recipients are split at ';' with blanks trimmed and duplicates merged, which leaves a
    // and b.
    r1->SendTo = QStringLiteral("a@localhost; b@localhost;a@localhost");
    r2->SendTo = QStringLiteral("b@localhost");
    for (TNotification *r : {r1, r2, r3}) {
        r->Execute = true;
        r->Application = QStringLiteral("/usr/bin/notify-helper");
        // The template is split into arguments at blanks, and the quoted %Name stays one argument.
        r->Parameters = QStringLiteral("--down \"%Name\" at %Address");
    }
    r3->Parameters = QStringLiteral("--any");
    // OnlyOnce switches r2 off once it has fired, and SaveToText must record that.
    r2->OnlyOnce = true;
    confirmed(1, QStringLiteral("Core switch"), r1);
    confirmed(2, QStringLiteral("Core switch"), r2); // the same command text
    confirmed(3, QStringLiteral("x"), r3);
    map->Devices.FindByID(2)->Address = QStringLiteral("127.0.0.1");
    NotificationUnit::DoNotify();
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));

    EXPECT_EQ(sounds, QStringList{home.filePath(QStringLiteral("Sounds/second.wav"))});
    // Two launches: the shared command first, then r3's --any.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].Args, (QStringList{QStringLiteral("--down"), QStringLiteral("Core switch"),
                                             QStringLiteral("at"), QStringLiteral("127.0.0.1")}));
    EXPECT_EQ(launches[1].Args, QStringList{QStringLiteral("--any")});
    // b@localhost is on both r1 and r2, so its one mail carries both Core switch events; a's mail
    // comes from r1 alone.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].first, QStringLiteral("a@localhost"));
    EXPECT_EQ(mails[1].first, QStringLiteral("b@localhost"));
    EXPECT_EQ(mails[1].second.count(QStringLiteral("Core switch")), 2);
    EXPECT_FALSE(r2->Notify);
    // r2 is saved as N1, with Notify off.
    EXPECT_TRUE(NotificationUnit::SaveToText().contains(QStringLiteral("[N1]\r\n Notify=0\r\n")));
}

TEST_F(DispatchTest, NothingConfirmedWritesNothing)
{
    TNotification *r = rule(0);
    TDevice *d = confirmed(1, QStringLiteral("d"), r);
    // State 2 is still verifying, so DoNotify finds no confirmed device.
    d->NotifyState = 2;
    NotificationUnit::DoNotify();
    // No log write is started and no log file is created.
    EXPECT_FALSE(NotificationLogUnit::LogBusy());
    EXPECT_FALSE(QFile::exists(NotificationLogUnit::GetNotificationLogFileName()));
    EXPECT_EQ(d->NotifyState, 2);
}

TEST_F(DispatchTest, ValuesWithQuotesAndBlanksStayWholeArguments)
{
    TNotification *r = rule(0);
    r->Execute = true;
    r->Application = QStringLiteral("/usr/bin/notify-helper");
    r->Parameters = QStringLiteral("%Name %Time");
    // The name holds quotes, blanks and a semicolon, and must reach the program as one argument.
    TDevice *d = confirmed(1, QStringLiteral("a \"b\" ; rm -rf c"), r);
    // As in the other tests that expand %Name, UpdateCaption is called once the device is set up.
    d->UpdateCaption();
    NotificationUnit::DoNotify();
    ASSERT_EQ(launches.size(), 1u);
    // The name arrives unsplit, and %Time becomes TimeText of the fixture clock's time.
    EXPECT_EQ(launches[0].Args, (QStringList{QStringLiteral("a \"b\" ; rm -rf c"), NotificationUnit::TimeText(clock.Time)}));
}

} // namespace

namespace {

// A device named or addressed like an option never makes one of the
// command's arguments an option; the command is not started and the error
// list says why. Options the template itself writes stay.
TEST_F(DispatchTest, DeviceValuesNeverBecomeOptionsOfTheCommand)
{
    // This test reads the error list, so it starts the error unit itself and destroys it at the
    // end.
    ErrorsUnit::Init();
    TNotification *r = rule(0);
    r->Execute = true;
    r->Application = QStringLiteral("/usr/bin/ssh");
    // -p 22 are options written by the template and are kept; %Name and host-%Address are filled
    // from device values.
    r->Parameters = QStringLiteral("-p 22 %Name host-%Address");
    // One name starts with a single dash and one with two dashes; both must stop the launch for
    // their device.
    TDevice *hostile = confirmed(1, QStringLiteral("-oProxyCommand=touch /tmp/x"), r);
    hostile->UpdateCaption();
    TDevice *help = confirmed(2, QStringLiteral("--help"), r);
    help->UpdateCaption();
    TDevice *plain = confirmed(3, QStringLiteral("router"), r);
    plain->UpdateCaption();
    NotificationUnit::DoNotify();
    ASSERT_TRUE(NotificationLogUnit::WaitIdle(10000));
    // Only router's command runs, with the template's -p 22 before the name.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].Args.mid(0, 3), (QStringList{QStringLiteral("-p"), QStringLiteral("22"), QStringLiteral("router")}));
    // One error entry for each refused device.
    ASSERT_EQ(ErrorList().size(), 2);
    EXPECT_TRUE(LastError().contains(QStringLiteral("option of the program"))) << LastError().toStdString();
    // A refused device is still returned to state 1.
    EXPECT_EQ(hostile->NotifyState, 1);
    ErrorsUnit::Destroy();
}

} // namespace
