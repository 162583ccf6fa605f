#include "Service.h"
#include "UiTestUtil.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace uitest;

namespace {

struct ProcResult {
    int code = -1;
    QByteArray out, err;
};

ProcResult RunProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

ProcResult Quorvel(const QStringList &args, const QProcessEnvironment &env)
{
    return RunProgram(QuorvelExe(), args, env);
}

class ServiceInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home_ = box_.dir.path() + QStringLiteral("/my home 100% $HOME");
        units_ = box_.dir.path() + QStringLiteral("/units");
        fakeBin_ = box_.dir.path() + QStringLiteral("/bin");
        QDir().mkpath(home_);
        QDir().mkpath(units_);
        // A systemctl that only records being called comes first on PATH.
        testutil::writeBytes(fakeBin_ + QStringLiteral("/systemctl"),
                             "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/called\"\n");
        QFile::setPermissions(fakeBin_ + QStringLiteral("/systemctl"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_ = box_.env();
        env_.insert(QStringLiteral("PATH"), fakeBin_ + QLatin1Char(':') + env_.value(QStringLiteral("PATH")));
    }
    QString unitFile() const { return units_ + QStringLiteral("/QVService.service"); }
    QStringList args(const QString &sw, const QStringList &more = {}) const
    {
        return QStringList{sw, QStringLiteral("--home"), home_, QStringLiteral("--unit-dir"), units_} + more;
    }

    Sandbox box_;
    QString home_, units_, fakeBin_;
    QProcessEnvironment env_;
};

// Lets every account pass through the test's folders and write the program
// folder, as a folder prepared for a service account would.
void OpenForEveryAccount(const QString &top, const QString &home)
{
    for (QString at = QFileInfo(home).absolutePath(); at.startsWith(top); at = QFileInfo(at).absolutePath())
        ::chmod(QFile::encodeName(at).constData(), 0755);
    ::chmod(QFile::encodeName(home).constData(), 0777);
}

TEST_F(ServiceInstall, WritesTheUnitAndUninstallRemovesIt)
{
    OpenForEveryAccount(box_.dir.path(), home_);
    const ProcResult install = Quorvel(args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("daemon")}), env_);
    ASSERT_EQ(install.code, 0) << install.err.toStdString();
    EXPECT_TRUE(install.out.contains("QVService.service"));

    QByteArray expected = testutil::readBytes(testutil::fixture(QStringLiteral("ui/QVService.service")));
    ASSERT_FALSE(expected.isEmpty());
    expected.replace("@EXE@", QFileInfo(QuorvelExe()).canonicalFilePath().toUtf8());
    expected.replace("@TMP@", box_.dir.path().toUtf8());
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = testutil::readBytes(unitFile()).split('\n');
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (!analyze.isEmpty()) {
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {QStringLiteral("verify"), unitFile()});
        verify.waitForFinished(60000);
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAll().toStdString();
    }

    // SILENT says nothing; UNINSTALL removes the file; a second one fails.
    const ProcResult uninstall = Quorvel(args(QStringLiteral("/uninstall"), {QStringLiteral("-SILENT")}), env_);
    EXPECT_EQ(uninstall.code, 0) << uninstall.err.toStdString();
    EXPECT_TRUE(uninstall.out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(unitFile()));
    const ProcResult again = Quorvel(args(QStringLiteral("-UNINSTALL")), env_);
    EXPECT_EQ(again.code, 1);
    EXPECT_FALSE(again.err.isEmpty());

    // A unit folder given: the service manager is left alone.
    EXPECT_FALSE(QFileInfo::exists(fakeBin_ + QStringLiteral("/called")));
}

