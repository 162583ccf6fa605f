#pragma once
// Small helpers shared by the test executables.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace testutil {

// Path of a checked-in fixture, e.g. fixture("foundation/ini_writers.ini").
inline QString fixture(const QString &rel)
{
    return QStringLiteral(QUORVEL_FIXTURES) + QLatin1Char('/') + rel;
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Runs the main thread's events until done() holds or timeoutMs pass.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The most memory this process has held so far, in KB. Under CTest each
// test runs in a process of its own, so a rise across a step is that
// step's doing.
inline long peakMemoryKb()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Whether the suite runs for CI: the CI variable set to anything but "",
// "0" or "false".
inline bool InCI()
{
    const QByteArray v = qgetenv("CI").trimmed().toLower();
    return !v.isEmpty() && v != "0" && v != "false";
}

// Whether this process is root outside any user namespace: "unshare -r"
// makes a root that the kernel refuses set-group and other real-root calls.
inline bool RealRoot()
{
    if (::geteuid() != 0)
        return false;
    QFile map(QStringLiteral("/proc/self/uid_map"));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    // The first namespace maps every id onto itself: "0 0 4294967295".
    const QList<QByteArray> fields = map.readAll().simplified().split(' ');
    return fields.size() == 3 && fields[0] == "0" && fields[1] == "0" && fields[2] == "4294967295";
}

} // namespace testutil

// For a test that cannot run here (no network namespace, no Xvfb, no second
// user): it skips with the reason, except in CI, where scripts/setup has
// installed all it needs and a skip would hide that it never ran.
#define SKIP_OR_FAIL_IN_CI(reason)                                                                                \
    do {                                                                                                          \
        if (testutil::InCI()) {                                                                                   \
            GTEST_FAIL() << "cannot run, and CI must run every test: " << (reason);                               \
        } else {                                                                                                  \
            GTEST_SKIP() << (reason);                                                                             \
        }                                                                                                         \
    } while (0)
