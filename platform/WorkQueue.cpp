#include "WorkQueue.h"

namespace WorkQueueInternal {

namespace {
// Set once the disposer has ended at exit: what is let go later is freed
// where it is let go. Constant-initialised, so it outlives every static.
constinit std::atomic<bool> g_gone{false};

// Frees what waits at exit before it says it is gone.
struct TDisposer {
    TWorker Worker;
    ~TDisposer()
    {
        Worker.Close();
        g_gone = true;
    }
};
} // namespace

TWorker *Disposer()
{
    if (g_gone)
        return nullptr;
    static TDisposer disposer;
    return &disposer.Worker;
}

} // namespace WorkQueueInternal
