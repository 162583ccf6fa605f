// What the inventory window shows and does, without its widgets: the order
// and grouping of the computer tree, the search walk, and the actions that
// change the store.
#include "WindowTestFixture.h"

#include "DeviceClassUnit.h"
#include "InventoryTextUnit.h"

#include <QDir>
#include <QFile>

using namespace storetest;
using namespace InventoryWindowModel;

namespace {

// Fixture built on WindowStoreTest, which supplies the records and files of WS-1, WS-2 and WS-3,
// the department Lab, the host's recorded calls and answers, the clock and the collection counter
// used below.
class WindowModelTest : public WindowStoreTest {
protected:
    // Flattens tree nodes to their captions and indents each node that has a parent by two blanks,
    // so a whole tree compares as one list.
    QStringList texts(const std::vector<TTreeNode> &nodes) const
    {
        QStringList out;
        for (const TTreeNode &n : nodes)
            out << (n.Parent >= 0 ? QStringLiteral("  ") : QString()) + n.Text;
        return out;
    }
};

TEST_F(WindowModelTest, ByNameListsEveryFileWithoutLoadingIt)
{
    // Adds a file that does not parse and a folder named like an inventory file.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory/broken.ini"), "not an inventory"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Inventory/folder.ini"))));
    // The list comes from file names: the unparsable file is listed and the folder is not.
    // "broken" sorts before "WS-1", so the order ignores case.
    EXPECT_EQ(NameList(skByName),
              (QStringList{QStringLiteral("broken"), QStringLiteral("WS-1"), QStringLiteral("WS-2"),
                           QStringLiteral("WS-3")}));
    // Nothing is loaded for a list by name.
    EXPECT_EQ(InventoryDataUnit::InventoryDatas().Count(), 0);
}

TEST_F(WindowModelTest, SortedListsLoadTheRecords)
{
    // WS-2 was never collected, WS-3 on 20 April, WS-1 on 6 May.
    EXPECT_EQ(NameList(skByTime), (QStringList{QStringLiteral("WS-1"), QStringLiteral("WS-3"), QStringLiteral("WS-2")}));
    // Sorting by time needs every record, so all three are loaded afterwards.
    EXPECT_EQ(InventoryDataUnit::InventoryDatas().Count(), 3);
}

TEST_F(WindowModelTest, TreeGroupsByFirstDepartment)
{
    // The second department holds WS-1, which is already in Lab, and "ws-3" in lower case; it is
    // added after Lab, so it becomes department 1.
    auto second = std::make_unique<TDepartment>();
    second->Name = QStringLiteral("Office");
    second->Hosts << QStringLiteral("WS-1") << QStringLiteral("ws-3");
    second->Expanded = false;
    InventoryConfigUnit::Departments().Add(std::move(second));
    // A department with no hosts still gets a node.
    auto empty = std::make_unique<TDepartment>();
    empty->Name = QStringLiteral("Empty");
    InventoryConfigUnit::Departments().Add(std::move(empty));

    // WS-4 has no record and is still listed. Computers in no department come first, then each
    // department in order, with its member count in brackets.
    const std::vector<TTreeNode> nodes = BuildTree(
        {QStringLiteral("WS-1"), QStringLiteral("WS-2"), QStringLiteral("WS-3"), QStringLiteral("WS-4")},
        InventoryConfigUnit::Departments());
    // WS-1 is listed in Lab and in Office and shows only under Lab.
    EXPECT_EQ(texts(nodes), (QStringList{QStringLiteral("WS-2"), QStringLiteral("WS-4"), QStringLiteral("Lab (1)"),
                                          QStringLiteral("  WS-1"), QStringLiteral("Office (1)"),
                                          QStringLiteral("  WS-3"), QStringLiteral("Empty (0)")}));
    // Node 5 is WS-3, matched to "ws-3" ignoring case, under the Office node at index 4.
    EXPECT_EQ(nodes[5].Department, 1);
    EXPECT_EQ(nodes[5].Parent, 4);
    // The last node is the empty department itself.
    EXPECT_TRUE(nodes[6].IsDepartment);
}

// One search from a given selection and shown page, with the node, page and matched name it should
// yield.
struct TSearchCase {
    const char *name;
    const char *text;
    std::function<void(TInventoryOptions &)> options;
    // Index into the tree of the selected node.
    int selected;
    // The sp* page shown for the selected computer.
    int shownPage;
    // True for a search started from the find dialog, false for a repeated search.
    bool fromDialog;
    int node; // -1: not found
    // The sp* page of the hit, or -1 when nothing is found.
    int page;
    // The device or program name that matched; empty when a host, user, address or MAC field
    // matched.
    const char *matched;
};

// The tree: 0 broken (no record), 1 WS-2, 2 WS-3, 3 "Lab (1)", 4 WS-1.
const TSearchCase searchCases[] = {
    {"host name from the top", "WS-3", nullptr, 1, 0, true, 2, spGeneral, ""},
    {"user name", "anna", nullptr, 1, 0, true, 2, spGeneral, ""},
    {"user name not asked for", "anna", [](TInventoryOptions &o) { o.ByUserName = false; }, 1, 0, true, -1, -1, ""},
    {"one of several addresses, exactly", "192.168.1.5", nullptr, 0, 0, true, 2, spMisc, ""},
    {"part of an address", "168.1", nullptr, 0, 0, true, 2, spMisc, ""},
    {"MAC ignoring case", "00-aa-bb", nullptr, 0, 0, true, 2, spMisc, ""},
    {"MAC with case", "00-aa-bb", [](TInventoryOptions &o) { o.CaseSensitive = true; }, 0, 0, true, -1, -1, ""},
    {"device name", "realtek", nullptr, 0, 0, true, 2, spHardware, "Realtek 8111"},
    {"device of a department's computer", "Intel", nullptr, 0, 0, true, 4, spHardware, "Intel I219"},
    {"software name", "Suite", nullptr, 0, 0, true, 2, spSoftware, "Office Suite"},
    {"whole word", "Sui", [](TInventoryOptions &o) { o.WholeWordsOnly = true; }, 0, 0, true, -1, -1, ""},
    {"whole word found", "Suite", [](TInventoryOptions &o) { o.WholeWordsOnly = true; }, 0, 0, true, 2, spSoftware,
     "Office Suite"},
    // F3 on the computer of the last hit goes on past the page of that hit.
    {"again after the hardware hit", "Realtek", nullptr, 2, spHardware, false, 2, spSoftware, "Realtek driver"},
    {"again after the software hit", "Realtek", nullptr, 2, spSoftware, false, -1, -1, ""},
    // From the cursor the shown page's fields of the selected computer are
    // passed over; from the top every field counts.
    {"from cursor skips the shown page", "WS-3", [](TInventoryOptions &o) { o.FromCursor = true; }, 2, spGeneral,
     true, -1, -1, ""},
    {"entire scope starts at the top", "WS-3", [](TInventoryOptions &o) { o.FromCursor = false; }, 2, spGeneral,
     true, 2, spGeneral, ""},
    {"no wrap-around", "WS-2", nullptr, 2, spGeneral, false, -1, -1, ""},
    {"a department selected: its first computer is tested whole", "WS-1", nullptr, 3, spSoftware, false, 4,
     spGeneral, ""},
    {"empty text", "", nullptr, 0, 0, true, -1, -1, ""},
};

TEST_F(WindowModelTest, SearchWalk)
{
    // The unparsable file becomes node 0, a node without a record that the walk must pass over.
    ASSERT_TRUE(putFile(QStringLiteral("Inventory/broken.ini"), "not an inventory"));
    const std::vector<TTreeNode> nodes = BuildTree(NameList(skByName), InventoryConfigUnit::Departments());
    ASSERT_EQ(nodes.size(), 5u);
    // Example: "again after the hardware hit" starts on WS-3 (node 2) with the hardware page shown
    // and finds "Realtek driver" on its software page. The next case, starting from the software
    // page, finds nothing, because the walk does not wrap to the top.
    for (const TSearchCase &c : searchCases) {
        SCOPED_TRACE(c.name);
        TInventoryOptions o;
        // Every case starts from the top unless its option function changes FromCursor.
        o.FromCursor = false;
        o.TextToFind = QString::fromUtf8(c.text);
        if (c.options)
            c.options(o);
        const TSearchHit hit = SearchWalk(nodes, c.selected, c.shownPage, c.fromDialog, o);
        EXPECT_EQ(hit.Node, c.node);
        EXPECT_EQ(hit.Page, c.page);
        EXPECT_EQ(hit.Name, QString::fromUtf8(c.matched));
    }
}

TEST_F(WindowModelTest, AddedComputerHoldsOnlyItsName)
{
    // A new name gets a store file, the fixture clock's time and an empty inventory.
    TInventoryData *added = AddComputer(QStringLiteral("NEW-PC"));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(QFile::exists(storePath(QStringLiteral("NEW-PC"))));
    // The collection time is the clock's time, not a time read from any file.
    EXPECT_EQ(added->CollectionTime, clock.Time);
    EXPECT_TRUE(added->Inventory->UserName.isEmpty());
    EXPECT_TRUE(added->Inventory->Software.empty());
    // A name that exists keeps its record.
    EXPECT_EQ(AddComputer(QStringLiteral("WS-1")), record("WS-1"));
    // The existing record keeps its user name rather than being reset.
    EXPECT_EQ(record("WS-1")->Inventory->UserName, QStringLiteral("kim"));
    // A name that cannot be a file is refused.
    EXPECT_EQ(AddComputer(QStringLiteral("../x")), nullptr);
}

TEST_F(WindowModelTest, DeleteRemovesFileAndRecord)
{
    ASSERT_NE(record("WS-3"), nullptr);
    // A successful delete removes both the file and the record and shows no message to the host.
    EXPECT_TRUE(DeleteComputer(QStringLiteral("WS-3")));
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("WS-3"))));
    EXPECT_EQ(record("WS-3"), nullptr);
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST_F(WindowModelTest, DeleteThatCannotRemoveTheFileChangesNothing)
{
    TInventoryData *ws3 = record("WS-3");
    ASSERT_NE(ws3, nullptr);
    // The store file is replaced by a folder of the same name, so the removal fails.
    ASSERT_TRUE(QFile::remove(storePath(QStringLiteral("WS-3"))));
    ASSERT_TRUE(QDir().mkpath(storePath(QStringLiteral("WS-3"))));
    EXPECT_FALSE(DeleteComputer(QStringLiteral("WS-3")));
    // The record stays in the list at its old index, 0.
    EXPECT_EQ(InventoryDataUnit::InventoryDatas().IndexOf(ws3), 0);
    ASSERT_EQ(host.Calls.size(), 1);
    // Exactly one error message tells the host that the file could not be removed.
    EXPECT_TRUE(host.Calls[0].startsWith(QStringLiteral("Error: Unable to delete file")));
}

