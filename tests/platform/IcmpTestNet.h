#pragma once
// Private networks for the ICMP tests. The test process moves into a network
// namespace of its own (so parallel tests never see each other's links and
// routes), and can add a router and a far host as child namespaces joined by
// tun devices whose packets a thread of the test carries across.
//
//   this namespace                router namespace           far namespace
//   t0 192.0.2.1/24  <--------->  r0 192.0.2.2/24
//                                 r1 198.51.100.1/25 <---->  f0 198.51.100.2/25
//   bh0 203.0.113.1/24 (nobody reads it: a black hole, probe .99)
//   203.0.113.128/25: local unreachable route
//   198.51.100.128/25: unreachable route in the router
#include "IcmpEngine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace icmptest {

// Runs a program (found on PATH) with its arguments; its exit code, or -1.
inline int Run(const QStringList &args)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (auto &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

inline bool WriteFile(const char *path, const char *text)
{
    FILE *f = std::fopen(path, "w");
    if (!f)
        return false;
    const bool ok = std::fputs(text, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Moves the calling thread (and every thread and process it starts later)
// into a new network namespace with loopback up. allowDatagram sets
// net.ipv4.ping_group_range there to "0 0", which opens datagram ICMP sockets
// to the (mapped) root group; a new namespace starts with "1 0", which closes
// them to everyone (and inside a user namespace no other range can be written).
// The process has one ICMP socket, opened in the network namespace current
// at its first use. A test that makes a namespace of its own after an
// earlier test of the same process opened the socket elsewhere would probe
// that other namespace: it runs again alone in a child process instead.
inline bool SocketOpenedElsewhere()
{
    return IcmpEngine::Instance().IsOpen();
}

// Runs the current test alone in a child of this test binary; its exit code,
// -1 when it did not start or end.
inline int RerunThisTestAlone()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
    if (!child.waitForStarted(10000))
        return -1;
    if (!child.waitForFinished(280000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

inline bool FreshNamespace(bool allowDatagram, QString *why)
{
    if (unshare(CLONE_NEWNET) != 0) {
        *why = QStringLiteral("unshare(CLONE_NEWNET): %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (Run({"ip", "link", "set", "lo", "up"}) != 0) {
        *why = QStringLiteral("ip link set lo up failed");
        return false;
    }
    if (allowDatagram && !WriteFile("/proc/sys/net/ipv4/ping_group_range", "0 0")) {
        *why = QStringLiteral("cannot set ping_group_range");
        return false;
    }
    return true;
}

inline int OpenTun(const char *name)
{
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The router and far host of the picture above.
class Chain {
public:
    bool Start(QString *why)
    {
        Router = spawnNamespace();
        Far = spawnNamespace();
        if (Router <= 0 || Far <= 0) {
            *why = QStringLiteral("cannot start the child namespaces");
            return false;
        }
        const char *names[] = {"t0", "r0", "r1", "f0", "bh0"};
        for (int i = 0; i < 5; ++i) {
            Fds[i] = OpenTun(names[i]);
            if (Fds[i] < 0) {
                *why = QStringLiteral("cannot open tun %1").arg(QLatin1String(names[i]));
                return false;
            }
        }
        const QString r = QString::number(Router), f = QString::number(Far);
        const QList<QStringList> steps = {
            {"ip", "link", "set", "r0", "netns", r},
            {"ip", "link", "set", "r1", "netns", r},
            {"ip", "link", "set", "f0", "netns", f},
            {"ip", "addr", "add", "192.0.2.1/24", "dev", "t0"},
            {"ip", "link", "set", "t0", "up"},
            {"ip", "route", "add", "198.51.100.0/24", "dev", "t0"},
            {"ip", "addr", "add", "203.0.113.1/24", "dev", "bh0"},
            {"ip", "link", "set", "bh0", "up"},
            {"ip", "route", "add", "unreachable", "203.0.113.128/25"},
            {"nsenter", "-t", r, "-n", "ip", "link", "set", "lo", "up"},
            {"nsenter", "-t", r, "-n", "ip", "addr", "add", "192.0.2.2/24", "dev", "r0"},
            {"nsenter", "-t", r, "-n", "ip", "link", "set", "r0", "up"},
            {"nsenter", "-t", r, "-n", "ip", "addr", "add", "198.51.100.1/25", "dev", "r1"},
            {"nsenter", "-t", r, "-n", "ip", "link", "set", "r1", "up"},
            {"nsenter", "-t", r, "-n", "ip", "route", "add", "unreachable", "198.51.100.128/25"},
            {"nsenter", "-t", r, "-n", "sysctl", "-q", "-w", "net.ipv4.ip_forward=1"},
            {"nsenter", "-t", r, "-n", "sysctl", "-q", "-w", "net.ipv4.icmp_ratelimit=0"},
            {"nsenter", "-t", f, "-n", "ip", "link", "set", "lo", "up"},
            {"nsenter", "-t", f, "-n", "ip", "addr", "add", "198.51.100.2/25", "dev", "f0"},
            {"nsenter", "-t", f, "-n", "ip", "link", "set", "f0", "up"},
            {"nsenter", "-t", f, "-n", "ip", "route", "add", "default", "dev", "f0"},
        };
        for (const QStringList &step : steps) {
            if (Run(step) != 0) {
                *why = QStringLiteral("failed: ") + step.join(QLatin1Char(' '));
                return false;
            }
        }
        StopFd = eventfd(0, EFD_CLOEXEC);
        Carrier = std::thread([this] { carry(); });
        return true;
    }

    ~Chain()
    {
        if (Carrier.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(StopFd, &one, sizeof one);
            Carrier.join();
        }
        for (int fd : Fds)
            if (fd >= 0)
                close(fd);
        if (StopFd >= 0)
            close(StopFd);
        for (pid_t pid : {Router, Far}) {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    pid_t Router = -1, Far = -1;

private:
    static pid_t spawnNamespace()
    {
        char self[64], child[64];
        const ssize_t n = readlink("/proc/self/ns/net", self, sizeof self - 1);
        if (n < 0)
            return -1;
        self[n] = 0;
        const char *argv[] = {"unshare", "-n", "sleep", "600", nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "unshare", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
            return -1;
        // unshare execs sleep once the namespace exists: wait for it to differ.
        for (int i = 0; i < 1000; ++i) {
            const QByteArray path = "/proc/" + QByteArray::number(pid) + "/ns/net";
            const ssize_t m = readlink(path.constData(), child, sizeof child - 1);
            if (m > 0) {
                child[m] = 0;
                if (std::strcmp(self, child) != 0)
                    return pid;
            }
            usleep(2000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    // t0 <-> r0 and r1 <-> f0; bh0 is never read.
    void carry()
    {
        pollfd fds[5] = {{Fds[0], POLLIN, 0}, {Fds[1], POLLIN, 0}, {Fds[2], POLLIN, 0},
                         {Fds[3], POLLIN, 0}, {StopFd, POLLIN, 0}};
        const int peer[4] = {1, 0, 3, 2};
        char buf[65536];
        for (;;) {
            if (poll(fds, 5, -1) < 0 && errno != EINTR)
                return;
            if (fds[4].revents)
                return;
            for (int i = 0; i < 4; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                for (;;) {
                    const ssize_t n = read(Fds[i], buf, sizeof buf);
                    if (n <= 0)
                        break;
                    [[maybe_unused]] ssize_t w = write(Fds[peer[i]], buf, size_t(n));
                }
            }
        }
    }

    int Fds[5] = {-1, -1, -1, -1, -1};
    int StopFd = -1;
    std::thread Carrier;
};

} // namespace icmptest
