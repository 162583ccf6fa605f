// The inventory access server: on its own with senders on threads of the
// test, and in the running headless program with the collection agent as
// the sender.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryReceiver.h"
#include "InventoryTextUnit.h"
#include "LanguageUnit.h"
#include "MainCore.h"
#include "MyIniFileUnit.h"
#include "SettingsNotice.h"
#include "SmtpPeer.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"
#include "UiTestUtil.h"
#include "../inventory/collect/LoopbackReceiver.h"
#include "AgentText.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <poll.h>
#include <thread>

#include <sys/resource.h>

using namespace uitest;
using namespace loopbacktest;

namespace {

using testutil::ConnectFrom;
using testutil::SendFromAndClose;
using testutil::WriteAllBytes;

QByteArray inventoryOf(const char *host)
{
    return QByteArray("[General]\r\n UserName=Kim\r\n HostName=") + host + "\r\n IPAddresses=10.0.0.5\r\n";
}

// The store of a program folder (a temporary one of its own when none is
// given) that the server hands what it reads to; the test sees each text
// as it goes to the merge, decoded as the merge decodes it.
class TStoreUnderTest {
public:
    explicit TStoreUnderTest(QStringList &texts, QStringList *peers = nullptr, const QString &folder = QString())
        : saved_(ProgramFolder())
    {
        SetProgramFolder(folder.isEmpty() ? own_.path() : folder);
        DeviceClassUnit::RegisterDeviceClasses(false);
        InventoryConfigUnit::Init(QStringLiteral("WS-ADMIN"));
        InventoryAccess::MergeWatch.Install(
            [&texts, peers](const TReceiveBuffer &text, const QString &peer) -> InventoryMergeUnit::TMergedHandler {
                texts << TextCodecUnit::DecodeText(text.Bytes());
                if (peers)
                    *peers << peer;
                return {};
            });
    }
    ~TStoreUnderTest()
    {
        InventoryMergeUnit::StopMerging();
        InventoryAccess::MergeWatch.Uninstall();
        InventoryDataUnit::InventoryDatas().Clear();
        InventoryConfigUnit::Destroy();
        DeviceClassUnit::ClearDeviceClasses();
        SetProgramFolder(saved_);
    }

private:
    QTemporaryDir own_;
    QString saved_;
};

class InventoryAccessServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorsUnit::Init();
        store_.emplace(texts_, &peers_);
        ASSERT_TRUE(server_.listen(0, QHostAddress::LocalHost)) << server_.errorString().toStdString();
        port_ = server_.serverPort();
        ASSERT_NE(port_, 0);
    }
    void TearDown() override
    {
        server_.close();
        store_.reset();
        ErrorsUnit::Destroy();
    }

    std::optional<TStoreUnderTest> store_;
    TInventoryAccessServer server_;
    quint16 port_ = 0;
    QStringList texts_;
    QStringList peers_;
};

TEST_F(InventoryAccessServer, EachSenderIsHandedOverWholeWhenItCloses)
{
    std::jthread a = SendFromAndClose(port_, inventoryOf("PC-A"));
    ASSERT_TRUE(PumpUntil([this] { return texts_.size() == 1; }));
    a.join();
    EXPECT_EQ(texts_.first(), QString::fromLatin1(inventoryOf("PC-A")));
    EXPECT_EQ(peers_.first(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server_.connectionCount(), 0);

    // Two at once, each writing in pieces: both whole, one after the other.
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = ConnectFrom(port_);
        ASSERT_GE(fds[i], 0);
        ASSERT_TRUE(WriteAllBytes(fds[i], "[General]\r\n"));
    }
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == 2; }));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(WriteAllBytes(fds[i], inventoryOf(i ? "PC-C" : "PC-B").mid(11)));
        close(fds[i]);
    }
    ASSERT_TRUE(PumpUntil([this] { return texts_.size() == 3; }));
    texts_.removeFirst();
    texts_.sort();
    EXPECT_EQ(texts_, (QStringList{QString::fromLatin1(inventoryOf("PC-B")), QString::fromLatin1(inventoryOf("PC-C"))}));
}

