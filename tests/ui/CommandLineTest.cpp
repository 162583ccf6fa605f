/*
 * Checks how the program reads its command line, completes a map name, starts under different
 * spellings, reports a missing map, answers help in its tools and hands a map to a copy that is
 * already running. ParseCommandLine is tested row by row on argument lists. Other tests set
 * process-wide state through EntryUnit and SetProgramFolder, and they restore it at the end so
 * later tests start clean. The process tests start the real program in a Sandbox and wait until
 * the sandbox shows one socket or the program has ended. They then send SIGTERM and inspect stderr
 * and the files left behind. The single-copy test runs a message server on its own thread, because
 * CheckOnlyOneCopy blocks the test thread while it waits for an answer.
 */
#include "CommandLine.h"
#include "MsgTransportServer.h"
#include "SharedBlock.h"
#include "UiTestUtil.h"
#include "WindowMessages.h"

#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace uitest;

namespace {

// One row of the parser table: the arguments and the expected value of each field; the three value
// options default to empty, so most rows leave them out.
struct ParseCase {
    QStringList args;
    bool asService, install, silent, show, headless;
    QString candidate;
    QString home = {}, unitDir = {}, user = {};
};

// The rows show that the first word that is not a switch becomes the candidate: "INSTALL SILENT"
// keeps "INSTALL", and "" then "-unknown second" keeps "-unknown", since an unknown dash word is
// not a switch. The rows also show that "-AsService" sets Headless as well.
TEST(CommandLine, SwitchesAndTheMapCandidate)
{
    const QString absolute = QStringLiteral("/srv/maps/Office.map");
    const ParseCase cases[] = {
        {{}, false, false, false, false, false, {}},
        {{"Maps/office"}, false, false, false, false, false, "Maps/office"},
        // The map behind "-show" is still opened.
        {{"-show", "Maps/a.map"}, false, false, false, true, false, "Maps/a.map"},
        {{"--SHOW"}, false, false, false, true, false, {}},
        {{absolute}, false, false, false, false, false, absolute},
        // "/SHOW" is a switch, but only the dash forms show the window.
        {{"/SHOW", "Maps/b"}, false, false, false, false, false, "Maps/b"},
        {{"-AsService"}, true, false, false, false, true, {}},
        {{"/asservice"}, true, false, false, false, true, {}},
        // Bare words are never switches.
        {{"INSTALL", "SILENT"}, false, false, false, false, false, "INSTALL"},
        {{"-INSTALL", "/silent"}, false, true, true, false, false, {}},
        {{"--headless", "--home", "/h", "--unit-dir", "/u", "--user", "daemon", "x.map"},
         false, false, false, false, true, "x.map", "/h", "/u", "daemon"},
        {{"", "-unknown", "second"}, false, false, false, false, false, "-unknown"},
        // The options that take a value are switches like the others.
        {{"/HOME", "/h", "Maps/x"}, false, false, false, false, false, "Maps/x", "/h"},
        {{"-home", "/h"}, false, false, false, false, false, {}, "/h"},
        {{"--HOME", "/h", "-Unit-Dir", "/u", "/USER", "daemon", "x.map"},
         false, false, false, false, false, "x.map", "/h", "/u", "daemon"},
        {{"-INSTALL", "/user", "daemon", "/UNIT-DIR", "/u"}, false, true, false, false, false, {}, {}, "/u",
         "daemon"},
    };
    // The joined arguments label each row, so a failing expectation names the row that produced
    // it.
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TCommandLine cmd = ParseCommandLine(c.args);
        EXPECT_EQ(cmd.AsService, c.asService);
        EXPECT_EQ(cmd.Install, c.install);
        EXPECT_EQ(cmd.Silent, c.silent);
        EXPECT_EQ(cmd.Show, c.show);
        EXPECT_EQ(cmd.Headless, c.headless);
        EXPECT_EQ(cmd.Candidate, c.candidate);
        EXPECT_EQ(cmd.Home, c.home);
        EXPECT_EQ(cmd.UnitDir, c.unitDir);
        EXPECT_EQ(cmd.User, c.user);
        // None of the rows above may set Error, including the ones with unknown words or empty
        // strings.
        EXPECT_TRUE(cmd.Error.isEmpty());
    }
    // The value options on their own, with no candidate after them, still fill their fields.
    const TCommandLine values = ParseCommandLine(
        {QStringLiteral("--home"), QStringLiteral("/h"), QStringLiteral("--unit-dir"),
         QStringLiteral("/u"), QStringLiteral("--user"), QStringLiteral("daemon")});
    EXPECT_EQ(values.Home, QStringLiteral("/h"));
    EXPECT_EQ(values.UnitDir, QStringLiteral("/u"));
    EXPECT_EQ(values.User, QStringLiteral("daemon"));
    // A value option as the last argument has nothing to take, which sets Error.
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("--unit-dir")}).Error.isEmpty());
    // The same holds for each prefix form and letter case.
    for (const char *alone : {"/HOME", "-user", "--Unit-Dir"})
        EXPECT_FALSE(ParseCommandLine({QString::fromLatin1(alone)}).Error.isEmpty()) << alone;
    // An empty string after the option counts as a missing value.
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("/home"), QString()}).Error.isEmpty());
}

