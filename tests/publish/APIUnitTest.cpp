// The external control interface on the model in this process: every request
// group with good requests, bad numbers, missing objects and indices out of
// range, then the block handling of the window message.
#include "../map/MapModelFixture.h"

#include "APIUnit.h"
#include "SharedBlock.h"
#include "UndoRedoUnit.h"

#include <QStringList>

#include <functional>
#include <limits>
#include <optional>

#include <unistd.h>

using namespace maptest;

namespace {

// The plug-in lookup of the running program finds plug-ins by their stored
// file name; this one knows a single plug-in.
class TNamedPlugin : public IPluginInfo
{
public:
    // The lookup installed in SetUp compares the requested file name with this string, so only a
    // type set to exactly this file name gets this plug-in; any other name gets no plug-in.
    QString PluginFileName() const override { return QStringLiteral("Connect\\Connect.so"); }
    QString PluginName() const override { return QStringLiteral("Connect"); }
};

// Map A holds four devices and map B holds one. Request 24 reports A as the current map, so A is
// the map that table cases change. The tests reach map-level state only through the two map
// pointers and `dev()`, and `dev()` looks only on map A.
class APIUnitTest : public TMapModelTest
{
public:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        // The table cases depend on these names and on the IDs 1 to 4: request 2 with "1" must
        // answer "Probed", and request 19 counts four types.
        names({{kProbed, "Probed"}, {kBound, "Bound"}, {kAlwaysOn, "Always"}, {kBuilding, "Building"}});
        // Starting at 5 makes request 21 answer "5" and leaves the counter at 6. TearDown puts the
        // counter back to 1, so each rerun of SetUp starts from the same number.
        GroupUnit::Groups().NextGroupID = 5;
        // The lookup gives the fixture's own plug-in for its one file name and nullptr for every
        // other name.
        GroupUnit::PluginFinder.Install([this](const QString &file) -> IPluginInfo * {
            return file == plugin_.PluginFileName() ? &plugin_ : nullptr;
        });
        // Map A is made with the true argument and map B without it. Request 24 answers A's
        // sequence number, so A is the map reported as current.
        a_ = newMap(true);
        a_->SetFileName(QStringLiteral("Maps\\A.map"));
        // Device 0 is the alive router placed at (10, 20). The table expects its port to read 139
        // although nothing here sets the port.
        TDevice *router = addDevice(*a_, 0, kProbed, QStringLiteral("R1"), QStringLiteral("10.0.0.1"));
        setState(*router, true);
        router->Left = 10;
        router->Top = 20;
        TAddress *extra = router->Addresses.AddAddress(QStringLiteral("10.0.0.2"));
        extra->X = 3;
        extra->Y = 4;
        extra->Alive = true;
        // The last argument leaves device 1 bound to device 0. Request 86 therefore answers "1",
        // and removing device 0 must clear this binding.
        addDevice(*a_, 1, kBound, QStringLiteral("Link"), {}, QStringLiteral("0"));
        // Device 2 is a bound device with no bindings yet. The binding cases add to it.
        addDevice(*a_, 2, kBound, QStringLiteral("Link 2"));
        addDevice(*a_, 3, kProbed, QStringLiteral("R2"), QStringLiteral("10.0.0.3"));
        link(*a_);
        // Map B is made without the true argument, so it is the map that is not on screen. No
        // table case changes it successfully.
        b_ = newMap();
        b_->SetFileName(QStringLiteral("Maps\\B.map"));
        addDevice(*b_, 0, kAlwaysOn, QStringLiteral("Hall"));
    }
    void TearDown() override
    {
        // The open-dialog check and the plug-in lookup are cleared before the base TearDown. A
        // check left in place would refuse removals in later tests.
        APIUnit::ModalCheck.Install(nullptr);
        GroupUnit::PluginFinder.Install({});
        GroupUnit::Groups().NextGroupID = 1;
        TMapModelTest::TearDown();
    }

    // Each ID must already exist as a type, because the pointer that `Find` returns is written
    // through unchecked.
    static void names(std::initializer_list<std::pair<int, const char *>> list)
    {
        for (const auto &[id, name] : list)
            GroupUnit::Groups().Find(id)->Name = QString::fromUtf8(name);
    }

