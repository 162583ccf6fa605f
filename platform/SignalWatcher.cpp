/*
 * Routes process signals through one process-wide socket pair: OnSignal, installed by Catch, sets
 * the signal's bit in g_arrived and writes its number as one byte into the pair. Watch adds a
 * QSocketNotifier on the read end whose drain emits Signalled per byte; Release instead restores
 * the saved actions and re-raises the bytes waiting. All watchers share these globals.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Made by the first Catch; the handler writes to [1], drain and Release read [0].
int g_signalPipe[2] = {-1, -1};
// One bit per signal number that arrived; set in the handler, which only
// lock-free atomics may touch.
std::atomic<std::uint64_t> g_arrived{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// The actions the signals had before they were first caught.
struct sigaction g_before[NSIG];
bool g_caught[NSIG] = {};

void OnSignal(int sig)
{
    // write can change errno under the code the signal interrupted.
    const int saved = errno;
    if (sig > 0 && sig < 64)
        g_arrived.fetch_or(std::uint64_t{1} << sig);
    const unsigned char byte = static_cast<unsigned char>(sig);
    // The socket is non-blocking, so when it is full the byte is dropped rather than blocking the
    // handler; the bit above still records the signal.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TSignalWatcher::TSignalWatcher(QObject *parent) : QObject(parent) {}

TSignalWatcher::~TSignalWatcher()
{
    for (int sig : watched_)
        std::signal(sig, SIG_DFL);
}

bool TSignalWatcher::Catch(std::initializer_list<int> sigs)
{
    if (g_signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : sigs) {
        // The earlier action is saved only on the first catch, so a second Catch does not save
        // OnSignal as the action to restore.
        if (sig <= 0 || sig >= NSIG || ::sigaction(sig, &sa, g_caught[sig] ? nullptr : &g_before[sig]) != 0)
            return false;
        g_caught[sig] = true;
    }
    return true;
}

void TSignalWatcher::Release(std::initializer_list<int> sigs)
{
    for (int sig : sigs) {
        if (sig > 0 && sig < NSIG && g_caught[sig]) {
            ::sigaction(sig, &g_before[sig], nullptr);
            g_caught[sig] = false;
        }
    }
    if (g_signalPipe[0] < 0)
        return;
    unsigned char byte = 0;
    // Reads stop at EAGAIN once the non-blocking socket is empty; each raise meets the action
    // restored above.
    while (::read(g_signalPipe[0], &byte, 1) == 1)
        ::raise(byte);
}

bool TSignalWatcher::Watch(std::initializer_list<int> sigs)
{
    if (!Catch(sigs))
        return false;
    for (int sig : sigs)
        watched_ << sig;
    // Signals caught before are in the pipe already: the notifier reports
    // them as soon as an event loop runs.
    if (!notifier_) {
        notifier_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TSignalWatcher::drain);
    }
    return true;
}

bool TSignalWatcher::Arrived(int sig)
{
    return sig > 0 && sig < 64 && (g_arrived.load() & (std::uint64_t{1} << sig)) != 0;
}

void TSignalWatcher::drain()
{
    unsigned char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1)
        emit Signalled(byte);
}