TEST_F(WindowModelTest, DepartmentMoves)
{
    const struct {
        const char *host;
        int department;
        const char *lab;
    } moves[] = {{"WS-2", 0, "ws-1,WS-2"}, {"ws-1", -1, "WS-2"}, {"WS-2", 5, ""}, {"WS-3", 0, "WS-3"}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.host);
        MoveToDepartment(QLatin1String(m.host), m.department);
        // Department 0 is Lab; its host list is compared after each move.
        EXPECT_EQ(InventoryConfigUnit::Departments().Get(0)->Hosts.join(QLatin1Char(',')), QLatin1String(m.lab));
    }
    // The move is in the settings file at once.
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory.ini")).contains("Hosts"));
}

TEST_F(WindowModelTest, SaveChangesAsksOnceAndNoSavesNothing)
{
    // Two records are marked modified, one of them with a changed user name to look for in its
    // file.
    record("WS-1")->Inventory->UserName = QStringLiteral("changed");
    record("WS-1")->Modified = true;
    record("WS-3")->Modified = true;
    EXPECT_TRUE(AnyModified());
    host.Answers = {false};
    // Answering No returns false, keeps the flag and writes nothing.
    EXPECT_FALSE(SaveChanges(true));
    EXPECT_TRUE(record("WS-1")->Modified);
    EXPECT_FALSE(fileBytes(QStringLiteral("Inventory/WS-1.ini")).contains("changed"));
    host.Answers = {true};
    EXPECT_TRUE(SaveChanges(true));
    // Each SaveChanges call asks once, covering both modified records together.
    EXPECT_EQ(host.Calls, (QStringList{QStringLiteral("YesNo: Save changes?"), QStringLiteral("YesNo: Save changes?")}));
    EXPECT_FALSE(AnyModified());
    // Answering Yes writes the change and clears every flag.
    EXPECT_TRUE(fileBytes(QStringLiteral("Inventory/WS-1.ini")).contains("changed"));
}

