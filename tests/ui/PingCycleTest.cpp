// The ping cycle driver against a scripted dispatcher: which requests a cycle
// makes, what each result does to its devices, and when a cycle ends.
#include "Config.h"
#include "ErrorsUnit.h"
#include "LanguageUnit.h"
#include "PingCycle.h"
#include "PluginsUnit.h"
#include "RuleStub.h"
#include "ScriptedDispatcher.h"
#include "StatusPanels.h"
#include "../map/MapModelFixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <climits>

namespace {

using uitest::TRuleStub;
using uitest::TScriptedDispatcher;

// Stands in for the main window: each callback only appends to a list or bumps a counter, so a
// test can compare what the cycle asked for with an expected sequence. HiddenFlag is its only
// input, and Hidden() reports it to the cycle.
class TFakeHost : public IPingCycleHost {
public:
    bool HiddenFlag = false;
    QStringList Statuses;
    int TrayUpdates = 0;
    int Titles = 0;
    // An index below zero means the device picture itself. Any other index names an extra address,
    // so device "Router" with index 0 is recorded as "Router#0".
    QStringList Repaints;  // device name, "#index" for an extra address
    int WindowRepaints = 0;
    // Holds StateChangeText of each reported change. The expectations show it turns a newline in a
    // name into "; " and a tab in a status into a space.
    QStringList Changes;

    bool Hidden() const override { return HiddenFlag; }
    void CycleStatus(const QString &text) override { Statuses << text; }
    void UpdateTrayIcon() override { ++TrayUpdates; }
    void ResetTitle() override { ++Titles; }
    void RepaintDevice(const TMap &, const TDevice &device, int index) override
    {
        Repaints << (index < 0 ? device.Name : device.Name + QLatin1Char('#') + QString::number(index));
    }
    void RepaintDeviceWindow() override { ++WindowRepaints; }
    void DeviceStateChanged(const TDevice &device, int index) override { Changes << StateChangeText(device, index); }
};

// SetUp runs the base map fixture first and then the units the cycle uses. Config values are reset
// to defaults before and after, so no test sees another's settings. SetStarted(true) holds for the
// whole test, and TearDown undoes all of this in reverse.
class PingCycleTest : public maptest::TMapModelTest {
protected:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        LanguageUnit::Init();
        Config::Values() = TConfigValues();
        ErrorsUnit::Init();
        SetStarted(true);
    }
    void TearDown() override
    {
        // The cycle is stopped before the units it works with are destroyed.
        cycle.Stop();
        SetStarted(false);
        Config::Values() = TConfigValues();
        ErrorsUnit::Destroy();
        LanguageUnit::Destroy();
        TMapModelTest::TearDown();
    }

    // A probed device on the map, with a rule when asked; its first result
    // is known (up) unless fresh.
    TDevice *probed(TMap &map, int id, const QString &address, bool rule = false, bool fresh = false)
    {
        // Each helper device is named "D<id>" after its ID. A rule gives it TRuleID(1), which the
        // economy and verification cases depend on. Without fresh, setState marks it up, so its
        // next result is compared with a known state.
        TDevice *d = addDevice(map, id, kProbed, QStringLiteral("D%1").arg(id), address);
        if (rule)
            d->Rules.push_back(TRuleID(1));
        if (!fresh)
            setState(*d, true);
        return d;
    }

    // Declared before cycle, so by C++ member order host and dispatcher are built before the cycle
    // that points at them and destroyed after it.
    TFakeHost host;
    TScriptedDispatcher dispatcher;
    TPingCycle cycle{&host, &dispatcher};
};

