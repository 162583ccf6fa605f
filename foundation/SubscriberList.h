#pragma once
// An event that several units listen to (a device's state changed: the
// notifications, publishing and the share watcher all want it). Publishing
// calls every subscriber in subscription order. A subscriber may subscribe
// or unsubscribe anyone, itself included, while it is being called: one
// unsubscribed before its turn is not called, one subscribed during the
// round waits for the next. Main thread only, like the objects it reports.
//
// The program subscribes through a TSubscription, which registers itself
// with the joins (Join.h) under its name and installer, so that the wiring
// guard sees a subscription left out as it sees a join left out.
#include "Join.h"

#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class... Args>
class TSubscriberList {
public:
    using TCallback = std::function<void(Args...)>;
    // Names one subscription; never 0, never handed out twice.
    using TToken = quint64;

    TToken Subscribe(TCallback callback)
    {
        entries_.push_back({++lastToken_, std::make_shared<const TCallback>(std::move(callback))});
        return lastToken_;
    }
    // An unknown or already removed token is ignored.
    void Unsubscribe(TToken token)
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].token != token)
                continue;
            if (depth_ > 0) {
                // Erasing would shift the entries a running Publish walks.
                entries_[i].callback.reset();
                pendingErase_ = true;
            } else {
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
            }
            return;
        }
    }

    void Publish(Args... args)
    {
        ++depth_;
        const size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            // A copy: the callback may unsubscribe itself, and subscribing
            // may move the entries.
            const std::shared_ptr<const TCallback> callback = entries_[i].callback;
            if (callback && *callback)
                (*callback)(args...);
        }
        if (--depth_ == 0 && pendingErase_) {
            std::erase_if(entries_, [](const TEntry &e) { return !e.callback; });
            pendingErase_ = false;
        }
    }

private:
    struct TEntry {
        TToken token;
        std::shared_ptr<const TCallback> callback; // null once unsubscribed
    };

    std::vector<TEntry> entries_;
    TToken lastToken_ = 0;
    int depth_ = 0;
    bool pendingErase_ = false;
};

// One subscription to one list, declared as a join is:
//
//     TSubscription<TDevice *> g_process{"MapHooks::StateChanged/NotificationUnit::Process", TJoinBy::Core,
//                                        MapHooks::StateChanged};
//     g_process.Subscribe([](TDevice *d) { NotificationUnit::Process(d); });
//
// It counts as installed while it is subscribed. Subscribing again replaces
// the callback. Its end does not unsubscribe: a subscription of a file's
// own may outlive the list at the program's exit, so its installer
// unsubscribes it as it undoes its other joins.
template <class... Args>
class TSubscription final : public TJoinBase {
public:
    using TList = TSubscriberList<Args...>;
    TSubscription(const char *name, TJoinBy by, TList &(*list)(), const char *owner = nullptr)
        : TJoinBase(name, by, owner), list_(list)
    {
    }
    void Subscribe(typename TList::TCallback callback)
    {
        Unsubscribe();
        token_.store(list_().Subscribe(std::move(callback)));
    }
    void Unsubscribe()
    {
        if (const quint64 token = token_.exchange(0))
            list_().Unsubscribe(token);
    }
    bool Installed() const override { return token_.load() != 0; }

private:
    TList &(*list_)();
    // Read by the registry from any thread.
    std::atomic<quint64> token_{0};
};
