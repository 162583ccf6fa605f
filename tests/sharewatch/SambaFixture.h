#pragma once
// A real, private smbd on loopback for the watcher's tests, with the two
// users qvsmb1 and qvsmb2 (made by scripts/setup) connected by smbclient.
// smbd refuses to run in a user namespace, so tests on it need real root;
// scripts/test runs them in a network namespace of their own.
#include "SharewickFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <vector>

namespace sharetest {

inline const char *const kUsers[] = {"qvsmb1", "qvsmb2"};

inline void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The processes whose command line names text (a test's private folder).
inline std::vector<pid_t> ProcessesNaming(const QString &text)
{
    std::vector<pid_t> out;
    const QByteArray needle = QFile::encodeName(text);
    const pid_t self = ::getpid();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
        if (!number || pid == self)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            out.push_back(pid);
    }
    return out;
}

// Ends every process naming text and waits until none is left; the
// commands of those still there afterwards, empty when all ended.
inline QString KillProcessesNaming(const QString &text)
{
    for (int round = 0; round < 200; ++round) {
        const std::vector<pid_t> left = ProcessesNaming(text);
        if (left.empty())
            return {};
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        QThread::msleep(25);
    }
    QString names;
    for (pid_t pid : ProcessesNaming(text)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly))
            names += QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')) + QLatin1Char('\n');
    }
    return names;
}

// smbd ends its whole process group when it stops: it gets one of its own.
inline void ownGroupAndDieWithParent()
{
    ::setpgid(0, 0);
    dieWithParent();
}

class TSambaTest : public TSharewickTest {
protected:
    void SetUp() override
    {
        TSharewickTest::SetUp();
        if (!testutil::RealRoot())
            SKIP_OR_FAIL_IN_CI(::geteuid() == 0 ? "smbd needs real root, not the root of a user namespace "
                                                  "(scripts/test runs these tests as real root)"
                                                : "smbd needs real root");
        if (QStandardPaths::findExecutable("smbd", {"/usr/sbin", "/usr/bin"}).isEmpty() ||
            QStandardPaths::findExecutable("smbclient").isEmpty())
            SKIP_OR_FAIL_IN_CI("samba or smbclient is not installed (scripts/setup)");
        for (const char *u : kUsers) {
            if (!::getpwnam(u))
                SKIP_OR_FAIL_IN_CI(std::string("user ") + u + " is missing (scripts/setup)");
        }
        ASSERT_TRUE(dir_.isValid());
        d_ = dir_.path();
        // The users reach their share through the folder.
        QFile::setPermissions(d_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup);
        for (const char *sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "share1"})
            ASSERT_TRUE(QDir().mkpath(d_ + "/" + sub));
        ASSERT_EQ(::chmod(QFile::encodeName(d_ + "/share1").constData(), 0777), 0);
        for (const char *f : {"a.txt", "b.txt"}) {
            const QString path = d_ + "/share1/" + f;
            ASSERT_TRUE(testutil::writeBytes(path, "text\n"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        }
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress("127.0.0.1"), 0)) << "loopback is not up";
        port_ = probe.serverPort();
        probe.close();
        conf_ = d_ + "/smb.conf";
        QString text = "[global]\n"
                       "  server role = standalone server\n"
                       "  interfaces = 127.0.0.1\n"
                       "  bind interfaces only = yes\n"
                       "  smb ports = PORT\n"
                       "  disable netbios = yes\n"
                       "  private dir = D/private\n"
                       "  lock directory = D/lock\n"
                       "  state directory = D/state\n"
                       "  cache directory = D/cache\n"
                       "  pid directory = D/pid\n"
                       "  ncalrpc dir = D/ncalrpc\n"
                       "  passdb backend = tdbsam:D/private/passdb.tdb\n"
                       "  load printers = no\n"
                       "  printcap name = /dev/null\n"
                       "  disable spoolss = yes\n"
                       "  server min protocol = SMB2_02\n"
                       "[share1]\n"
                       "  path = D/share1\n"
                       "  read only = no\n";
        text.replace("PORT", QString::number(port_)).replace("D/", d_ + "/");
        ASSERT_TRUE(testutil::writeBytes(conf_, text.toUtf8()));
        for (const char *u : kUsers) {
            QProcess p;
            p.start("smbpasswd", {"-c", conf_, "-s", "-a", u});
            ASSERT_TRUE(p.waitForStarted(5000));
            p.write("pw\npw\n");
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(15000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        }
        smbd_.setChildProcessModifier(ownGroupAndDieWithParent);
        smbd_.setStandardOutputFile(d_ + "/smbd.log");
        smbd_.setStandardErrorFile(d_ + "/smbd.log", QIODevice::Append);
        smbd_.start(QStandardPaths::findExecutable("smbd", {"/usr/sbin", "/usr/bin"}),
                    {"--foreground", "--no-process-group", "-s", conf_, "--debug-stdout"});
        ASSERT_TRUE(smbd_.waitForStarted(5000));
        ASSERT_TRUE(waitForListener()) << testutil::readBytes(d_ + "/smbd.log").toStdString();
        qputenv("QUORVEL_SMB_CONF", conf_.toLocal8Bit());
    }

