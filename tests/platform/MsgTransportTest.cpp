/*
 * Tests the local message transport, in which a MsgTransportServer listens for one window class on
 * a socket named after the class and its process id inside a private run folder, and senders (the
 * quorvel-msg tool, SendMessageTo, or raw sockets) send framed requests and wait for a framed
 * reply. The fixture gives each test its own private folder; Serve installs a handler that records
 * every request and returns a fixed answer, then starts listening. Tool puts that folder in front
 * of the tool's arguments. The tests cover routing by class, uid checks, removal of stale sockets,
 * timeouts, misbehaving peers, replacement at the connection limit, nested event loops, the choice
 * of run folder and the rules for class names.
 */
#include "MsgTestUtil.h"
#include "MsgTransport.h"
#include "MsgTransportServer.h"
#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace msgtest;
using MsgTransport::SendStatus;

namespace {

// The class a request reaches when no --class is given: the {"1888"} case below expects the main
// server, not the chat one, to see it.
const QString kMain = QStringLiteral("TQuorvelMainForm");

// One request as the handler received it. The fields are unsigned 32-bit, unsigned 64-bit and
// signed 64-bit, so the tests can check that the extreme value of each width arrives unchanged.
struct Seen {
    quint32 msg;
    quint64 w;
    qint64 l;
};

// Each test gets a fresh folder, so sockets left by one test never meet the next.
class MsgTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir makes a 0700 folder with a short name in /tmp.
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path();
        // The folder must pass the same check that listen applies; RunFolderMustBePrivate shows
        // that listen is refused wherever this check refuses.
        ASSERT_TRUE(MsgTransport::CheckRunFolder(folder_));
    }

    // A server of the class recording what it is sent.
    void Serve(MsgTransportServer &server, const QString &cls, std::vector<Seen> *seen, qint64 answer)
    {
        // seen and answer are captured by value, so each server keeps its own fixed reply; for
        // example the chat server below always answers -7.
        server.setMessageHandler([seen, answer](quint32 msg, quint64 w, qint64 l) {
            seen->push_back({msg, w, l});
            return answer;
        });
        // errorString is printed only if listen fails, so a failure shows why.
        ASSERT_TRUE(server.listen(cls, folder_)) << server.errorString().toStdString();
    }

    QStringList Tool(const QStringList &args) const
    {
        // Every tool run is pointed at the test's folder, so it never looks in the user's real run
        // folder.
        return QStringList{QStringLiteral("--run-folder"), folder_} + args;
    }

    QTemporaryDir dir_;
    QString folder_;
};

