// The inventory access server and the store together, as the running
// program joins them, against peers on loopback that send too much, stop
// half-way, invent computer names or send too many of everything.
#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryAccess.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryTextUnit.h"
#include "InventoryTransferUnit.h"
#include "LanguageUnit.h"
#include "SysUnit.h"
#include "TestUtil.h"
#include "TextExportUnit.h"
#include "UiTestUtil.h"
#include "../inventory/collect/LoopbackReceiver.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace uitest;

namespace {

using testutil::ConnectFrom;
using testutil::SendFromAndClose;
using testutil::WriteAllBytes;

// The text a collecting agent sends: every line ended, [Processor] last.
QByteArray inventoryText(const QString &host, int programs = 0, const QString &prefix = QStringLiteral("package"))
{
    QString text = QStringLiteral("[General]\r\n UserName=kim\r\n HostName=%1\r\n IPAddresses=10.0.0.5\r\n"
                                  " MACAddresses=02-00-00-00-00-01\r\n WindowsName=Debian GNU/Linux 12\r\n"
                                  " WindowsSP=\r\n[HW0]\r\n Class=Keyboard\r\n Name=USB keyboard\r\n")
                       .arg(host);
    for (int i = 0; i < programs; ++i)
        text += QStringLiteral("[SW%1]\r\n Name=%2-%1\r\n Version=1.0\r\n").arg(i).arg(prefix);
    text += QStringLiteral("[Processor]\r\n Name=CPU\r\n Speed=2400\r\n Count=1\r\n");
    return text.toUtf8();
}

class InventoryReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(box_.isValid());
        ErrorsUnit::Init();
        LanguageUnit::Init();
        DeviceClassUnit::RegisterDeviceClasses(false);
        oldFolder_ = ProgramFolder();
        SetProgramFolder(box_.path());
        ASSERT_TRUE(InventoryConfigUnit::Init(QStringLiteral("WS-ADMIN")));
        InventoryMergeUnit::WebSiteExporter.Install([](const QString &folder, bool isNew, TInventoryData &record) {
            TextExportUnit::ExportToWebSite(folder, isNew, &record);
        });
        startServer();
    }
    void TearDown() override
    {
        server_.close();
        InventoryMergeUnit::StopMerging();
        InventoryMergeUnit::WebSiteExporter.Install({});
        InventoryDataUnit::InventoryDatas().Clear();
        InventoryConfigUnit::Destroy();
        DeviceClassUnit::ClearDeviceClasses();
        LanguageUnit::Destroy();
        SetProgramFolder(oldFolder_);
        ErrorsUnit::Destroy();
    }

    // The server hands each text to the store, as the program's wiring does.
    void startServer()
    {
        server_.setHandler([this](const QString &text, const QString &peer) {
            ++received_;
            InventoryMergeUnit::MergeReceivedText(text, peer, [this](TInventoryData *record) {
                ++merged_;
                if (record)
                    ++stored_;
            });
        });
        ASSERT_TRUE(server_.listen(0, QHostAddress::LocalHost)) << server_.errorString().toStdString();
        port_ = server_.serverPort();
    }

    // Sends the text, waits until the store has taken it (or refused it)
    // and its file is written.
    bool deliver(const QByteArray &text, const char *from = "127.0.0.1")
    {
        const int before = merged_;
        std::thread sender = SendFromAndClose(port_, text, from);
        const bool done = PumpUntil(
            [&] { return merged_ > before && InventoryMergeUnit::PendingMerges() == 0; }, 120000);
        sender.join();
        return done;
    }

    QString storePath(const QString &host) const
    {
        return box_.path() + QStringLiteral("/Inventory/") + host + QStringLiteral(".ini");
    }

    QTemporaryDir box_;
    QString oldFolder_;
    TInventoryAccessServer server_;
    quint16 port_ = 0;
    int received_ = 0;
    int merged_ = 0;
    int stored_ = 0;
};