TEST_F(InventoryAccessServer, TextsOverTheLimitAreDroppedWholeAndTheServerGoesOn)
{
    QByteArray atLimit = inventoryOf("PC-BIG");
    atLimit += QByteArray(TInventoryAccessServer::kMaxTextBytes - atLimit.size(), 'x');
    for (const QByteArray &bytes : {atLimit + 'x', atLimit}) {
        texts_.clear();
        std::jthread sender = SendFromAndClose(port_, bytes);
        if (bytes.size() > TInventoryAccessServer::kMaxTextBytes) {
            ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == 0 && !ErrorList().isEmpty(); }));
            sender.join();
            PumpUntil([] { return false; }, 100);
            EXPECT_TRUE(texts_.isEmpty());
            EXPECT_TRUE(LastError().contains(QStringLiteral("longer than 16777216 bytes"))) << LastError().toStdString();
        } else {
            ASSERT_TRUE(PumpUntil([this] { return texts_.size() == 1; }));
            sender.join();
            EXPECT_EQ(texts_.first().size(), TInventoryAccessServer::kMaxTextBytes);
        }
    }
}

TEST_F(InventoryAccessServer, IdleAndBrokenConnectionsAreDroppedUnmerged)
{
    server_.setIdleTimeout(200);
    const int idle = ConnectFrom(port_);
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(WriteAllBytes(idle, inventoryOf("PC-IDLE")));
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == 1; }));
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == 0; }));
    // The peer finds its connection closed; its text never went anywhere.
    char c;
    EXPECT_LE(read(idle, &c, 1), 0);
    close(idle);

    // A reset is no end of text.
    const int broken = ConnectFrom(port_);
    ASSERT_TRUE(WriteAllBytes(broken, inventoryOf("PC-RESET")));
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == 1; }));
    const linger reset{1, 0};
    setsockopt(broken, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(broken);
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == 0; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(texts_.isEmpty());
}

// Every place taken by peers that only connected: a sender still gets in,
// in the place of the quietest.
TEST_F(InventoryAccessServer, ASenderTakesThePlaceOfAQuietPeer)
{
    std::vector<int> quiet;
    for (int i = 0; i < TInventoryAccessServer::kMaxConnections; ++i) {
        quiet.push_back(ConnectFrom(port_));
        ASSERT_GE(quiet.back(), 0);
    }
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == TInventoryAccessServer::kMaxConnections; }));
    std::jthread sender = SendFromAndClose(port_, inventoryOf("PC-NEW"));
    int most = 0;
    ASSERT_TRUE(PumpUntil([this, &most] {
        most = std::max(most, server_.connectionCount());
        return texts_.size() == 1;
    }));
    sender.join();
    EXPECT_EQ(texts_.first(), QString::fromLatin1(inventoryOf("PC-NEW")));
    EXPECT_EQ(most, TInventoryAccessServer::kMaxConnections);
    // The first of the quiet ones made room.
    char c;
    EXPECT_LE(read(quiet.front(), &c, 1), 0);
    for (int fd : quiet)
        close(fd);
}

// More peers than places, each sending a byte every 100 ms: none is ever
// quiet, yet each is slow, so a real sender still gets in soon, in the place
// of the oldest.
TEST_F(InventoryAccessServer, TricklingPeersCannotLockOutASender)
{
    constexpr int kTricklers = TInventoryAccessServer::kMaxConnections + 6;
    std::vector<int> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.push_back(ConnectFrom(port_));
        ASSERT_GE(tricklers.back(), 0);
    }
    std::jthread trickle([&tricklers](std::stop_token stop) {
        while (!stop.stop_requested()) {
            for (int fd : tricklers)
                send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == TInventoryAccessServer::kMaxConnections; }));
    // Every place is taken by a peer that has just sent something.
    PumpUntil([] { return false; }, 500);
    std::jthread sender = SendFromAndClose(port_, inventoryOf("PC-REAL"));
    int most = 0;
    const bool arrived = PumpUntil([this, &most] {
        most = std::max(most, server_.connectionCount());
        return texts_.size() == 1;
    }, 10000);
    trickle.request_stop();
    trickle.join();
    sender.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(texts_.first(), QString::fromLatin1(inventoryOf("PC-REAL")));
    EXPECT_LE(most, TInventoryAccessServer::kMaxConnections);
    // The first trickler made room: its connection is closed (or reset, for
    // the bytes it sent that were never read), not waiting.
    char c;
    const ssize_t n = recv(tricklers.front(), &c, 1, MSG_DONTWAIT);
    EXPECT_TRUE(n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) << n << ' ' << errno;
    for (int fd : tricklers)
        close(fd);
}