TEST_F(PingCycleTest, DevicesSharingAnAddressShareOneRequest)
{
    TMap *map = newMap(true);
    for (int id = 1; id <= 3; ++id)
        probed(*map, id, QStringLiteral("127.0.0.1"), false, true);
    TRuleStub rules;
    // One request carries all three devices as feedbacks, so PingCount counts requests rather than
    // devices: three devices give 1.
    cycle.PingTotally();
    ASSERT_EQ(dispatcher.Calls.size(), 1u);
    EXPECT_EQ(dispatcher.Calls[0], QStringList{QStringLiteral("127.0.0.1")});
    EXPECT_EQ(dispatcher.Pending[0]->FeedBacks.Count(), 3);
    EXPECT_EQ(cycle.PingCount(), 1);
    EXPECT_EQ(host.Statuses, QStringList{QStringLiteral("Pinging...")});
    EXPECT_TRUE(cycle.TimerActive());

    // The single answer brings PingCount to 0, which ends the cycle once. The devices were fresh,
    // so rules process nothing.
    dispatcher.Answer(cycle, QStringLiteral("127.0.0.1"), true);
    EXPECT_EQ(cycle.PingCount(), 0);
    EXPECT_EQ(rules.CycleEnds, 1);
    for (TDevice *d : map->Devices) {
        EXPECT_TRUE(d->Alive);
        EXPECT_EQ(d->NotifyState, 1);  // the first result never notifies
        EXPECT_EQ(d->StatusText, QStringLiteral("Received 128 bytes in 1 ms"));
    }
    EXPECT_EQ(rules.Processed, 0);
    EXPECT_EQ(host.Statuses.last(), QStringLiteral("Right-click the client area to add a new device..."));
    EXPECT_EQ(host.Repaints, (QStringList{"D1", "D2", "D3"}));
    // First results are logged even when they change nothing.
    EXPECT_EQ(host.Changes.size(), 3);
}