// A record that does not load keeps its file, its history and what the
// administrator typed: the next inventory of that computer is refused and
// the file named, however often the peer sends.
TEST_F(InventoryReceiver, ARecordThatFailsToLoadIsNeverReplaced)
{
    QDir().mkpath(box_.path() + QStringLiteral("/Inventory"));
    // Larger than the reader takes, as older versions could write.
    QByteArray broken = "[General]\r\n HostName=HUGE\r\n[ICPComputer0]\r\n EditorID=3\r\n Value=bought 2019\r\n";
    broken += "[Padding]\r\n" + QByteArray(InventoryTextUnit::MaxTextSize, 'x') + "\r\n";
    ASSERT_TRUE(testutil::writeBytes(storePath(QStringLiteral("HUGE")), broken));

    for (int send = 0; send < 2; ++send) {
        ASSERT_TRUE(deliver(inventoryText(QStringLiteral("HUGE"), 10)));
        EXPECT_EQ(stored_, 0);
    }
    EXPECT_EQ(testutil::readBytes(storePath(QStringLiteral("HUGE"))), broken);
    EXPECT_EQ(QDir(box_.path() + QStringLiteral("/Inventory")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HUGE.ini")});
    ASSERT_EQ(ErrorList().filter(QStringLiteral("cannot be read")).size(), 1) << ErrorList().join('\n').toStdString();
    EXPECT_TRUE(ErrorList().filter(QStringLiteral("cannot be read")).first().contains(QStringLiteral("HUGE.ini")));
}

// A peer that swings one computer between two sets of 80,000 programs grows
// its history with every send: the file stays within what the reader
// takes, and after a restart the same record, with its typed value, takes
// the next inventory.
TEST_F(InventoryReceiver, TheFileOfAHugeComputerAlwaysLoadsAgain)
{
    const QByteArray a = inventoryText(QStringLiteral("HUGE"), 80000, QStringLiteral("first-set"));
    const QByteArray b = inventoryText(QStringLiteral("HUGE"), 80000, QStringLiteral("second-set"));
    ASSERT_TRUE(deliver(a));
    TInventoryData *record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(record);
    record->ComputerValues.Get(0)->Value = QStringLiteral("typed by the administrator");
    ASSERT_TRUE(record->Save());
    for (const QByteArray &text : {b, a, b}) {
        ASSERT_TRUE(deliver(text));
        const qint64 size = QFileInfo(storePath(QStringLiteral("HUGE"))).size();
        EXPECT_LE(size, InventoryTextUnit::MaxTextSize);
    }
    EXPECT_EQ(stored_, 4);

    // As after a restart: the record is read from its file.
    InventoryDataUnit::InventoryDatas().Clear();
    record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(record) << ErrorList().join('\n').toStdString();
    EXPECT_EQ(record->ComputerValues.Get(0)->Value, QStringLiteral("typed by the administrator"));
    EXPECT_GT(record->History.Count(), 0);
    ASSERT_TRUE(deliver(a));
    EXPECT_EQ(stored_, 5);
    record = InventoryDataUnit::InventoryDatas().FindByHostName(QStringLiteral("HUGE"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ComputerValues.Get(0)->Value, QStringLiteral("typed by the administrator"));
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("HUGE")) + QStringLiteral(".bad")));
}

// A sender that stops half-way and closes as if done: nothing of its text is
// stored, and the error list says so.
TEST_F(InventoryReceiver, ACutTextStoresNothing)
{
    const QByteArray whole = inventoryText(QStringLiteral("WS-CUT"), 50);
    const struct {
        const char *Name;
        QByteArray Text;
    } cuts[] = {
        {"in the middle of a line", whole.left(whole.indexOf("Name=package-30") + 9)},
        {"after a program's header", whole.left(whole.indexOf("[SW31]") + 8)},
        {"before the processor's count", whole.left(whole.indexOf(" Count=1"))},
        {"in [General]", whole.left(whole.indexOf(" WindowsName"))},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.Name);
        ErrorsUnit::Destroy();
        ErrorsUnit::Init();
        ASSERT_TRUE(deliver(c.Text));
        EXPECT_EQ(stored_, 0);
        EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-CUT"))));
        EXPECT_TRUE(LastError().contains(QStringLiteral("ended before its text was complete")))
            << LastError().toStdString();
    }
    // The whole text is stored.
    ASSERT_TRUE(deliver(whole));
    EXPECT_EQ(stored_, 1);
    EXPECT_TRUE(QFileInfo::exists(storePath(QStringLiteral("WS-CUT"))));
}

// More than 100,000 entries of one kind: dropped, and said so.
TEST_F(InventoryReceiver, TooManyEntriesOfOneKindAreNamedInTheErrorList)
{
    QByteArray text = inventoryText(QStringLiteral("WS-MANY"));
    text.chop(QByteArrayLiteral("[Processor]\r\n Name=CPU\r\n Speed=2400\r\n Count=1\r\n").size());
    for (int i = 0; i <= InventoryTextUnit::MaxItems; ++i)
        text += "[HW" + QByteArray::number(i + 1) + "]\r\n Class=Net\r\n Name=n\r\n";
    ASSERT_TRUE(deliver(text));
    EXPECT_EQ(stored_, 0);
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-MANY"))));
    EXPECT_TRUE(LastError().contains(QStringLiteral("from 127.0.0.1 was dropped: it lists more than 100000")))
        << LastError().toStdString();
}