// More sending addresses than places, each peer sending a steady 4 kB a
// second and newcomers coming all the time: an agent sending faster than
// they do keeps its place for the seconds its text takes, while the flood's
// peers still take turns in the other places.
TEST_F(InventoryAccessServer, AnAgentSendingAsFastAsTheOthersKeepsItsPlaceAmongMoreAddressesThanPlaces)
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 2048 && files.rlim_max >= 2048) {
        files.rlim_cur = 2048;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    constexpr int kAddresses = 2 * TInventoryAccessServer::kMaxConnections;
    std::atomic<int> cut{0};
    std::jthread flood([this, &cut](std::stop_token stop) {
        std::vector<int> open;
        const QByteArray piece(160, 'x');
        for (int round = 0; !stop.stop_requested(); ++round) {
            // 25 newcomers a second, from 127.0.1.1 to 127.0.1.128 in turn.
            if (open.size() < 400) {
                const QByteArray from = "127.0.1." + QByteArray::number(1 + round % kAddresses);
                const int fd = ConnectFrom(port_, from.constData());
                if (fd >= 0)
                    open.push_back(fd);
            }
            for (auto it = open.begin(); it != open.end();) {
                if (send(*it, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0
                    && errno != EAGAIN && errno != EWOULDBLOCK) {
                    close(*it);
                    it = open.erase(it);
                    ++cut;
                } else {
                    ++it;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        for (int fd : open)
            close(fd);
    });
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == TInventoryAccessServer::kMaxConnections; }));
    // The flood is under way: peers are let go for newcomers.
    ASSERT_TRUE(PumpUntil([&cut] { return cut > 0; }));

    // 128 kB at 16 kB a second: eight seconds, many times the turn of a
    // flood's peer.
    QByteArray text = inventoryOf("PC-SLOW") + "[Additional]\r\n";
    for (int i = 0; text.size() < 128 * 1024; ++i)
        text += " Value" + QByteArray::number(i) + '=' + QByteArray(40, 'v') + "\r\n";
    std::atomic<bool> agentDone{false};
    std::atomic<bool> agentSent{false};
    const int cutBefore = cut;
    std::jthread agent([this, &text, &agentDone, &agentSent] {
        const int fd = ConnectFrom(port_, "127.0.0.2");
        bool ok = fd >= 0;
        for (qsizetype at = 0; ok && at < text.size(); at += 1024) {
            ok = WriteAllBytes(fd, text.mid(at, 1024));
            std::this_thread::sleep_for(std::chrono::milliseconds(62));
        }
        if (fd >= 0)
            close(fd);
        agentSent = ok;
        agentDone = true;
    });
    int most = 0;
    PumpUntil([this, &agentDone, &agentSent, &most] {
        most = std::max(most, server_.connectionCount());
        return agentDone.load() && (!agentSent || !texts_.isEmpty());
    }, 60000);
    const int cutMeanwhile = cut - cutBefore;
    flood.request_stop();
    agent.join();
    flood.join();
    EXPECT_TRUE(agentSent) << "the agent's connection was cut";
    EXPECT_TRUE(texts_.contains(QString::fromLatin1(text)));
    EXPECT_LE(most, TInventoryAccessServer::kMaxConnections);
    // Newcomers of the flood still got places meanwhile.
    EXPECT_GE(cutMeanwhile, TInventoryAccessServer::kMaxConnections);
}

// A thousand connections at once, idle or writing garbage, some closing and
// some not: the next real inventory still arrives, and no more than the
// limit of peers is ever held.
TEST_F(InventoryAccessServer, SurvivesAThousandGarbageConnections)
{
    constexpr int kFlood = 1000;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kFlood + 512 && files.rlim_max >= kFlood + 512) {
        files.rlim_cur = kFlood + 512;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < kFlood + 512)
        SKIP_OR_FAIL_IN_CI("fewer than 1,512 descriptors allowed");

    std::vector<int> held;
    std::atomic<bool> flooded{false};
    std::jthread flood([this, &held, &flooded] {
        QRandomGenerator random(1234);
        for (int i = 0; i < kFlood; ++i) {
            const int fd = ConnectFrom(port_);
            if (fd < 0)
                continue;
            if (i % 3 != 0) {
                QByteArray garbage(1 + random.bounded(300), '\0');
                for (char &b : garbage)
                    b = char(random.bounded(256));
                WriteAllBytes(fd, garbage);
            }
            if (i % 3 == 2)
                close(fd);
            else
                held.push_back(fd);
        }
        flooded = true;
    });
    int most = 0;
    ASSERT_TRUE(PumpUntil([&flooded, &most, this] {
        most = std::max(most, server_.connectionCount());
        return flooded.load();
    }, 120000));
    flood.join();

    std::jthread sender = SendFromAndClose(port_, inventoryOf("PC-REAL"));
    const QString real = QString::fromLatin1(inventoryOf("PC-REAL"));
    ASSERT_TRUE(PumpUntil([this, &most, &real] {
        most = std::max(most, server_.connectionCount());
        return texts_.contains(real);
    }, 120000));
    sender.join();
    EXPECT_LE(most, TInventoryAccessServer::kMaxConnections);
    // Whatever else arrived was garbage, none of it an inventory.
    for (const QString &t : std::as_const(texts_)) {
        if (t != real) {
            EXPECT_FALSE(InventoryTextUnit::ParseInventoryText(QStringView(t)).Inventory);
        }
    }
    for (int fd : held)
        close(fd);
}