// Which devices and extra addresses each kind of cycle probes.
TEST_F(PingCycleTest, ChoosesDevicesByModeMapRulesAndEconomy)
{
    TMap *other = newMap();
    TMap *current = newMap(true);
    probed(*other, 1, QStringLiteral("10.0.0.1"));
    probed(*other, 2, QStringLiteral("10.0.0.2"), true)->Addresses.AddAddress(QStringLiteral("10.0.1.2"));
    TDevice *plain = probed(*current, 1, QStringLiteral("10.0.0.3"));
    plain->Addresses.AddAddress(QStringLiteral("10.0.1.3"));
    plain->Addresses.AddAddress(QString());
    TDevice *selected = probed(*current, 2, QStringLiteral("10.0.0.4"), true);
    selected->Selected = true;
    selected->Addresses.AddAddress(QStringLiteral("10.0.1.4"));
    TDevice *suspended = probed(*current, 3, QStringLiteral("10.0.0.5"));
    suspended->SuspendPing = true;
    suspended->Addresses.AddAddress(QStringLiteral("10.0.1.5"));
    addDevice(*current, 4, kAlwaysOn, QStringLiteral("always"), QStringLiteral("10.0.0.6"));
    addDevice(*current, 5, kProbed, QStringLiteral("no address"));

    const struct {
        const char *name;
        int mode;
        bool economy;
        bool hidden;
        bool exporting;
        QStringList expected;
    } cases[] = {
        {"full cycle", TPingCycle::ModeFull, false, false, false,
         {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.1.3", "10.0.1.4"}},
        {"economy, window shown", TPingCycle::ModeFull, true, false, false,
         {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.1.3", "10.0.1.4"}},
        {"economy, hidden: rules only", TPingCycle::ModeFull, true, true, false,
         {"10.0.0.2", "10.0.0.4", "10.0.1.4"}},
        {"economy, hidden, exporting", TPingCycle::ModeFull, true, true, true,
         {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.1.3", "10.0.1.4"}},
        {"selected", TPingCycle::ModeSelected, false, false, false, {"10.0.0.4", "10.0.1.4"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.HiddenFlag = c.hidden;
        Config::Values().ExportToGif = c.exporting;
        dispatcher.Calls.clear();
        cycle.PingAll(false, c.mode, c.economy);
        ASSERT_EQ(dispatcher.Calls.size(), 1u);
        QStringList got = dispatcher.Calls[0];
        got.sort();
        EXPECT_EQ(got, c.expected);
        dispatcher.AnswerAll(cycle);
        EXPECT_EQ(cycle.PingCount(), 0);
    }
}

TEST_F(PingCycleTest, PlugInRequestsCarryTheDeviceSettings)
{
    TPlugin plugin;
    plugin.FileName = QStringLiteral("Connect\\Connect.so");
    TGroup *type = GroupUnit::Groups().Find(kProbed);
    // The plug-in belongs to the shared device type, so every kProbed device's request carries it.
    // It is cleared again after the checks.
    type->Plugin = &plugin;
    TMap *map = newMap(true);
    TDevice *d = probed(*map, 1, QStringLiteral("host.example"));
    d->Port = 8080;
    d->UserName = QStringLiteral("admin");
    d->SetPassword(QStringLiteral("secret"));
    d->Params = QStringLiteral("/status");
    cycle.PingTotally();
    ASSERT_EQ(dispatcher.Pending.size(), 1u);
    const TPingInfo &request = *dispatcher.Pending[0];
    EXPECT_EQ(request.Plugin, &plugin);
    EXPECT_EQ(request.Port, 8080);
    EXPECT_EQ(request.UserName, QStringLiteral("admin"));
    EXPECT_EQ(request.Password, QStringLiteral("secret"));
    EXPECT_EQ(request.Params, QStringLiteral("/status"));
    // A plug-in writes its status as tag text with placeholders for the
    // hint; the log gets it as the hint reads, in plain text.
    dispatcher.Answer(cycle, QStringLiteral("host.example"), false, false,
                      QStringLiteral("<b>%Status %Address:</b> <i>%Name</i> refused <u>port</u> 8080"));
    // The tags are removed and %Address and %Name become the address and the device name, so the
    // log line reads as plain text.
    EXPECT_EQ(host.Changes, QStringList{QStringLiteral(
                                "Device \"D1\" host.example: down (Status host.example: D1 refused port 8080)")});
    // Groups are global; leaving the pointer would make later tests use a plug-in object that no
    // longer exists.
    type->Plugin = nullptr;
}

// A device going down is probed again at once, alone, until its rule has
// seen the change hold; the dispatch runs once, after the last of them.
TEST_F(PingCycleTest, ConfirmingCyclesProbeOnlyDevicesUnderVerification)
{
    // verifyCount is the number of confirming results TRuleStub wants. Trace "down, down, down":
    // one full cycle plus two confirmations makes 3 calls, and D2 is dispatched. "down, then up
    // again": the up result ends verification after 2 calls, and the empty string means nothing is
    // dispatched.
    const struct {
        const char *name;
        int verifyCount;
        QList<bool> confirmations;  // results of the confirming cycles, in order
        int cycles;                 // calls to the dispatcher in all
        QString dispatched;         // at the one end of the cycle
        int finalState;
    } cases[] = {
        {"down, down, down", 2, {false, false}, 3, QStringLiteral("D2"), 1},
        {"down, then up again", 2, {true}, 2, QString(), 1},
        {"one confirmation", 1, {false}, 2, QStringLiteral("D2"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The maps are cleared for each case so the device IDs and states start over.
        MapsUnit::SetCurrentMap(nullptr);
        MapsUnit::Maps().FreeAndClear();
        dispatcher.Calls.clear();
        TMap *map = newMap(true);
        probed(*map, 1, QStringLiteral("10.0.0.1"), true);
        TDevice *goes = probed(*map, 2, QStringLiteral("10.0.0.2"), true);
        probed(*map, 3, QStringLiteral("10.0.0.3"));
        TRuleStub rules(c.verifyCount);

        cycle.PingTotally();
        dispatcher.AnswerAll(cycle, {QStringLiteral("10.0.0.2")});
        // Only D2 answered down against its known up state, so only it is under verification
        // (NotifyState 2).
        EXPECT_EQ(goes->NotifyState, 2);
        for (bool alive : c.confirmations) {
            // The cycle does not end while a confirmation is still owed. Each confirming request
            // carries D2's address alone.
            ASSERT_EQ(rules.CycleEnds, 0);
            ASSERT_EQ(dispatcher.Calls.back(), QStringList{QStringLiteral("10.0.0.2")});
            dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), alive);
        }
        EXPECT_EQ(int(dispatcher.Calls.size()), c.cycles);
        EXPECT_EQ(rules.CycleEnds, 1);
        EXPECT_EQ(rules.Dispatched, QStringList{c.dispatched});
        EXPECT_EQ(goes->NotifyState, c.finalState);
        EXPECT_EQ(cycle.PingCount(), 0);
        EXPECT_TRUE(dispatcher.Pending.empty());
    }
}

// A confirming cycle runs even while paused; the timer's cycles and
// PingTotally wait; the commands do not.
TEST_F(PingCycleTest, PauseStopsOnlyTheTimersCycles)
{
    TMap *map = newMap(true);
    TDevice *d = probed(*map, 1, QStringLiteral("10.0.0.1"), true);
    TRuleStub rules(1);
    // Pausing updates the tray icon once. After that, the timer tick and PingTotally send nothing.
    cycle.SetPaused(true);
    EXPECT_TRUE(cycle.GetPaused());
    EXPECT_EQ(host.TrayUpdates, 1);
    cycle.Timer1Timer();
    cycle.PingTotally();
    EXPECT_TRUE(dispatcher.Calls.empty());

    // The command runs despite the pause. Its down result starts verification, and the confirming
    // request follows at once while still paused.
    cycle.actPingExecute();
    ASSERT_EQ(dispatcher.Calls.size(), 1u);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), false);
    EXPECT_EQ(d->NotifyState, 2);
    ASSERT_EQ(dispatcher.Calls.size(), 2u);  // the confirmation, paused or not
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), false);
    EXPECT_EQ(rules.Dispatched, QStringList{QStringLiteral("D1")});

    d->Selected = true;
    cycle.actPingDeviceExecute();
    EXPECT_EQ(dispatcher.Calls.size(), 3u);
    dispatcher.AnswerAll(cycle, {QStringLiteral("10.0.0.1")});

    // After unpausing, the same timer tick starts a cycle: the fourth dispatcher call.
    cycle.SetPaused(false);
    cycle.Timer1Timer();
    EXPECT_EQ(dispatcher.Calls.size(), 4u);
    dispatcher.AnswerAll(cycle, {QStringLiteral("10.0.0.1")});
}

// A tick or Ping all during a running cycle starts nothing; Ping selected
// joins the cycle, which then ends after the last of all their results.
TEST_F(PingCycleTest, NoSecondCycleWhileOneRunsButPingSelectedJoins)
{
    TMap *map = newMap(true);
    probed(*map, 1, QStringLiteral("10.0.0.1"));
    probed(*map, 2, QStringLiteral("10.0.0.2"))->Selected = true;
    TRuleStub rules;
    // The tick starts a cycle of two requests. Further ticks, Ping all and PingTotally during it
    // add nothing.
    cycle.Timer1Timer();
    ASSERT_EQ(dispatcher.Calls.size(), 1u);
    EXPECT_EQ(cycle.PingCount(), 2);
    cycle.Timer1Timer();
    cycle.actPingExecute();
    cycle.PingTotally();
    EXPECT_EQ(dispatcher.Calls.size(), 1u);
    // Ping selected adds its own request for D2 to the running cycle, making PingCount 3. The
    // status stays a single "Pinging..." because no new cycle begins.
    cycle.actPingDeviceExecute();
    ASSERT_EQ(dispatcher.Calls.size(), 2u);
    EXPECT_EQ(cycle.PingCount(), 3);
    EXPECT_EQ(host.Statuses, QStringList{QStringLiteral("Pinging...")});
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), true);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), true);
    EXPECT_EQ(rules.CycleEnds, 0);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), true);
    EXPECT_EQ(rules.CycleEnds, 1);
    EXPECT_EQ(cycle.PingCount(), 0);
}