    // "{A}" and "{B}" stand for the two maps' sequence numbers.
    QString Request(const char *text) const
    {
        // The expected answers go through the same replacement, so "{A}" in an answer compares
        // against the sequence number that the current SetUp produced.
        return QString::fromUtf8(text)
            .replace(QStringLiteral("{A}"), QString::number(a_->SeqNo))
            .replace(QStringLiteral("{B}"), QString::number(b_->SeqNo));
    }

    // Returns nullptr when map A has no device with that ID, which is how the removal cases check
    // that a device is gone.
    TDevice *dev(int id) const { return a_->Devices.FindByID(id); }

    TNamedPlugin plugin_;
    TMap *a_ = nullptr;
    TMap *b_ = nullptr;
};

// `code` is the request number passed to `Execute`, and `ok` is the return value that `Execute` is
// expected to give.
struct Case {
    const char *name;
    int code;
    const char *request;
    bool ok;
    // The answer; nullptr: the request answers nothing.
    const char *answer;
    // Map A is marked as changed for the next apply.
    bool modified;
    // What else must hold afterwards.
    std::function<void(APIUnitTest &)> check;
};

} // namespace

// Requests are parsed strictly. A number must be plain decimal that fits in 32 bits, with no blank
// and no sign, and must match the field's range. A text field takes the rest of the request, line
// feeds included.
TEST_F(APIUnitTest, EveryRequestGroupGoodAndBad)
{
    // The lookup runs each time a check calls it, so after request 22 it returns nullptr for the
    // removed type.
    auto type = [](int id) { return GroupUnit::Groups().Find(id); };
    // A refused request answers nothing and leaves the model as it was. That is why "7 poll mode
    // 256 is not cut" still finds the default poll mode 2 rather than 256 cut to 0.
    const Case cases[] = {
        // Device types: names and pictures (text fields, line feeds kept).
        {"2 name", 2, "1", true, "Probed", false, {}},
        {"2 unknown type", 2, "9", false, nullptr, false, {}},
        {"2 not a number", 2, "1x", false, nullptr, false, {}},
        {"2 blank before", 2, " 1", false, nullptr, false, {}},
        {"2 plus sign", 2, "+1", false, nullptr, false, {}},
        {"2 beyond 32 bits", 2, "4294967297", false, nullptr, false, {}},
        {"1 name with line feeds", 1, "1\nCore\nrouter", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_EQ(type(1)->Name, QStringLiteral("Core\nrouter")); }},
        {"1 without text field", 1, "1", false, nullptr, false, {}},
        {"1 negative id", 1, "-1\nx", false, nullptr, false, {}},
        {"3 alive picture", 3, "1\nImages\\On\\x.gif", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_EQ(type(1)->PingImage, QStringLiteral("Images\\On\\x.gif")); }},
        {"5 down picture", 5, "1\nImages\\Off\\x.gif", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_EQ(type(1)->MainImage, QStringLiteral("Images\\Off\\x.gif")); }},
        {"4 reads the alive picture", 4, "9", false, nullptr, false, {}},
        {"7 poll mode 255", 7, "1\n255", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_EQ(type(1)->PollMode, 255); }},
        {"7 poll mode 256 is not cut", 7, "1\n256", false, nullptr, false,
         [&](APIUnitTest &) { EXPECT_EQ(type(1)->PollMode, 2); }},
        {"7 negative poll mode", 7, "1\n-1", false, nullptr, false, {}},
        {"8 poll mode", 8, "2", true, "1", false, {}},
        {"9 known plug-in", 9, "1\nConnect\\Connect.so", true, nullptr, false,
         [&](APIUnitTest &t) { EXPECT_EQ(type(1)->Plugin, &t.plugin_); }},
        {"9 unknown plug-in leaves none", 9, "1\nNone\\None.so", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_EQ(type(1)->Plugin, nullptr); }},
        {"10 no plug-in", 10, "1", true, "", false, {}},
        {"11 right", 11, "1\n1", true, nullptr, false, [&](APIUnitTest &) { EXPECT_TRUE(type(1)->Right); }},
        {"11 flag 2", 11, "1\n2", false, nullptr, false, {}},
        {"11 flag 'true'", 11, "1\ntrue", false, nullptr, false, {}},
        {"12 right", 12, "1", true, "0", false, {}},
        {"13 map-file flag off", 13, "4\n0", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_FALSE(type(4)->MapFile); }},
        {"14 map-file flag", 14, "4", true, "1", false, {}},
        {"15 scan off", 15, "1\n0", true, nullptr, false, [&](APIUnitTest &) { EXPECT_FALSE(type(1)->Scan); }},
        {"16 scan", 16, "1", true, "1", false, {}},
        {"17 hints off", 17, "1\n0", true, nullptr, false,
         [&](APIUnitTest &) { EXPECT_FALSE(type(1)->ShowHints); }},
        {"18 hints", 18, "1", true, "1", false, {}},
        {"19 count", 19, "", true, "4", false, {}},
        {"20 first", 20, "0", true, "1", false, {}},
        {"20 index = count", 20, "4", false, nullptr, false, {}},
        {"20 negative", 20, "-1", false, nullptr, false, {}},
        {"21 new type", 21, "", true, "5", false,
         [&](APIUnitTest &) {
             // A new type starts with poll mode 2, the same value that the original types hold
             // before request 7.
             ASSERT_NE(type(5), nullptr);
             EXPECT_EQ(type(5)->PollMode, 2);
             EXPECT_EQ(GroupUnit::Groups().NextGroupID, 6);
             EXPECT_EQ(GroupUnit::Groups().Count(), 5);
         }},
        {"22 removes a type, devices lose it", 22, "2", true, nullptr, false,
         [&](APIUnitTest &t) {
             // The device keeps GroupID 2 but its Group pointer is cleared, so no device is left
             // pointing at the freed type.
             EXPECT_EQ(type(2), nullptr);
             EXPECT_EQ(t.dev(1)->Group, nullptr);
             EXPECT_EQ(t.dev(1)->GroupID, 2);
         }},
        {"22 unknown type", 22, "9", false, nullptr, false, {}},

        // Maps.
        {"24 current map", 24, "", true, "{A}", false, {}},
        {"25 device at index", 25, "{A}\n3", true, "3", false, {}},
        {"25 index = count", 25, "{A}\n4", false, nullptr, false, {}},
        {"25 without index", 25, "{A}", false, nullptr, false, {}},
        {"25 map not open", 25, "999\n0", false, nullptr, false, {}},
        {"26 file name", 26, "{B}", true, "Maps\\B.map", false, {}},
        {"27 device count", 27, "{A}", true, "4", false, {}},
        {"27 map not open", 27, "999", false, nullptr, false, {}},
        {"28 new device", 28, "{A}", true, "4", true,
         [&](APIUnitTest &t) {
             // The new device takes the ID that NextID held, which is 4. NextID moves to 5 and the
             // map holds 5 devices.
             ASSERT_NE(t.dev(4), nullptr);
             EXPECT_EQ(t.a_->Devices.Count(), 5);
             EXPECT_EQ(t.a_->Devices.NextID, 5);
         }},
        {"29 removes a device and its bindings", 29, "{A}\n0", true, nullptr, true,
         [&](APIUnitTest &t) {
             // Removing device 0 also drops the binding that device 1 held to it, leaving 3
             // devices and no binding to a missing ID.
             EXPECT_EQ(t.dev(0), nullptr);
             EXPECT_TRUE(t.dev(1)->BindedDevices.empty());
             EXPECT_EQ(t.a_->Devices.Count(), 3);
         }},
        {"29 device not on the map", 29, "{B}\n3", false, nullptr, false, {}},
        {"30 second map", 30, "1", true, "{B}", false, {}},
        {"30 index = count", 30, "2", false, nullptr, false, {}},
        {"31 map count", 31, "", true, "2", false, {}},

        // Devices: text fields, answered as they are, set when different.
        {"62 name", 62, "{A}\n0", true, "R1", false, {}},
        {"62 device field missing", 62, "{A}", false, nullptr, false, {}},
        {"62 device field empty", 62, "{A}\n", false, nullptr, false, {}},
        {"62 extra field", 62, "{A}\n0\n1", false, nullptr, false, {}},
        {"62 negative map", 62, "-1\n0", false, nullptr, false, {}},
        {"62 unknown device", 62, "{A}\n9", false, nullptr, false, {}},
        {"63 new name", 63, "{A}\n0\nCore\nR1", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Name, QStringLiteral("Core\nR1")); }},
        {"63 same name", 63, "{A}\n0\nR1", true, nullptr, false, {}},
        {"65 hint", 65, "{A}\n0\nrack 4", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Hint, QStringLiteral("rack 4")); }},
        {"67 image", 67, "{A}\n0\nImages\\x.bmp", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Image, QStringLiteral("Images\\x.bmp")); }},
        {"69 map file", 69, "{A}\n0\nMaps\\Sub.map", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->MapFile, QStringLiteral("Maps\\Sub.map")); }},
        {"70 address", 70, "{A}\n0", true, "10.0.0.1", false, {}},
        {"71 address", 71, "{A}\n0\n127.0.0.7", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Address, QStringLiteral("127.0.0.7")); }},
        {"75 user name", 75, "{A}\n0\nadmin", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->UserName, QStringLiteral("admin")); }},
        {"77 parameters", 77, "{A}\n0\n-v", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Params, QStringLiteral("-v")); }},
        {"78 password", 78, "{A}\n0\nsecret", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Password(), QStringLiteral("secret")); }},

        // Devices: numbers and flags.
        {"60 type", 60, "{A}\n0", true, "1", false, {}},
        {"61 same type", 61, "{A}\n0\n1", true, nullptr, false, {}},
        {"61 other type", 61, "{A}\n0\n3", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Group, type(3)); }},
        {"61 not a number", 61, "{A}\n0\nx", false, nullptr, false, {}},
        {"72 port", 72, "{A}\n0", true, "139", false, {}},
        {"73 port 65535", 73, "{A}\n0\n65535", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Port, 65535); }},
        {"73 port 65536 is not cut", 73, "{A}\n0\n65536", false, nullptr, false,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Port, 139); }},
        {"79 alive", 79, "{A}\n0", true, "1", false, {}},
        {"80 suspended", 80, "{A}\n0", true, "0", false, {}},
        {"81 suspend, not a change of the map", 81, "{A}\n0\n1", true, nullptr, false,
         [&](APIUnitTest &t) { EXPECT_TRUE(t.dev(0)->SuspendPing); }},
        {"81 flag 'yes'", 81, "{A}\n0\nyes", false, nullptr, false, {}},
        {"82 left", 82, "{A}\n0", true, "10", false, {}},
        {"83 left", 83, "{A}\n0\n40", true, nullptr, true, [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Left, 40); }},
        {"83 same left", 83, "{A}\n0\n10", true, nullptr, false, {}},
        {"83 negative left", 83, "{A}\n0\n-5", false, nullptr, false, {}},
        {"84 top", 84, "{A}\n0", true, "20", false, {}},
        {"85 top", 85, "{A}\n0\n50", true, nullptr, true, [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Top, 50); }},

        // Bindings.
        {"86 bound devices", 86, "{A}\n1", true, "1", false, {}},
        {"87 bound device", 87, "{A}\n1\n0", true, "0", false, {}},
        {"87 index = count", 87, "{A}\n1\n1", false, nullptr, false, {}},
        {"88 on a probed device", 88, "{A}\n0\n3", false, nullptr, false,
         [&](APIUnitTest &t) { EXPECT_TRUE(t.dev(0)->BindedDevices.empty()); }},
        {"88 binds both bound devices", 88, "{A}\n1\n2", true, nullptr, true,
         [&](APIUnitTest &t) {
             // Both devices are bound devices, so each one lists the other. The new ID goes after
             // the existing 0 in device 1's list.
             EXPECT_EQ(t.dev(1)->BindedDevices, (std::vector<int>{0, 2}));
             EXPECT_EQ(t.dev(2)->BindedDevices, (std::vector<int>{1}));
             // Device 2 now takes the router's state through device 1.
             EXPECT_TRUE(t.dev(2)->Alive);
         }},
        {"88 a probed device only one way", 88, "{A}\n2\n3", true, nullptr, true,
         [&](APIUnitTest &t) {
             // Device 3 is probed, so only device 2's list gets an entry.
             EXPECT_EQ(t.dev(2)->BindedDevices, (std::vector<int>{3}));
             EXPECT_TRUE(t.dev(3)->BindedDevices.empty());
         }},
        {"88 already bound", 88, "{A}\n1\n0", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(1)->BindedDevices, (std::vector<int>{0})); }},
        {"88 itself", 88, "{A}\n1\n1", false, nullptr, false, {}},
        {"88 missing other", 88, "{A}\n1\n9", false, nullptr, false, {}},
        {"89 unbinds", 89, "{A}\n1\n0", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_TRUE(t.dev(1)->BindedDevices.empty()); }},
        {"89 missing other", 89, "{A}\n1\n9", false, nullptr, false, {}},

        // Extra addresses in the four-field form.
        {"90 extra addresses", 90, "{A}\n0", true, "1", false, {}},
        {"91 extra address", 91, "{A}\n0\n0", true, "1\n3\n4\n10.0.0.2", false, {}},
        {"91 index = count", 91, "{A}\n0\n1", false, nullptr, false, {}},
        {"92 adds", 92, "{A}\n0\n1\n7\n8\nhost\nname", true, nullptr, true,
         [&](APIUnitTest &t) {
             // In the four-field form the fields are alive flag, X, Y and address. The address
             // takes the rest of the request, so "host\nname" keeps its line feed.
             ASSERT_EQ(t.dev(0)->Addresses.Count(), 2);
             const TAddress *a = t.dev(0)->Addresses.Get(1);
             EXPECT_TRUE(a->Alive);
             EXPECT_EQ(a->X, 7);
             EXPECT_EQ(a->Y, 8);
             EXPECT_EQ(a->Address, QStringLiteral("host\nname"));
         }},
        {"92 keeps defaults for fields that are not numbers", 92, "{A}\n0\nx\n-\n5\nh", true, nullptr, true,
         [&](APIUnitTest &t) {
             // A field that does not parse keeps its default. "x" leaves the address not alive,
             // and "-" leaves X at 0, while "5" is taken as Y.
             const TAddress *a = t.dev(0)->Addresses.Get(1);
             ASSERT_NE(a, nullptr);
             EXPECT_FALSE(a->Alive);
             EXPECT_EQ(a->X, 0);
             EXPECT_EQ(a->Y, 5);
         }},
        {"92 three fields", 92, "{A}\n0\n1\n2\n3", false, nullptr, false,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Addresses.Count(), 1); }},
        {"93 removes", 93, "{A}\n0\n0", true, nullptr, true,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->Addresses.Count(), 0); }},
        {"93 index = count", 93, "{A}\n0\n1", false, nullptr, false, {}},

        // Status and selection change no map.
        {"94 status", 94, "{A}\n0", true, "", false, {}},
        {"95 status", 95, "{A}\n0\nlate\nreply", true, nullptr, false,
         [&](APIUnitTest &t) { EXPECT_EQ(t.dev(0)->StatusText, QStringLiteral("late\nreply")); }},
        {"96 selected", 96, "{A}\n0", true, "0", false, {}},
        {"97 select", 97, "{A}\n0\n1", true, nullptr, false, [&](APIUnitTest &t) { EXPECT_TRUE(t.dev(0)->Selected); }},
        {"97 flag empty", 97, "{A}\n0\n", false, nullptr, false, {}},

        // Codes kept free.
        {"0", 0, "", false, nullptr, false, {}},
        {"32", 32, "{A}\n0", false, nullptr, false, {}},
        {"45", 45, "1", false, nullptr, false, {}},
        {"59", 59, "{A}", false, nullptr, false, {}},
        {"98", 98, "{A}\n0", false, nullptr, false, {}},
        {"-1", -1, "", false, nullptr, false, {}},
    };
    // The table is run case by case against a fresh fixture, because many cases change the same
    // objects.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown followed by SetUp rebuilds both maps and the type list. The test framework's
        // own SetUp and TearDown around the test still pair up with these calls.
        TearDown();
        SetUp();
        QString answer;
        bool answered = false;
        // `Execute` returns whether the request was accepted, sets `answered` only for a request
        // that answers, and writes the answer text into `answer`.
        EXPECT_EQ(APIUnit::Execute(c.code, Request(c.request), &answer, &answered), c.ok);
        // A setter, or a request that is refused, must leave `answered` false.
        EXPECT_EQ(answered, c.answer != nullptr);
        if (c.answer) {
            EXPECT_EQ(answer, Request(c.answer));
        }
        // Status, selection and suspend requests are accepted without marking the map. Only
        // changes that are part of the map set this flag.
        EXPECT_EQ(a_->ChangedByAPI, c.modified);
        // No case changes map B successfully; "29 device not on the map" is refused. So B must
        // stay unmarked in every case.
        EXPECT_FALSE(b_->ChangedByAPI);
        if (c.check)
            c.check(*this);
    }
}