// The running core's receiver hands each text to the store's merge and
// nowhere else: a computer's second text becomes its snapshot with the
// first one's difference in its history, and a name that is no plain file
// name writes nothing anywhere.
using InventoryAccessInTheCore = TCoreTest;

TEST_F(InventoryAccessInTheCore, ReceivedTextsReachTheStoreOnlyThroughTheMerge)
{
    box_.write(QStringLiteral("Inventory.ini"), "[Config]\r\n Accept=1\r\n Port=0\r\n");
    TRecordingView view;
    TQuorvelMainCore core(&view, true);
    core.SetRunFolder(box_.runFolder());
    ASSERT_TRUE(core.FormCreate());
    const quint16 port = core.InventoryAccessServer()->serverPort();
    ASSERT_NE(port, 0);
    const QString folder = box_.home() + QStringLiteral("/Inventory/");
    const QString kept = folder + QStringLiteral("WS-17.ini");
    const auto send = [port](const QByteArray &text) {
        std::jthread sender = SendFromAndClose(port, text);
        sender.join();
    };

    send(inventoryOf("WS-17") + "[SW0]\r\n Name=mc\r\n");
    ASSERT_TRUE(PumpUntil([&kept] { return testutil::readBytes(kept).contains("Name=mc"); }));
    send(inventoryOf("../evil"));
    send(inventoryOf("a\\b"));
    const QByteArray second = inventoryOf("WS-17") + "[SW0]\r\n Name=vim\r\n";
    send(second);
    ASSERT_TRUE(PumpUntil([&kept] { return testutil::readBytes(kept).contains("Name=vim"); }));
    // The record, not the text as it came: the program that went is history.
    const QByteArray file = testutil::readBytes(kept);
    EXPECT_NE(file, second);
    EXPECT_TRUE(file.contains("[History0]")) << file.constData();
    core.ServiceStop();
    ASSERT_TRUE(PumpUntil([] { return IsClosing(); }));
    // Only the one computer: nothing under the refused names.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("WS-17.ini")});
    EXPECT_FALSE(QFileInfo::exists(box_.home() + QStringLiteral("/evil.ini")));
}

TEST(InventoryAccessSettings, AcceptAndPortFromTheInventorySettings)
{
    Sandbox box;
    const QString saved = ProgramFolder();
    SetProgramFolder(box.home());
    const struct {
        const char *Name;
        const char *File;  // nullptr: none
        bool Accept;
        int Port;
    } cases[] = {
        {"no file", nullptr, false, 9997},
        {"no [Config]", "[Filters]\r\n Software=0\r\n", false, 9997},
        {"accept", "[Config]\r\n Accept=1\r\n", true, 9997},
        {"port", "[Config]\r\n Accept=1\r\n Port=10000\r\n", true, 10000},
        {"any port", "[Config]\r\n Accept=1\r\n Port=0\r\n", true, 0},
        {"no such port", "[Config]\r\n Accept=0\r\n Port=70000\r\n", false, 9997},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(box.home() + QStringLiteral("/Inventory.ini"));
        if (c.File)
            box.write(QStringLiteral("Inventory.ini"), c.File);
        const TInventoryAccessSettings s = InventoryAccess::ReadSettings();
        EXPECT_EQ(s.Accept, c.Accept);
        EXPECT_EQ(s.Port, c.Port);
    }
    SetProgramFolder(saved);
}

// A free port of loopback, for a program that must be told its port.
// A port free now, below the system's range for ports it gives out itself:
// tests running beside this one that listen on port 0 cannot be handed it
// before the program opens it.
quint16 freePort()
{
    for (;;) {
        quint16 port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        const int fd = listenOn(port, 1, &port);
        if (fd >= 0) {
            close(fd);
            return port;
        }
    }
}

