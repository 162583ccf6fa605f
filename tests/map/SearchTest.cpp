// Finding devices by address and by text, through the maps the current
// map's devices open, with a name cache that knows a few names.
#include "MainWindowHooks.h"
#include "MapModelFixture.h"
#include "SearchUnit.h"

#include <map>

namespace {

using maptest::TMapModelTest;

// The name cache's judgement: names it knows stand for their address, the
// local host's names for 127.0.0.1, and the rest for themselves.
struct TFakeNameCache {
    std::map<QString, QString> names{
        {"router.lan", "10.0.0.1"}, {"printer.lan", "10.1.0.5"}, {"localhost", "127.0.0.1"}};
    QString get(const QString &address) const
    {
        const auto at = names.find(address.toLower());
        return at == names.end() ? address : at->second;
    }
    bool compare(const QString &a, const QString &b) const
    {
        return !a.isEmpty() && !b.isEmpty() && get(a).compare(get(b), Qt::CaseInsensitive) == 0;
    }
};

// The current map "top" and the maps its devices open:
//   top: 1 Router 10.0.0.1; 2 Bound (takes its state from 1) 10.0.0.9;
//        3 Building -> b1 (hint "main campus"); 4 Annex -> b1 as well;
//        5 Server 10.0.0.5 with extra addresses 192.168.5.5, srv-b;
//        6 Depot -> b2; 7 Loopback 127.0.0.1
//   b1:  10 Printer 10.1.0.5; 11 Floor -> b3
//   b2:  20 Printer 10.2.0.5; 21 Shed -> b3 (listed already through b1)
//   b3:  30 Camera 10.3.0.7; 31 Back -> top (never searched through)
class SearchTest : public TMapModelTest {
protected:
    void SetUp() override
    {
        TMapModelTest::SetUp();
        MapHooks::CompareAddressesHook.Install([this](const QString &a, const QString &b) { return cache.compare(a, b); });
        top = newMap(true);
        b1 = newMap();
        b2 = newMap();
        b3 = newMap();
        addDevice(*top, 1, kProbed, "Router", "10.0.0.1");
        addDevice(*top, 2, kBound, "Bound", "10.0.0.9", "1");
        opens(addDevice(*top, 3, kBuilding, "Building", "10.0.0.3"), b1)->Hint = "Main campus";
        opens(addDevice(*top, 4, kBuilding, "Annex", "10.0.0.4"), b1);
        addDevice(*top, 5, kProbed, "Server", "10.0.0.5")->Addresses.SetAddressesFromStr("192.168.5.5; srv-b");
        opens(addDevice(*top, 6, kBuilding, "Depot", "10.0.0.6"), b2);
        addDevice(*top, 7, kProbed, "Loopback", "127.0.0.1");
        addDevice(*b1, 10, kProbed, "Printer", "10.1.0.5");
        opens(addDevice(*b1, 11, kBuilding, "Floor"), b3);
        addDevice(*b2, 20, kProbed, "Printer", "10.2.0.5");
        opens(addDevice(*b2, 21, kBuilding, "Shed"), b3);
        addDevice(*b3, 30, kProbed, "Camera", "10.3.0.7");
        opens(addDevice(*b3, 31, kBuilding, "Back"), top);
        for (TMap *m : {top, b1, b2, b3})
            link(*m);
    }
    void TearDown() override
    {
        MapHooks::CompareAddressesHook.Install(nullptr);
        TMapModelTest::TearDown();
    }

    static TDevice *opens(TDevice *device, TMap *map)
    {
        device->SubMap = map->SeqNo;
        return device;
    }
    // IDs of the selected devices of the current map.
    std::vector<int> selected() const
    {
        std::vector<int> ids;
        for (const TDevice *d : top->Devices) {
            if (d->Selected)
                ids.push_back(d->ID);
        }
        return ids;
    }
    static int idOf(const TDevice *device) { return device ? device->ID : -1; }