TEST_F(WindowModelTest, ClearHistoryMarksTheRecord)
{
    TInventoryData *ws1 = record("WS-1");
    // The fixture gives WS-1 one history event.
    ASSERT_EQ(ws1->History.Count(), 1);
    ClearHistory(*ws1);
    EXPECT_EQ(ws1->History.Count(), 0);
    // Clearing the history counts as a change to the record.
    EXPECT_TRUE(ws1->Modified);
}

// The edits by hand change the record and mark it; an entry out of range
// changes nothing.
TEST_F(WindowModelTest, HandEditsChangeAndMarkTheRecord)
{
    // The records are loaded first, so record() finds WS-3.
    InventoryDataUnit::LoadInventoryDatas();
    TInventoryData *ws3 = record("WS-3");
    ASSERT_NE(ws3, nullptr);
    // The Net class receives the added device.
    TDeviceClass *net = DeviceClassUnit::FindDeviceClass(QStringLiteral("Net"));
    const auto users = [](const TInventoryData &d) { return d.Users.Count(); };
    const auto software = [](const TInventoryData &d) { return int(d.Inventory->Software.size()); };
    // Counts the devices across every class of the record.
    const auto devices = [](const TInventoryData &d) {
        int n = 0;
        for (const auto &c : d.Inventory->DeviceClasses)
            n += int(c->Devices.size());
        return n;
    };
    const struct {
        const char *name;
        std::function<bool(TInventoryData &)> edit;
        std::function<int(const TInventoryData &)> count;
        int delta;
    } cases[] = {
        {"user added", [](TInventoryData &d) { AddUser(d, QStringLiteral("kim")); return true; }, users, 1},
        {"user out of range", [](TInventoryData &d) { return DeleteUser(d, d.Users.Count()); }, users, 0},
        {"user deleted", [](TInventoryData &d) { return DeleteUser(d, 0); }, users, -1},
        {"program added", [](TInventoryData &d) { AddSoftware(d, QStringLiteral("Editor")); return true; }, software, 1},
        {"program deleted", [](TInventoryData &d) { return DeleteSoftware(d, 0); }, software, -1},
        {"program out of range", [](TInventoryData &d) { return DeleteSoftware(d, 99); }, software, 0},
        {"device added", [net](TInventoryData &d) { AddHardware(d, net, QStringLiteral("Spare NIC")); return true; },
         devices, 1},
        {"device deleted", [](TInventoryData &d) { return DeleteHardware(d, 0, 0); }, devices, -1},
        {"class out of range", [](TInventoryData &d) { return DeleteHardware(d, 5, -1); }, devices, 0},
        {"class deleted", [](TInventoryData &d) { return DeleteHardware(d, 0, -1); }, devices, -1},
    };
    // The cases run in order on the same record, so each one sees the counts left by the one
    // before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the flag first, so Modified shows whether this edit alone marked the
        // record.
        ws3->Modified = false;
        const int before = c.count(*ws3);
        const bool changed = c.edit(*ws3);
        // An edit reports a change exactly when the count moves; an index out of range, such as 99
        // or class 5, reports none.
        EXPECT_EQ(changed, c.delta != 0);
        EXPECT_EQ(ws3->Modified, changed);
        // DeleteHardware with device -1 removes the whole class; its delta of -1 means that class
        // 0 holds one device at that point.
        EXPECT_EQ(c.count(*ws3), before + c.delta);
    }
}

