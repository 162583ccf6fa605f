#include "ScriptedUiHost.h"
#include "ExecuteUnit.h"
#include "LaunchRecorder.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using launchtest::Recorder;

TEST(Execute, IsURLAndIsEMail)
{
    const struct { const char *text; bool url; bool mail; } cases[] = {
        {"http://h/", true, false},
        {"HTTP:x", true, false},
        {"shttp:x", true, false},
        {"www.quorvel.example", true, false},
        {"https://h/", false, false}, // not one of the three prefixes
        {"ftp://h/", false, false},
        {"admin@quorvel.example", false, true},
        {"a_b-c.d@x.y", false, true},
        {"quorvel.example", false, false},
        {"a@b@c.d", false, false},
        {"a@b", false, false},
        {"a.b@c", false, false},
        {"a b@c.d", false, false},
        {"a+b@c.d", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsURL(c.text), c.url) << c.text;
        EXPECT_EQ(IsEMail(c.text), c.mail) << c.text;
    }
}

TEST(Execute, ExpandEnvVars)
{
    qputenv("QV_A", "alpha");
    qputenv("QV_PCT", "%QV_A%");
    qunsetenv("QV_UNSET");
    const struct { const char *in; const char *out; } cases[] = {
        {"%QV_A%", "alpha"},
        {"x%QV_A%y%QV_A%z", "xalphayalphaz"},
        {"100%", "100%"},
        {"%QV_UNSET%", "%QV_UNSET%"},
        {"%QV_UNSET%QV_A%", "%QV_UNSETalpha"},
        {"%%", "%%"},
        {"%QV_PCT%", "%QV_A%"}, // an inserted value is not expanded again
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandEnvVars(c.in), c.out) << c.in;
}

TEST(Execute, SplitCommandArgs)
{
    const struct { const char *in; QStringList out; } cases[] = {
        {"", {}},
        {"  a   b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"open", {"open"}},
        {"a;b|c&d $(e)", {"a;b|c&d", "$(e)"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitCommandArgs(c.in), c.out) << c.in;
}

namespace {

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        SetProgramFolder(home.path());
        SetUiHost(&host);
        SetClosing(false);
        // The program: the same recorder, in the program folder.
        Recorder::install(home.path() + "/recorder");
        AfterLaunchHook.Install([this] { ++afterCalls; });
        BeforeLaunchHook.Install([this] { ++beforeCalls; });
    }
    void TearDown() override
    {
        AfterLaunchHook.Uninstall();
        BeforeLaunchHook.Uninstall();
        SetUiHost(nullptr);
        SetClosing(false);
    }
    // Waits for the launch's after-hook.
    void waitLaunches(int n)
    {
        EXPECT_TRUE(Recorder::waitUntil([&] { return afterCalls >= n; }));
    }

    QTemporaryDir home;
    Recorder rec;
    TScriptedUiHost host;
    int beforeCalls = 0;
    int afterCalls = 0;
};

} // namespace

TEST_F(LaunchTest, ParametersArriveAsArgumentsWithoutAShell)
{
    TExecuteThread::Create("recorder", "\"a b; touch x\" plain \"$(touch y)\"");
    const auto calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList({"a b; touch x", "plain", "$(touch y)"}));
    EXPECT_EQ(QDir(calls[0].cwd).canonicalPath(), QDir(home.path()).canonicalPath());
    waitLaunches(1);
    EXPECT_EQ(beforeCalls, 1);
    for (const QString &dir : {home.path(), QDir::currentPath(), rec.root()})
        for (const char *f : {"x", "y"})
            EXPECT_FALSE(QFile::exists(dir + "/" + f)) << dir.toStdString() << "/" << f;
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST_F(LaunchTest, ArgumentListsKeepDeviceValuesAsTheyAre)
{
    // Values substituted from a device come as ready arguments: blanks,
    // quotes and variables in them stay literal.
    const QStringList args = {"a b", "x; touch pwned", "%HOME%", "\"q\""};
    TExecuteThread::Create("recorder", args);
    const auto calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, args);
    EXPECT_FALSE(QFile::exists(home.path() + "/pwned"));
}

TEST_F(LaunchTest, CommandWithAFolderRunsInThatFolderAndVariablesExpandInTheTemplate)
{
    ASSERT_TRUE(QDir(home.path()).mkdir("tools"));
    Recorder::install(home.path() + "/tools/rec2");
    qputenv("QV_ARG", "from env");
    TExecuteThread::Create("%QV_TOOLS%/rec2", "%QV_ARG% \"%QV_ARG%\"");
    qputenv("QV_TOOLS", "tools"); // expanded at creation, not at launch
    waitLaunches(1);
    EXPECT_EQ(host.Calls.size(), 1) << "QV_TOOLS was not set when the launch was made";
    host.Calls.clear();

    TExecuteThread::Create("%QV_TOOLS%/rec2", "%QV_ARG% \"%QV_ARG%\"");
    const auto calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList({"from", "env", "from env"}));
    EXPECT_EQ(QDir(calls[0].cwd).canonicalPath(), QDir(home.path() + "/tools").canonicalPath());
}

