// Test plug-ins, one library per kind (built with FIXTURE_<KIND> defined),
// each exporting what its row of the plug-in tests needs and nothing more.
#include "probe_plugin.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

void put(char *buffer, const std::string &text)
{
    std::snprintf(buffer, PROBE_TEXT_BUF, "%s", text.c_str());
}

[[maybe_unused]] std::atomic<int> g_running{0};
[[maybe_unused]] std::atomic<int> g_peak{0};
[[maybe_unused]] std::atomic<int> g_calls{0};

} // namespace

extern "C" {

#ifndef FIXTURE_NOTITLE
PROBE_API void GetTitle(char *buf)
{
    put(buf, FIXTURE_TITLE);
}
#endif

#ifdef FIXTURE_FLAGS
PROBE_API void GetDescription(char *buf) { put(buf, "Every flag set"); }
PROBE_API PROBE_BOOL GetPortRequired(void) { return 1; }
PROBE_API uint16_t GetDefaultPort(void) { return 8080; }
PROBE_API PROBE_BOOL GetUserNameRequired(void) { return 1; }
PROBE_API PROBE_BOOL GetPasswordRequired(void) { return 1; }
PROBE_API PROBE_BOOL GetParamsRequired(void) { return 1; }
PROBE_API PROBE_BOOL GetSolveIP(void) { return 1; }
#endif

#if defined(FIXTURE_SERVICE) || defined(FIXTURE_BOTH)
// Says what it was called with; alive unless the address is "down".
PROBE_API PROBE_BOOL PingService(const char *address, char *status, char *, uint32_t port, const char *user,
                                 const char *password, const char *params, int32_t timeout_ms)
{
    put(status, std::string("service ") + address + " " + std::to_string(port) + " " + user + " " + password + " "
                    + params + " " + std::to_string(timeout_ms));
    return std::strcmp(address, "down") != 0;
}
#endif

#if defined(FIXTURE_BOTH) || defined(FIXTURE_NOTITLE) || defined(FIXTURE_FLAGS)
PROBE_API PROBE_BOOL PingAddress(const char *address, char *status, char *, int32_t timeout_ms)
{
    put(status, std::string("address ") + address + " " + std::to_string(timeout_ms));
    return 1;
}
#endif

#ifdef FIXTURE_ERROR
PROBE_API PROBE_BOOL PingAddress(const char *, char *status, char *error, int32_t)
{
    put(status, "ignored");
    put(error, "fixture failure");
    return 1;
}
#endif

#ifdef FIXTURE_LONG
// 300 bytes and no terminating zero: past the end of the contract's buffer.
PROBE_API PROBE_BOOL PingAddress(const char *, char *status, char *error, int32_t)
{
    std::memset(status, 'x', 300);
    std::memset(error, 0, 1);
    return 1;
}
#endif

#ifdef FIXTURE_THROW
PROBE_API PROBE_BOOL PingAddress(const char *, char *, char *, int32_t)
{
    throw std::runtime_error("fixture exception");
}
#endif

#if defined(FIXTURE_SLEEPER) || defined(FIXTURE_HANG)
// Sleeps as many milliseconds as the address says, counting how many calls
// run at once; then alive with "slept N".
PROBE_API PROBE_BOOL PingAddress(const char *address, char *status, char *, int32_t)
{
    const int now = ++g_running;
    int peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(address)));
    --g_running;
    ++g_calls;
    put(status, std::string("slept ") + address);
    return 1;
}

PROBE_API int FixturePeak(void) { return g_peak.load(); }
PROBE_API int FixtureCalls(void) { return g_calls.load(); }
PROBE_API int FixtureRunning(void) { return g_running.load(); }
#endif

} // extern "C"
