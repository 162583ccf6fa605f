/*
 * Tests handing work to outside programs: selecting a peer in the chat program over the message
 * transport, and opening a share in the configured file manager. HandOffTest points
 * XDG_RUNTIME_DIR at a fresh temporary folder and installs a scripted UI host. It also replaces
 * the name-lookup hook and the window-raising hook, and TearDown restores all of these.
 * FakeChatPeer listens under the chat program's window class on its own thread. It records each
 * message as "msg wParam-in-hex lParam" and answers with reply.
 */
#include "ScriptedUiHost.h"
#include "FARUnit.h"
#include "HandOffUnit.h"
#include "LanguageUnit.h"
#include "LaunchRecorder.h"
#include "LumchatUnit.h"
#include "MsgTransportServer.h"
#include "TotalCmdUnit.h"
#include "UiHost.h"

#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

namespace {

// A chat program stand-in: a real transport listener of class
// "TLumchatForm", served on a thread of its own because the hand-off waits
// for the answer on the main thread.
class FakeChatPeer {
public:
    // The value returned for every request; tests set it to 0 to make the chat program report
    // failure.
    std::atomic<qint64> reply{1};

    FakeChatPeer()
    {
        // The constructor blocks until the worker thread has created the server and started
        // listening, so listening() and path() are set before anyone reads them.
        QSemaphore ready;
        helper_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(&helper_, [this, &ready] {
            // Created inside the worker thread, so the server serves requests there while the main
            // thread waits for its answer.
            server_ = new MsgTransportServer;
            server_->setMessageHandler([this](quint32 msg, quint64 w, qint64 l) {
                // The handler runs on the worker thread while tests read requests_ from the main
                // thread.
                QMutexLocker lock(&mutex_);
                requests_ << QStringLiteral("%1 %2 %3").arg(msg).arg(w, 0, 16).arg(l);
                return reply.load();
            });
            listening_ = server_->listen(QString::fromLatin1(LumchatUnit::kWindowClass));
            path_ = server_->socketPath();
            ready.release();
        }, Qt::QueuedConnection);
        ready.acquire();
    }

    ~FakeChatPeer()
    {
        // The server is deleted on its own thread, and the call blocks until that is done before
        // the thread is stopped.
        QMetaObject::invokeMethod(&helper_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    bool listening() const { return listening_; }
    QString path() const { return path_; }
    QStringList requests()
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

private:
    QThread thread_;
    QObject helper_;
    MsgTransportServer *server_ = nullptr;
    bool listening_ = false;
    QString path_;
    QMutex mutex_;
    QStringList requests_;
};

class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        LanguageUnit::Init();
        SetUiHost(&host);
        LumchatUnit::NameCacheHook.Install([](const QString &a) -> QString {
            if (a == QLatin1String("chatpeer"))
                return QStringLiteral("10.1.2.3");
            return a.front().isDigit() ? a : QString();
        });
        // Records which window would be raised instead of raising one.
        LumchatUnit::BringForwardHook.Install([this](const QString &w) { raised << w; });
    }
    void TearDown() override
    {
        LumchatUnit::NameCacheHook.Install(nullptr);
        LumchatUnit::BringForwardHook.Install(nullptr);
        SetUiHost(nullptr);
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    QTemporaryDir runtime;
    QByteArray oldRuntime;
    TScriptedUiHost host;
    QStringList raised;
};

TEST_F(HandOffTest, ChatProgramSelectsByAddressAndIsRaisedOnlyOnReplyOne)
{
    // Before any peer listens the chat program is not found, and selecting does nothing, not even
    // an error.
    EXPECT_FALSE(LumchatUnit::LumchatExist());
    LumchatUnit::SelectInLumchat(QStringLiteral("10.1.2.3"));
    EXPECT_TRUE(host.Calls.isEmpty()) << "nothing to do without the chat program";

    FakeChatPeer peer;
    ASSERT_TRUE(peer.listening());
    EXPECT_EQ(LumchatUnit::GetLumchatHandle(), peer.path());

    // 10.1.2.3 as the 32-bit number lies in memory: 0A 01 02 03.
    LumchatUnit::SelectInLumchat(QStringLiteral("chatpeer"));
    EXPECT_EQ(peer.requests(), QStringList{"1905 302010a 0"});
    EXPECT_TRUE(host.Calls.isEmpty()) << host.Calls.join('\n').toStdString();
    ASSERT_TRUE(launchtest::Recorder::waitUntil([&] { return !raised.isEmpty(); }));
    EXPECT_EQ(raised, QStringList{peer.path()});

    // With reply 0 the program shows an error and skips raising.
    peer.reply = 0;
    LumchatUnit::SelectInLumchat(QStringLiteral("127.0.0.9"));
    EXPECT_EQ(peer.requests().value(1), "1905 900007f 0");
    EXPECT_EQ(host.Calls, QStringList{"Error: Interlocutor not found"});
    EXPECT_EQ(raised.size(), 1);
}

TEST_F(HandOffTest, ChatProgramGetsNothingForAnUnknownAddress)
{
    FakeChatPeer peer;
    ASSERT_TRUE(peer.listening());
    for (const QString &address : {QStringLiteral("x y"), QStringLiteral("nohost"),
                                   QStringLiteral("255.255.255.255"), QStringLiteral("a\"b")})
        LumchatUnit::SelectInLumchat(address);
    EXPECT_EQ(host.Calls, QStringList({"Error: Unknown address: \"x y\"", "Error: Unknown address: \"nohost\"",
                                       "Error: Unknown address: \"255.255.255.255\"",
                                       "Error: Unknown address: \"a\"b\""}));
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(HandOffTest, FileManagerGetsExactlyOneShareAddress)
{
    // Recorder supplies a folder for launched programs, and install places one at fm that logs the
    // arguments it is called with.
    launchtest::Recorder rec;
    const QString fm = rec.bin() + "/fm";
    launchtest::Recorder::install(fm);
    TotalCmdUnit::SetCommand(fm);
    EXPECT_TRUE(TotalCmdUnit::IsInstalled());

    // Refused addresses launch nothing: the one good launch after them is
    // the only one recorded.
    for (const QString &bad : {QStringLiteral(""), QStringLiteral("a b"), QStringLiteral("h/x"),
                               QStringLiteral("h;touch x"), QStringLiteral("u@h"), QStringLiteral("h:445")})
        TotalCmdUnit::Open(bad);
    // One error for each refused address, in order; the second is the one for "a b".
    EXPECT_EQ(host.Calls.size(), 6);
    EXPECT_EQ(host.Calls.value(1), "Error: Unknown address: \"a b\"");
    TotalCmdUnit::Open(QStringLiteral("File_Server-01.lan"));
    // Only the good host launches, with one argument: an smb URL built from the host and ending in
    // a slash.
    const QList<launchtest::Call> calls = rec.waitCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QStringList{"smb://File_Server-01.lan/"});

    TotalCmdUnit::SetCommand(QStringLiteral("xdg-open"));
    // IsInstalled finds the command by looking it up on PATH.
    EXPECT_TRUE(TotalCmdUnit::IsInstalled()) << "the default, found on PATH";
    TotalCmdUnit::SetCommand(QStringLiteral("no-such-file-manager"));
    EXPECT_FALSE(TotalCmdUnit::IsInstalled());
    TotalCmdUnit::SetCommand(QStringLiteral("xdg-open"));
    EXPECT_FALSE(FARUnit::IsInstalled());
}

} // namespace