// Two servers with different classes live in one process. Each case checks that only the addressed
// server saw the request and that the tool printed that server's answer.
TEST_F(MsgTransportTest, RequestAndReplyBetweenProcesses)
{
    MsgTransportServer main, chat;
    std::vector<Seen> mainSeen, chatSeen;
    Serve(main, kMain, &mainSeen, 1);
    Serve(chat, QStringLiteral("TLumchatForm"), &chatSeen, -7);
    // The socket path is built from the folder, the class and the pid; the --pid case below
    // addresses this same pid explicitly.
    EXPECT_EQ(main.socketPath(), MsgTransport::SocketPath(folder_, kMain, QCoreApplication::applicationPid()));

    struct Case {
        QStringList args;
        bool toChat;
        Seen expect;
        QByteArray out;
    };
    // The tool prints the handler's answer followed by a newline: "1\n" from main, "-7\n" from
    // chat.
    const Case cases[] = {
        {{"1888"}, false, {1888, 0, 0}, "1\n"},
        {{"--class", "TLumchatForm", "1905", "0x0100007f", "0"}, true, {1905, 0x0100007f, 0}, "-7\n"},
        // The full widths survive the frame.
        {{"4294967295", "18446744073709551615", "-9223372036854775808"}, false,
         {4294967295u, 18446744073709551615ull, std::numeric_limits<qint64>::min()}, "1\n"},
        {{"--pid", QString::number(QCoreApplication::applicationPid()), "1890", "2", "3"}, false, {1890, 2, 3}, "1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        mainSeen.clear();
        chatSeen.clear();
        // RunTool keeps this process's event loop running while the tool waits, so the in-process
        // servers can accept and reply.
        const ToolResult r = RunTool(Tool(c.args));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        const auto &seen = c.toChat ? chatSeen : mainSeen;
        const auto &other = c.toChat ? mainSeen : chatSeen;
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].msg, c.expect.msg);
        EXPECT_EQ(seen[0].w, c.expect.w);
        EXPECT_EQ(seen[0].l, c.expect.l);
        EXPECT_TRUE(other.empty());
    }

    // Gone after close: the next sender finds no window.
    main.close();
    mainSeen.clear();
    // Closing removes the socket file, so a later sender finds no window: exit code 1, no output,
    // and the handler is never called.
    EXPECT_FALSE(QFile::exists(MsgTransport::SocketPath(folder_, kMain, QCoreApplication::applicationPid())));
    const ToolResult r = RunTool(Tool({"1888"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(mainSeen.empty());
}

TEST_F(MsgTransportTest, PeerOfAnotherUserIsRefused)
{
    // The kernel-reported uid is compared with the one allowed; making the
    // allowed one differ from ours turns this very tool into a foreign peer.
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, kMain, &seen, 1);
    // The kernel reports this tool's real uid, which no longer matches the allowed one. The
    // connection is refused before the handler runs, so the tool exits 1 with nothing printed.
    server.setAllowedUid(::geteuid() + 1);
    const ToolResult r = RunTool(Tool({"1888"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(seen.empty());
}

// A forked child drops to uid and gid 65534 and sends a valid frame. The server must close it
// without a reply because the uid differs.
TEST_F(MsgTransportTest, PeerRunningAsAnotherUidIsRefused)
{
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, kMain, &seen, 1);
    // Let the other user reach the socket, so that only the credential check
    // stands between it and the handler.
    ASSERT_EQ(::chmod(QFile::encodeName(folder_).constData(), 0711), 0);
    // 0711 on the folder lets another user pass through it, and 0777 on the socket lets that user
    // connect. Only the credential check stays in the child's way.
    ASSERT_EQ(::chmod(QFile::encodeName(server.socketPath()).constData(), 0777), 0);
    sockaddr_un addr;
    ASSERT_TRUE(FillAddress(server.socketPath(), &addr));
    // The frame is encoded before the fork, so the child needs nothing but system calls.
    const QByteArray frame = MsgTransport::EncodeRequest({1888, 0, 0});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Child exit codes: 10 means it could not switch users, 11 means it could not connect, 12
    // means a reply came (or nothing came within 20 s), and 0 means the server refused it.
    if (child == 0) {
        // Only system calls from here on.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            ::_exit(11);
        // A 20 s receive timeout keeps a silent server from hanging the child. recv then fails
        // with EAGAIN, which counts as failure (12), not as refusal.
        timeval tv{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
            ::_exit(0); // closed at once: refused
        char reply[8];
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 12);
    }
    int status = 0;
    // Waiting through PumpUntil keeps the server's event loop turning, so it can see and refuse
    // the child. A blocking waitpid would stall both.
    ASSERT_TRUE(PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ::chmod(QFile::encodeName(folder_).constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 10 means this environment cannot change uid, so the test is skipped (or failed in
    // CI) instead of reporting a false result.
    if (WEXITSTATUS(status) == 10)
        SKIP_OR_FAIL_IN_CI("cannot run a child as another user here (a user namespace maps only our own uid); "
                           "PeerOfAnotherUserIsRefused covers the check");
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: could not connect, 12: got a reply";
    EXPECT_TRUE(seen.empty());
}

// The child binds and listens, then exits without unlinking. The socket file stays behind, but its
// pid no longer lives.
TEST_F(MsgTransportTest, StaleSocketsAreRemovedLiveOnesKept)
{
    // A copy that died without removing its socket...
    const QString cls = QStringLiteral("TStaleForm");
    const QByteArray prefix = QFile::encodeName(folder_ + QLatin1Char('/') + cls + QLatin1Char('.'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char path[108];
        std::snprintf(path, sizeof path, "%s%d.sock", prefix.constData(), int(::getpid()));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // At most sun_path minus one bytes are copied, so the zero byte from addr{} always ends
        // the path.
        std::memcpy(addr.sun_path, path, sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
                        && ::listen(fd, 1) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // A blocking wait is enough here because no server has to be served yet.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString dead = MsgTransport::SocketPath(folder_, cls, child);
    ASSERT_TRUE(QFile::exists(dead));
    // ...and one whose process lives but is not listening (yet): left alone.
    const QString idle = MsgTransport::SocketPath(folder_, cls, QCoreApplication::applicationPid());
    // Bound under our own live pid but not listening: its process lives, so the finder must leave
    // the file in place.
    const int idleFd = BindAt(idle, false);
    ASSERT_GE(idleFd, 0);

    // The finder finds no usable window, removes the dead pid's socket and keeps the idle one.
    EXPECT_TRUE(MsgTransport::FindWindowOfClass(cls, folder_).isEmpty());
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(idle));
    qint64 result = 42;
    // With no window, the send reports NoWindow and resets result from 42 to 0.
    EXPECT_EQ(MsgTransport::SendMessageTo(cls, 1888, 0, 0, 2000, &result, folder_), SendStatus::NoWindow);
    EXPECT_EQ(result, 0);
    ::close(idleFd);
    QFile::remove(idle);

    // A live copy is found past a stale socket of the same class.
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, cls, &seen, 1);
    // This socket carries pid 1, which lives, so it is not removed. Once closed it refuses
    // connections, and the finder must move past it to the real server.
    const int staleFd = BindAt(MsgTransport::SocketPath(folder_, cls, 1), true);
    ASSERT_GE(staleFd, 0);
    ::close(staleFd); // pid 1 lives, so this one stays; it refuses connections
    EXPECT_EQ(MsgTransport::FindWindowOfClass(cls, folder_), server.socketPath());
}

TEST_F(MsgTransportTest, PeerThatNeverRepliesTimesOut)
{
    // Listening but never accepting: connect and send succeed, no answer comes.
    const QString cls = QStringLiteral("TSilentForm");
    // The socket listens but never accepts, so connect and send succeed and the reply never comes.
    const int fd = BindAt(MsgTransport::SocketPath(folder_, cls, QCoreApplication::applicationPid()), true);
    ASSERT_GE(fd, 0);
    qint64 result = 42;
    // After 300 ms the send gives TimedOut and resets result to 0. The tool, given the same
    // timeout, exits 1 and says "timed out" on stderr.
    EXPECT_EQ(MsgTransport::SendMessageTo(cls, 1905, 1, 0, 300, &result, folder_), SendStatus::TimedOut);
    EXPECT_EQ(result, 0);
    const ToolResult r = RunTool(Tool({"--class", cls, "--timeout", "300", "1905"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("timed out")) << r.err.toStdString();
    ::close(fd);
}

TEST_F(MsgTransportTest, MisbehavingPeersAreClosedWithoutReply)
{
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, kMain, &seen, 5);
    // A 200 ms idle timeout makes the server close silent peers quickly.
    server.setIdleTimeout(200);

    // Changing the first byte spoils the frame's magic while the rest of the frame stays valid.
    QByteArray badMagic = MsgTransport::EncodeRequest({1888, 0, 0});
    badMagic[0] = 'X';
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The three cases are a bad magic, the first 12 bytes of a frame followed by silence, and no
    // bytes at all. Each must be closed without a single byte of reply.
    const Case cases[] = {
        {"bad magic", badMagic},
        {"half a frame, then silence", MsgTransport::EncodeRequest({1888, 0, 0}).left(12)},
        {"nothing at all", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = RawConnect(server.socketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL), c.bytes.size());
        QByteArray got;
        bool closed = false;
        ASSERT_TRUE(PumpUntil([&] {
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                got.append(buf, n);
            // EAGAIN means the peer is still open; a zero read or any other error counts as
            // closed.
            closed = n == 0 || (n < 0 && errno != EAGAIN);
            return closed;
        }));
        EXPECT_TRUE(got.isEmpty());
        ::close(fd);
    }
    EXPECT_TRUE(seen.empty());
    // The server lets go of every refused connection.
    EXPECT_TRUE(PumpUntil([&] { return server.connectionCount() == 0; }));

    // Several frames on one connection are answered in turn.
    const int fd = RawConnect(server.socketPath());
    ASSERT_GE(fd, 0);
    // Two frames in one send must be handled in order, each with its own reply.
    const QByteArray two = MsgTransport::EncodeRequest({1, 2, 3}) + MsgTransport::EncodeRequest({4, 5, 6});
    ASSERT_EQ(::send(fd, two.constData(), size_t(two.size()), MSG_NOSIGNAL), two.size());
    // Waits for 16 bytes, the two replies together, each carrying the answer 5.
    const QByteArray got = ReadReply(fd, 16);
    EXPECT_EQ(got, MsgTransport::EncodeReply(5) + MsgTransport::EncodeReply(5));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].msg, 4u);
    ::close(fd);
}

// Every place held by a peer of the same user that sends a frame now and
// then: a real sender still gets its answer, in the place of the oldest peer
// that waits for nothing, and the others stay.
TEST_F(MsgTransportTest, PeersSendingFramesNowAndThenCannotKeepASenderOut)
{
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, kMain, &seen, 1);
    const QByteArray frame = MsgTransport::EncodeRequest({1777, 0, 0});

    std::vector<int> held;
    // Fills every place with a peer that has sent one frame. Each is handled before the next
    // connects, so held keeps the order in which they arrived.
    for (int i = 0; i < MsgTransportServer::kMaxConnections; ++i) {
        held.push_back(RawConnect(server.socketPath()));
        ASSERT_GE(held.back(), 0);
        ASSERT_TRUE(SendBytes(held.back(), frame));
        // One at a time, so that the order of arrival is known.
        ASSERT_TRUE(PumpUntil([&] { return seen.size() == held.size(); }));
    }
    ASSERT_EQ(server.connectionCount(), MsgTransportServer::kMaxConnections);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The held peers that are still there send again.
        for (int fd : held) {
            // PeerClosed also drains the earlier replies, so only a peer the server has closed
            // stops sending.
            if (!PeerClosed(fd))
                SendBytes(fd, frame);
        }
        // In each round the tool must get an answer within 3 s although every place is taken by a
        // peer that has already talked.
        const ToolResult r = RunTool(Tool({"--timeout", "3000", "1888"}));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "1\n");
        EXPECT_LE(server.connectionCount(), MsgTransportServer::kMaxConnections);
    }
    const auto served1888 = std::count_if(seen.begin(), seen.end(), [](const Seen &x) { return x.msg == 1888; });
    // Three rounds, so the tool's message 1888 must be handled exactly three times.
    EXPECT_EQ(served1888, 3);
    // The oldest made room first; the youngest is still held.
    EXPECT_TRUE(PeerClosed(held.front()));
    EXPECT_FALSE(PeerClosed(held.back()));
    for (int fd : held)
        ::close(fd);
}

TEST_F(MsgTransportTest, ANewcomerReplacesTheOldestPeerWithoutAFrame)
{
    // Every place is held by a peer that has not sent a frame yet. A newcomer must take the place
    // of one of them.
    struct Case {
        const char *name;
        // The oldest sends its frame while this thread is busy past the
        // grace: the frame waits unread, and the next oldest must go.
        bool oldestTalksWhileBusy;
        // The messages the handler is expected to see, in order.
        std::vector<quint32> served;
    };
    const Case cases[] = {
        {"every place silent", false, {1888}},
        {"the oldest's frame waiting unread", true, {1905, 1888}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MsgTransportServer server;
        std::vector<Seen> seen;
        Serve(server, kMain, &seen, 1);
        std::vector<int> peers;
        for (int i = 0; i < MsgTransportServer::kMaxConnections; ++i) {
            peers.push_back(RawConnect(server.socketPath()));
            ASSERT_GE(peers.back(), 0);
            // One at a time, so that the order of arrival is known.
            ASSERT_TRUE(PumpUntil([&] { return server.connectionCount() == i + 1; }));
        }
        if (c.oldestTalksWhileBusy) {
            // The sleep is twice the grace period without serving events, so the oldest peer's
            // frame is still unread when the newcomer arrives.
            ASSERT_TRUE(SendBytes(peers.front(), MsgTransport::EncodeRequest({1905, 0, 0})));
            ::usleep(2 * MsgTransportServer::kFirstFrameGraceMs * 1000);
        }
        const int newcomer = RawConnect(server.socketPath());
        ASSERT_GE(newcomer, 0);
        // Index of the peer expected to be closed: 0 when all peers are silent, 1 when the oldest
        // has a frame waiting.
        const size_t replaced = c.oldestTalksWhileBusy ? 1 : 0;
        EXPECT_TRUE(PumpUntil([&] { return PeerClosed(peers[replaced]); }));
        // The count stays at the limit: one peer out, one in.
        EXPECT_EQ(server.connectionCount(), MsgTransportServer::kMaxConnections);
        for (size_t i = 0; i < peers.size(); ++i) {
            if (i != replaced) {
                EXPECT_FALSE(PeerClosed(peers[i])) << i;
            }
        }
        EXPECT_FALSE(PeerClosed(newcomer));
        ASSERT_TRUE(SendBytes(newcomer, MsgTransport::EncodeRequest({1888, 0, 0})));
        // In the second case the waiting 1905 is handled before the newcomer's 1888, so the oldest
        // peer's frame was kept and served.
        ASSERT_TRUE(PumpUntil([&] { return seen.size() == c.served.size(); }));
        std::vector<quint32> served;
        for (const Seen &x : seen)
            served.push_back(x.msg);
        EXPECT_EQ(served, c.served);
        ::close(newcomer);
        for (int fd : peers)
            ::close(fd);
    }
}

TEST_F(MsgTransportTest, APeerWithoutAFrameIsClosedLongBeforeTheIdleTimeOut)
{
    // The peer that sent a frame came first and is idle since its answer;
    // the silent one, come later, must still be closed first.
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, kMain, &seen, 1);
    // A peer that has not sent its first frame must time out sooner than an idle one that has; the
    // static_assert keeps that order of the two limits.
    static_assert(MsgTransportServer::kFirstFrameTimeoutMs < MsgTransportServer::kIdleTimeoutMs);
    const int talked = RawConnect(server.socketPath());
    ASSERT_GE(talked, 0);
    const QByteArray frame = MsgTransport::EncodeRequest({1888, 0, 0});
    // This peer connects first and talks once, then stays idle after its answer.
    ASSERT_TRUE(SendBytes(talked, frame));
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 1; }));

    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"nothing at all", QByteArray()},
        {"half a frame", frame.left(12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int silent = RawConnect(server.socketPath());
        ASSERT_GE(silent, 0);
        ASSERT_TRUE(SendBytes(silent, c.bytes));
        // Whether it sends nothing or half a frame, the later silent peer is closed while the
        // earlier idle one stays open.
        EXPECT_TRUE(PumpUntil([&] { return PeerClosed(silent); }));
        EXPECT_FALSE(PeerClosed(talked));
        ::close(silent);
    }
    EXPECT_EQ(seen.size(), 1u);
    ::close(talked);
}

