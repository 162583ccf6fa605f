/*
 * Tests TGroups, the list of device types, built fresh in each test. It covers lookup by ID, which
 * works only after Sort; AddGroup, which finds an existing type by its exact name or creates one
 * with a new ID and image paths taken from the picture name; and plug-in lookup through a
 * callback. It also covers how IDs read from storage move the next-ID counter without letting it
 * wrap past INT_MAX, and how Assign copies a type's stored fields.
 */
#include "GroupUnit.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// An installed plug-in with a given file name, so the lookup callback can hand it back by an exact
// match on file.
class FakePlugin : public IPluginInfo {
public:
    explicit FakePlugin(QString file) : file(std::move(file)) {}
    QString PluginFileName() const override { return file; }
    QString PluginName() const override { return QStringLiteral("fake"); }
    QString file;
};

// An empty name leaves Name at the TGroup default.
std::unique_ptr<TGroup> groupWithID(int id, const QString &name = {})
{
    auto g = std::make_unique<TGroup>();
    g->ID = id;
    if (!name.isEmpty())
        g->Name = name;
    return g;
}

} // namespace

TEST(GroupTest, FindBySortedIDs)
{
    TGroups empty;
    EXPECT_EQ(empty.Find(1), nullptr);

    TGroups groups;
    // Added out of order: Find relies on Sort.
    for (int id : {9, 1, 4})
        groups.Add(groupWithID(id));
    groups.Sort();
    ASSERT_EQ(groups.Count(), 3);
    EXPECT_EQ(groups.Get(0)->ID, 1);
    EXPECT_EQ(groups.Get(2)->ID, 9);
    struct Row {
        int id;
        bool found;
    };
    // Present IDs at both ends and in the middle, a gap, the neighbours just outside the range and
    // the int extremes: an absent ID gives null, never a wrong type.
    for (const Row &r : {Row{1, true}, Row{4, true}, Row{9, true}, Row{5, false}, Row{0, false},
                         Row{10, false}, Row{-1, false}, Row{INT_MIN, false}, Row{INT_MAX, false}}) {
        TGroup *g = groups.Find(r.id);
        EXPECT_EQ(g != nullptr, r.found) << r.id;
        if (g) {
            EXPECT_EQ(g->ID, r.id);
        }
    }
    // Get with an index outside 0..Count()-1 gives null instead of failing.
    EXPECT_EQ(groups.Get(3), nullptr);
    EXPECT_EQ(groups.Get(-1), nullptr);
}

TEST(GroupTest, AddGroupReturnsExistingByExactName)
{
    TGroups groups;
    // On an empty list the first type takes ID 1 and the counter moves to 2. The picture name
    // "Router" becomes Images\Off\Router.gif for the main image and Images\On\Router.gif for the
    // ping image.
    TGroup *router = groups.AddGroup(QStringLiteral("Router"), QStringLiteral("Router"), 2, {}, false);
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->ID, 1);
    EXPECT_EQ(groups.NextGroupID, 2);
    EXPECT_EQ(router->MainImage, QStringLiteral("Images\\Off\\Router.gif"));
    EXPECT_EQ(router->PingImage, QStringLiteral("Images\\On\\Router.gif"));

    // Same name: the same type, nothing new handed out.
    EXPECT_EQ(groups.AddGroup(QStringLiteral("Router"), QStringLiteral("Other"), 0, {}, true), router);
    // The second call's arguments are ignored: the type found keeps poll mode 2 and MapFile false.
    EXPECT_EQ(groups.NextGroupID, 2);
    EXPECT_EQ(router->PollMode, 2);
    EXPECT_FALSE(router->MapFile);

    // Letter case counts: a new type.
    TGroup *lower = groups.AddGroup(QStringLiteral("router"), QStringLiteral("Router"), 1, {}, true);
    EXPECT_NE(lower, router);
    EXPECT_EQ(lower->ID, 2);
    EXPECT_EQ(lower->PollMode, 1);
    EXPECT_TRUE(lower->MapFile);
    EXPECT_EQ(groups.Count(), 2);
}