TEST_F(WindowModelTest, ImportMergesInventoryFiles)
{
    QTemporaryDir import;
    TInventory imported;
    imported.HostName = QStringLiteral("IMP-1");
    imported.UserName = QStringLiteral("zoe");
    QString text;
    // An inventory holding only a host name and a user name is saved to text and written as
    // IMP-1.ini.
    imported.SaveToText(text);
    ASSERT_TRUE(testutil::writeBytes(import.path() + QStringLiteral("/IMP-1.ini"), text.toUtf8()));
    // An unparsable .ini file and a valid inventory under a .txt name are written beside it.
    ASSERT_TRUE(testutil::writeBytes(import.path() + QStringLiteral("/junk.ini"), "junk"));
    ASSERT_TRUE(testutil::writeBytes(import.path() + QStringLiteral("/IMP-2.txt"), text.toUtf8()));
    // Only the parsed .ini file is imported, and the returned list names the hosts taken in.
    EXPECT_EQ(ImportFolder(import.path()), QStringList{QStringLiteral("IMP-1")});
    ASSERT_NE(record("IMP-1"), nullptr);
    EXPECT_EQ(record("IMP-1")->Inventory->UserName, QStringLiteral("zoe"));
    // The import creates both a record and a store file.
    EXPECT_TRUE(QFile::exists(storePath(QStringLiteral("IMP-1"))));

    QTemporaryDir nothing;
    // A folder with no inventory files imports nothing.
    EXPECT_TRUE(ImportFolder(nothing.path()).isEmpty());
}