// Request 88 binds both bound devices to each other; request 89 undoes both.
TEST_F(APIUnitTest, BindAndUnbindBothSides)
{
    QString answer;
    bool answered = false;
    // Device 2 asks to be bound to device 1. Both are bound devices, so the binding is added on
    // both sides.
    ASSERT_TRUE(APIUnit::Execute(88, Request("{A}\n2\n1"), &answer, &answered));
    EXPECT_EQ(dev(2)->BindedDevices, (std::vector<int>{1}));
    EXPECT_EQ(dev(1)->BindedDevices, (std::vector<int>{0, 2}));
    // Unbinding from device 2's side removes the entry in device 1's list as well, and leaves
    // device 1's older binding to device 0.
    ASSERT_TRUE(APIUnit::Execute(89, Request("{A}\n2\n1"), &answer, &answered));
    EXPECT_TRUE(dev(2)->BindedDevices.empty());
    EXPECT_EQ(dev(1)->BindedDevices, (std::vector<int>{0}));
}

// Apply takes a snapshot of each map changed, the map not on screen too, and
// undo there brings that map's own objects back.
TEST_F(APIUnitTest, ApplySnapshotsEveryChangedMapOnly)
{
    // Each map gets one undo entry from `OnChanged` here. The counts after apply then show one
    // entry added for B and none for A.
    a_->OnChanged();
    b_->OnChanged();
    QString answer;
    bool answered = false;
    // Two changes are made to map B, which is not on screen: a rename and a new device. Apply must
    // take them together as one snapshot.
    ASSERT_TRUE(APIUnit::Execute(63, Request("{B}\n0\nLobby"), &answer, &answered));
    ASSERT_TRUE(APIUnit::Execute(28, Request("{B}"), &answer, &answered));
    EXPECT_TRUE(b_->ChangedByAPI);
    // Before apply, a change made through requests only marks the map; it does not yet make the
    // map need saving.
    EXPECT_FALSE(b_->NeedSave());
    // Apply answers nothing and clears the mark of every changed map.
    ASSERT_TRUE(APIUnit::Execute(APIUnit::kApply, QString(), &answer, &answered));
    EXPECT_FALSE(answered);
    EXPECT_FALSE(b_->ChangedByAPI);
    EXPECT_TRUE(b_->NeedSave());
    EXPECT_EQ(b_->UndoList->Count(), 2);
    EXPECT_EQ(a_->UndoList->Count(), 1);
    EXPECT_FALSE(a_->NeedSave());
    // The caption follows the new name once applied.
    EXPECT_EQ(b_->Devices.FindByID(0)->Caption, QStringLiteral("Lobby"));

    // Undo works on the current map, so map B is made current before undoing.
    MapsUnit::SetCurrentMap(b_);
    UndoRedoUnit::Undo();
    // One undo reverts both the rename and the added device, because apply stored them as a single
    // entry. Map A stays untouched.
    EXPECT_EQ(b_->Devices.Count(), 1);
    EXPECT_EQ(b_->Devices.FindByID(0)->Name, QStringLiteral("Hall"));
    EXPECT_EQ(a_->Devices.Count(), 4);
}