TEST(CommandLine, MapFileIsCompletedAgainstTheProgramFolder)
{
    Sandbox box;
    box.write(QStringLiteral("Maps/office.map"), "x");
    box.write(QStringLiteral("Maps/plain"), "x");
    box.write(QStringLiteral("Maps/Sub/Office.map"), "x");
    // The program folder is global, so it is saved here and restored after the cases.
    const QString saved = ProgramFolder();
    SetProgramFolder(box.home());
    const QString office = box.home() + QStringLiteral("/Maps/office.map");
    const struct {
        QString candidate;
        QString found; // empty: no map
    } cases[] = {
        {QStringLiteral("Maps/office"), office},
        {QStringLiteral("Maps/office.map"), office},
        // Written elsewhere with another letter case.
        {QStringLiteral("Maps/Office.map"), office},
        {office, office},
        // Completed with ".map", then looked up part by part without regard
        // to letter case.
        {QStringLiteral("maps/sub/office"), box.home() + QStringLiteral("/Maps/Sub/Office.map")},
        {QStringLiteral("MAPS/SUB/OFFICE."), box.home() + QStringLiteral("/Maps/Sub/Office.map")},
        {QStringLiteral("maps/sub/office.MAP"), box.home() + QStringLiteral("/Maps/Sub/Office.map")},
        // An existing file without extension is taken as it is.
        {QStringLiteral("Maps/plain"), box.home() + QStringLiteral("/Maps/plain")},
        {QStringLiteral("Maps/missing"), QString()},
        {QString(), QString()},
    };
    // Each case clears MapFileName first, so no name from an earlier case is left in place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.candidate.toStdString());
        TCommandLine cmd;
        cmd.Candidate = c.candidate;
        EntryUnit::SetCommandLine(cmd);
        EntryUnit::SetMapFileName(QString());
        // CheckFileName returns true exactly when a file was found. MapFileName then holds its
        // absolute path in the letter case found on disk, for example "maps/sub/office" gives
        // "<home>/Maps/Sub/Office.map".
        EXPECT_EQ(EntryUnit::CheckFileName(), !c.found.isEmpty());
        EXPECT_EQ(EntryUnit::MapFileName(), c.found);
    }
    // Both globals are reset so the tests that follow see no candidate and no map.
    EntryUnit::SetCommandLine(TCommandLine());
    EntryUnit::SetMapFileName(QString());
    SetProgramFolder(saved);
}

