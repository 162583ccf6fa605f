#pragma once
// An event that several units listen to (a device's state changed: the
// notifications, publishing and the share watcher all want it). Publishing
// calls every subscriber in subscription order. A subscriber may subscribe
// or unsubscribe anyone, itself included, while it is being called: one
// unsubscribed before its turn is not called, one subscribed during the
// round waits for the next. Main thread only, like the objects it reports.
#include <QtGlobal>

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
