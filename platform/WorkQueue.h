#pragma once
// A queue between threads and a worker that runs posted tasks: the store's
// threads (merging received texts, reading store files ahead, writing
// computer pages, feeding the database export) are built on them, and large
// objects are freed through FreeLater. Work that must not hold the main
// thread goes this way.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// A queue between threads: items are taken in the order they were put.
// Once closed, what waits is still taken, then Take says so.
template <class T>
class TWorkQueue {
public:
    using TClock = std::chrono::steady_clock;

    TWorkQueue() = default;
    TWorkQueue(const TWorkQueue &) = delete;
    TWorkQueue &operator=(const TWorkQueue &) = delete;

    // True when nothing waited before it.
    bool Push(T item)
    {
        bool first = false;
        {
            std::lock_guard guard(lock_);
            first = items_.empty();
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return first;
    }

    // Waits for an item until the moment; false when none came in time, or
    // the queue is closed and empty.
    bool Take(T &item, TClock::time_point until = TClock::time_point::max())
    {
        std::unique_lock guard(lock_);
        const auto ready = [this] { return closed_ || !items_.empty(); };
        if (until == TClock::time_point::max())
            ready_.wait(guard, ready);
        else if (!ready_.wait_until(guard, until, ready))
            return false;
        if (items_.empty())
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        return true;
    }

    bool TryTake(T &item) { return Take(item, TClock::time_point::min()); }

    // Every item waiting, now; the queue is left empty.
    std::deque<T> TakeAll()
    {
        std::lock_guard guard(lock_);
        return std::exchange(items_, {});
    }

    size_t Size() const
    {
        std::lock_guard guard(lock_);
        return items_.size();
    }

    // Wakes every taker; Take says false once nothing is left.
    void Close()
    {
        {
            std::lock_guard guard(lock_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    void Reopen()
    {
        std::lock_guard guard(lock_);
        closed_ = false;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

// A task that may own what cannot be copied (a snapshot, a page).
class TWorkTask {
public:
    TWorkTask() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TWorkTask>>>
    TWorkTask(F &&f) : call_(std::make_unique<TCall<std::decay_t<F>>>(std::forward<F>(f)))
    {
    }
    TWorkTask(TWorkTask &&) noexcept = default;
    TWorkTask &operator=(TWorkTask &&) noexcept = default;

    void operator()() { call_->Run(); }

private:
    struct TBase {
        virtual ~TBase() = default;
        virtual void Run() = 0;
    };
    template <class F>
    struct TCall final : TBase {
        explicit TCall(F &&f) : Fn(std::move(f)) {}
        explicit TCall(const F &f) : Fn(f) {}
        void Run() override { Fn(); }
        F Fn;
    };
    std::unique_ptr<TBase> call_;
};

// Threads that run posted tasks in the order they were posted (with more
// than one thread, started in that order). The threads start with the first
// task; Close runs what waits and joins them, and a task posted after
// starts them again. A task is let go on the worker before the next is
// taken, so that what it holds is freed there.
class TWorker {
public:
    // What Close does with a task still waiting.
    enum class TAtClose { Run, Drop };

    explicit TWorker(int threads = 1) : count_(threads) {}
    TWorker(const TWorker &) = delete;
    TWorker &operator=(const TWorker &) = delete;
    ~TWorker() { Close(); }

    // Any thread. A task to be dropped that comes while the worker closes
    // is dropped at once.
    void Post(TWorkTask task, TAtClose atClose = TAtClose::Run)
    {
        if (closing_ && atClose == TAtClose::Drop)
            return;
        queue_.Push({std::move(task), atClose});
        if (closing_ || started_.load())
            return;
        std::lock_guard guard(threadsLock_);
        if (threads_.empty() && !closing_)
            startLocked();
    }

    // Tasks waiting, not those running.
    size_t Waiting() const { return queue_.Size(); }

    // Runs what waits (but the tasks to drop), then ends the threads. Not
    // from a task.
    void Close()
    {
        std::lock_guard closing(closeLock_);
        std::vector<std::thread> threads;
        {
            std::lock_guard guard(threadsLock_);
            threads.swap(threads_);
            closing_ = true;
        }
        queue_.Close();
        for (std::thread &thread : threads)
            thread.join();
        // What came after the threads ended runs here.
        TItem item;
        while (queue_.TryTake(item)) {
            if (item.AtClose == TAtClose::Run)
                item.Task();
            item = {};
        }
        queue_.Reopen();
        std::lock_guard guard(threadsLock_);
        started_ = false;
        closing_ = false;
        // A task posted while the threads ended started none.
        if (queue_.Size() > 0)
            startLocked();
    }

private:
    struct TItem {
        TWorkTask Task;
        TAtClose AtClose = TAtClose::Run;
    };

    // Thread lock held.
    void startLocked()
    {
        for (int i = 0; i < count_; ++i)
            threads_.emplace_back([this] { run(); });
        started_ = true;
    }

    void run()
    {
        TItem item;
        while (queue_.Take(item)) {
            if (!closing_ || item.AtClose == TAtClose::Run)
                item.Task();
            item = {};
        }
    }

    const int count_;
    TWorkQueue<TItem> queue_;
    std::mutex closeLock_;
    std::mutex threadsLock_;
    std::vector<std::thread> threads_;
    std::atomic<bool> started_{false};
    std::atomic<bool> closing_{false};
};

namespace WorkQueueInternal {
// The program's one worker for freeing; null once it has ended at exit.
TWorker *Disposer();
} // namespace WorkQueueInternal

// Large objects (snapshots of tens of thousands of programs, texts of
// megabytes, pages) are freed here, off the thread that let them go: a
// free that takes long must not hold the main thread or a lock.
template <class T>
void FreeLater(T &&object)
{
    static_assert(!std::is_lvalue_reference_v<T>, "FreeLater takes what is given up");
    if (TWorker *disposer = WorkQueueInternal::Disposer())
        disposer->Post([held = std::move(object)] {});
}