// The real program finds its program folder and its map whatever the
// spelling of the switch and the letter case of the map's name.
TEST(CommandLine, TheProgramTakesItsHomeAndMapInAnySpelling)
{
    // Each row uses a different prefix and letter case for the headless and home switches, and a
    // different case and ending for the map name.
    const QStringList spellings[] = {
        {QStringLiteral("-HEADLESS"), QStringLiteral("/HOME"), QStringLiteral("maps/sub/office")},
        {QStringLiteral("/headless"), QStringLiteral("-home"), QStringLiteral("MAPS/SUB/OFFICE.")},
        {QStringLiteral("--headless"), QStringLiteral("--Home"), QStringLiteral("maps/Sub/office.MAP")},
    };
    for (const QStringList &s : spellings) {
        SCOPED_TRACE(s.join(QLatin1Char(' ')).toStdString());
        Sandbox box;
        box.write(QStringLiteral("Maps/Sub/Office.map"), "[MapInfo]\r\nAuthor=test\r\n");
        // Where a copy that missed the switch would keep its files.
        const QString decoy = box.dir.path() + QStringLiteral("/decoy");
        ASSERT_TRUE(QDir().mkpath(decoy));
        QProcessEnvironment env = box.env();
        // QUORVEL_HOME points at the decoy. The switch must win over it, and the decoy is checked
        // to be empty at the end.
        env.insert(QStringLiteral("QUORVEL_HOME"), decoy);
        QProcess p;
        // The home path follows the home switch as its value, and the map name comes last.
        Start(p, env, {s[0], s[1], box.home(), s[2]});
        // One socket means the program is up; NotRunning catches an early exit, whose stderr the
        // next assertion prints.
        ASSERT_TRUE(PumpUntil([&box, &p] {
            return box.sockets().size() == 1 || p.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        ::kill(pid_t(p.processId()), SIGTERM);
        // After SIGTERM the program is expected to end normally with code 0.
        ASSERT_TRUE(WaitEnd(p));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QByteArray err = p.readAllStandardError();
        // The log names the map relative to the home folder, with backslashes and the letter case
        // found on disk.
        EXPECT_TRUE(err.contains("Map: Maps\\Sub\\Office.map\n")) << err.toStdString();
        const QByteArray ini = testutil::readBytes(box.home() + QStringLiteral("/Quorvel.ini"));
        // The settings file stores the same relative form, indented by one space and ended by
        // CRLF.
        EXPECT_TRUE(ini.contains("\r\n MapFile=Maps\\Sub\\Office.map\r\n")) << ini.left(400).toStdString();
        EXPECT_TRUE(QDir(decoy).isEmpty());
    }
}

// A map named on the command line that is not there (a typo in a
// service's command line) is reported in the error list, and so in the log
// of a program without a window, naming the file looked for; nothing else,
// such as the map of the last run, opens in its place.
TEST(CommandLine, MissingMapIsReportedAndNothingElseOpens)
{
    // Two misspellings: one with no extension, one in lower case with ".map".
    for (const QString &named : {QStringLiteral("Maps/Ofice"), QStringLiteral("maps/ofice.map")}) {
        SCOPED_TRACE(named.toStdString());
        Sandbox box;
        // The settings point at an existing map with a device named Gateway, and the checks below
        // make sure it is not opened in place of the missing one.
        box.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n MapFile=Maps\\Office.map\r\n");
        box.write(QStringLiteral("Maps/Office.map"), "[Device0]\r\n Name=Gateway\r\n ID=0\r\n Address=127.0.0.1\r\n");
        QProcess p;
        Start(p, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home(), named});
        ASSERT_TRUE(PumpUntil([&box, &p] { return box.sockets().size() == 1 || p.state() == QProcess::NotRunning; }));
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(WaitEnd(p));
        const QByteArray err = p.readAllStandardError();
        // The first error line is located and sliced up to the next line that starts with
        // "quorvel".
        const qsizetype at = err.indexOf("quorvel: error: ");
        ASSERT_GE(at, 0) << err.toStdString();
        const QByteArray error = err.mid(at, err.indexOf("\nquorvel", at + 1) - at);
        EXPECT_TRUE(error.contains("Unable to read file")) << err.toStdString();
        // The error must name the file looked for: "Ofice.map" once ".map" is added, or
        // "ofice.map" as it was given.
        EXPECT_TRUE(error.contains(QFileInfo(named).fileName().toUtf8() + (named.endsWith(QLatin1String(".map")) ? "" : ".map")))
            << err.toStdString();
        // Neither the map from the settings file nor its device may show up anywhere in the
        // output.
        EXPECT_FALSE(err.contains("Office.map")) << err.toStdString();
        EXPECT_FALSE(err.contains("Gateway")) << err.toStdString();
    }
}

// The tools beside the program answer "--help" with their usage.
TEST(CommandLine, ToolsPrintTheirUsageOnHelp)
{
    // Both tools and both help spellings are checked, four runs in all.
    for (const char *tool : {"quorvel-files", "quorvel-msg"}) {
        for (const char *help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(tool) + " " + help);
            QProcess p;
            // QUORVEL_BIN_DIR is a compile-time string joined to the tool name.
            p.start(QStringLiteral(QUORVEL_BIN_DIR "/") + QLatin1String(tool), {QLatin1String(help)});
            // The tool must finish within 30 seconds.
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 0);
            // The usage goes to stdout, and stderr stays empty.
            EXPECT_TRUE(p.readAllStandardOutput().startsWith("usage: "));
            EXPECT_EQ(p.readAllStandardError(), QByteArray());
        }
    }
}

// A running copy on a thread of its own, so that the blocking check on this
// thread gets its answer.
class ServerThread
{
public:
    // ctx_ is moved to the worker thread, so the lambda runs there. BlockingQueuedConnection makes
    // the constructor wait until the server exists and has tried to listen, so listening() is
    // valid as soon as construction ends.
    ServerThread(const QString &runFolder, qint64 restoreAnswer)
    {
        ctx_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &ctx_,
            [this, runFolder, restoreAnswer] {
                server_ = new MsgTransportServer;
                // The restore message gets the fixed answer. The open-file message reads the text
                // in the shared block named kFileNameBlock, records it and answers 1. Any other
                // message gets 0.
                server_->setMessageHandler([this, restoreAnswer](quint32 msg, quint64, qint64) -> qint64 {
                    if (msg == WindowMessages::RestoreApplication)
                        return restoreAnswer;
                    if (msg == WindowMessages::OpenFileVantel) {
                        SharedBlock b;
                        if (b.open(QString::fromLatin1(kFileNameBlock)) == SharedBlock::OpenResult::Ok)
                            handedOver_ = QString::fromUtf8(b.readText().value_or(QByteArray()));
                        return 1;
                    }
                    return 0;
                });
                listening_ = server_->listen(QString::fromLatin1(MsgTransport::kMainFormClass), runFolder);
            },
            Qt::BlockingQueuedConnection);
    }
    // The server is deleted on the thread that created it before the thread stops. ctx_ is then
    // moved back so it is destroyed on the owning thread.
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&ctx_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        ctx_.moveToThread(QThread::currentThread());
    }
    bool listening() const { return listening_; }
    // Read after the check returned: the send was synchronous.
    QString handedOver() const { return handedOver_; }