    TFakeNameCache cache;
    TMap *top = nullptr;
    TMap *b1 = nullptr;
    TMap *b2 = nullptr;
    TMap *b3 = nullptr;
};

TEST_F(SearchTest, LookupsByAddress)
{
    struct Case {
        const char *address;
        int device, local, remote; // IDs, -1 none
    };
    const Case cases[] = {
        {"10.0.0.1", 1, 1, 1},
        {"ROUTER.lan", 1, 1, 1},      // through the name cache
        {"10.0.0.9", -1, -1, -1},     // a bound device has no address of its own
        {"192.168.5.5", 5, 5, 5},     // an extra address
        {"SRV-B", 5, 5, 5},
        {"10.1.0.5", -1, 3, 10},      // in the building's map: the first device opening it leads
        {"printer.lan", -1, 3, 10},
        {"10.2.0.5", -1, 6, 20},
        {"10.3.0.7", -1, 3, 30},      // two maps down, still led by the building
        {"localhost", 7, 7, 7},
        {"10.9.9.9", -1, -1, -1},
        {"", -1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(idOf(SearchUnit::GetDeviceByAddress(c.address)), c.device);
        EXPECT_EQ(idOf(SearchUnit::GetLocalDeviceByAddress(c.address)), c.local);
        EXPECT_EQ(idOf(SearchUnit::GetRemoteDeviceByAddress(c.address)), c.remote);
    }
    EXPECT_TRUE(selected().empty());
}

TEST_F(SearchTest, LookupByEitherAddressNamesTheExtraAddress)
{
    struct Case {
        const char *first, *second;
        int device, index;
    };
    const Case cases[] = {
        {"10.0.0.1", "srv-b", 1, -1},
        {"10.9.9.9", "srv-b", 5, 1},
        {"192.168.5.5", "", 5, 0},
        {"10.0.0.5", "", 5, -1},   // its main address
        {"10.1.0.5", "", 3, -1},   // the way to the building's map
        {"10.9.9.9", "", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        int index = 99;
        EXPECT_EQ(idOf(SearchUnit::GetLocalDeviceByAddress2(c.first, c.second, index)), c.device);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(SearchTest, LookupByAListOfAddresses)
{
    const QStringList list{"", "  ", "10.9.9.9", " 10.1.0.5 ", "10.0.0.1"};
    EXPECT_EQ(idOf(SearchUnit::GetLocalDeviceByAddresses(list)), 3);
    EXPECT_EQ(idOf(SearchUnit::GetDeviceByAddresses(list)), 1);
    EXPECT_EQ(SearchUnit::GetDeviceByAddresses({"10.9.9.9", " ", "10.9.9.9"}), nullptr);
}

TEST_F(SearchTest, FindCommand)
{
    struct Case {
        const char *text;
        int result;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {"router", 1, {1}},                // whole name, case ignored
        {"10.0.0.1", 1, {1}},              // address
        {"srv-b", 5, {5}},                 // extra address
        {"campus", 3, {3}},                // part of a hint
        {"Printer", 3, {3, 6}},            // names in two building maps: both ways there
        {"Camera", 3, {3}},                // nested maps; the annex is never a leading device
        {"o", 1, {1, 2, 3, 6, 7}},         // part of names, here and in the building's map
        {"Back", 3, {3, 7}},               // whole name two maps down comes before part of a name here
        {"", -1, {}},                      // an empty text finds nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        for (TDevice *d : top->Devices)
            d->SetSelected(false);
        EXPECT_EQ(idOf(SearchUnit::SearchDevice(c.text)), c.result);
        EXPECT_EQ(selected(), c.selected);
    }
}

TEST_F(SearchTest, SearchInMapsLeavesTheCurrentMapOut)
{
    TDevice *found = nullptr;
    TDevice *leading = nullptr;
    // Reached through b3's device leading back, the current map is still
    // not searched.
    SearchUnit::SearchInMaps("Router", SearchUnit::smName, false, found, leading);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(leading, nullptr);

    SearchUnit::SearchInMaps("Printer", SearchUnit::smName, false, found, leading);
    EXPECT_EQ(idOf(found), 10);
    EXPECT_EQ(idOf(leading), 3);
    EXPECT_TRUE(selected().empty());

    // A closed map is simply not reached.
    MapsUnit::Maps().Remove(b1);
    SearchUnit::SearchInMaps("Printer", SearchUnit::smName, true, found, leading);
    EXPECT_EQ(idOf(found), 20);
    EXPECT_EQ(idOf(leading), 6);
    EXPECT_EQ(selected(), std::vector<int>{6});
}

TEST_F(SearchTest, FindInListSelectsEveryMatch)
{
    // Part of the name, selecting: every match, the first returned.
    EXPECT_EQ(idOf(SearchUnit::FindInList(top->Devices, SearchUnit::smNamePart, "e", true)), 1);
    EXPECT_EQ(selected(), (std::vector<int>{1, 4, 5, 6}));
    for (TDevice *d : top->Devices)
        d->SetSelected(false);
    // By address: main addresses first, then the extra ones.
    top->Devices.FindByID(1)->Addresses.SetAddressesFromStr("10.0.0.7");
    top->Devices.FindByID(7)->Address = "10.0.0.7";
    EXPECT_EQ(idOf(SearchUnit::FindInList(top->Devices, SearchUnit::smAddress, "10.0.0.7", false)), 7);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(idOf(SearchUnit::FindInList(top->Devices, SearchUnit::smAddress, "10.0.0.7", true)), 7);
    EXPECT_EQ(selected(), (std::vector<int>{1, 7}));
}

TEST_F(SearchTest, WithoutANameCacheAddressesCompareAsText)
{
    MapHooks::CompareAddressesHook.Install(nullptr);
    EXPECT_EQ(idOf(SearchUnit::GetDeviceByAddress("SRV-B")), 5);
    EXPECT_EQ(SearchUnit::GetDeviceByAddress("router.lan"), nullptr);
    EXPECT_FALSE(MapHooks::CompareAddresses("", ""));
}

} // namespace

// The share watcher names a client computer: any open map's device whose
// main address the name cache finds equal, or whose name it is, the first in
// the maps' order; extra addresses do not count.
TEST_F(SearchTest, FindComputerByNameCacheOrName)
{
    const struct {
        const char *computer;
        int id;
    } cases[] = {
        {"printer.lan", 10}, {"PRINTER", 10}, {"10.2.0.5", 20}, {"router.lan", 1}, {"camera", 30},
        {"localhost", 7},    {"srv-b", -1},   {"192.168.5.5", -1}, {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idOf(SearchUnit::FindComputer(QString::fromLatin1(c.computer))), c.id) << c.computer;
    // Nothing is selected by asking.
    EXPECT_TRUE(selected().empty());
}
