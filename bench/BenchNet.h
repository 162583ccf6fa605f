#pragma once
// What the probing benchmarks share: a network namespace of their own with
// a black hole for silent devices, and memory figures from /proc.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace benchnet {

// An address in 198.18.0.0/15, routed to the tun device nobody reads.
inline QString Silent(int i)
{
    return QStringLiteral("198.18.%1.%2").arg(1 + i / 250).arg(i % 250 + 1);
}

// The loopback address of device i: 127.1.0.1 onwards, 250 to a block.
inline QString Loopback(int i)
{
    return QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
}

// A value in kB of /proc/<pid>/status ("VmRSS:", "VmHWM:"); -1 when unknown.
inline long StatusKb(const char *field, const QString &pid = QStringLiteral("self"))
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

inline bool Run(const QStringList &args)
{
    return QProcess::execute(args.first(), args.mid(1)) == 0;
}

// Moves this process into a namespace of its own: loopback up, datagram
// ICMP open to our group, and bh0 holding 198.18.0.1/15. The returned
// descriptor keeps bh0 alive; -1 when this process may not make namespaces,
// -2 when the black hole could not be made.
inline int PrivateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0 || !Run({"ip", "link", "set", "lo", "up"}))
        return -1;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (range.open(QIODevice::WriteOnly))
        range.write("0 0");
    range.close();
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, "bh0", IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, TUNSETIFF, &ifr) != 0 || !Run({"ip", "addr", "add", "198.18.0.1/15", "dev", "bh0"}) ||
        !Run({"ip", "link", "set", "bh0", "up"})) {
        if (fd >= 0)
            close(fd);
        return -2;
    }
    return fd;
}

// fping as the reference, over the loopback addresses of the benchmark's
// devices: one echo per target (-c1), no pause between targets (-i0), only
// the summary (-q), the program's payload (-b) and time-out (-t).
class TFpingReference {
public:
    // False when the address list cannot be written.
    bool Prepare(int n, int payload, int timeOutMs)
    {
        path_ = QStandardPaths::findExecutable(QStringLiteral("fping"));
        Flags = {"-c1", "-i0", "-q", "-b", QString::number(payload), "-t", QString::number(timeOutMs)};
        if (!list_.open())
            return false;
        for (int i = 0; i < n; ++i)
            list_.write(Loopback(i).toLatin1() + "\n");
        return list_.flush();
    }
    bool Installed() const { return !path_.isEmpty(); }

    // One run, its time kept and printed.
    void Run(int round)
    {
        QTemporaryFile summary;
        if (!Installed() || !summary.open())
            return;
        QProcess process;
        // The summary goes to a file: through a pipe fping would wait for us.
        process.setStandardErrorFile(summary.fileName());
        QElapsedTimer timer;
        timer.start();
        process.start(path_, Flags + QStringList{"-f", list_.fileName()});
        process.waitForFinished(-1);
        Times.push_back(timer.elapsed());
        Alive = int(summary.readAll().count(" = 1/1/"));
        std::printf("round %d: fping %lld ms (%d alive)\n", round, Times.back(), Alive);
    }

    QStringList Flags;
    std::vector<qint64> Times;
    int Alive = -1;

private:
    QString path_;
    QTemporaryFile list_;
};

inline qint64 Median(std::vector<qint64> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace benchnet