TEST_F(LaunchTest, MissingProgramIsReportedButNotWhileClosing)
{
    TExecuteThread::Create("no-such-program-here", "arg");
    waitLaunches(1);
    ASSERT_EQ(host.Calls.size(), 1);
    EXPECT_TRUE(host.Calls[0].startsWith("Error: ")) << host.Calls[0].toStdString();
    EXPECT_TRUE(host.Calls[0].contains("No such file or directory")) << host.Calls[0].toStdString();
    // The box names what is missing.
    EXPECT_TRUE(host.Calls[0].contains("\"no-such-program-here\" was not found")) << host.Calls[0].toStdString();

    SetClosing(true);
    TExecuteThread::Create("no-such-program-here", "arg");
    waitLaunches(2);
    EXPECT_EQ(host.Calls.size(), 1);
}

TEST_F(LaunchTest, HooksRunOnTheMainThreadAroundLaunchesMadeFromWorkers)
{
    QThread *mainThread = QThread::currentThread();
    bool beforeOnMain = false, afterOnMain = false;
    AfterLaunchHook.Install([&] {
        afterOnMain = QThread::currentThread() == mainThread;
        ++afterCalls;
    });
    BeforeLaunchHook.Install([&] { beforeOnMain = QThread::currentThread() == mainThread; });
    QThread *worker = QThread::create([] { TExecuteThread::Create("recorder", "from-worker"); });
    worker->start();
    worker->wait();
    delete worker;
    waitLaunches(1);
    EXPECT_TRUE(beforeOnMain);
    EXPECT_TRUE(afterOnMain);
    EXPECT_EQ(rec.waitCalls(1).value(0).args, QStringList{"from-worker"});
}

TEST_F(LaunchTest, WithoutParametersProgramsRunAndDocumentsOpen)
{
    TExecuteThread::Create("recorder", QString());
    ASSERT_EQ(rec.waitCalls(1).size(), 1);
    EXPECT_TRUE(rec.calls()[0].args.isEmpty());
    waitLaunches(1);

    testutil::writeBytes(home.path() + "/notes.txt", "n");
    TExecuteThread::Create("notes.txt", QString());
    const auto calls = rec.waitCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].args, QStringList{ProgramFolder() + "notes.txt"});
}

TEST_F(LaunchTest, OpenDocumentHandsTargetsToTheOpener)
{
    ASSERT_TRUE(QDir(home.path()).mkpath("Reports"));
    testutil::writeBytes(home.path() + "/Reports/r 1.htm", "<html></html>");
    testutil::writeBytes(home.path() + "/-help.txt", "help");
    qputenv("QV_DOC", "Reports/r 1.htm");
    const struct { const char *target; QString arg; QString cwd; } cases[] = {
        {"http://127.0.0.1:8080/a?b=1&c=2", "http://127.0.0.1:8080/a?b=1&c=2", home.path()},
        {"www.quorvel.example", "http://www.quorvel.example", home.path()},
        {"mailto:admin@quorvel.example?subject=x", "mailto:admin@quorvel.example?subject=x", home.path()},
        {"%QV_DOC%", ProgramFolder() + "Reports/r 1.htm", home.path() + "/Reports"},
        {"-help.txt", ProgramFolder() + "-help.txt", home.path()},
    };
    for (const auto &c : cases) {
        QDir(rec.records()).removeRecursively();
        QDir().mkpath(rec.records());
        ASSERT_TRUE(OpenDocument(c.target, true)) << c.target;
        const auto calls = rec.waitCalls(1);
        ASSERT_EQ(calls.size(), 1) << c.target;
        EXPECT_EQ(calls[0].args, QStringList{c.arg}) << c.target;
        EXPECT_EQ(QDir(calls[0].cwd).canonicalPath(), QDir(c.cwd).canonicalPath()) << c.target;
    }
    EXPECT_TRUE(host.Calls.isEmpty());
}

// A local document that is not there is reported through the error box,
// not left to the opener's stderr; nothing is started.
TEST_F(LaunchTest, MissingLocalDocumentIsReported)
{
    EXPECT_FALSE(OpenDocument("Reports/none.htm", false));
    EXPECT_TRUE(host.Calls.isEmpty());
    ViewTextFile("History.txt");
    ASSERT_EQ(host.Calls.size(), 1);
    EXPECT_TRUE(host.Calls[0].startsWith("Error: ")) << host.Calls[0].toStdString();
    EXPECT_TRUE(host.Calls[0].endsWith("History.txt\"")) << host.Calls[0].toStdString();
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.calls().isEmpty());
}

