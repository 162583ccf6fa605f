/*
 * Runs callbacks on the main thread at a due time, all behind one single-shot timer. At pushes an
 * entry onto a heap ordered by due time, then by insertion count. arm points the timer at the
 * earliest entry. On timeout, runDue runs every entry already due and arms again.
 */
#include "DueQueue.h"
#include "MainThread.h"

#include <QRandomGenerator>
#include <algorithm>

int RandomDelayMs()
{
    return 50 + int(QRandomGenerator::global()->bounded(100));
}

TDueQueue &TDueQueue::Instance()
{
    AssertMainThread();
    static auto *queue = new TDueQueue;
    return *queue;
}

TDueQueue::TDueQueue()
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runDue(); });
}

void TDueQueue::At(int delayMs, std::function<void()> work)
{
    AssertMainThread();
    entries_.push({Clock::now() + std::chrono::milliseconds(std::max(0, delayMs)), order_++, std::move(work)});
    arm();
}

void TDueQueue::runDue()
{
    const Clock::time_point now = Clock::now();
    while (!entries_.empty() && entries_.top().Due <= now) {
        // Popped before it runs: the work may add entries of its own.
        std::function<void()> work = std::move(const_cast<Entry &>(entries_.top()).Work);
        entries_.pop();
        work();
    }
    arm();
}

void TDueQueue::arm()
{
    if (entries_.empty()) {
        timer_.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(entries_.top().Due - Clock::now()).count();
    // The wait is clamped to 0 to one day so it fits an int. An overdue entry fires at once. A
    // wait longer than a day simply wakes, finds nothing due and rearms.
    const int ms = int(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
    // A running timer that fires sooner is left alone, since runDue rearms after it anyway.
    if (!timer_.isActive() || timer_.remainingTime() > ms)
        timer_.start(ms);
}
