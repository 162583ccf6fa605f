#include "Service.h"
#include "UiTestUtil.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace uitest;

namespace {

struct ProcResult {
    int code = -1;
    QByteArray out, err;
};

ProcResult Quorvel(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QuorvelExe(), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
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

TEST_F(ServiceInstall, WritesTheUnitAndUninstallRemovesIt)
{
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

TEST_F(ServiceInstall, RefusesWhatTheUnitCouldNotCarry)
{
    const QString controlHome = box_.dir.path() + QStringLiteral("/line\nbreak");
    QDir().mkpath(controlHome);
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