// Whether the program took a connection on the port in time.
bool listening(quint16 port)
{
    return PumpUntil([port] {
        const int fd = ConnectFrom(port);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    });
}

// Starts the headless program receiving inventories, or not, on a free port
// of loopback; gives the port.
quint16 startProgram(const Sandbox &box, QProcess &program, bool accept, const QByteArray &moreConfig = {})
{
    const quint16 port = freePort();
    box.write(QStringLiteral("Inventory.ini"),
              QStringLiteral("[Config]\r\n Accept=%1\r\n Port=%2\r\n").arg(int(accept)).arg(port).toUtf8() +
                  moreConfig);
    Start(program, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
    return port;
}

// The receiver follows the inventory settings an options dialog stored and
// announced, as the dialog announces them, and only while it follows them.
TEST(InventoryAccessSettings, TheReceiverFollowsStoredSettings)
{
    Sandbox box;
    const QString saved = ProgramFolder();
    SetProgramFolder(box.home());
    ErrorsUnit::Init();
    quint16 taken = 0;
    const int takenFd = listenOn(0, 1, &taken);
    ASSERT_GE(takenFd, 0);
    const quint16 first = freePort();
    quint16 second = freePort();
    while (second == first)
        second = freePort();
    QStringList texts;
    std::optional<TStoreUnderTest> store(std::in_place, texts, nullptr, box.home());
    TInventoryAccessServer server;
    box.write(QStringLiteral("Inventory.ini"), "[Config]\r\n Accept=0\r\n");
    server.FollowSettings();
    EXPECT_FALSE(server.isListening());

    const struct {
        const char *Name;
        bool Follow;          // false: StopFollowingSettings before the step
        bool Accept;
        quint16 Port;
        TSettingsFile File;   // the notice published
        quint16 ListensOn;    // 0: not listening
        bool Error;           // the port is listed as not opened
    } steps[] = {
        {"accepting", true, true, first, TSettingsFile::Inventory, first, false},
        {"another file's notice", true, true, second, TSettingsFile::Program, first, false},
        {"a new port", true, true, second, TSettingsFile::Inventory, second, false},
        {"a port another holds", true, true, taken, TSettingsFile::Inventory, 0, true},
        {"accepting again", true, true, first, TSettingsFile::Inventory, first, false},
        {"not accepting", true, false, first, TSettingsFile::Inventory, 0, false},
        {"no longer following", false, true, first, TSettingsFile::Inventory, 0, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.Name);
        if (!s.Follow)
            server.StopFollowingSettings();
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        box.write(QStringLiteral("Inventory.ini"),
                  QStringLiteral("[Config]\r\n Accept=%1\r\n Port=%2\r\n").arg(int(s.Accept)).arg(s.Port).toUtf8());
        SettingsNotice::Changed().Publish(s.File);
        EXPECT_EQ(server.isListening(), s.ListensOn != 0);
        if (s.Error) {
            EXPECT_TRUE(LastError().contains(QStringLiteral("Unable to receive inventories on port %1: ").arg(taken)))
                << LastError().toStdString();
        } else {
            EXPECT_TRUE(ErrorList().isEmpty()) << LastError().toStdString();
        }
        if (s.ListensOn == 0)
            continue;
        EXPECT_EQ(server.serverPort(), s.ListensOn);
        // A real sender reaches it there.
        texts.clear();
        std::jthread sender = SendFromAndClose(s.ListensOn, inventoryOf("PC-A"));
        // Its merge is over before the next step looks at the error list.
        EXPECT_TRUE(PumpUntil([&texts] { return texts.size() == 1 && InventoryMergeUnit::PendingMerges() == 0; }));
        sender.join();
    }
    server.close();
    close(takenFd);
    store.reset();
    ErrorsUnit::Destroy();
    SetProgramFolder(saved);
}

// The inventory text in a sent text: without the mark of its first
// [General] line and its end line.
QByteArray unmarked(QByteArray sent)
{
    const QByteArray head = "[General]\r\n TextVersion=2\r\n";
    EXPECT_TRUE(sent.startsWith(head) && sent.endsWith("\r\n[End]\r\n")) << sent.left(40).constData();
    sent.remove(11, head.size() - 11);
    sent.chop(7);
    return sent;
}

// Runs the agent with the switches, sending to the running program and to a
// receiver of this test at once; gives what it sent.
QByteArray runAgent(quint16 port, QStringList switches)
{
    TReceiver copy;
    QProcess agent;
    switches.prepend(QStringLiteral("-s:127.0.0.1:%1;%2").arg(port).arg(copy.Address()));
    agent.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"), switches);
    EXPECT_TRUE(agent.waitForFinished(120000));
    EXPECT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();
    return copy.Received();
}

// The agent sends to the running program twice: the program's store keeps
// the computer's record, its snapshot exactly as sent, and after the second
// collection, which leaves out one class of devices, the history of what
// went, mailed to each recipient.
TEST(HeadlessProgram, InventoriesFromTheAgentAreMergedIntoTheStore)
{
    testutil::TSmtpPeer smtp;
    ASSERT_NE(smtp.Port(), 0);
    Sandbox box;
    box.write(QStringLiteral("Notification.ini"),
              "[EMail]\r\n SMPTAddress=127.0.0.1:" + QByteArray::number(smtp.Port()) + "\r\n ReplyTo=quorvel@test\r\n");
    QProcess program;
    const quint16 port = startProgram(box, program, true,
                                      " SendEMail=1\r\n [Emails]\r\n  Count=2\r\n  Item0=a@test\r\n  Item1=b@test\r\n");
    ASSERT_TRUE(listening(port));

    // The texts are read against the class table, as the program reads them,
    // with its captions in the built-in language.
    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    const QByteArray sent = runAgent(port, {});
    const auto parsed = InventoryTextUnit::ParseInventoryText(sent);
    ASSERT_TRUE(parsed.Inventory);
    const QString host = parsed.Inventory->HostName;
    const QString kept = box.home() + QStringLiteral("/Inventory/") + host + QStringLiteral(".ini");
    ASSERT_TRUE(PumpUntil([&kept] { return testutil::readBytes(kept).contains("[DateTime]"); }));
    // The record's file holds the snapshot as it was sent.
    const auto snapshotIn = [&kept] {
        QString text;
        const auto stored = InventoryTextUnit::ParseInventoryText(testutil::readBytes(kept));
        if (stored.Inventory)
            stored.Inventory->SaveToText(text);
        return text.toUtf8();
    };
    EXPECT_EQ(snapshotIn(), unmarked(sent));
    EXPECT_FALSE(testutil::readBytes(kept).contains("[History0]"));

    // A class with devices, left out of the second collection.
    const TDevicesOfDeviceClass *gone = nullptr;
    for (const auto &c : parsed.Inventory->DeviceClasses) {
        if (!c->Devices.isEmpty() && c->DeviceClass->Key != QLatin1String("Processor")) {
            gone = c.get();
            break;
        }
    }
    ASSERT_TRUE(gone) << "this computer reported no devices";
    const QByteArray second = runAgent(port, {QLatin1Char('-') + gone->DeviceClass->Key});
    ASSERT_TRUE(PumpUntil([&kept] { return testutil::readBytes(kept).contains("[History0]"); }));
    EXPECT_EQ(snapshotIn(), unmarked(second));

    // Exactly one collection: one removal per device of that class, in order.
    TMyIniFile file(kept);
    file.LoadFromText(QString::fromUtf8(testutil::readBytes(kept)));
    EXPECT_TRUE(file.OpenSection(QStringLiteral("History0")));
    EXPECT_FALSE(file.OpenSection(QStringLiteral("History1")));
    for (qsizetype i = 0; i < gone->Devices.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(file.OpenSection(QStringLiteral("History0_%1").arg(i)));
        EXPECT_EQ(file.ReadInteger(QStringLiteral("EventType"), -1), 1);
        EXPECT_EQ(file.ReadInteger(QStringLiteral("SourceType"), -1), 5);
        EXPECT_EQ(file.ReadString(QStringLiteral("HardWareClass"), {}), gone->DeviceClass->Key);
        EXPECT_EQ(file.ReadString(QStringLiteral("OldValue"), {}), gone->Devices.at(i));
        EXPECT_EQ(file.ReadString(QStringLiteral("NewValue"), QStringLiteral("none")), QStringLiteral("none"));
    }
    EXPECT_FALSE(file.OpenSection(QStringLiteral("History0_%1").arg(gone->Devices.size())));

    // The change went to each recipient in a mail of its own, every value
    // as plain text.
    std::vector<QJsonObject> mails = smtp.Events(5000);
    ASSERT_EQ(mails.size(), 2u);
    QStringList expectedBody{QString(), QStringLiteral("===================== ") + host +
                                            QStringLiteral(" ====================="),
                             QString()};
    for (const QString &device : gone->Devices)
        expectedBody << QStringLiteral("[-] Removed: ") + device + QStringLiteral(" (") +
                            gone->DeviceClass->Caption.trimmed() + QLatin1Char(')');
    QStringList recipients;
    for (const QJsonObject &mail : mails) {
        recipients << mail.value(QStringLiteral("rcpt_tos")).toArray().first().toString();
        const QByteArray data = QByteArray::fromHex(mail.value(QStringLiteral("data")).toString().toLatin1());
        EXPECT_TRUE(data.contains("\r\nSubject: Inventory of " + host.toUtf8() + "\r\n")) << data.constData();
        const QByteArray body = data.mid(data.indexOf("\r\n\r\n") + 4);
        EXPECT_EQ(QString::fromUtf8(body).trimmed().toStdString(),
                  expectedBody.join(QStringLiteral("\r\n")).trimmed().toStdString());
    }
    recipients.sort();
    EXPECT_EQ(recipients, (QStringList{QStringLiteral("a@test"), QStringLiteral("b@test")}));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(program));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("Inventory of " + host.toUtf8()));
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
}

