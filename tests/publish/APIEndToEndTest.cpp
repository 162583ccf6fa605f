// The external control interface end to end: the real program runs headless
// with a program folder of its own, and quorvel-msg, a second process, plays
// the client the way an administrator's script would.
#include "../platform/MsgTestUtil.h"

#include "APIUnit.h"
#include "SharedBlock.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

using msgtest::PumpUntil;

namespace {

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // The first line of the output: the result of the message.
    QByteArray Result() const { return out.left(out.indexOf('\n')); }
    // What follows: the block's text (without the tool's closing line feed).
    QByteArray Block() const
    {
        const qsizetype lf = out.indexOf('\n');
        return lf < 0 ? QByteArray() : out.mid(lf + 1).chopped(out.endsWith('\n') ? 1 : 0);
    }
};

// The running program, its home and its run folder, all private to the test.
class APIEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(Home());
        QDir().mkpath(Runtime());
        QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A map with one device for the program to open at start.
        testutil::writeBytes(Home() + QStringLiteral("/Maps/Office.map"),
                             "[Device0]\r\n Name=Gateway\r\n Left=10\r\n Top=10\r\n ID=0\r\n Address=127.0.0.1\r\n");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path() + QStringLiteral("/cfg"));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env_.remove(QStringLiteral("QUORVEL_HOME"));
        program_.setProcessEnvironment(env_);
        program_.setProgram(QStringLiteral(QUORVEL_BIN_DIR "/quorvel"));
        program_.setArguments(
            {QStringLiteral("--headless"), QStringLiteral("--home"), Home(), QStringLiteral("Maps/Office.map")});
        // A test process that dies takes the program with it.
        program_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program_.start();
        ASSERT_TRUE(program_.waitForStarted());
        // The program answers once its socket is there and the first map open.
        ASSERT_TRUE(PumpUntil([this] { return Api({"31"}).exitCode == 0 || program_.state() != QProcess::Running; }));
        ASSERT_EQ(program_.state(), QProcess::Running) << program_.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        if (program_.state() == QProcess::Running) {
            ::kill(pid_t(program_.processId()), SIGTERM);
            PumpUntil([this] { return program_.state() == QProcess::NotRunning; });
        }
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished();
        }
    }

    QString Home() const { return dir_.path() + QStringLiteral("/home"); }
    QString Runtime() const { return dir_.path() + QStringLiteral("/rt"); }

    ToolResult Tool(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setProgram(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"));
        p.setArguments(args);
        p.start();
        ToolResult r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // One request as a script sends it.
    ToolResult Api(const QStringList &codeAndFields)
    {
        return Tool(QStringList{QStringLiteral("--api")} + codeAndFields);
    }

    // The answer of a request that must be carried out.
    QByteArray Ask(const QStringList &codeAndFields)
    {
        const ToolResult r = Api(codeAndFields);
        EXPECT_EQ(r.exitCode, 0) << codeAndFields.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.Result(), "1") << codeAndFields.join(QLatin1Char(' ')).toStdString();
        return r.Block();
    }

    // The window message alone, for a block this test made itself.
    ToolResult Send(quint64 client, int code)
    {
        return Tool({QStringLiteral("1025"), QString::number(client), QString::number(code)});
    }

    QTemporaryDir dir_{QStringLiteral("/tmp/qa.XXXXXX")};
    QProcessEnvironment env_;
    QProcess program_;
};

} // namespace

// Add a device to the open map, read it back, apply, remove it again.
TEST_F(APIEndToEnd, AddReadAndRemoveADevice)
{
    EXPECT_EQ(Ask({"31"}), "1");
    const QString map = QString::fromUtf8(Ask({"24"}));
    EXPECT_EQ(Ask({"30", "0"}), map.toUtf8());
    EXPECT_EQ(Ask({"26", map}), "Maps\\Office.map");
    EXPECT_EQ(Ask({"27", map}), "1");
    EXPECT_EQ(Ask({"62", map, "0"}), "Gateway");

    const QString id = QString::fromUtf8(Ask({"28", map}));
    EXPECT_EQ(id, QStringLiteral("1"));
    Ask({"63", map, id, "Printer\nfloor 2"});
    Ask({"71", map, id, "127.0.0.2"});
    Ask({"83", map, id, "120"});
    Ask({"92", map, id, "0", "5", "6", "127.0.0.3"});
    Ask({QString::number(APIUnit::kApply)});
    EXPECT_EQ(Ask({"27", map}), "2");
    EXPECT_EQ(Ask({"25", map, "1"}), id.toUtf8());
    EXPECT_EQ(Ask({"62", map, id}), "Printer\nfloor 2");
    EXPECT_EQ(Ask({"70", map, id}), "127.0.0.2");
    EXPECT_EQ(Ask({"82", map, id}), "120");
    EXPECT_EQ(Ask({"90", map, id}), "1");
    EXPECT_EQ(Ask({"91", map, id, "0"}), "0\n5\n6\n127.0.0.3");

    Ask({"29", map, id});
    Ask({QString::number(APIUnit::kApply)});
    EXPECT_EQ(Ask({"27", map}), "1");
    const ToolResult gone = Api({"62", map, id});
    EXPECT_EQ(gone.exitCode, 3);
    EXPECT_EQ(gone.Result(), "0");
}