// An error is one result of its cycle: the others still count, the cycle
// ends once, each text is listed once per cycle, and a change under
// verification whose probe fails is dropped instead of probed for ever.
TEST_F(PingCycleTest, ErrorResultsEndTheCycleOnceAndStopVerification)
{
    TMap *map = newMap(true);
    probed(*map, 1, QStringLiteral("10.0.0.1"));
    TDevice *failing = probed(*map, 2, QStringLiteral("10.0.0.2"), true);
    probed(*map, 3, QStringLiteral("10.0.0.3"));
    probed(*map, 4, QStringLiteral("10.0.0.4"));
    TRuleStub rules;
    cycle.PingTotally();
    // Three of the four first answers are errors. They still lower PingCount, but they change no
    // device.
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), true, true, QStringLiteral("Unable to get ping handle"));
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), false);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.3"), true, true, QStringLiteral("plug-in failed"));
    EXPECT_EQ(rules.CycleEnds, 0);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.4"), true, true, QStringLiteral("Unable to get ping handle"));
    EXPECT_EQ(rules.CycleEnds, 0);
    // The three errors and D2's down result leave one request: D2's confirmation.
    EXPECT_EQ(cycle.PingCount(), 1);  // the confirmation
    EXPECT_EQ(failing->NotifyState, 2);
    EXPECT_FALSE(failing->Alive);
    const QStringList errors = ErrorList();
    // The same error text came from two devices in one cycle but is listed only once.
    EXPECT_EQ(errors.filter(QStringLiteral("Unable to get ping handle")).size(), 1) << errors.join('\n').toStdString();
    EXPECT_EQ(errors.filter(QStringLiteral("plug-in failed")).size(), 1);
    // An error result leaves the devices as they were.
    EXPECT_TRUE(map->Devices.FindByID(1)->Alive);
    EXPECT_EQ(map->Devices.FindByID(1)->StatusText, QString());

    ASSERT_EQ(dispatcher.Calls.size(), 2u);
    // The failing confirmation drops the verification (NotifyState back to 1) instead of probing
    // again. The cycle then ends with one empty dispatch.
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), false, true, QStringLiteral("Unable to get ping handle"));
    EXPECT_EQ(failing->NotifyState, 1);
    EXPECT_EQ(dispatcher.Calls.size(), 2u);
    EXPECT_EQ(rules.CycleEnds, 1);
    EXPECT_EQ(rules.Dispatched, QStringList{QString()});
    // A new cycle lists the text again.
    EXPECT_EQ(ErrorList().filter(QStringLiteral("Unable to get ping handle")).size(), 2);
}