// Runs the agent sending to a relay of this test, which takes the first
// `cut` bytes of its text, kills the agent and hands those bytes on to the
// program from the address `from`, closing after the last as a sender does:
// what a collecting computer sees of an agent killed half-way. Gives what
// was handed on.
QByteArray agentKilledAfter(qsizetype cut, quint16 programPort, const char *from)
{
    quint16 relayPort = 0;
    const int listener = listenOn(0, 4, &relayPort);
    if (listener < 0)
        return {};
    // A small window: the agent cannot hand the kernel its whole text at once.
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    QProcess agent;
    agent.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"),
                {QStringLiteral("-s:127.0.0.1:%1").arg(relayPort)});
    QByteArray taken;
    pollfd waiting{listener, POLLIN, 0};
    const int c = poll(&waiting, 1, 120000) == 1 ? accept(listener, nullptr, nullptr) : -1;
    while (c >= 0 && taken.size() < cut) {
        pollfd in{c, POLLIN, 0};
        char buffer[1024];
        const ssize_t n = poll(&in, 1, 60000) == 1
                              ? read(c, buffer, size_t(std::min<qsizetype>(sizeof buffer, cut - taken.size())))
                              : -1;
        if (n <= 0)
            break;
        taken.append(buffer, qsizetype(n));
    }
    agent.kill();
    agent.waitForFinished();
    if (c >= 0)
        close(c);
    close(listener);
    const int out = ConnectFrom(programPort, from);
    if (out < 0 || !WriteAllBytes(out, taken))
        taken.clear();
    if (out >= 0)
        close(out);
    return taken;
}