// In the system's unit folder a unit is only installed once systemd has
// enabled it: where no systemd runs, INSTALL writes the unit, fails and
// says how to enable it; where it runs, systemd is told. The run gets a
// unit folder and a run folder of its own in a private mount namespace.
TEST_F(ServiceInstall, InTheSystemFolderOnlyARunningSystemdCompletesIt)
{
    OpenForEveryAccount(box_.dir.path(), home_);
    const QString unit = QStringLiteral("/etc/systemd/system/QVService.service");
    // The unit is written in both; the script adds "unit-written" to stderr
    // when it found the file.
    const struct {
        const char *name;
        bool systemdRuns;
        int code;
        QByteArray out, err;
        QByteArray called;
    } cases[] = {
        {"no systemd", false, 1, "",
         "INSTALL: the unit " + unit.toUtf8() + " was written but not enabled: no systemd is running here. Where it "
         "runs, enable the service with \"systemctl daemon-reload\" and \"systemctl enable QVService.service\"\n"
         "unit-written\n",
         ""},
        {"systemd runs", true, 0, "Service \"QVService\" installed: " + unit.toUtf8() + "\n", "unit-written\n",
         "daemon-reload\nenable QVService.service\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fakeBin_ + QStringLiteral("/called"));
        QProcessEnvironment env = env_;
        env.insert(QStringLiteral("QV_EXE"), QuorvelExe());
        env.insert(QStringLiteral("QV_HOME"), home_);
        env.insert(QStringLiteral("QV_SYSTEMD"), c.systemdRuns ? QStringLiteral("1") : QString());
        const ProcResult r = RunProgram(
            QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("mount -t tmpfs tmpfs /etc/systemd/system && mount -t tmpfs tmpfs /run || exit 90\n"
                            "[ -z \"$QV_SYSTEMD\" ] || mkdir -p /run/systemd/system\n"
                            "\"$QV_EXE\" -INSTALL --home \"$QV_HOME\" --user daemon; rc=$?\n"
                            "[ -f /etc/systemd/system/QVService.service ] && echo unit-written >&2\n"
                            "exit $rc\n")},
            env);
        if (r.code == 90 || r.err.startsWith("unshare:"))
            SKIP_OR_FAIL_IN_CI("no private mount namespace: " + r.err.toStdString());
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(testutil::readBytes(fakeBin_ + QStringLiteral("/called")), c.called);
    }
}

TEST_F(ServiceInstall, RefusesWhatTheUnitCouldNotCarry)
{
    const QString controlHome = box_.dir.path() + QStringLiteral("/line\nbreak");
    QDir().mkpath(controlHome);
    // Each case fails for its own reason, not for the account's rights.
    OpenForEveryAccount(box_.dir.path(), home_);
    OpenForEveryAccount(box_.dir.path(), controlHome);
    const struct {
        const char *name;
        QStringList args;
    } cases[] = {
        {"control character in the folder",
         {QStringLiteral("-INSTALL"), QStringLiteral("--home"), controlHome, QStringLiteral("--unit-dir"), units_,
          QStringLiteral("--user"), QStringLiteral("daemon")}},
        {"account that is not a name",
         args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("daemon\nGroup=root")})},
        {"account with a blank", args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("a b")})},
        {"missing unit folder",
         {QStringLiteral("-INSTALL"), QStringLiteral("--home"), home_, QStringLiteral("--unit-dir"),
          units_ + QStringLiteral("/nope"), QStringLiteral("--user"), QStringLiteral("daemon")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProcResult r = Quorvel(c.args, env_);
        EXPECT_EQ(r.code, 1);
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
    }
    // The superuser is never taken as the account by default.
    if (::getuid() == 0) {
        const ProcResult r = Quorvel(args(QStringLiteral("-INSTALL")), env_);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("--user"));
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
    }
}

// The account named must be able to keep its settings and states in the
// program folder: one that cannot reach or write it is refused before any
// unit is written, with the folder named. (Within a user namespace the
// account "nobody" is none of the ids the test's files belong to.)
TEST_F(ServiceInstall, RefusesAProgramFolderTheAccountCannotWrite)
{
    const QString top = box_.dir.path();
    const QStringList nobody = args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("nobody")});
    const QByteArray folder = "\"" + home_.toUtf8() + "\"";
    const struct {
        const char *name;
        int topMode, homeMode;
        QByteArray said;
    } cases[] = {
        {"folder above it closed", 0700, 0777, "may not pass through \"" + top.toUtf8() + "\""},
        {"folder not writable for the account", 0755, 0755, "cannot write the program folder " + folder},
        {"folder writable but not searchable", 0755, 0776, "cannot write the program folder " + folder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), mode_t(c.topMode)), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home_).constData(), mode_t(c.homeMode)), 0);
        const ProcResult r = Quorvel(nobody, env_);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.startsWith("INSTALL: The account \"nobody\"")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
    }
    // The same account once the folder is open to it; the owner of a folder
    // it may write is taken as well.
    OpenForEveryAccount(top, home_);
    const ProcResult open = Quorvel(nobody, env_);
    EXPECT_EQ(open.code, 0) << open.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(unitFile()));
    QFile::remove(unitFile());
    ASSERT_EQ(::chmod(QFile::encodeName(home_).constData(), 0700), 0);
    const ProcResult owner = Quorvel(args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("root")}), env_);
    EXPECT_EQ(owner.code, 0) << owner.err.toStdString();
    // Not even the superuser writes a folder whose mode forbids it: the
    // service keeps no capability to override that.
    QFile::remove(unitFile());
    ASSERT_EQ(::chmod(QFile::encodeName(home_).constData(), 0555), 0);
    const ProcResult readOnly = Quorvel(args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("root")}), env_);
    EXPECT_EQ(readOnly.code, 1);
    EXPECT_TRUE(readOnly.err.contains("cannot write the program folder " + folder)) << readOnly.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(unitFile()));
    ::chmod(QFile::encodeName(home_).constData(), 0755);
}