// Every way a request can be wrong is refused, and the program goes on
// answering the next one.
TEST_F(APIEndToEnd, BadRequestsAreRefusedAndTheProgramGoesOn)
{
    const quint64 client = 3900000000u + quint64(::getpid() % 1000);
    const QString name = APIUnit::BlockName(client);
    const QByteArray map = Ask({"24"});
    const QByteArray request = map + "\n0";
    const struct {
        const char *name;
        qint64 size; // 0: no block
        QByteArray content;
        int code;
    } cases[] = {
        {"no block", 0, {}, 62},
        {"block of 100 bytes", 100, request, 62},
        {"no zero in the block", APIUnit::kBlockSize, QByteArray(APIUnit::kBlockSize, '7'), 62},
        {"oversize request: zero after 10000 bytes", 12001, QByteArray(12000, '7'), 63},
        {"unknown code", APIUnit::kBlockSize, request, 45},
        {"request not of the form", APIUnit::kBlockSize, map + "\nx", 62},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SharedBlock block;
        if (c.size > 0) {
            ASSERT_TRUE(block.create(name, c.size));
            ASSERT_TRUE(block.write(0, c.content));
        }
        const ToolResult r = Send(client, c.code);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.Result(), "0");
        if (c.size > 0) {
            EXPECT_EQ(block.read().left(c.content.size()), c.content);
        }
        EXPECT_EQ(Ask({"62", QString::fromUtf8(map), "0"}), "Gateway");
    }
    EXPECT_EQ(program_.state(), QProcess::Running);
}

// A name longer than the block comes back cut on a character boundary, its
// zero inside the block. The request is written in the legacy code page (one
// byte per "é"), so that it fits while its UTF-8 answer does not.
TEST_F(APIEndToEnd, LongAnswerIsCutInsideTheBlock)
{
    const quint64 client = 3800000000u + quint64(::getpid() % 1000);
    const QByteArray map = Ask({"24"});
    SharedBlock block;
    ASSERT_TRUE(block.create(APIUnit::BlockName(client), APIUnit::kBlockSize));
    ASSERT_TRUE(block.writeText(map + "\n0\n" + QByteArray(9000, '\xE9')));
    EXPECT_EQ(Send(client, 63).Result(), "1");
    ASSERT_TRUE(block.writeText(map + "\n0"));
    EXPECT_EQ(Send(client, 62).Result(), "1");
    const QByteArray bytes = block.read();
    EXPECT_EQ(bytes.indexOf('\0'), 9998);
    EXPECT_EQ(QString::fromUtf8(bytes.left(9998)), QString(4999, QChar(0xE9)));
}

// A block that another user owns is never read or written, however it got
// its name. Needs real root to give the block away.
TEST_F(APIEndToEnd, BlockOfAnotherUserIsRefused)
{
    const quint64 client = 3700000000u + quint64(::getpid() % 1000);
    const QByteArray map = Ask({"24"});
    const QByteArray objectName = SharedBlock::ObjectName(APIUnit::BlockName(client));
    ::shm_unlink(objectName.constData());
    const int fd = ::shm_open(objectName.constData(), O_CREAT | O_EXCL | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    const QByteArray request = map + "\n0\nTaken";
    bool ready = ::ftruncate(fd, APIUnit::kBlockSize) == 0 &&
                 ::pwrite(fd, request.constData(), size_t(request.size()) + 1, 0) == request.size() + 1;
    const bool chowned = ready && ::fchown(fd, 65534, 65534) == 0;
    const ToolResult r = chowned ? Send(client, 63) : ToolResult();
    ::close(fd);
    ::shm_unlink(objectName.constData());
    ASSERT_TRUE(ready);
    if (!chowned)
        SKIP_OR_FAIL_IN_CI("cannot give a block to another user here (a user namespace maps only our own uid)");
    EXPECT_EQ(r.Result(), "0");
    EXPECT_EQ(Ask({"62", QString::fromUtf8(map), "0"}), "Gateway");
}

// The shell form refuses what it cannot send before reaching any program:
// bad usage (2), a request too long for the block (1).
TEST(APIShellTool, BadUsageIsRefused)
{
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("--api")}, 2},
        {{QStringLiteral("--api"), QStringLiteral("x")}, 2},
        {{QStringLiteral("--api"), QStringLiteral("-1")}, 2},
        {{QStringLiteral("--api"), QStringLiteral("62"), QStringLiteral("--block"), QStringLiteral("B=t")}, 2},
        {{QStringLiteral("--api"), QStringLiteral("62"), QString(APIUnit::kBlockSize, QLatin1Char('x'))}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).left(40).toStdString());
        const msgtest::ToolResult r = msgtest::RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