// The agent killed half-way through its text, wherever the cut falls (in
// [General], after a whole line half-way, right before its end line): the
// running program refuses what arrived and stores nothing; the whole text
// it stores.
TEST(HeadlessProgram, AnAgentKilledHalfWayStoresNothing)
{
    Sandbox box;
    QProcess program;
    const quint16 port = startProgram(box, program, true);
    ASSERT_TRUE(listening(port));
    QByteArray log;
    const auto logged = [&program, &log](const QByteArray &line) {
        return PumpUntil([&] {
            log += program.readAllStandardError();
            return log.contains(line);
        }, 60000);
    };

    TReceiver copy;
    QProcess agent;
    agent.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"), {QStringLiteral("-s:") + copy.Address()});
    ASSERT_TRUE(agent.waitForFinished(120000));
    const QByteArray whole = copy.Received();
    ASSERT_TRUE(whole.endsWith("\r\n[End]\r\n")) << whole.right(100).constData();
    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    const auto parsed = InventoryTextUnit::ParseInventoryText(whole);
    ASSERT_TRUE(parsed.Inventory);
    const QString kept = box.home() + QStringLiteral("/Inventory/") + parsed.Inventory->HostName + QStringLiteral(".ini");
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();

    const qsizetype general = whole.indexOf("\r\n[", whole.indexOf(" WindowsSP=")) + 2;
    const qsizetype halfway = whole.indexOf("\r\n", whole.size() / 2) + 2;
    const struct {
        const char *Name;
        qsizetype Cut;
        const char *From;
    } cuts[] = {
        {"after [General]", general, "127.0.3.1"},
        {"after a whole line half-way", halfway, "127.0.3.2"},
        {"before the end line", whole.size() - qsizetype(sizeof "[End]\r\n") + 1, "127.0.3.3"},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.Name);
        const QByteArray sent = agentKilledAfter(c.Cut, port, c.From);
        ASSERT_EQ(sent.size(), c.Cut);
        EXPECT_TRUE(logged(QByteArray("An inventory from ") + c.From + " ended before its text was complete"))
            << log.constData();
        EXPECT_FALSE(QFileInfo::exists(kept));
    }
    std::jthread sender = SendFromAndClose(port, whole, "127.0.3.9");
    sender.join();
    EXPECT_TRUE(PumpUntil([&kept] { return testutil::readBytes(kept).contains("[DateTime]"); }));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(program));
}