// An access list on the folder decides as the kernel does: an entry naming
// the account, cut by the mask; else a group entry of the account that
// grants every right by itself. Naming an account other than the test's own
// takes real root.
TEST_F(ServiceInstall, AccessListsDecideForTheAccount)
{
    if (!testutil::RealRoot())
        SKIP_OR_FAIL_IN_CI("an access list naming another account needs real root");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        SKIP_OR_FAIL_IN_CI("there is no account nobody");
    OpenForEveryAccount(box_.dir.path(), home_);
    ASSERT_EQ(::chmod(QFile::encodeName(home_).constData(), 0750), 0);
    enum : quint16 { UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20 };
    struct TEntry {
        quint16 tag, perm;
        quint32 id;
    };
    const quint32 none = 0xffffffffu, uid = nobody->pw_uid, gid = nobody->pw_gid;
    const struct {
        const char *name;
        std::vector<TEntry> entries;
        bool accepted;
    } cases[] = {
        {"named rwx", {{UserObj, 7, none}, {User, 7, uid}, {GroupObj, 5, none}, {Mask, 7, none}, {Other, 0, none}}, true},
        {"named rwx under an r-x mask",
         {{UserObj, 7, none}, {User, 7, uid}, {GroupObj, 5, none}, {Mask, 5, none}, {Other, 0, none}}, false},
        {"named r-x, others rwx",
         {{UserObj, 7, none}, {User, 5, uid}, {GroupObj, 5, none}, {Mask, 7, none}, {Other, 7, none}}, false},
        {"its group rwx", {{UserObj, 7, none}, {GroupObj, 5, none}, {Group, 7, gid}, {Mask, 7, none}, {Other, 0, none}}, true},
        {"none of it", {{UserObj, 7, none}, {GroupObj, 7, none}, {Mask, 7, none}, {Other, 0, none}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray acl;
        const auto put = [&acl](quint32 v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                acl += char((v >> (8 * i)) & 0xff);
        };
        put(2, 4);
        for (const TEntry &e : c.entries) {
            put(e.tag, 2);
            put(e.perm, 2);
            put(e.id, 4);
        }
        ASSERT_EQ(::setxattr(QFile::encodeName(home_).constData(), "system.posix_acl_access", acl.constData(),
                             size_t(acl.size()), 0),
                  0)
            << strerror(errno);
        QFile::remove(unitFile());
        const ProcResult r = Quorvel(args(QStringLiteral("-INSTALL"), {QStringLiteral("--user"), QStringLiteral("nobody")}), env_);
        EXPECT_EQ(r.code, c.accepted ? 0 : 1) << r.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(unitFile()), c.accepted);
    }
    ::removexattr(QFile::encodeName(home_).constData(), "system.posix_acl_access");
}

TEST(ServiceUnit, ExecWordsAreQuotedForTheUnitParser)
{
    const struct {
        QString word;
        bool argument;
        QString quoted;
    } cases[] = {
        {QStringLiteral("/opt/q/quorvel"), false, QStringLiteral("\"/opt/q/quorvel\"")},
        {QStringLiteral("/opt/a b/$x%y"), false, QStringLiteral("\"/opt/a b/$x%%y\"")},
        {QStringLiteral("/opt/a b/$x%y"), true, QStringLiteral("\"/opt/a b/$$x%%y\"")},
        {QStringLiteral("say \"hi\" \\ there"), true, QStringLiteral("\"say \\\"hi\\\" \\\\ there\"")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Service::QuoteExecWord(c.word, c.argument), c.quoted) << c.word.toStdString();
}

} // namespace
