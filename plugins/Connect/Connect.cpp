// "Connect": a device is alive when its TCP service accepts a connection
// within the time-out. The address is a host (name or dotted address) probed
// on the device's port, or a web address such as "http://host:8080/page",
// whose own port (or the well-known port of its scheme) is used instead.
//
// A host name is looked up by the system resolver, which bounds its own wait;
// a call that outlasts the time-out is answered by the program meanwhile.
//
// Services.txt beside the library names the ports ("http 80", one per line,
// the number last); the device dialog offers the same list.
#include "PluginText.h"
#include "TcpClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace {

struct Service {
    std::string Name;
    uint32_t Port;
};

std::string Trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "name 80": the trailing run of digits is the port, the rest the name.
std::vector<Service> ReadServices()
{
    std::vector<Service> services;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&ReadServices), &info) || !info.dli_fname)
        return services;
    std::string path = info.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + "Services.txt";
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        size_t digits = line.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1])))
            --digits;
        if (digits == line.size() || line.size() - digits > 5)
            continue;
        const unsigned long port = std::stoul(line.substr(digits));
        const std::string name = Trim(line.substr(0, digits));
        if (port <= 65535 && !name.empty())
            services.push_back({name, uint32_t(port)});
    }
    return services;
}

const std::vector<Service> &Services()
{
    static const std::vector<Service> services = ReadServices();
    return services;
}

std::string PortText(uint32_t port)
{
    std::string text = "port " + std::to_string(port);
    for (const Service &s : Services()) {
        if (s.Port == port)
            return text + " (" + s.Name + ")";
    }
    return text;
}

bool SchemePort(const std::string &scheme, uint32_t &port)
{
    const std::string key = Lower(scheme);
    for (const Service &s : Services()) {
        if (Lower(s.Name) == key) {
            port = s.Port;
            return true;
        }
    }
    return false;
}

// Host and port to connect to. A web address carries its own; anything else
// is a host probed on the device's port.
void Target(const std::string &address, uint32_t devicePort, std::string &host, uint32_t &port)
{
    std::string rest = Trim(address);
    port = devicePort;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        SchemePort(rest.substr(0, scheme), port);
        rest = rest.substr(scheme + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    const size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest = rest.substr(at + 1);
    const size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string digits = rest.substr(colon + 1);
        if (!digits.empty() && digits.size() <= 5
            && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            const unsigned long p = std::stoul(digits);
            if (p <= 65535)
                port = uint32_t(p);
        }
    }
}

bool Resolve(const std::string &host, in_addr &address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address.s_addr != INADDR_NONE;
}

enum class Outcome { Connected, Refused, TimedOut, Failed };

// A non-blocking connect waited for at most timeoutMs; err holds the errno
// of a failure.
Outcome ConnectTo(const sockaddr_in &to, int timeoutMs, int &err, long long &elapsedMs)
{
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    const int fd = TcpClient::Open(AF_INET);
    if (fd < 0) {
        err = errno;
        return Outcome::Failed;
    }
    err = TcpClient::ConnectWithin(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to, std::max(0, timeoutMs));
    elapsedMs = elapsed();
    TcpClient::Close(fd);
    switch (err) {
    case 0: return Outcome::Connected;
    case ECONNREFUSED: return Outcome::Refused;
    case ETIMEDOUT: return Outcome::TimedOut;
    default: return Outcome::Failed;
    }
}

} // namespace

extern "C" {

PROBE_API void GetTitle(char *buf)
{
    plugintext::Put(buf, "TCP service");
}

PROBE_API void GetDescription(char *buf)
{
    plugintext::Put(buf, "The device is alive when its TCP port accepts a connection within the time-out. "
                         "A web address (http://host:port/...) is probed on its own port.");
}

PROBE_API PROBE_BOOL GetPortRequired(void) { return 1; }
PROBE_API uint16_t GetDefaultPort(void) { return 80; }

PROBE_API PROBE_BOOL PingService(const char *address, char *status, char *error, uint32_t port,
                                 const char *, const char *, const char *, int32_t timeout_ms)
{
    std::string host;
    uint32_t target = 0;
    Target(address ? address : "", port & 0xFFFF, host, target);
    if (target == 0) {
        plugintext::Put(error, "No port to connect to for " + host);
        return 0;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(target));
    if (!Resolve(host, to.sin_addr)) {
        plugintext::PutStatus(status, "Incorrect address");
        return 0;
    }
    int err = 0;
    long long ms = 0;
    switch (ConnectTo(to, std::max(0, int(timeout_ms)), err, ms)) {
    case Outcome::Connected:
        plugintext::PutStatus(status, "Connected to " + PortText(target)
                                          + (ms == 0 ? " in less 1 ms" : " in " + std::to_string(ms) + " ms"));
        return 1;
    case Outcome::Refused:
        plugintext::PutStatus(status, "Connection to " + PortText(target) + " refused");
        return 0;
    case Outcome::TimedOut:
        plugintext::PutStatus(status, "No answer from " + PortText(target) + " within "
                                          + std::to_string(timeout_ms) + " ms");
        return 0;
    case Outcome::Failed:
        break;
    }
    if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) {
        plugintext::Put(error, "Unable to create a socket: " + plugintext::ErrorText(err));
        return 0;
    }
    plugintext::PutStatus(status, "Connection to " + PortText(target) + " failed: " + plugintext::ErrorText(err));
    return 0;
}

} // extern "C"