private:
    QThread thread_;
    QObject ctx_;
    // The worker thread creates and deletes it.
    MsgTransportServer *server_ = nullptr;
    bool listening_ = false;
    // The handler writes it on the worker thread; it is only read after the blocking check has
    // returned.
    QString handedOver_;
};

// A socket of the main window class that takes connections but never answers.
int SilentListener(const QString &runFolder)
{
    // The path is built the same way the server builds it, for this process's pid, so the check
    // finds this socket.
    const QByteArray path = QFile::encodeName(
        MsgTransport::SocketPath(runFolder, QString::fromLatin1(MsgTransport::kMainFormClass), getpid()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path was zeroed by the initializer, so the copied path stays terminated.
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // accept is never called, so connections wait in the backlog of 4 and no reply ever comes.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        // The descriptor is closed on failure, and -1 tells the caller that nothing is listening.
        return -1;
    }
    return fd;
}

// A copy ends only when the settings file has AllowOnlyOneCopy=1 and a running copy answers 1 to
// the restore message; every other row keeps it running.
TEST(CommandLine, SecondCopyEndsOnlyWhenTheRunningOneTakesOver)
{
    enum Peer { None, Answers0, Answers1, Silent };
    const struct {
        const char *name;
        Peer peer;
        const char *ini; // nullptr: no Quorvel.ini
        bool ends;
    } cases[] = {
        {"no running copy", None, "[Config]\r\nAllowOnlyOneCopy=1\r\n", false},
        {"no settings file", Answers1, nullptr, false},
        {"no Config section", Answers1, "[Window]\r\nLeft=1\r\n", false},
        {"key absent", Answers1, "[Config]\r\nLanguage=\r\n", false},
        {"key off", Answers1, "[Config]\r\nAllowOnlyOneCopy=0\r\n", false},
        {"running copy answers 0", Answers0, "[Config]\r\nAllowOnlyOneCopy=1\r\n", false},
        {"running copy never answers", Silent, "[Config]\r\nAllowOnlyOneCopy=1\r\n", false},
        {"running copy answers 1", Answers1, "[Config]\r\nAllowOnlyOneCopy=1\r\n", true},
    };
    // Saved once and restored after all rows, because each row points the program folder at its
    // own sandbox.
    const QString saved = ProgramFolder();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        SetProgramFolder(box.home());
        if (c.ini)
            box.write(QStringLiteral("Quorvel.ini"), c.ini);
        box.write(QStringLiteral("Maps/office.map"), "x");
        TCommandLine cmd;
        cmd.Candidate = QStringLiteral("Maps/office");
        EntryUnit::SetCommandLine(cmd);
        std::unique_ptr<ServerThread> server;
        int silent = -1;
        // Rows that answer get a threaded server. The silent row gets a bare socket, and the row
        // with no running copy gets neither.
        if (c.peer == Answers0 || c.peer == Answers1) {
            server = std::make_unique<ServerThread>(box.runFolder(), c.peer == Answers1 ? 1 : 0);
            ASSERT_TRUE(server->listening());
        } else if (c.peer == Silent) {
            silent = SilentListener(box.runFolder());
            ASSERT_GE(silent, 0);
        }
        // The result says whether this copy should end because the running one took over.
        EXPECT_EQ(EntryUnit::CheckOnlyOneCopy(300, box.runFolder()), c.ends);
        if (server) {
            // On takeover the running copy receives the completed absolute map path; otherwise it
            // receives nothing.
            EXPECT_EQ(server->handedOver(),
                      c.ends ? box.home() + QStringLiteral("/Maps/office.map") : QString());
        }
        if (silent >= 0)
            ::close(silent);
    }
    // The globals are reset so the tests that follow see no candidate and no map.
    EntryUnit::SetCommandLine(TCommandLine());
    EntryUnit::SetMapFileName(QString());
    SetProgramFolder(saved);
}

} // namespace