TEST_F(WindowModelTest, ReportScope)
{
    const struct {
        bool whole;
        int department;
        const char *inReport;
    } cases[] = {{true, -1, "WS-1,WS-2,WS-3"}, {true, 0, "WS-1,WS-2,WS-3"}, {false, 0, "WS-1"}, {false, -1, "WS-2,WS-3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inReport);
        PrepareToReport(c.whole, c.department);
        QStringList in;
        for (TInventoryData *d : InventoryDataUnit::InventoryDatas()) {
            if (d->InReport)
                in << d->HostName();
        }
        // Sorted so the check does not depend on the order of the records.
        in.sort();
        EXPECT_EQ(in.join(QLatin1Char(',')), QLatin1String(c.inReport));
    }
}

TEST_F(WindowModelTest, LocalInventoryCollectedOnce)
{
    // The local computer is WS-2 in this fixture; the second call reuses its record instead of
    // collecting again.
    EXPECT_EQ(EnsureLocalInventory(), QStringLiteral("WS-2"));
    EXPECT_EQ(EnsureLocalInventory(), QStringLiteral("WS-2"));
    EXPECT_EQ(collections, 1);
    // Once its record is gone, this computer is collected again.
    ASSERT_TRUE(DeleteComputer(QStringLiteral("WS-2")));
    // With its record deleted, no local host name is known.
    EXPECT_TRUE(LocalHostName().isEmpty());
    EnsureLocalInventory();
    EXPECT_EQ(collections, 2);
}

} // namespace

namespace {

TEST_F(WindowModelTest, HistoryFilterOfAnEvent)
{
    const struct {
        quint8 type, source;
        THistoryFilterTarget::TKind kind;
        const char *name;
        int sourceFlag;
    } cases[] = {
        {ietAdded, istHardware, THistoryFilterTarget::tfName, "new", -1},
        {ietRemoved, istHardware, THistoryFilterTarget::tfName, "old", -1},
        {ietChanged, istHardware, THistoryFilterTarget::tfName, "old", -1},
        {ietChanged, istIPAddresses, THistoryFilterTarget::tfSource, "", istIPAddresses},
        {ietChanged, istDiskSpace, THistoryFilterTarget::tfSource, "", istDiskSpace},
        {ietAdded, istSoftware, THistoryFilterTarget::tfNone, "", -1},
    };
    // A hardware event filters by device name: the new value when added, the old value when
    // removed or changed. An IP address or disk space change filters by its source. An added
    // program yields no filter.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.source));
        TInvEvent e;
        e.EventType = c.type;
        e.SourceType = c.source;
        e.OldValue = QStringLiteral("old");
        e.NewValue = QStringLiteral("new");
        const THistoryFilterTarget t = HistoryFilterOfEvent(e);
        EXPECT_EQ(t.Kind, c.kind);
        EXPECT_EQ(t.Name, QLatin1String(c.name));
        EXPECT_EQ(t.Source, c.sourceFlag);
    }
}

