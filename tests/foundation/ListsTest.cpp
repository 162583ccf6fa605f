// The owned list the model's lists are built on, and the subscriber list of
// events several units listen to.
#include "OwnedList.h"
#include "SubscriberList.h"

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

TEST(SubscriberList, EverySubscriberInOrderUntilUnsubscribed)
{
    TSubscriberList<int, const std::string &> list;
    std::vector<std::string> calls;
    const auto first = list.Subscribe([&](int n, const std::string &s) { calls.push_back("1:" + s + std::to_string(n)); });
    const auto second = list.Subscribe([&](int n, const std::string &s) { calls.push_back("2:" + s + std::to_string(n)); });
    EXPECT_NE(first, second);
    list.Publish(7, "x");
    EXPECT_EQ(calls, (std::vector<std::string>{"1:x7", "2:x7"}));

    calls.clear();
    list.Unsubscribe(first);
    list.Unsubscribe(first); // twice, and a token never handed out: ignored
    list.Unsubscribe(second + 100);
    list.Publish(8, "y");
    EXPECT_EQ(calls, (std::vector<std::string>{"2:y8"}));

    calls.clear();
    list.Unsubscribe(second);
    list.Publish(9, "z");
    EXPECT_TRUE(calls.empty());
    // Tokens are not reused: an old one cannot remove a new subscriber.
    const auto third = list.Subscribe([&](int, const std::string &) { calls.push_back("3"); });
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    list.Unsubscribe(first);
    list.Publish(0, "");
    EXPECT_EQ(calls, (std::vector<std::string>{"3"}));
}

TEST(SubscriberList, ChangesWhilePublishing)
{
    TSubscriberList<> list;
    std::string calls;
    TSubscriberList<>::TToken a = 0, c = 0, late = 0;
    // a removes itself, b removes c before c's turn and subscribes a newcomer.
    a = list.Subscribe([&] {
        calls += 'a';
        list.Unsubscribe(a);
    });
    list.Subscribe([&] {
        calls += 'b';
        list.Unsubscribe(c);
        if (!late)
            late = list.Subscribe([&] { calls += 'n'; });
    });
    c = list.Subscribe([&] { calls += 'c'; });
    list.Publish();
    EXPECT_EQ(calls, "ab"); // c was gone before its turn, the newcomer waits
    list.Publish();
    EXPECT_EQ(calls, "abbn");

    // A subscriber that publishes again: the inner round sees the removal
    // at once, the outer one goes on safely.
    TSubscriberList<int> nested;
    std::string order;
    TSubscriberList<int>::TToken x = 0, y = 0;
    x = nested.Subscribe([&](int depth) {
        order += "x" + std::to_string(depth);
        if (depth == 0) {
            nested.Unsubscribe(y);
            nested.Publish(1);
        }
    });
    y = nested.Subscribe([&](int depth) { order += "y" + std::to_string(depth); });
    nested.Publish(0);
    EXPECT_EQ(order, "x0x1");
    nested.Unsubscribe(x);
    nested.Publish(0);
    EXPECT_EQ(order, "x0x1");
}

} // namespace
