// A start outside a login session (su, sudo, a plain ssh log-in) has no
// XDG_RUNTIME_DIR: the superuser's copy keeps its socket in a private folder
// of the program's own, where the tool finds it, and logs no error about it.
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace uitest;

namespace {

TEST(StartOutsideASession, TheSuperuserKeepsAPrivateRunFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser has a run folder of the program's own";
    Sandbox box;
    QProcessEnvironment env = box.env();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("RUNTIME_DIRECTORY"));
    env.insert(QStringLiteral("QV_EXE"), QuorvelExe());
    env.insert(QStringLiteral("QV_MSG"), QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"));
    env.insert(QStringLiteral("QV_HOME"), box.home());
    env.insert(QStringLiteral("QV_LOG"), box.dir.path() + QStringLiteral("/log"));
    // The system's run folder is one of the test's own, in a private mount
    // namespace. The copy runs until its socket is there, the tool asks it
    // to show itself, and a stop ends it.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs tmpfs /run || exit 90\n"
                            "\"$QV_EXE\" --headless --home \"$QV_HOME\" 2>\"$QV_LOG\" &\n"
                            "pid=$!\n"
                            "i=0\n"
                            "while [ -z \"$(ls /run/quorvel-root 2>/dev/null)\" ] && [ $i -lt 600 ]; do\n"
                            "  sleep 0.1; i=$((i + 1))\n"
                            "done\n"
                            "echo \"mode $(stat -c %a /run/quorvel-root)\"\n"
                            "\"$QV_MSG\" 1888 >/dev/null; echo \"tool $?\"\n"
                            "kill -TERM $pid; wait $pid; echo \"end $?\"\n")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    if (p.exitCode() == 90 || err.startsWith("unshare:"))
        SKIP_OR_FAIL_IN_CI("no private mount namespace: " + err.toStdString());
    EXPECT_EQ(out, "mode 700\ntool 0\nend 0\n") << err.toStdString();
    const QByteArray log = testutil::readBytes(box.dir.path() + QStringLiteral("/log"));
    EXPECT_FALSE(log.contains("indow messages")) << log.toStdString();
    EXPECT_FALSE(log.contains("error: ") && log.contains("run folder")) << log.toStdString();
}

} // namespace
