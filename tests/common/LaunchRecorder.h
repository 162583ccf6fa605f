#pragma once
// A stand-in for outside programs in launch tests: a "#!/bin/sh" script that
// writes its working folder and arguments (NUL-separated) to a file of its
// own in a record folder. Installed as "xdg-open" first on PATH it shows
// what the opener was asked to open.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "TestUtil.h"

namespace launchtest {

struct Call {
    QString cwd;
    QStringList args;
};

class Recorder {
public:
    Recorder()
    {
        QDir().mkpath(records());
        QDir().mkpath(bin());
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin()) + ":" + oldPath_);
        qputenv("QUORVEL_TEST_RECORDS", QFile::encodeName(records()));
        install(bin() + "/xdg-open");
    }
    ~Recorder() { qputenv("PATH", oldPath_); }

    QString root() const { return dir_.path(); }
    QString bin() const { return dir_.path() + "/bin"; }
    QString records() const { return dir_.path() + "/records"; }

    // Writes the recording script at path (made executable).
    static void install(const QString &path)
    {
        const QByteArray script =
            "#!/bin/sh\n"
            "f=\"$QUORVEL_TEST_RECORDS/$$\"\n"
            "{ pwd; printf '\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$f.tmp\"\n"
            "mv \"$f.tmp\" \"$f.rec\"\n"
            "exit \"${QUORVEL_TEST_EXIT_STATUS:-0}\"\n";
        testutil::writeBytes(path, script);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }

    QList<Call> calls() const
    {
        QList<Call> out;
        for (const QString &f : QDir(records()).entryList({"*.rec"}, QDir::Files, QDir::Time | QDir::Reversed)) {
            QList<QByteArray> parts = testutil::readBytes(records() + "/" + f).split('\0');
            Call c;
            c.cwd = QString::fromUtf8(parts.takeFirst()).trimmed();
            parts.removeLast(); // after the last NUL
            for (const QByteArray &p : parts)
                c.args << QString::fromUtf8(p);
            out << c;
        }
        return out;
    }

    // Waits (running events) until n calls were recorded; a hung launch ends
    // the wait after a generous limit and the test fails on the count.
    QList<Call> waitCalls(int n) const
    {
        waitUntil([&] { return calls().size() >= n; });
        return calls();
    }

    // Runs events until done() holds, for at most 30 s.
    static bool waitUntil(const std::function<bool()> &done) { return testutil::WaitFor(done, 30000); }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

} // namespace launchtest