TEST(GroupTest, AddGroupResolvesPluginFolderAndFile)
{
    FakePlugin connect(QStringLiteral("Connect\\Connect.so"));
    QStringList asked;
    // Records every name asked for, so the test can show that only a type with a plug-in folder
    // triggers a lookup. The folder "Connect" is asked for as Connect\Connect.so.
    const TFindPluginFunc find = [&](const QString &name) -> IPluginInfo * {
        asked << name;
        return name == connect.file ? &connect : nullptr;
    };
    TGroups groups;
    TGroup *web = groups.AddGroup(QStringLiteral("Web"), QStringLiteral("Web"), 2,
                                  QStringLiteral("Connect"), false, find);
    TGroup *folder = groups.AddGroup(QStringLiteral("Folder"), QStringLiteral("Folder"), 2,
                                     QStringLiteral("FolderExist"), false, find);
    TGroup *plain = groups.AddGroup(QStringLiteral("Plain"), QStringLiteral("Plain"), 2, {}, false, find);
    EXPECT_EQ(asked, QStringList({QStringLiteral("Connect\\Connect.so"),
                                  QStringLiteral("FolderExist\\FolderExist.so")}));
    EXPECT_EQ(web->Plugin, &connect);
    EXPECT_EQ(web->PluginFileName(), QStringLiteral("Connect\\Connect.so"));
    // A plug-in that is not installed leaves the type on the built-in probe.
    EXPECT_EQ(folder->Plugin, nullptr);
    EXPECT_TRUE(folder->PluginFileName().isEmpty());
    EXPECT_TRUE(plain->PluginFileName().isEmpty());
}

TEST(GroupTest, NextGroupIDFollowsIDsReadAndStopsAtTheLargest)
{
    TGroups groups;
    // NoteID keeps the counter one past the largest ID seen, so 5, 9 and 2 leave it at 10.
    // NewGroupID returns the counter and then advances it.
    for (int id : {5, 9, 2}) {
        groups.NoteID(id);
        groups.Add(groupWithID(id));
    }
    groups.Sort();
    EXPECT_EQ(groups.NextGroupID, 10);
    EXPECT_EQ(groups.NewGroupID(), 10);
    EXPECT_EQ(groups.NextGroupID, 11);

    // A type stored with the largest ID must not make the counter wrap
    // into negative IDs; gaps are reused from the bottom instead.
    TGroups full;
    for (int id : {1, 2, 4, INT_MAX}) {
        full.NoteID(id);
        full.Add(groupWithID(id));
    }
    // With INT_MAX noted, the counter stops there. NewGroupID returns the lowest unused ID (3)
    // without reserving it and without moving the counter. So AddGroup takes 3, and the next
    // AddGroup skips to 5.
    EXPECT_EQ(full.NextGroupID, INT_MAX);
    EXPECT_EQ(full.NewGroupID(), 3);
    EXPECT_EQ(full.NextGroupID, INT_MAX);
    TGroup *added = full.AddGroup(QStringLiteral("More"), QStringLiteral("More"), 2, {}, false);
    EXPECT_EQ(added->ID, 3);
    EXPECT_EQ(full.AddGroup(QStringLiteral("Again"), QStringLiteral("A"), 2, {}, false)->ID, 5);
}

TEST(GroupTest, AssignCopiesEveryStoredField)
{
    FakePlugin plugin(QStringLiteral("P\\P.so"));
    TGroup source;
    source.ID = 7;
    // A non-ASCII name checks that the text survives the copy; GetComment reads it back.
    source.Name = QStringLiteral("Müller");
    source.PollMode = 1;
    source.SetPlugin(&plugin);
    source.Right = true;
    source.MapFile = true;
    source.Scan = false;
    source.ShowHints = false;
    source.UseInInventoryControl = false;
    source.SetMainImageFileName(QStringLiteral("a.gif"));
    source.SetPingImageFileName(QStringLiteral("b.gif"));
    source.ExtCmd = QStringLiteral("Ping");
    TGroup copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ID, 7);
    EXPECT_EQ(copy.GetComment(), QStringLiteral("Müller"));
    EXPECT_EQ(copy.PollMode, 1);
    EXPECT_EQ(copy.Plugin, &plugin);
    EXPECT_TRUE(copy.Right && copy.MapFile);
    EXPECT_FALSE(copy.Scan || copy.ShowHints || copy.UseInInventoryControl);
    EXPECT_EQ(copy.MainImage, QStringLiteral("a.gif"));
    EXPECT_EQ(copy.PingImage, QStringLiteral("b.gif"));
    EXPECT_EQ(copy.ExtCmd, QStringLiteral("Ping"));
}