// A peer inventing computer names cannot fill the disk: past the number of
// computers the store takes from other computers, a new one is refused and
// named, while known computers are still merged.
TEST_F(InventoryReceiver, TheStoreTakesABoundedNumberOfComputersFromPeers)
{
    const QString folder = box_.path() + QStringLiteral("/Inventory/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(deliver(inventoryText(QStringLiteral("WS-KNOWN"))));
    // Files of computers not read yet count as well.
    for (int i = 1; i < InventoryMergeUnit::MaxReceivedComputers; ++i)
        ASSERT_TRUE(testutil::writeBytes(folder + QStringLiteral("PC-%1.ini").arg(i), QByteArray()));
    InventoryMergeUnit::StopMerging();

    ASSERT_TRUE(deliver(inventoryText(QStringLiteral("WS-INVENTED"))));
    EXPECT_EQ(stored_, 1);
    EXPECT_FALSE(QFileInfo::exists(storePath(QStringLiteral("WS-INVENTED"))));
    EXPECT_TRUE(LastError().contains(QStringLiteral("WS-INVENTED from 127.0.0.1 was refused"))) << LastError().toStdString();
    ASSERT_TRUE(deliver(inventoryText(QStringLiteral("WS-KNOWN"))));
    EXPECT_EQ(stored_, 2);
}

// Computers named after the web site's own pages get pages of their own;
// the site's index and list stay, and so do the names of other pages.
TEST_F(InventoryReceiver, ComputerPagesNeverReplaceTheSitesOwnPages)
{
    const QString site = box_.path() + QStringLiteral("/site");
    const QString templates = box_.path() + QStringLiteral("/Templates/");
    ASSERT_TRUE(QDir().mkpath(templates) && QDir().mkpath(site));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Index.htm"), "site index\n"));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Computers.htm"),
                                     "list<!--ITEM_BEGIN-->[%DEPARTMENT%<!--SUBITEM_BEGIN--><a href=\"%COMPUTER%.htm\">"
                                     "%COMPUTER%</a><!--SUBITEM_END-->]<!--ITEM_END-->\n"));
    ASSERT_TRUE(testutil::writeBytes(templates + QStringLiteral("Computer.htm"), "one computer\n"));
    InventoryConfigUnit::Options().bWebSite = true;
    InventoryConfigUnit::Options().WebFolder = site;

    for (const char *host : {"WS-1", "Index", "COMPUTERS", "Index_", "index__"}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(deliver(inventoryText(QString::fromLatin1(host))));
        EXPECT_EQ(testutil::readBytes(site + QStringLiteral("/Index.htm")), QByteArray("site index\r\n"));
        EXPECT_TRUE(testutil::readBytes(site + QStringLiteral("/Computers.htm")).startsWith("list"));
    }
    QStringList pages = QDir(site).entryList(QDir::Files);
    pages.sort();
    EXPECT_EQ(pages, (QStringList{QStringLiteral("COMPUTERS_.htm"), QStringLiteral("Computers.htm"),
                                  QStringLiteral("Index.htm"), QStringLiteral("Index_.htm"),
                                  QStringLiteral("Index__.htm"), QStringLiteral("WS-1.htm"),
                                  QStringLiteral("index___.htm")}));
    // The list links each computer to its own page.
    const QByteArray list = testutil::readBytes(site + QStringLiteral("/Computers.htm"));
    for (const char *link : {"href=\"Index_.htm\">Index<", "href=\"COMPUTERS_.htm\">COMPUTERS<",
                             "href=\"Index__.htm\">Index_<", "href=\"WS-1.htm\">WS-1<"})
        EXPECT_TRUE(list.contains(link)) << link;
}

