/*
 * Frees the inventory records that are let go on a thread of its own, so the main thread is not
 * held while they are destroyed. disposeRecords passes each batch to the one disposer, which
 * queues it under the lock, starts the thread on the first batch that is not empty, and wakes it.
 * The thread swaps the queue out and frees it with the lock released. At the program's end the
 * destructor asks the thread to stop and waits for it.
 */
#include "InventoryDataUnit.h"
#include "InventoryStoreInternal.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records let go are freed here: a computer of tens of thousands of
// programs is as many texts, which would hold the main thread.
class TDisposer {
public:
    ~TDisposer()
    {
        {
            std::lock_guard guard(lock_);
            // No batch ever came, so no thread runs and there is nothing to stop or join.
            if (!thread_.joinable())
                return;
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void Dispose(std::vector<std::unique_ptr<TInventoryData>> records)
    {
        if (records.empty())
            return;
        std::lock_guard guard(lock_);
        for (auto &record : records)
            records_.push_back(std::move(record));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            // A stop with records still queued frees them first; the thread returns only once the
            // queue is empty.
            wake_.wait(guard, [this] { return stop_ || !records_.empty(); });
            if (records_.empty())
                return;
            std::vector<std::unique_ptr<TInventoryData>> going;
            going.swap(records_);
            // Released while freeing, so Dispose can queue more records meanwhile.
            guard.unlock();
            going.clear();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<TInventoryData>> records_;
    bool stop_ = false;
    std::thread thread_;
};

TDisposer &disposer()
{
    static TDisposer d;
    return d;
}

} // namespace

namespace StoreInternal {

void disposeRecords(std::vector<std::unique_ptr<TInventoryData>> records)
{
    disposer().Dispose(std::move(records));
}

} // namespace StoreInternal