// A removal followed by apply leaves nothing that points at the freed device,
// and undo brings the device back with its bindings.
TEST_F(APIUnitTest, RemoveThenApply)
{
    QString answer;
    bool answered = false;
    a_->OnChanged();
    // The pop-up is pointed at device 0 so that the removal has a reference to clear.
    DeviceUnit::Popup() = {0, 0};
    ASSERT_TRUE(APIUnit::Execute(29, Request("{A}\n0"), &answer, &answered));
    // The pop-up menu of the device is gone with it.
    EXPECT_EQ(DeviceUnit::Popup().DeviceID, -1);
    ASSERT_TRUE(APIUnit::Execute(APIUnit::kApply, QString(), &answer, &answered));
    EXPECT_EQ(a_->Devices.Count(), 3);
    // One undo entry comes from `OnChanged` and one from the apply that followed the removal.
    EXPECT_EQ(a_->UndoList->Count(), 2);
    UndoRedoUnit::Undo();
    ASSERT_NE(dev(0), nullptr);
    // Undo restores device 0 together with device 1's binding to it.
    EXPECT_EQ(dev(1)->BindedDevices, (std::vector<int>{0}));
}

// While a dialog is open it may hold the object a removal frees: removals
// are refused then; other requests go on.
TEST_F(APIUnitTest, RemovalsWaitForOpenDialogs)
{
    // A check that always returns true acts as if a dialog were open for the whole test.
    APIUnit::ModalCheck.Install([] { return true; });
    const struct {
        int code;
        const char *request;
        bool ok;
    } cases[] = {
        {22, "2", false}, {29, "{A}\n0", false}, {93, "{A}\n0\n0", false}, {63, "{A}\n0\nX", true}, {28, "{A}", true},
    };
    // Codes 22, 29 and 93 free a type, a device or an address and are refused. The rename and the
    // new device are still accepted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        QString answer;
        bool answered = false;
        EXPECT_EQ(APIUnit::Execute(c.code, Request(c.request), &answer, &answered), c.ok);
    }
    // Each object that a refused removal named is still in place afterwards.
    EXPECT_NE(GroupUnit::Groups().Find(2), nullptr);
    EXPECT_NE(dev(0), nullptr);
    EXPECT_EQ(dev(0)->Addresses.Count(), 1);
}