// Peers trickling 4 kB a second from one address hold every place: a real
// agent from another computer still gets its inventory in within moments,
// and each trickler is let go once its time, which fits what it sent, is up.
TEST_F(InventoryReceiver, TricklersFromOneAddressCannotKeepAnAgentOut)
{
    std::vector<int> tricklers;
    for (int i = 0; i < TInventoryAccessServer::kMaxConnections + 8; ++i) {
        tricklers.push_back(ConnectFrom(port_, "127.0.0.1"));
        ASSERT_GE(tricklers.back(), 0);
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&tricklers, &stop] {
        const QByteArray piece(400, 'x');
        while (!stop) {
            for (int fd : tricklers)
                send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(PumpUntil([this] { return server_.connectionCount() == TInventoryAccessServer::kMaxConnections; }));
    PumpUntil([] { return false; }, 500);

    const int before = merged_;
    std::thread agent = SendFromAndClose(port_, inventoryText(QStringLiteral("WS-REAL")), "127.0.0.2");
    const bool arrived = PumpUntil([&] { return merged_ > before; }, 60000);
    agent.join();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(stored_, 1);

    // A trickler's time runs out long before the five minutes a connection
    // may last. (The oldest ones made room for the agent.)
    const bool cut = PumpUntil([&] {
        char c;
        const ssize_t n = recv(tricklers[10], &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }, 60000);
    stop = true;
    trickle.join();
    EXPECT_TRUE(cut);
    for (int fd : tricklers)
        close(fd);
}

// Peers that each send 15 MiB and never finish: together they hold no more
// than the bound, and an agent's inventory still arrives.
TEST_F(InventoryReceiver, AllPeersTogetherHoldBoundedBuffers)
{
    constexpr int kPeers = 8;
    std::vector<int> fillers;
    std::vector<std::thread> senders;
    for (int i = 0; i < kPeers; ++i) {
        fillers.push_back(ConnectFrom(port_, "127.0.0.1"));
        ASSERT_GE(fillers.back(), 0);
        senders.emplace_back([fd = fillers.back()] { WriteAllBytes(fd, QByteArray(15 * 1024 * 1024, 'x')); });
    }
    qsizetype most = 0;
    // Every filler holds a place before any can be dropped for the bound;
    // a machine under load may accept them only one by one.
    ASSERT_TRUE(PumpUntil([&] {
        most = std::max(most, server_.bufferedBytes());
        return server_.connectionCount() == kPeers;
    }, 60000));
    PumpUntil([&] {
        most = std::max(most, server_.bufferedBytes());
        return server_.connectionCount() < kPeers;
    }, 60000);
    PumpUntil([&] {
        most = std::max(most, server_.bufferedBytes());
        return false;
    }, 1000);
    EXPECT_LE(most, TInventoryAccessServer::kMaxBufferedBytes);
    EXPECT_GT(most, TInventoryAccessServer::kMaxBufferedBytes / 2);
    ASSERT_TRUE(deliver(inventoryText(QStringLiteral("WS-REAL")), "127.0.0.2"));
    EXPECT_EQ(stored_, 1);
    for (int fd : fillers)
        shutdown(fd, SHUT_RDWR);
    for (std::thread &t : senders)
        t.join();
    for (int fd : fillers)
        close(fd);
}

// "TimeOut" of the inventory settings bounds the sender's connect: a
// collecting computer whose queue is full costs that, not two minutes.
TEST_F(InventoryReceiver, TheSenderWaitsAsLongAsTheSettingsSay)
{
    quint16 port = 0;
    const int full = loopbacktest::listenOn(0, 0, &port);
    ASSERT_GE(full, 0);
    // The one place of its queue is taken; later connects are not answered.
    const int first = ConnectFrom(port);
    ASSERT_GE(first, 0);
    InventoryConfigUnit::Options().TimeOut = 1000;
    InventoryMergeUnit::SendInventory(QString::fromUtf8(inventoryText(QStringLiteral("WS-ADMIN"))),
                                      {QStringLiteral("127.0.0.1:%1").arg(port)});
    const bool reported = PumpUntil(
        [] { return !ErrorList().filter(QStringLiteral("Unable to connect to 127.0.0.1")).isEmpty(); }, 60000);
    InventoryMergeUnit::StopSending();
    close(first);
    close(full);
    EXPECT_TRUE(reported);
}

// An agent that gives up at its time-out resets the connection, so that
// what arrived is not taken for the whole text.
TEST(InventorySender, AGivenUpTextIsResetNotClosed)
{
    quint16 port = 0;
    const int listener = loopbacktest::listenOn(0, 4, &port);
    ASSERT_GE(listener, 0);
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::atomic<bool> sent{true};
    std::thread sender([port, &sent] {
        sent = InventoryTransferUnit::SendInventoryBytes(QByteArray(32 * 1024 * 1024, 'x'),
                                                         QStringLiteral("127.0.0.1:%1").arg(port), 1000, {});
    });
    const int c = accept(listener, nullptr, nullptr);
    ASSERT_GE(c, 0);
    // Not read until the sender has given up.
    sender.join();
    EXPECT_FALSE(sent);
    char buffer[65536];
    ssize_t n = 0;
    int error = 0;
    while ((n = read(c, buffer, sizeof buffer)) > 0) {
    }
    if (n < 0)
        error = errno;
    EXPECT_EQ(error, ECONNRESET) << "the text ended as if whole";
    close(c);
    close(listener);
}

} // namespace
