// The owned list the model's lists are built on.
#include "OwnedList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the items alive, so that a test sees what the list freed.
struct TItem {
    explicit TItem(int key, char tag = ' ') : Key(key), Tag(tag) { ++alive; }
    ~TItem() { --alive; }
    int Key;
    char Tag;
    static inline int alive = 0;
};

std::unique_ptr<TItem> item(int key, char tag = ' ') { return std::make_unique<TItem>(key, tag); }

std::string tags(const TOwnedList<TItem> &list)
{
    std::string out;
    for (const TItem *i : list)
        out += i->Tag;
    return out;
}

TEST(OwnedList, PositionsOutsideTheListAreHarmless)
{
    TOwnedList<TItem> list;
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list.Take(0), nullptr);
    EXPECT_EQ(list.Add(nullptr), nullptr);
    EXPECT_EQ(list.Insert(0, nullptr), nullptr);
    EXPECT_EQ(list.Count(), 0);
    TItem *a = list.Add(item(1, 'a'));
    list.Add(item(2, 'b'));
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(list.Get(index), nullptr);
        EXPECT_EQ(list.Take(index), nullptr);
        list.Delete(index);
        list.Exchange(0, index);
        list.Exchange(index, 1);
        EXPECT_EQ(tags(list), "ab");
    }
    TItem stranger(9);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    EXPECT_EQ(list.IndexOf(a), 0);
}

TEST(OwnedList, ItemsKeepTheirAddressAndOwnership)
{
    TItem::alive = 0;
    {
        TOwnedList<TItem> list;
        TItem *b = list.Add(item(2, 'b'));
        EXPECT_EQ(list.Insert(-5, item(1, 'a'))->Tag, 'a'); // clamped to the front
        list.Insert(99, item(4, 'd'));                     // and to the end
        list.Insert(2, item(3, 'c'));
        EXPECT_EQ(tags(list), "abcd");
        // Pointers handed out stay valid while other items come and go.
        for (int i = 0; i < 100; ++i)
            list.Insert(0, item(0, 'x'));
        for (int i = 0; i < 100; ++i)
            list.Delete(0);
        EXPECT_EQ(b->Tag, 'b');
        EXPECT_EQ(list.IndexOf(b), 1);
        EXPECT_EQ(TItem::alive, 4);

        list.Exchange(0, 3);
        EXPECT_EQ(tags(list), "dbca");
        std::unique_ptr<TItem> taken = list.Take(1);
        EXPECT_EQ(taken.get(), b);
        EXPECT_EQ(tags(list), "dca");
        EXPECT_EQ(TItem::alive, 4); // taken, not freed

        std::vector<std::unique_ptr<TItem>> all = list.TakeAll();
        EXPECT_EQ(list.Count(), 0);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[2]->Tag, 'a');
        list.Add(std::move(all[0]));
        all.clear();
        EXPECT_EQ(TItem::alive, 2);
    }
    EXPECT_EQ(TItem::alive, 0);
}

TEST(OwnedList, SortedSearch)
{
    TOwnedList<TItem> list;
    const auto key = [](const TItem &i) { return i.Key; };
    EXPECT_EQ(list.FindSorted(1, key), nullptr);
    const std::pair<int, char> input[] = {{5, 'p'}, {3, 'q'}, {5, 'r'}, {1, 's'}, {3, 't'}};
    for (auto [k, tag] : input)
        list.Add(item(k, tag));
    list.StableSort([](const TItem &a, const TItem &b) { return a.Key < b.Key; });
    EXPECT_EQ(tags(list), "sqtpr"); // equal keys keep their order

    struct Case {
        int key;
        char found; // 0 none
    };
    // Before the first, between, after the last; equal keys give the first.
    const Case cases[] = {{0, 0}, {1, 's'}, {2, 0}, {3, 'q'}, {4, 0}, {5, 'p'}, {6, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const TItem *found = list.FindSorted(c.key, key);
        EXPECT_EQ(found ? found->Tag : 0, c.found);
    }
}

} // namespace