    void TearDown() override
    {
        qunsetenv("QUORVEL_SMB_CONF");
        qunsetenv("QUORVEL_SMB_PORT");
        EXPECT_EQ(stopServer(), QString());
        TSharewickTest::TearDown();
    }

    // Ends the clients, the server and every process it started; the
    // commands of any process still naming this test's folder afterwards.
    QString stopServer()
    {
        for (QProcess *c : clients_) {
            c->kill();
            c->waitForFinished(5000);
            delete c;
        }
        clients_.clear();
        if (smbd_.state() != QProcess::NotRunning) {
            const qint64 group = smbd_.processId();
            smbd_.terminate();
            if (!smbd_.waitForFinished(10000)) {
                smbd_.kill();
                smbd_.waitForFinished(5000);
            }
            // Any server process left of the group.
            ::kill(-static_cast<pid_t>(group), SIGKILL);
        }
        if (d_.isEmpty())
            return {};
        // smbd starts its RPC daemon and workers on demand; they make a
        // session of their own, so neither the group nor the death signal
        // reaches them. Each names this test's configuration.
        return KillProcessesNaming(d_ + "/");
    }

    bool waitForListener()
    {
        for (int i = 0; i < 150; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress("127.0.0.1"), port_);
            if (s.waitForConnected(200))
                return true;
            if (smbd_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    // A client of the user, connected and idle.
    QProcess *connect(const char *user)
    {
        auto *c = new QProcess;
        c->setChildProcessModifier(dieWithParent);
        c->setProcessChannelMode(QProcess::MergedChannels);
        c->start("smbclient", {"//127.0.0.1/share1", "-p", QString::number(port_), "-U", QString(user) + "%pw",
                               "-m", "SMB3"});
        clients_.push_back(c);
        return c;
    }

    // The client opens a file and keeps it open: one command at a time, each
    // once the server lists the open before it (the client takes one line
    // per read).
    bool open(QProcess *client, const QString &file, size_t sessions)
    {
        client->write(("open " + file + "\n").toUtf8());
        client->waitForBytesWritten(5000);
        return waitForServer(sessions, ++opens_);
    }

    // Waits until the server lists that many sessions and opens.
    bool waitForServer(size_t sessions, size_t opens)
    {
        TRawListing l;
        for (int i = 0; i < 150; ++i) {
            l = SharewickAPIUnit::List();
            if (l.Status == 0 && l.Sessions.size() == sessions && l.Files.size() == opens)
                return true;
            QThread::msleep(100);
        }
        QString clients;
        for (QProcess *c : clients_) {
            c->waitForReadyRead(100);
            clients += QString::fromLocal8Bit(c->readAll()) + "\n";
        }
        ADD_FAILURE() << "server lists " << l.Sessions.size() << " sessions, " << l.Files.size()
                      << " opens, status " << l.Status << " " << l.StatusText.toStdString() << "\nclients:\n"
                      << clients.toStdString();
        return false;
    }

    // The RPC route against this server: root may enumerate and end
    // sessions (its group holds the builtin administrators), logging on
    // with the authentication file.
    void rpcRoute(const QByteArray &password = "pw")
    {
        QProcess p;
        p.start("smbpasswd", {"-c", conf_, "-s", "-a", "root"});
        ASSERT_TRUE(p.waitForStarted(5000));
        p.write("pw\npw\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(15000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QProcess net;
        net.start("net", {"-s", conf_, "groupmap", "add", "sid=S-1-5-32-544", "unixgroup=root", "type=builtin"});
        ASSERT_TRUE(net.waitForFinished(15000));
        ASSERT_EQ(net.exitCode(), 0) << net.readAll().toStdString();
        const QString auth = SharewickAPIUnit::RpcAuthFileName();
        ASSERT_TRUE(testutil::writeBytes(auth, "username = root\npassword = " + password + "\n"));
        ASSERT_TRUE(QFile::setPermissions(auth, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        qputenv("QUORVEL_SMB_PORT", QByteArray::number(port_));
        SharewickOptionsUnit::SetRemoteComputer(true, "127.0.0.1");
    }

    bool poll()
    {
        return SharewickUnit::Poll() && WaitForPoll();
    }

    QTemporaryDir dir_;
    QString d_;
    QString conf_;
    quint16 port_ = 0;
    QProcess smbd_;
    std::vector<QProcess *> clients_;
    size_t opens_ = 0;
};

} // namespace sharetest