TEST_F(WindowModelTest, HistoryFiltersSetAndCleared)
{
    TDeviceClass *net = DeviceClassUnit::FindDeviceClass(QStringLiteral("Net"));
    THistoryFilterTarget cls;
    cls.Kind = THistoryFilterTarget::tfClass;
    cls.DeviceClass = net;
    THistoryFilterTarget name;
    name.Kind = THistoryFilterTarget::tfName;
    name.Name = QStringLiteral("USB Stick");
    THistoryFilterTarget user;
    user.Kind = THistoryFilterTarget::tfSource;
    user.Source = istUserName;
    // Options is read through a reference, so each change below shows at once.
    const TInventoryOptions &o = InventoryConfigUnit::Options();
    // The exception list before the test, compared once the name has been removed again.
    const QStringList before = o.HWExceptions;

    // HistoryFilterSet reports the current state: the class is shown in history, the name is not
    // among the exceptions, and the user-name source is on.
    EXPECT_TRUE(HistoryFilterSet(cls));
    EXPECT_FALSE(HistoryFilterSet(name));
    EXPECT_TRUE(HistoryFilterSet(user));
    // The second argument is the value HistoryFilterSet reports afterwards: InHistory for a class,
    // membership of HWExceptions for a name, and the option flag for a source.
    SetHistoryFilter(cls, false);
    SetHistoryFilter(name, true);
    // Setting the name twice must add it only once.
    SetHistoryFilter(name, true);
    SetHistoryFilter(user, false);
    EXPECT_FALSE(net->InHistory);
    // Once, in order.
    EXPECT_EQ(o.HWExceptions.size(), before.size() + 1);
    EXPECT_TRUE(o.HWExceptions.contains(QStringLiteral("USB Stick")));
    EXPECT_TRUE(std::is_sorted(o.HWExceptions.begin(), o.HWExceptions.end(),
                               [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
    EXPECT_FALSE(o.HistoryUserName);
    // Only the user-name source was switched off; the Windows source stays on.
    EXPECT_TRUE(o.HistoryWindows);
    // Names are matched ignoring case.
    name.Name = QStringLiteral("usb stick");
    EXPECT_TRUE(HistoryFilterSet(name));
    SetHistoryFilter(name, false);
    // Clearing with a different case removes the entry, restoring the list exactly.
    EXPECT_EQ(o.HWExceptions, before);
    SetHistoryFilter(cls, true);
    EXPECT_TRUE(net->InHistory);
    // Nothing to filter: nothing changes.
    SetHistoryFilter(THistoryFilterTarget{}, true);
    EXPECT_FALSE(HistoryFilterSet(THistoryFilterTarget{}));
}

} // namespace

namespace {

TEST_F(WindowModelTest, TypedValuesKeptInTheirStoredForm)
{
    // Holds the type, the typed text, whether StoreTypedValue accepts it, and the stored value
    // afterwards; a rejected entry leaves "old".
    const struct {
        quint8 type;
        const char *typed;
        bool taken;
        const char *stored;
    } cases[] = {
        {icpString, " free text ", true, " free text "},
        {icpInteger, "42", true, "42"},
        {icpInteger, "1,234", true, "1234"},
        {icpInteger, "4x", false, "old"},
        {icpInteger, "", true, ""},
        {icpReal, "1,234.5", true, "1234.50"},
        {icpReal, "3.14159", true, "3.14"},
        {icpReal, "-2.5", true, "-2.50"},
        {icpReal, "abc", false, "old"},
        {icpList, "Floor 1", false, "old"},
        {icpDate, "5/6/24", false, "old"},
        {icpText, "two\nlines", false, "old"},
    };
    // "1,234" is stored as "1234", without the separator. Reals round to the precision of 2, so
    // "3.14159" becomes "3.14" and "-2.5" becomes "-2.50". List, date and text types are refused
    // here and keep "old".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        TICPEditor editor;
        editor.Type = c.type;
        // Precision gives the number of decimals of a real value.
        editor.Precision = 2;
        TICPValue value;
        value.Editor = &editor;
        value.Value = QStringLiteral("old");
        // The return value tells whether the text was taken.
        EXPECT_EQ(StoreTypedValue(value, QString::fromUtf8(c.typed)), c.taken);
        EXPECT_EQ(value.Value, QString::fromUtf8(c.stored));
    }
}

} // namespace