// A change under verification that cannot be probed never holds up the end
// of the cycle.
TEST_F(PingCycleTest, UnprobedDeviceUnderVerificationDoesNotBlockTheCycle)
{
    TMap *map = newMap(true);
    TDevice *d = probed(*map, 1, QStringLiteral("10.0.0.1"), true);
    // D1 is put under verification but is suspended, so no request is made for it. The cycle must
    // still end after D2's answer alone.
    d->NotifyState = 2;
    d->SuspendPing = true;
    probed(*map, 2, QStringLiteral("10.0.0.2"));
    TRuleStub rules;
    cycle.PingTotally();
    dispatcher.AnswerAll(cycle);
    EXPECT_EQ(dispatcher.Calls.size(), 1u);
    EXPECT_EQ(rules.CycleEnds, 1);
    EXPECT_EQ(host.Statuses.last(), QStringLiteral("Right-click the client area to add a new device..."));
}

TEST_F(PingCycleTest, EmptyMapSendsNothingAndRearmsTheTimer)
{
    newMap(true);
    TRuleStub rules;
    // With no probed device the cycle sends nothing and does not end through rules. It still
    // rearms the timer and records a valid start time.
    cycle.PingTotally();
    EXPECT_TRUE(dispatcher.Calls.empty());
    EXPECT_EQ(cycle.PingCount(), 0);
    EXPECT_TRUE(cycle.TimerActive());
    EXPECT_TRUE(cycle.CycleStartTime().isValid());
    EXPECT_EQ(rules.CycleEnds, 0);
    EXPECT_TRUE(host.Statuses.isEmpty());
}

// Results whose map, device or extra address is gone still count; while
// closing nothing is counted or applied.
TEST_F(PingCycleTest, LateResultsAreDroppedButCounted)
{
    TMap *other = newMap();
    TMap *current = newMap(true);
    probed(*other, 1, QStringLiteral("10.0.0.1"), true);
    TDevice *edited = probed(*current, 1, QStringLiteral("10.0.0.2"));
    edited->Addresses.AddAddress(QStringLiteral("10.0.1.2"));
    probed(*current, 2, QStringLiteral("10.0.0.3"));
    TRuleStub rules;
    cycle.PingTotally();
    // Four requests: the other map's device with a rule, plus edited's main address, edited's
    // extra address and D2.
    ASSERT_EQ(cycle.PingCount(), 4);
    // A closed map's result is counted but not applied, so D1 of the other map stays up.
    other->Closed = true;
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), false);
    // Changing the extra address after the request was sent makes its result find no matching
    // address, so no status text is set.
    edited->Addresses.Get(0)->Address = QStringLiteral("10.0.9.9");
    dispatcher.Answer(cycle, QStringLiteral("10.0.1.2"), false);
    EXPECT_TRUE(edited->Addresses.Get(0)->StatusText.isEmpty());
    current->Devices.Remove(current->Devices.FindByID(2));
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.3"), false);
    // Three dropped results still lowered PingCount from 4 to 1.
    EXPECT_EQ(cycle.PingCount(), 1);
    EXPECT_TRUE(other->Devices.FindByID(1)->Alive);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), true);
    EXPECT_EQ(cycle.PingCount(), 0);
    EXPECT_EQ(rules.CycleEnds, 1);
    // Only the device still there tells its first result.
    EXPECT_EQ(host.Changes, QStringList{QStringLiteral("Device \"D1\" 10.0.0.2: up (Received 128 bytes in 1 ms)")});

    cycle.PingTotally();
    EXPECT_EQ(cycle.Outstanding(), 2);
    // While closing, a result lowers Outstanding but neither PingCount nor the device state:
    // edited stays up.
    SetClosing(true);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), false);
    EXPECT_EQ(cycle.PingCount(), 2);
    EXPECT_EQ(cycle.Outstanding(), 1);
    EXPECT_TRUE(edited->Alive);
    // While closing, neither PingTotally nor Ping selected sends a request, so the call count
    // stays at 2.
    cycle.PingTotally();
    cycle.actPingDeviceExecute();
    EXPECT_EQ(dispatcher.Calls.size(), 2u);
    dispatcher.AnswerAll(cycle);
    EXPECT_EQ(cycle.Outstanding(), 0);
    // With Outstanding at 0, WaitForOutstanding(0) reports true. No second cycle end is counted.
    EXPECT_TRUE(cycle.WaitForOutstanding(0));
    EXPECT_EQ(rules.CycleEnds, 1);
}

