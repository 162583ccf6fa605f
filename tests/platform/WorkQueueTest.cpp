#include "WorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Says on which thread it went.
struct TWitness {
    std::promise<std::thread::id> *Freed;
    ~TWitness()
    {
        if (Freed)
            Freed->set_value(std::this_thread::get_id());
    }
};

} // namespace

TEST(WorkQueue, TakesInOrderWaitsUntilTheMomentAndDrainsAfterClose)
{
    TWorkQueue<int> queue;
    EXPECT_TRUE(queue.Push(1));
    EXPECT_FALSE(queue.Push(2));
    int item = 0;
    ASSERT_TRUE(queue.Take(item));
    EXPECT_EQ(item, 1);
    ASSERT_TRUE(queue.TryTake(item));
    EXPECT_EQ(item, 2);
    EXPECT_FALSE(queue.TryTake(item));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.Take(item, before + 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 30ms);

    // A taker waiting for ever is woken by the close; what waited is still
    // taken first.
    queue.Push(3);
    queue.Close();
    ASSERT_TRUE(queue.Take(item));
    EXPECT_EQ(item, 3);
    EXPECT_FALSE(queue.Take(item));
    std::thread taker([&] { EXPECT_FALSE(queue.Take(item)); });
    taker.join();
    queue.Reopen();
    queue.Push(4);
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(queue.TakeAll().size(), 1u);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(WorkQueue, WorkerRunsInOrderAndCloseRunsWhatMustRunButDropsTheRest)
{
    TWorker worker;
    std::mutex lock;
    std::vector<int> ran;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The first task holds the worker so that the others wait at the close.
    worker.Post([&, released] {
        released.wait();
        std::lock_guard guard(lock);
        ran.push_back(0);
    });
    for (int i = 1; i <= 4; ++i) {
        worker.Post([&, i] {
            std::lock_guard guard(lock);
            ran.push_back(i);
        }, i % 2 ? TWorker::TAtClose::Run : TWorker::TAtClose::Drop);
    }
    // A dropped task is let go all the same: what it holds is not lost.
    auto held = std::make_shared<int>(7);
    worker.Post([held] {}, TWorker::TAtClose::Drop);
    std::thread closer([&] { worker.Close(); });
    // Once the worker closes, a task to drop is dropped as it comes.
    for (;;) {
        auto probe = std::make_shared<int>(0);
        worker.Post([probe] {}, TWorker::TAtClose::Drop);
        if (probe.use_count() == 1)
            break;
        std::this_thread::sleep_for(1ms);
    }
    release.set_value();
    closer.join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(held.use_count(), 1);

    // Posted after the close, the worker starts again.
    std::promise<void> again;
    worker.Post([&] { again.set_value(); });
    EXPECT_EQ(again.get_future().wait_for(10s), std::future_status::ready);
}

TEST(WorkQueue, ATaskMayOwnWhatCannotBeCopiedAndIsFreedOnTheWorker)
{
    TWorker worker;
    std::promise<std::thread::id> freed;
    auto witness = std::unique_ptr<TWitness>(new TWitness{&freed});
    std::promise<std::thread::id> ranOn;
    worker.Post([w = std::move(witness), &ranOn] { ranOn.set_value(std::this_thread::get_id()); });
    const std::thread::id workerThread = ranOn.get_future().get();
    EXPECT_NE(workerThread, std::this_thread::get_id());
    auto gone = freed.get_future();
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(gone.get(), workerThread);
}

TEST(WorkQueue, FreeLaterFreesOffTheCallersThread)
{
    std::promise<std::thread::id> freed;
    std::vector<std::unique_ptr<TWitness>> large;
    large.push_back(std::unique_ptr<TWitness>(new TWitness{&freed}));
    FreeLater(std::move(large));
    auto gone = freed.get_future();
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
    EXPECT_NE(gone.get(), std::this_thread::get_id());
}