// The opener learns that nothing can open the file only after it started;
// its exit status still reaches the error box with the target, as a program
// that could not start does. Without showErrors, or with success, nothing
// is shown.
TEST_F(LaunchTest, OpenerFailingAfterItStartedIsReported)
{
    testutil::writeBytes(home.path() + "/History.txt", "h");
    // The target as the user named it: a viewed file expanded, a document as given.
    const QString shown = "\r\n\"" + ProgramFolder() + "History.txt\"";
    const QString given = "\r\n\"History.txt\"";
    const struct {
        const char *name;
        QByteArray status;
        std::function<void()> open;
        QString error; // empty: none
    } cases[] = {
        {"no handler", "3", [] { ViewTextFile("History.txt"); }, "Error: No program to open it is installed" + shown},
        {"handler failed", "4", [] { OpenDocument("History.txt", true); },
         "Error: The program that should open it failed" + given},
        {"other status", "9", [] { OpenDocument("History.txt", true); },
         "Error: The desktop's opener failed (exit status 9)" + given},
        {"no error box asked for", "3", [] { OpenDocument("History.txt", false); }, {}},
        {"a launch of a document", "3", [] { TExecuteThread::Create("History.txt", QString()); },
         "Error: No program to open it is installed"},
        {"the opener started as a program", "3",
         [] { TExecuteThread::Create("xdg-open", QStringList{ProgramFolder() + "History.txt"}); },
         "Error: No program to open it is installed" + shown},
        {"opened", "0", [] { ViewTextFile("History.txt"); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(rec.records()).removeRecursively();
        QDir().mkpath(rec.records());
        host.Calls.clear();
        qputenv("QUORVEL_TEST_EXIT_STATUS", c.status);
        c.open();
        ASSERT_EQ(rec.waitCalls(1).size(), 1);
        if (c.error.isEmpty()) {
            // The opener has ended once its record is there; its end is
            // taken in by the events that follow.
            QThread::msleep(300);
            QCoreApplication::processEvents();
            QThread::msleep(100);
            QCoreApplication::processEvents();
            EXPECT_TRUE(host.Calls.isEmpty()) << host.Calls.join(" | ").toStdString();
        } else {
            ASSERT_TRUE(Recorder::waitUntil([&] { return !host.Calls.isEmpty(); }));
            EXPECT_EQ(host.Calls, QStringList{c.error});
        }
    }
    qunsetenv("QUORVEL_TEST_EXIT_STATUS");
}

TEST_F(LaunchTest, OpenURLTakesTheAddressAsWritten)
{
    qputenv("QV_A", "alpha");
    for (const char *url : {"http://127.0.0.1/?%QV_A%", "mailto:admin@quorvel.example?subject=%QV_A%",
                            "ftp://127.0.0.1/%QV_A%/f.txt"}) {
        QDir(rec.records()).removeRecursively();
        QDir().mkpath(rec.records());
        ASSERT_TRUE(OpenURL(url, true)) << url;
        const auto calls = rec.waitCalls(1);
        ASSERT_EQ(calls.size(), 1) << url;
        EXPECT_EQ(calls[0].args, QStringList{url});
    }
    EXPECT_TRUE(host.Calls.isEmpty());
}

TEST_F(LaunchTest, DocumentOfACommandIsExpandedOnce)
{
    // Create expands; a variable's value that looks like a variable stays.
    qputenv("QV_A", "alpha");
    qputenv("QV_PCT", "%QV_A%");
    testutil::writeBytes(home.path() + "/%QV_A%", "x");
    TExecuteThread::Create("%QV_PCT%", QString());
    const auto calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{ProgramFolder() + "%QV_A%"});
}

TEST_F(LaunchTest, OpenDocumentWithoutAnOpenerFailsAndShowsOnlyWhenAsked)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(home.path() + "/empty-bin"));
    EXPECT_FALSE(OpenDocument("ftp://u:secret@127.0.0.1/f.txt", false));
    EXPECT_TRUE(host.Calls.isEmpty());
    EXPECT_FALSE(OpenDocument("ftp://u:secret@127.0.0.1/f.txt", true));
    qputenv("PATH", path);
    ASSERT_EQ(host.Calls.size(), 1);
    EXPECT_TRUE(host.Calls[0].endsWith("\r\n\"ftp://u:***@127.0.0.1/f.txt\"")) << host.Calls[0].toStdString();
    EXPECT_FALSE(host.Calls[0].contains("secret"));
}

TEST_F(LaunchTest, PleaseWaitGoesThroughTheHost)
{
    PleaseWait(true);
    PleaseWait(false);
    EXPECT_EQ(host.Calls, QStringList({"Wait: Please, wait ...", "EndWait"}));
}