// What a result shows: the picture and address squares of the map on
// screen only while the window is shown; state changes on every map.
TEST_F(PingCycleTest, ResultsRedrawTheMapOnScreenAndReportChanges)
{
    TMap *other = newMap();
    TMap *current = newMap(true);
    probed(*other, 1, QStringLiteral("10.0.0.1"), true);
    TDevice *router = probed(*current, 1, QStringLiteral("10.0.0.2"));
    router->Name = QStringLiteral("Router\nfloor 2");
    router->UpdateCaption();
    router->Addresses.AddAddress(QStringLiteral("10.0.1.2"));
    probed(*current, 2, QStringLiteral("10.0.0.3"));
    // The second pass answers each address the other way round. Only results that differ from the
    // first pass are reported, and nothing is repainted while hidden.
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        host.HiddenFlag = hidden;
        host.Repaints.clear();
        host.Changes.clear();
        cycle.PingTotally();
        dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), hidden);
        dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), hidden, false, hidden ? QString() : QStringLiteral("Request\ttimed out"));
        dispatcher.Answer(cycle, QStringLiteral("10.0.1.2"), !hidden);
        dispatcher.Answer(cycle, QStringLiteral("10.0.0.3"), true);
        // D2's result is unchanged, so it is not repainted. The other map's D1 is never repainted;
        // it only reports its change.
        EXPECT_EQ(host.Repaints, (hidden ? QStringList() : QStringList{"Router\nfloor 2", "Router\nfloor 2#0"}));
        if (!hidden) {
            // The first results of the run are told, changed or not.
            EXPECT_EQ(host.Changes,
                      (QStringList{"Device \"D1\" 10.0.0.1: down (Request timed out)",
                                   "Device \"Router; floor 2\" 10.0.0.2: down (Request timed out)",
                                   "Device \"Router; floor 2\" extra address 10.0.1.2: up (Received 128 bytes in 1 ms)",
                                   "Device \"D2\" 10.0.0.3: up (Received 128 bytes in 1 ms)"}));
        } else {
            EXPECT_EQ(host.Changes,
                      (QStringList{"Device \"D1\" 10.0.0.1: up (Received 128 bytes in 1 ms)",
                                   "Device \"Router; floor 2\" 10.0.0.2: up (Received 128 bytes in 1 ms)",
                                   "Device \"Router; floor 2\" extra address 10.0.1.2: down (Request timed out)"}));
        }
        // The counter adds up over both passes: one device-window repaint per cycle, whether
        // hidden or not.
        EXPECT_EQ(host.WindowRepaints, hidden ? 2 : 1);
    }
}