// The window message: the client's block in and out.
TEST_F(APIUnitTest, BlockIsReadAndAnsweredOrLeftAlone)
{
    // The number lies between 4,000,000,000 and 4,000,000,999. It is still below 2^32 =
    // 4,294,967,296, so it fits in 32 bits unsigned but not as a signed 32-bit value. The process
    // ID part keeps test runs running at the same time on different blocks.
    const quint64 client = 4000000000u + quint64(::getpid() % 1000);
    const QString name = APIUnit::BlockName(client);
    const QByteArray nameRequest = Request("{A}\n0").toUtf8();
    // The block is filled to its full size with no terminating zero, so no request text can be
    // read from it.
    const QByteArray noZero(APIUnit::kBlockSize, 'x');
    // The only zero lies 5 bytes past `kBlockSize`. Text is searched for only within the first
    // `kBlockSize` bytes, so this block counts as having no zero.
    QByteArray lateZero(APIUnit::kBlockSize + 10, 'x');
    lateZero[APIUnit::kBlockSize + 5] = '\0';
    const struct {
        const char *name;
        qint64 size; // 0: no block
        QByteArray content;
        quint64 wParam;
        qint64 code;
        qint64 result;
        QByteArray after; // the block's text afterwards
    } cases[] = {
        {"answered", APIUnit::kBlockSize, nameRequest, client, 62, 1, "R1"},
        {"larger block answered", 20000, nameRequest, client, 62, 1, "R1"},
        {"setter leaves the block", APIUnit::kBlockSize, Request("{A}\n0\nNew").toUtf8(), client, 63, 1,
         Request("{A}\n0\nNew").toUtf8()},
        {"refused request leaves the block", APIUnit::kBlockSize, "9", client, 2, 0, "9"},
        {"no block", 0, {}, client, 62, 0, {}},
        {"block too small", 100, nameRequest, client, 62, 0, nameRequest},
        {"no zero in the block", APIUnit::kBlockSize, noZero, client, 62, 0, {}},
        {"zero only past the first 10000 bytes", APIUnit::kBlockSize + 10, lateZero, client, 62, 0, {}},
        // The block of the number cut to 32 bits exists and must not be used.
        {"client number beyond 32 bits", APIUnit::kBlockSize, nameRequest, client + (quint64(1) << 32), 62, 0,
         nameRequest},
        {"negative code", APIUnit::kBlockSize, nameRequest, client, -1, 0, nameRequest},
        {"code 1025", APIUnit::kBlockSize, nameRequest, client, 1025, 0, nameRequest},
    };
    // Each case makes its own block, and only when `size` is positive. With size 0 no block of
    // that name exists for the call.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SharedBlock block;
        if (c.size > 0) {
            ASSERT_TRUE(block.create(name, c.size));
            ASSERT_TRUE(block.write(0, c.content));
        }
        // The call returns 1 when the request was carried out and 0 otherwise. "setter leaves the
        // block" shows that a request with no answer still returns 1 while the block keeps the
        // request text.
        EXPECT_EQ(APIUnit::ProcessAPIRequest(c.wParam, c.code), c.result);
        if (c.size > 0) {
            const QByteArray bytes = block.read();
            // These two blocks hold no readable text, so the raw bytes are compared instead. The
            // call must leave them unchanged.
            if (c.content == noZero || c.content == lateZero) {
                EXPECT_EQ(bytes.left(c.content.size()), c.content);
            } else {
                // In every other case the block's text, read up to its zero, must equal the answer
                // or, where nothing was written, the request that was left in place.
                EXPECT_EQ(*block.readText(), c.after);
            }
        }
    }
}

