#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
// One bit per signal number that arrived; set in the handler, which only
// lock-free atomics may touch.
std::atomic<std::uint64_t> g_arrived{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

void OnSignal(int sig)
{
    const int saved = errno;
    if (sig > 0 && sig < 64)
        g_arrived.fetch_or(std::uint64_t{1} << sig);
    const unsigned char byte = static_cast<unsigned char>(sig);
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

bool TSignalWatcher::Watch(std::initializer_list<int> sigs)
{
    if (g_signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : sigs) {
        if (::sigaction(sig, &sa, nullptr) != 0)
            return false;
        watched_ << sig;
    }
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