TEST_F(MsgTransportTest, IdlePeersComingBackDoNotKeepAMessageOut)
{
    MsgTransportServer server;
    std::vector<Seen> seen;
    Serve(server, kMain, &seen, 1);
    sockaddr_un addr;
    ASSERT_TRUE(FillAddress(server.socketPath(), &addr));
    // The child watches the read end. When every write end is gone, including on this process's
    // death, poll reports it and the child exits.
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);

    // A hundred peers that never send a thing, each connecting again as soon
    // as it is closed, until the write end of the pipe goes.
    constexpr int kPeers = 100;
    const pid_t flood = ::fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        // Only system calls from here on.
        ::close(stop[1]);
        int fds[kPeers];
        for (int &fd : fds)
            fd = -1;
        for (;;) {
            for (int &fd : fds) {
                if (fd >= 0)
                    continue;
                fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                // A failed connect leaves fd at -1, and the next pass tries again.
                if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
                    ::close(fd);
                    fd = -1;
                }
            }
            pollfd p[kPeers + 1];
            for (int i = 0; i < kPeers; ++i)
                p[i] = {fds[i], POLLIN, 0};
            p[kPeers] = {stop[0], POLLIN, 0};
            // The 5 ms wait lets closed peers reconnect almost at once.
            if (::poll(p, kPeers + 1, 5) < 0 && errno != EINTR)
                ::_exit(1);
            if (p[kPeers].revents)
                ::_exit(0);
            for (int i = 0; i < kPeers; ++i) {
                char c;
                // These peers never send, so a readable socket whose recv gives 0 or an error
                // means the server closed it; the place is reconnected on the next pass.
                if (fds[i] >= 0 && p[i].revents && ::recv(fds[i], &c, 1, 0) <= 0) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
        }
    }
    ::close(stop[0]);
    // Stops the flood however the test ends; the pipe stops it should this
    // process die first.
    struct Stopper {
        int fd;
        pid_t child;
        ~Stopper()
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(fd);
        }
    } stopper{stop[1], flood};
    // The test starts only once the flood holds every place.
    ASSERT_TRUE(PumpUntil([&] { return server.connectionCount() == MsgTransportServer::kMaxConnections; }));

    // The bound the message socket promises a sender.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        seen.clear();
        // The limit this test enforces: in each round the tool still gets its answer within 3 s.
        const ToolResult r = RunTool(Tool({"--timeout", "3000", "1888"}));
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "1\n");
        EXPECT_EQ(seen.size(), 1u);
    }

    // A sender held up between its connect and its frame, as a busy machine
    // may hold one, still gets its answer.
    seen.clear();
    int fd = -1;
    // Connect is retried until it succeeds, while the flood competes for places.
    ASSERT_TRUE(PumpUntil([&] { return (fd = RawConnect(server.socketPath())) >= 0; }));
    QElapsedTimer held;
    held.start();
    // Waits half the first-frame grace before sending, then checks that the slow sender still gets
    // its reply, an encoded answer of 1.
    ASSERT_TRUE(PumpUntil([&] { return held.elapsed() >= MsgTransportServer::kFirstFrameGraceMs / 2; }));
    ASSERT_TRUE(SendBytes(fd, MsgTransport::EncodeRequest({1905, 0, 0})));
    EXPECT_EQ(ReadReply(fd, MsgTransport::kReplySize), MsgTransport::EncodeReply(1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, 1905u);
    ::close(fd);
}