// An answer longer than the block is cut on a character boundary with its
// zero within the block; a request that is not UTF-8 is read in the legacy
// code page.
TEST_F(APIUnitTest, LongAnswersAreCutOnACharacterBoundary)
{
    // The range starts at 3,000,000,000, well apart from the numbers in the block test above, so
    // the two tests never share a block name.
    const quint64 client = 3000000000u + quint64(::getpid() % 1000);
    const struct {
        const char *name;
        QString deviceName;
        qsizetype zeroAt;
        QString kept;
    } cases[] = {
        {"ASCII", QString(12000, QLatin1Char('n')), 9999, QString(9999, QLatin1Char('n'))},
        {"two-byte characters", QString(6000, QChar(0xE9)), 9998, QString(4999, QChar(0xE9))},
        {"three-byte characters", QString(4000, QChar(0x20AC)), 9999, QString(3333, QChar(0x20AC))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The name is set on the model directly, so only the answer path of request 62 is tested.
        dev(0)->Name = c.deviceName;
        SharedBlock block;
        ASSERT_TRUE(block.create(APIUnit::BlockName(client), APIUnit::kBlockSize));
        ASSERT_TRUE(block.writeText(Request("{A}\n0").toUtf8()));
        ASSERT_EQ(APIUnit::ProcessAPIRequest(client, 62), 1);
        const QByteArray bytes = block.read();
        EXPECT_EQ(bytes.indexOf('\0'), c.zeroAt);
        EXPECT_EQ(QString::fromUtf8(bytes.left(c.zeroAt)), c.kept);
    }

    // "é" in the legacy code page is one byte, E9, which is not UTF-8.
    SharedBlock block;
    ASSERT_TRUE(block.create(APIUnit::BlockName(client), APIUnit::kBlockSize));
    // 9000 bytes of E9 cannot be read as UTF-8, so the whole request is read in the legacy code
    // page instead.
    ASSERT_TRUE(block.writeText(Request("{A}\n0\n").toUtf8() + QByteArray(9000, '\xE9')));
    ASSERT_EQ(APIUnit::ProcessAPIRequest(client, 63), 1);
    EXPECT_EQ(dev(0)->Name, QString(9000, QChar(0xE9)));
}