// Bound devices take their state from the devices they are bound to once
// the cycle's results are in, and their changes are reported too.
TEST_F(PingCycleTest, BoundStatesFollowAtTheEndOfTheCycle)
{
    TMap *map = newMap(true);
    probed(*map, 1, QStringLiteral("10.0.0.1"));
    probed(*map, 2, QStringLiteral("10.0.0.2"));
    // The "1;2" argument binds Hub to devices 1 and 2, and link resolves that binding on the map.
    TDevice *hub = addDevice(*map, 3, kBound, QStringLiteral("Hub"), QString(), QStringLiteral("1;2"));
    link(*map);
    ASSERT_TRUE(hub->Alive);
    cycle.PingTotally();
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.1"), false);
    // One result in and the cycle still open, so Hub keeps its state. It turns down only when the
    // last result ends the cycle.
    EXPECT_TRUE(hub->Alive);
    dispatcher.Answer(cycle, QStringLiteral("10.0.0.2"), false);
    EXPECT_FALSE(hub->Alive);
    EXPECT_EQ(host.Changes.last(), QStringLiteral("Device \"Hub\": down"));
}

TEST_F(PingCycleTest, PictureExportAfterTheCycle)
{
    const struct {
        bool bitmap;
        bool gif;
        const char *gifName;
        QStringList expected;
    } cases[] = {
        {false, false, "x.png", {}},
        {true, false, "x.png", {"Quorvel.bmp 0"}},
        {false, true, "Out/Map.GIF", {"Out/Map.GIF 1"}},
        {true, true, "Map.png", {"Quorvel.bmp 0", "Map.png 2"}},
    };
    for (const auto &c : cases) {
        QStringList exported;
        // The hook is replaced for each case. Each entry is the file relative to home followed by
        // the format number, with the bitmap first when both are exported.
        cycle.ExportToFile.Install([&exported, this](const QString &file, int format) {
            exported << QDir(home.path()).relativeFilePath(file) + QLatin1Char(' ') + QString::number(format);
        });
        Config::Values().ExportToBitmap = c.bitmap;
        Config::Values().ExportToGif = c.gif;
        Config::Values().GifFileName = QLatin1String(c.gifName);
        cycle.DoPeriodicallyExport();
        EXPECT_EQ(exported, c.expected);
    }
}

TEST_F(PingCycleTest, LaunchesShowInTheStatusLine)
{
    // Every increment shows "Executing...". Only the drop to zero restores the default status and
    // resets the title, once.
    cycle.IncExecuteCount();
    cycle.IncExecuteCount();
    cycle.DecExecuteCount();
    EXPECT_EQ(host.Statuses, (QStringList{"Executing...", "Executing..."}));
    EXPECT_EQ(cycle.ExecuteCount(), 1);
    cycle.DecExecuteCount();
    EXPECT_EQ(host.Statuses.last(), QStringLiteral("Right-click the client area to add a new device..."));
    EXPECT_EQ(host.Titles, 1);
}

// Panel 2 of the status bar: alive / probed / all devices of the map.
TEST_F(PingCycleTest, DeviceCountsOfTheMap)
{
    // Counts are alive/probed/all. The trace is 1 alive (D1), 2 probed (D1, D2), and all 5. A
    // suspended device, the always-on device and the device with no address are not probed. A null
    // map gives zeros.
    EXPECT_EQ(StatusPanels::DeviceCounts(nullptr), QStringLiteral("0/0/0"));
    TMap *map = newMap(true);
    EXPECT_EQ(StatusPanels::DeviceCounts(map), QStringLiteral("0/0/0"));
    probed(*map, 1, QStringLiteral("10.0.0.1"));
    setState(*probed(*map, 2, QStringLiteral("10.0.0.2")), false);
    probed(*map, 3, QStringLiteral("10.0.0.3"))->SuspendPing = true;
    addDevice(*map, 4, kAlwaysOn, QStringLiteral("always"));
    addDevice(*map, 5, kProbed, QStringLiteral("no address"));
    EXPECT_EQ(StatusPanels::DeviceCounts(map), QStringLiteral("1/2/5"));
}

TEST(PingCycleSettings, PeriodAndTimeOutInMilliseconds)
{
    const struct {
        int seconds;
        int ms;
    } cases[] = {{1, 1000}, {60, 60000}, {0, 1000}, {INT_MAX, INT_MAX / 1000 * 1000}};
    for (const auto &c : cases) {
        Config::Values().PingPeriod = c.seconds;
        Config::Values().PingTimeOut = c.seconds;
        EXPECT_EQ(TPingCycle::PeriodMs(), c.ms) << c.seconds;
        EXPECT_EQ(TPingCycle::TimeOutMs(), c.ms) << c.seconds;
    }
    // This is a plain TEST without the fixture, so the settings it changed are reset here.
    Config::Values() = TConfigValues();
}

} // namespace
