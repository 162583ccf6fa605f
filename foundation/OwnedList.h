#pragma once
// The list shape the model uses wherever a list owns its items: positions
// are ints, a position outside the list gives nullptr instead of undefined
// behaviour, and items are handed out as raw pointers that stay valid until
// the item is deleted, whatever happens to the other items.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class TOwnedList {
    using TItems = std::vector<std::unique_ptr<T>>;

public:
    // Walks the items as raw pointers.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T *;
        using difference_type = std::ptrdiff_t;
        using pointer = T *const *;
        using reference = T *;

        const_iterator() = default;
        explicit const_iterator(typename TItems::const_iterator at) : at_(at) {}
        T *operator*() const { return at_->get(); }
        const_iterator &operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator &) const = default;

    private:
        typename TItems::const_iterator at_;
    };

    int Count() const { return static_cast<int>(items_.size()); }
    T *Get(int index) const { return inRange(index) ? items_[static_cast<size_t>(index)].get() : nullptr; }

    // Appends and returns the item; nullptr is not added.
    T *Add(std::unique_ptr<T> item)
    {
        if (!item)
            return nullptr;
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    // Inserts before index, which is clamped to the list.
    T *Insert(int index, std::unique_ptr<T> item)
    {
        if (!item)
            return nullptr;
        index = std::clamp(index, 0, Count());
        return items_.insert(items_.begin() + index, std::move(item))->get();
    }
    // Hands the item at index to the caller; nullptr outside the list.
    std::unique_ptr<T> Take(int index)
    {
        if (!inRange(index))
            return nullptr;
        std::unique_ptr<T> item = std::move(items_[static_cast<size_t>(index)]);
        items_.erase(items_.begin() + index);
        return item;
    }
    // Frees the item at index; nothing outside the list.
    void Delete(int index) { Take(index); }
    // Hands every item to the caller in list order and empties the list.
    TItems TakeAll() { return std::exchange(items_, {}); }
    void Clear() { items_.clear(); }

    int IndexOf(const T *item) const
    {
        for (int i = 0; i < Count(); ++i) {
            if (items_[static_cast<size_t>(i)].get() == item)
                return i;
        }
        return -1;
    }
    // Swaps two items; nothing when either is outside the list.
    void Exchange(int i, int j)
    {
        if (inRange(i) && inRange(j))
            std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
    }

    // Orders by less(const T &, const T &); equal items keep their order.
    template <class Less>
    void StableSort(Less less)
    {
        std::stable_sort(items_.begin(), items_.end(),
                         [&less](const std::unique_ptr<T> &a, const std::unique_ptr<T> &b) { return less(*a, *b); });
    }
    // Binary search in a list sorted ascending by keyOf(const T &); the
    // first item with that key, nullptr when none has it.
    template <class Key, class KeyOf>
    T *FindSorted(const Key &key, KeyOf keyOf) const
    {
        auto at = std::lower_bound(items_.begin(), items_.end(), key,
                                   [&keyOf](const std::unique_ptr<T> &item, const Key &k) { return keyOf(*item) < k; });
        return at != items_.end() && !(key < keyOf(**at)) ? at->get() : nullptr;
    }

    const_iterator begin() const { return const_iterator(items_.begin()); }
    const_iterator end() const { return const_iterator(items_.end()); }

private:
    bool inRange(int index) const { return index >= 0 && index < Count(); }

    TItems items_;
};