TEST_F(MsgTransportTest, RequestsAreServedWhileAHandlerRunsAModalLoop)
{
    // Message 1 starts a second sender and waits in a nested loop, as a
    // handler showing a box does, until that sender's message 2 was handled.
    MsgTransportServer server;
    QProcess first, second;
    bool secondDone = false;
    std::vector<quint32> order;
    // Message 1 starts a second tool run and spins a nested event loop, polled every 5 ms, until
    // message 2 has been handled or the second tool has ended. Message 2 can only be handled if
    // the server keeps serving inside that nested loop.
    server.setMessageHandler([&](quint32 msg, quint64, qint64) -> qint64 {
        order.push_back(msg);
        if (msg != 1) {
            secondDone = true;
            return 20;
        }
        second.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"), Tool({"2"}));
        QEventLoop modal;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &modal, [&] {
            if (secondDone || second.state() == QProcess::NotRunning)
                modal.quit();
        });
        poll.start(5);
        modal.exec();
        return 10;
    });
    ASSERT_TRUE(server.listen(kMain, folder_));

    // The 60 s timeout keeps the first sender waiting for as long as the nested loop runs.
    first.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-msg"), Tool({"--timeout", "60000", "1"}));
    ASSERT_TRUE(PumpUntil([&] {
        return first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning;
    }));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(first.readAllStandardOutput(), "10\n");
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.readAllStandardOutput(), "20\n");
    // Message 1 is received first, but its answer of 10 is sent only after message 2 got its
    // answer of 20.
    EXPECT_EQ(order, (std::vector<quint32>{1, 2}));
}

