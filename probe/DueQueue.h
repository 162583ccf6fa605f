#pragma once
// Work that has to start a little later, run by the main thread's event loop.
// The probe cycle gives every request a start delay and every plug-in call a
// deadline; one heap behind one timer keeps thousands of them cheap, where a
// timer each would not be.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

// The pause before a probe or a background lookup starts, 50 to 149 ms, so
// that the work of one cycle does not fire at once.
int RandomDelayMs();

class TDueQueue : public QObject {
public:
    // The main thread's queue (created on first use, never destroyed, so work
    // queued at exit finds it).
    static TDueQueue &Instance();

    // Runs work on the main thread once delayMs have passed; entries due at
    // the same time run in the order they were added. Main thread only.
    void At(int delayMs, std::function<void()> work);
    // Entries not yet run.
    size_t Count() const { return entries_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point Due;
        uint64_t Order;
        std::function<void()> Work;
    };
    struct Later {
        bool operator()(const Entry &a, const Entry &b) const
        {
            return a.Due != b.Due ? a.Due > b.Due : a.Order > b.Order;
        }
    };

    TDueQueue();
    void runDue();
    void arm();

    QTimer timer_;
    std::priority_queue<Entry, std::vector<Entry>, Later> entries_;
    uint64_t order_ = 0;
};