// Peers that send a byte or two and close, the first texts the program
// receives once it listens: the program lives on and stores the next real
// text. Eight at once, each holding its connection until all have sent, so
// that the program holds eight of them, each in a mapping of its own.
TEST(HeadlessProgram, TinyTextsFromTheStartOnEndNothing)
{
    const struct {
        const char *Name;
        QByteArray Bytes;
    } tiny[] = {
        {"nothing", ""},
        {"a line break", "\n"},
        {"a bracket", "["},
        {"a line break and a bracket", "\n["},
    };
    for (const auto &t : tiny) {
        SCOPED_TRACE(t.Name);
        Sandbox box;
        QProcess program;
        const quint16 port = startProgram(box, program, true);
        ASSERT_TRUE(listening(port));
        std::vector<int> peers;
        for (int i = 0; i < 8; ++i) {
            peers.push_back(ConnectFrom(port, "127.0.4.1"));
            EXPECT_TRUE(peers.back() >= 0 && WriteAllBytes(peers.back(), t.Bytes));
        }
        for (int fd : peers)
            close(fd);
        // Looked at by the store before the real text that follows them.
        SendFromAndClose(port, testutil::AgentText(QStringLiteral("WS-AFTER")), "127.0.4.2").join();
        const QString kept = box.home() + QStringLiteral("/Inventory/WS-AFTER.ini");
        EXPECT_TRUE(PumpUntil([&] {
            return program.state() != QProcess::Running || testutil::readBytes(kept).contains("[DateTime]");
        }, 60000));
        ASSERT_EQ(program.state(), QProcess::Running)
            << "exit status " << int(program.exitStatus()) << ", code " << program.exitCode() << "\n"
            << program.readAllStandardError().constData();
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(WaitEnd(program));
        EXPECT_EQ(program.exitCode(), 0);
    }
}

// "Send my inventory to administrators on startup": the headless program
// collects this computer, keeps it in its own store and sends the text to
// the collecting computer named in "Addresses".
TEST(HeadlessProgram, SendsThisComputersInventoryAtStart)
{
    TReceiver admin;
    ASSERT_TRUE(admin.Listening());
    Sandbox box;
    box.write(QStringLiteral("Inventory.ini"),
              QStringLiteral("[Config]\r\n Send=1\r\n [Addresses]\r\n  Count=1\r\n  Item0=%1\r\n")
                  .arg(admin.Address())
                  .toUtf8());
    QProcess program;
    Start(program, box, {QStringLiteral("--headless"), QStringLiteral("--home"), box.home()});
    const QByteArray sent = admin.Received();

    LanguageUnit::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    const auto parsed = InventoryTextUnit::ParseInventoryText(sent);
    ASSERT_TRUE(parsed.Inventory) << "received " << sent.size() << " bytes";
    const QString host = parsed.Inventory->HostName;
    EXPECT_FALSE(host.isEmpty());
    EXPECT_FALSE(parsed.Inventory->DeviceClasses.empty());
    // The own store holds the same computer.
    const QString kept = box.home() + QStringLiteral("/Inventory/") + host + QStringLiteral(".ini");
    EXPECT_TRUE(PumpUntil([&kept] { return testutil::readBytes(kept).contains("[DateTime]"); }));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(program));
    EXPECT_EQ(program.exitCode(), 0);
    DeviceClassUnit::ClearDeviceClasses();
    LanguageUnit::Destroy();
}

// With "Accept" off nothing listens.
TEST(HeadlessProgram, ListensOnlyWhenAccepting)
{
    Sandbox box;
    QProcess program;
    const quint16 port = startProgram(box, program, false);
    ASSERT_TRUE(PumpUntil([&box] { return box.sockets().size() == 1; }));
    EXPECT_LT(ConnectFrom(port), 0);
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(WaitEnd(program));
}

} // namespace