TEST_F(MsgTransportTest, RunFolderMustBePrivate)
{
    const QString base = folder_;
    struct Case {
        const char *name;
        std::function<QString()> make;
        bool accepted;
    };
    // Only a real directory with mode 0700 is accepted. Group or other bits, a symlink (even one
    // to a private folder), a plain file or a missing path are all refused.
    const Case cases[] = {
        {"private folder", [&] { QDir(base).mkdir("ok"); ::chmod(QFile::encodeName(base + "/ok"), 0700); return base + "/ok"; }, true},
        {"group bits", [&] { QDir(base).mkdir("grp"); ::chmod(QFile::encodeName(base + "/grp"), 0750); return base + "/grp"; }, false},
        {"other bits", [&] { QDir(base).mkdir("oth"); ::chmod(QFile::encodeName(base + "/oth"), 0701); return base + "/oth"; }, false},
        {"symlink to a private folder", [&] { QFile::link(base + "/ok", base + "/link"); return base + "/link"; }, false},
        {"plain file", [&] { QFile f(base + "/file"); (void)f.open(QIODevice::WriteOnly); return base + "/file"; }, false},
        {"missing", [&] { return base + "/none"; }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = c.make();
        QString error;
        EXPECT_EQ(MsgTransport::CheckRunFolder(folder, &error), c.accepted) << error.toStdString();
        // An error text is given exactly when the folder is refused, and listen agrees with the
        // check.
        EXPECT_EQ(error.isEmpty(), c.accepted);
        MsgTransportServer server;
        EXPECT_EQ(server.listen(kMain, folder), c.accepted);
    }

    // Where the folder comes from.
    const QByteArray oldXdg = qgetenv("XDG_RUNTIME_DIR"), oldRd = qgetenv("RUNTIME_DIRECTORY");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), hadRd = qEnvironmentVariableIsSet("RUNTIME_DIRECTORY");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base));
    qputenv("RUNTIME_DIRECTORY", QFile::encodeName(base + "/ok"));
    // When XDG_RUNTIME_DIR is set it wins over RUNTIME_DIRECTORY, and a quorvel folder with mode
    // 0700 is created inside it.
    EXPECT_EQ(MsgTransport::RunFolder(), base + "/quorvel");
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(base + "/quorvel").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(base + "/quorvel").constData(), 0755);
    // Once that folder has been opened up to 0755 the result is empty; the code does not fall back
    // to RUNTIME_DIRECTORY.
    EXPECT_TRUE(MsgTransport::RunFolder().isEmpty()) << "a spoilt folder is not replaced by another";
    qunsetenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR, RUNTIME_DIRECTORY is used as it is.
    EXPECT_EQ(MsgTransport::RunFolder(), base + "/ok");
    qunsetenv("RUNTIME_DIRECTORY");
    // Neither: the superuser (su, sudo, ssh without a login session) keeps a
    // private folder of the program's own in the system's run folder; any
    // other account has none, and says why.
    QString error;
    const QString systemRun = base + "/run";
    QDir().mkpath(systemRun);
    // With neither variable set, the system run folder is passed in directly. Root gets
    // systemRun/quorvel-root with mode 0700; any other account gets an empty result and an error
    // text.
    const QString own = MsgTransport::RunFolder(&error, systemRun);
    EXPECT_EQ(MsgTransport::RunFolderNamed(), ::geteuid() == 0);
    if (::geteuid() == 0) {
        EXPECT_EQ(own, systemRun + "/quorvel-root") << error.toStdString();
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ::chmod(QFile::encodeName(own).constData(), 0711);
        // A quorvel-root folder opened up to 0711 is refused.
        EXPECT_TRUE(MsgTransport::RunFolder(nullptr, systemRun).isEmpty()) << "a spoilt folder is refused";
    } else {
        EXPECT_TRUE(own.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    // Restores each variable, or unsets it if it was not set before.
    hadXdg ? qputenv("XDG_RUNTIME_DIR", oldXdg) : qunsetenv("XDG_RUNTIME_DIR");
    hadRd ? qputenv("RUNTIME_DIRECTORY", oldRd) : qunsetenv("RUNTIME_DIRECTORY");
}

TEST(MsgTransportNames, ClassNamesArePlain)
{
    // Letters, digits and underscores are accepted. Empty names, dots, slashes, spaces and
    // wildcards are refused.
    for (const char *ok : {"TQuorvelMainForm", "TLumchatForm", "A_1"})
        EXPECT_TRUE(MsgTransport::IsValidClassName(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "../x", "a.b", "a/b", "a b", "*"})
        EXPECT_FALSE(MsgTransport::IsValidClassName(QString::fromLatin1(bad))) << bad;
    qint64 result = 1;
    // A refused class name makes SendMessageTo report Failed and reset result to 0.
    EXPECT_EQ(MsgTransport::SendMessageTo(QStringLiteral("../x"), 1, 0, 0, 100, &result), SendStatus::Failed);
    EXPECT_EQ(result, 0);
}

} // namespace
