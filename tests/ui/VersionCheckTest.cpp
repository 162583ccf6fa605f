// The check for a newer version against real peers on loopback: Python's
// own HTTP server with a version list written by the test, a forwarding
// proxy, a listener that never answers and a port nobody listens on.
#include "LanguageUnit.h"
#include "MainCore.h"
#include "LaunchRecorder.h"
#include "ScriptedUiHost.h"
#include "SysUnit.h"
#include "UiTestUtil.h"
#include "VersionCheck.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace uitest;

namespace {

// A Python peer that prints its port first; its further output is kept.
class PythonPeer
{
public:
    // Starts python3 with -u so the peer's output is unbuffered and the port line arrives at once;
    // stdout and stderr are merged so the line is found on either channel.
    explicit PythonPeer(const QStringList &args)
    {
        proc_.setProgram(QStringLiteral("/usr/bin/python3"));
        proc_.setArguments(QStringList{QStringLiteral("-u")} + args);
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start();
        // Waits up to 10 s for a port or for the process to end. If Python exits early, Port()
        // stays 0, which the callers assert against.
        PumpUntil([this] { return Port() > 0 || proc_.state() == QProcess::NotRunning; }, 10000);
    }
    // Kills the peer and waits up to 5 s for it to end, so a case's server is gone before the next
    // one starts.
    ~PythonPeer()
    {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    int Port()
    {
        // readAll() drains the process, so the text is kept in output_; later calls to Port() and
        // Output() still see the port line.
        output_ += QString::fromUtf8(proc_.readAll());
        static const QRegularExpression port(QStringLiteral("(?:PORT |port )(\\d+)"));
        const auto m = port.match(output_);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    QString Output()
    {
        output_ += QString::fromUtf8(proc_.readAll());
        return output_;
    }

private:
    QProcess proc_;
    QString output_;
};

// Sets an environment variable for the object's lifetime and then restores it: back to its old
// value if it had one, otherwise unset. A null QByteArray unsets the variable, while an empty
// non-null one sets it to empty.
class ScopedEnv
{
public:
    // had_ is kept separately because qgetenv returns an empty array both for an unset variable
    // and for one set to empty.
    ScopedEnv(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    QByteArray old_;
    bool had_;
};

class VersionCheckTest : public ::testing::Test
{
protected:
    // Saves the web site so TearDown can put it back, and installs the scripted host so each
    // question is recorded rather than shown.
    void SetUp() override
    {
        savedSite_ = WebSite();
        SetUiHost(&host_);
        InitLanguage();
        // The proxy of whoever runs the suite must not apply.
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            clean_.emplace_back(std::make_unique<ScopedEnv>(name, QByteArray()));
        // Short limits, so the refused and silent peers of DeadOrSilentServerEndsQuietly end well
        // within Run's 30 s wait: a 1 s stall or 4 s in total.
        limits_.ConnectMs = 3000;
        limits_.StallSeconds = 1;
        limits_.TotalMs = 4000;
    }
    // The proxy variables in clean_ are restored later, when the fixture object is destroyed.
    void TearDown() override
    {
        SetUiHost(nullptr);
        SetWebSite(savedSite_);
    }
    void InitLanguage()
    {
        // The language strings are loaded once per process; later fixtures find Strings already
        // set.
        if (!Strings)
            LanguageUnit::Init();
    }

    // Serves the page as <site>/quorvel/version.txt (no file: 404).
    int Serve(const QByteArray *page)
    {
        // With a null page no file is written, so http.server answers 404 for version.txt.
        if (page)
            testutil::writeBytes(site_.path() + QStringLiteral("/quorvel/version.txt"), *page);
        // Port 0 lets the OS pick a free port, which the server prints; --directory serves the
        // temporary site.
        http_ = std::make_unique<PythonPeer>(QStringList{QStringLiteral("-m"), QStringLiteral("http.server"),
                                                         QStringLiteral("0"), QStringLiteral("--bind"),
                                                         QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                                         site_.path()});
        // Returns 0 if the server printed no port within the peer's wait.
        return http_->Port();
    }

    // Runs one check to its end.
    void Run(TVersionCheck &check, bool hidden = false)
    {
        check.Limits = limits_;
        check.Hidden = [&hidden] { return hidden; };
        check.Start();
        // Pumps events until the check reports it is no longer running, for up to 30 s.
        ASSERT_TRUE(PumpUntil([&check] { return !check.Running(); }, 30000));
    }

    TScriptedUiHost host_;
    // The document root; version.txt lives under its quorvel folder.
    QTemporaryDir site_;
    std::unique_ptr<PythonPeer> http_;
    VersionCheck::TLimits limits_;
    // Holds the cleared proxy variables until the fixture is destroyed.
    std::vector<std::unique_ptr<ScopedEnv>> clean_;
    QString savedSite_;
};

TEST_F(VersionCheckTest, PageDecidesWhetherToAsk)
{
    const struct {
        const char *what;
        const char *page; // nullptr: no page (404)
        const char *offered; // the line asked about; nullptr: no question
    } cases[] = {
        {"the running version", "Tarnwell Vantel 5.0.1\r\n", nullptr},
        {"a newer version", "Tarnwell Vantel 5.0.2\r\n", "Tarnwell Vantel 5.0.2"},
        {"blank lines before it", "\r\n\r\nTarnwell Vantel 5.0.2\r\n", "Tarnwell Vantel 5.0.2"},
        {"other products first", "Lumchat 9.9\nTarnwell Vantel 5.1\n", "Tarnwell Vantel 5.1"},
        {"numbers, not letters", "Tarnwell Vantel 5.0.10\n", "Tarnwell Vantel 5.0.10"},
        {"an older version", "Tarnwell Vantel 5.0.0\n", nullptr},
        {"only the first line of the product", "Tarnwell Vantel 5.0.1\nTarnwell Vantel 6.0\n", nullptr},
        {"no version", "Tarnwell Vantel beta\n", nullptr},
        {"a beginning of the name", "Tarnwell\nTarnwell Vantel 6.0\n", nullptr},
        {"an HTML page", "<html><body>Tarnwell Vantel 9.0</body></html>\n", nullptr},
        {"an empty page", "", nullptr},
        {"no page", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // site_ is shared by every case, so the previous case's page is removed first; otherwise
        // the "no page" case would find an old file.
        QFile::remove(site_.path() + QStringLiteral("/quorvel/version.txt"));
        // Both the empty page and the missing page give an empty array here; Serve tells them
        // apart by the null pointer.
        const QByteArray page(c.page ? c.page : "");
        const int port = Serve(c.page ? &page : nullptr);
        ASSERT_GT(port, 0);
        SetWebSite(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // Clears the recorded calls so each case is judged only on its own questions.
        host_.Calls.clear();
        TVersionCheck check;
        Run(check);
        if (c.offered) {
            ASSERT_EQ(host_.Calls.size(), 1);
            EXPECT_EQ(host_.Calls[0], QStringLiteral("YesNo: The newer version %1 is available.\r\n"
                                                     "Would you like to download it?")
                                          .arg(QLatin1String(c.offered)));
        } else {
            EXPECT_TRUE(host_.Calls.isEmpty()) << host_.Calls.join(QLatin1Char('|')).toStdString();
        }
        // Stops this case's server; the next case starts a new one on a new port.
        http_.reset();
    }
}

TEST_F(VersionCheckTest, OversizedPageChangesNothing)
{
    // A newer line first, then more than the 1 MiB a version list may take.
    const QByteArray page = "Tarnwell Vantel 5.0.2\n" + QByteArray((1 << 20) + 1, 'x');
    // 1 MiB is 1048576 bytes; one byte more must make the whole page be ignored, even its valid
    // first line.
    SetWebSite(QStringLiteral("http://127.0.0.1:%1").arg(Serve(&page)));
    TVersionCheck check;
    Run(check);
    EXPECT_TRUE(host_.Calls.isEmpty());
}

TEST_F(VersionCheckTest, YesOpensTheDownloadPage)
{
    launchtest::Recorder launches;
    const QByteArray page("Tarnwell Vantel 5.0.2\n");
    const int port = Serve(&page);
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(port);
    SetWebSite(site);
    // The first Yes/No question is answered Yes, which should launch the download page.
    host_.Answers = {true};
    TVersionCheck check;
    Run(check);
    const QList<launchtest::Call> calls = launches.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{site + QStringLiteral("/quorvel/download.htm")});
}

TEST_F(VersionCheckTest, HiddenWindowAsksWhenOpened)
{
    const QByteArray page("Tarnwell Vantel 5.0.2\n");
    SetWebSite(QStringLiteral("http://127.0.0.1:%1").arg(Serve(&page)));
    TVersionCheck check;
    Run(check, true);
    EXPECT_TRUE(host_.Calls.isEmpty());
    // With the window hidden the check holds the offered line instead of asking.
    EXPECT_EQ(check.Pending(), QStringLiteral("Tarnwell Vantel 5.0.2"));
    // Showing the window asks the held question; a second showing must not ask it again.
    check.WindowShown();
    ASSERT_EQ(host_.Calls.size(), 1);
    EXPECT_TRUE(host_.Calls[0].contains(QLatin1String("5.0.2")));
    // Asked once only.
    check.WindowShown();
    EXPECT_EQ(host_.Calls.size(), 1);
}

TEST_F(VersionCheckTest, HeadlessOnlyLogs)
{
    const QByteArray page("Tarnwell Vantel 5.0.2\n");
    SetWebSite(QStringLiteral("http://127.0.0.1:%1").arg(Serve(&page)));
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    // Flushes first so output buffered earlier does not end up in the log.
    std::fflush(stderr);
    // Saves the real stderr descriptor so it can be put back.
    const int saved = dup(2);
    // Descriptor 2 now shares the temporary file's open description.
    dup2(log.handle(), 2);
    TVersionCheck check;
    check.Headless = true;
    Run(check);
    // Flushes again so the check's lines are in the file before stderr is restored.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_TRUE(host_.Calls.isEmpty());
    EXPECT_TRUE(check.Pending().isEmpty());
    // The shared file offset sits after the logged text, so reading starts again from the
    // beginning.
    log.seek(0);
    EXPECT_TRUE(log.readAll().contains("Tarnwell Vantel 5.0.2")) << "the line is logged";
}

TEST_F(VersionCheckTest, DeadOrSilentServerEndsQuietly)
{
    // A port that was just free: the connection is refused.
    QTcpServer probe;
    // Listening and then closing leaves a port on which, for a moment, nothing listens, so
    // connecting to it is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();
    // A listener that takes the connection and never says a word.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    // Takes each pending socket and keeps it open without writing, so the check waits on a
    // connection that never answers.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    for (const quint16 port : {deadPort, silent.serverPort()}) {
        SCOPED_TRACE(port);
        SetWebSite(QStringLiteral("http://127.0.0.1:%1").arg(port));
        TVersionCheck check;
        bool finished = false;
        // Records that Finished was emitted, not just that Running() went false.
        QObject::connect(&check, &TVersionCheck::Finished, [&finished] { finished = true; });
        Run(check);
        EXPECT_TRUE(finished);
        EXPECT_TRUE(host_.Calls.isEmpty());
    }
    // Shows that the silent case really connected, rather than being refused like the dead port.
    EXPECT_FALSE(held.isEmpty()) << "the silent listener was reached";
    qDeleteAll(held);
}

TEST_F(VersionCheckTest, ThroughTheProxyOfTheEnvironment)
{
    const QByteArray page("Tarnwell Vantel 5.0.2\n");
    const int port = Serve(&page);
    // QUORVEL_PEERS is a build-time path to the peer scripts; the proxy prints its port like
    // http.server does.
    PythonPeer proxy({QStringLiteral(QUORVEL_PEERS "/http_proxy.py")});
    ASSERT_GT(proxy.Port(), 0);
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(port);
    SetWebSite(site);
    // Host and port without a scheme, as such settings are often written.
    ScopedEnv env("http_proxy", QStringLiteral("127.0.0.1:%1").arg(proxy.Port()).toUtf8());
    TVersionCheck check;
    Run(check);
    ASSERT_EQ(host_.Calls.size(), 1);
    // The proxy's log may lag the answer, so the test pumps until a REQUEST line appears.
    EXPECT_TRUE(PumpUntil([&proxy] { return proxy.Output().contains(QLatin1String("REQUEST")); }, 5000));
    // A request line carrying the full URL shows the check sent its request to the proxy in proxy
    // form.
    EXPECT_TRUE(proxy.Output().contains(QStringLiteral("REQUEST GET %1/quorvel/version.txt").arg(site)))
        << proxy.Output().toStdString();
}

// "CheckNewVersion" in the settings starts the check with the window; the
// version list names 5.0.2, served on loopback.
class VersionCheckAtStart : public TCoreTest
{
protected:
    void SetUp() override
    {
        TCoreTest::SetUp();
        // Every start in this fixture sees a list that offers 5.0.2.
        testutil::writeBytes(site_.path() + QStringLiteral("/quorvel/version.txt"), "Tarnwell Vantel 5.0.2\n");
        http_ = std::make_unique<PythonPeer>(QStringList{QStringLiteral("-m"), QStringLiteral("http.server"),
                                                         QStringLiteral("0"), QStringLiteral("--bind"),
                                                         QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                                         site_.path()});
        savedSite_ = WebSite();
        // Points the core at the loopback server. Port() stays 0 if Python printed no port.
        SetWebSite(QStringLiteral("http://127.0.0.1:%1").arg(http_->Port()));
    }
    // The host is removed and the site restored before the server stops and the base fixture tears
    // down.
    void TearDown() override
    {
        SetUiHost(nullptr);
        SetWebSite(savedSite_);
        http_.reset();
        TCoreTest::TearDown();
    }
    // Closes a core that asked its questions, answering No to the rest.
    static void Close(TQuorvelMainCore &core, TScriptedUiHost &host)
    {
        // Eight No answers cover any questions the exit may still ask.
        host.Choices.assign(8, IUiHost::TAnswer::No);
        core.actExitExecute();
        // Pumps until the core reports it is closing.
        PumpUntil([] { return IsClosing(); });
    }
    QTemporaryDir site_;
    std::unique_ptr<PythonPeer> http_;
    QString savedSite_;
    // Only http_proxy is cleared, for the fixture's whole lifetime; the site is plain http.
    ScopedEnv noProxy_{"http_proxy", QByteArray()};
};

TEST_F(VersionCheckAtStart, SettingStartsTheCheck)
{
    TScriptedUiHost host;
    SetUiHost(&host);
    // Off first, then on, each with a fresh core and settings file.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        box_.write(QStringLiteral("Quorvel.ini"),
                   QByteArray("[Config]\r\n DemoAsked=1\r\n CheckNewVersion=") + (on ? "1" : "0") + "\r\n");
        ResetRunState();
        TRecordingView view;
        TQuorvelMainCore core(&view, false);
        core.SetRunFolder(box_.runFolder());
        ASSERT_TRUE(core.FormCreate());
        // Right after FormCreate the check is running exactly when the setting is on.
        EXPECT_EQ(core.VersionCheck()->Running(), on);
        ASSERT_TRUE(PumpUntil([&core] { return !core.VersionCheck()->Running(); }, 30000));
        EXPECT_EQ(host.Calls.filter(QStringLiteral("5.0.2")).size(), on ? 1 : 0);
        Close(core, host);
    }
}

// A user who takes a while over a question: events go on meanwhile, as in
// a box's own loop, until the condition holds. Each question is recorded
// with how many questions were open when it came.
class TSlowUser : public TScriptedUiHost
{
public:
    // The condition a question waits for before it is answered.
    std::function<bool()> Until;
    QStringList Asked;
    // Questions currently open; a second question asked from inside the first's loop makes this 2.
    int Open = 0;
    int MostOpen = 0;
    // Pumps events while the question is open, as a modal box would, so another question can
    // arrive nested. Every answer is No.
    bool AskYesNo(const QString &text) override
    {
        Asked << text;
        // Counts the question as open before taking the maximum: a nested question raises MostOpen
        // to 2.
        MostOpen = std::max(MostOpen, ++Open);
        PumpUntil(Until, 30000);
        --Open;
        return false;
    }
};

// On a first start the version question and the demonstration question
// come one after the other, never one over the other, whichever comes
// first: the user answers each while the other's moment passes.
TEST_F(VersionCheckAtStart, TheFirstStartAsksOneQuestionAtATime)
{
    TSlowUser user;
    SetUiHost(&user);
    // Without DemoAsked, this start also asks the demonstration question.
    box_.write(QStringLiteral("Quorvel.ini"), "[Config]\r\n CheckNewVersion=1\r\n");
    ResetRunState();
    TRecordingView view;
    TQuorvelMainCore core(&view, false);
    core.SetRunFolder(box_.runFolder());
    // A question is answered once the other question's moment has passed:
    // the version is known and the half-second after the window showed is
    // over.
    user.Until = [&core] { return !core.VersionCheck()->Running() && !core.Timer2.isActive(); };
    ASSERT_TRUE(core.FormCreate());
    // Waits until both questions were asked and none is still open.
    ASSERT_TRUE(PumpUntil([&user] { return user.Asked.size() >= 2 && user.Open == 0; }, 30000))
        << user.Asked.join(QLatin1Char('|')).toStdString();
    // A MostOpen of 1 means one question never opened while the other was open.
    EXPECT_EQ(user.MostOpen, 1) << user.Asked.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(user.Asked.filter(QStringLiteral("5.0.2")).size(), 1);
    EXPECT_EQ(user.Asked.filter(Msg(QStringLiteral("ViewDemo"))).size(), 1);
    Close(core, user);
}

// Expected results: a numeric port is kept, a missing or non-numeric port becomes 3128, text with
// a scheme is kept as written, and blank text gives no proxy.
TEST(VersionCheckRules, ProxyText)
{
    const struct {
        const char *text;
        const char *proxy;
    } cases[] = {
        {"h:8080", "h:8080"},
        {"h:abc", "h:3128"},
        {"h", "h:3128"},
        {"h:", "h:3128"},
        {"http://h:3129/", "http://h:3129/"},
        {"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080"},
        {"  ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionCheck::ProxyFromText(QLatin1String(c.text)), QLatin1String(c.proxy)) << c.text;
}

TEST(VersionCheckRules, ProxyOfTheEnvironmentByScheme)
{
    // http_proxy is set and HTTP_PROXY unset, so http URLs use "plain:1" as written.
    ScopedEnv a("http_proxy", "plain:1");
    ScopedEnv b("HTTP_PROXY", QByteArray());
    ScopedEnv c("https_proxy", QByteArray());
    // https uses HTTPS_PROXY; "secure" has no port, so it becomes "secure:3128".
    ScopedEnv d("HTTPS_PROXY", "secure");
    const struct {
        const char *noProxy;
        const char *url;
        const char *proxy;
    } cases[] = {
        {"", "http://127.0.0.1:8000/quorvel/version.txt", "plain:1"},
        {"", "https://127.0.0.1/quorvel/version.txt", "secure:3128"},
        {"127.0.0.1", "http://127.0.0.1:8000/", ""},
        {"other, .example.test", "http://site.example.test/", ""},
        {"example.test", "http://example.test.org/", "plain:1"},
        {"*", "https://127.0.0.1/", ""},
    };
    for (const auto &k : cases) {
        // A fresh no_proxy for each case, restored when the iteration ends. An entry must match
        // the host or a domain suffix ("example.test" does not cover example.test.org), and "*"
        // turns the proxy off.
        ScopedEnv n("no_proxy", k.noProxy);
        EXPECT_EQ(VersionCheck::ProxyForURL(QLatin1String(k.url)), QLatin1String(k.proxy)) << k.url << " " << k.noProxy;
    }
}

// Parts are compared as numbers: 5.0.10 is newer than 5.0.9. A longer version with equal leading
// parts is newer. Empty text, empty parts, letters or signs never count as newer.
TEST(VersionCheckRules, VersionOrder)
{
    const struct {
        const char *a;
        const char *b;
        bool newer;
    } cases[] = {
        {"5.0.2", "5.0.1", true}, {"5.0.1", "5.0.1", false}, {"5.0", "5.0.1", false}, {"5.1", "5.0.1", true},
        {"5.0.1.1", "5.0.1", true}, {"5.0.10", "5.0.9", true}, {"6", "5.0.1", true}, {"5.0.x", "5.0.1", false},
        {"", "5.0.1", false}, {"5..2", "5.0.1", false}, {"-6", "5.0.1", false}, {"+6", "5.0.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VersionCheck::IsNewerVersion(QLatin1String(c.a), QLatin1String(c.b)), c.newer) << c.a;
}

} // namespace
