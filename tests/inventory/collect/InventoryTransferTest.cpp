// Sending inventories to receivers this test runs on loopback.
#include "CollectFakes.h"
#include "InventoryRecordUnit.h"
#include "InventoryTransferUnit.h"
#include "LoopbackReceiver.h"
#include "ResolveUnit.h"
#include "SysUnit.h"
#include "../../platform/IcmpTestNet.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <thread>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace InventoryTransferUnit;
using namespace loopbacktest;

namespace {

struct TLines {
    QStringList Lines;
    TStatusSink Sink()
    {
        return [this](const QString &line) { Lines << line; };
    }
};

QStringList connectHint(const QString &address)
{
    return {QStringLiteral("Unable to connect to ") + address,
            QStringLiteral("Please, make sure, that Quorvel starter on ") + address + QLatin1Char(','),
            QStringLiteral("and the following box is checked on it:"),
            QStringLiteral("\"Inventory Options | Collection | Server | Receive information...\"")};
}

// A listener whose queue is full: the next connect is never answered.
class TFullQueue {
public:
    TFullQueue()
    {
        fd_ = listenOn(0, 0, &Port);
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Ready = fd_ >= 0 && ::connect(filler_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~TFullQueue()
    {
        close(filler_);
        close(fd_);
    }
    bool Ready = false;
    quint16 Port = 0;

private:
    int fd_ = -1;
    int filler_ = -1;
};

TEST(InventoryTransfer, TheTextArrivesAsItsBytes)
{
    TInventory inv;
    inv.UserName = QStringLiteral("Kim Bergström");
    inv.HostName = QStringLiteral("ПК-17");
    inv.AdditionalNames << QStringLiteral("Room");
    inv.AdditionalValues << QStringLiteral("Zimmer 214 – Süd");
    // As sent: marked so that the receiver can tell a cut text.
    QString text;
    inv.SaveToSentText(text);

    TReceiver receiver;
    ASSERT_TRUE(receiver.Listening());
    TLines status;
    EXPECT_TRUE(inv.SendToServer(receiver.Address(), 5000, status.Sink()));
    EXPECT_EQ(receiver.Received(), text.toUtf8());
    EXPECT_TRUE(status.Lines.isEmpty());

    // A megabyte takes many sends.
    TReceiver big;
    const QByteArray megabyte(1024 * 1024, 'x');
    EXPECT_TRUE(SendInventoryBytes(megabyte, big.Address(), 5000, status.Sink()));
    EXPECT_EQ(big.Received(), megabyte);

    // The text ends at its first NUL; nothing at all is sent for none.
    TReceiver cut;
    EXPECT_TRUE(SendInventoryBytes(QByteArray("[General]\0tail", 14), cut.Address(), 5000, status.Sink()));
    EXPECT_EQ(cut.Received(), QByteArray("[General]"));
    EXPECT_TRUE(SendInventoryBytes(QByteArray("\0tail", 5), QStringLiteral("127.0.0.1:1"), 5000, status.Sink()));
    EXPECT_TRUE(status.Lines.isEmpty());
}

// The default port needs a namespace of this test's own: another test could
// hold it in the suite's.
TEST(InventoryTransfer, WithoutAPortTheDefaultOne)
{
    QString why;
    if (!icmptest::FreshNamespace(false, &why))
        SKIP_OR_FAIL_IN_CI(qPrintable(why));
    for (const char *address : {"127.0.0.1", " 127.0.0.1 ", "127.0.0.1:abc"}) {
        SCOPED_TRACE(address);
        TReceiver receiver(DefaultPort);
        ASSERT_TRUE(receiver.Listening());
        TLines status;
        EXPECT_TRUE(SendInventoryBytes("[General]\r\n", QLatin1String(address), 5000, status.Sink()));
        EXPECT_EQ(receiver.Received(), QByteArray("[General]\r\n"));
        EXPECT_TRUE(status.Lines.isEmpty()) << status.Lines.join(QLatin1Char('|')).toStdString();
    }
    // A port out of range is refused as the agent refuses it: nothing goes
    // to the default port in its place.
    quint16 port = 0;
    const int listening = listenOn(DefaultPort, 4, &port);
    ASSERT_GE(listening, 0);
    for (const char *address : {"127.0.0.1:99999", "127.0.0.1:70000", "127.0.0.1:0", "127.0.0.1: -5 "}) {
        SCOPED_TRACE(address);
        TLines status;
        EXPECT_FALSE(SendInventoryBytes("[General]\r\n", QLatin1String(address), 5000, status.Sink()));
        EXPECT_EQ(status.Lines, QStringList{QStringLiteral("Port out of range (1 to 65535) in ") + QLatin1String(address)});
    }
    pollfd p{listening, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "a connection came to the default port";
    close(listening);
}

// The agent, in a namespace of its test's own as above: a port out of range
// is refused before anything is sent, one that is no number means the
// default.
TEST(InventoryTransfer, TheAgentSendsNothingForAPortOutOfRange)
{
    QString why;
    if (!icmptest::FreshNamespace(false, &why))
        SKIP_OR_FAIL_IN_CI(qPrintable(why));
    const auto agent = [](const char *address) {
        QProcess p;
        p.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"),
                {QStringLiteral("-s:") + QLatin1String(address), QStringLiteral("-Software")});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    quint16 port = 0;
    const int listening = listenOn(DefaultPort, 4, &port);
    ASSERT_GE(listening, 0);
    EXPECT_EQ(agent("127.0.0.1:99999"), 2);
    pollfd p{listening, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "a connection came to the default port";
    close(listening);

    TReceiver receiver(DefaultPort);
    ASSERT_TRUE(receiver.Listening());
    EXPECT_EQ(agent("127.0.0.1:abc"), 0);
    EXPECT_TRUE(receiver.Received().startsWith("[General]\r\n"));
}

TEST(InventoryTransfer, FailuresAreToldInTheirOwnWords)
{
    // Refused: a port nobody listens on.
    quint16 closedPort = 0;
    close(listenOn(0, 1, &closedPort));
    const QString refused = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    TLines status;
    EXPECT_FALSE(SendInventoryBytes("[General]\r\n", refused, 5000, status.Sink()));
    EXPECT_EQ(status.Lines, connectHint(refused));

    // A name that does not resolve (no real lookups in tests).
    const Resolve::TLookupFn saved =
        Resolve::SetLookupFunction([](const QString &, in_addr &, int &error) {
            error = EAI_NONAME;
            return false;
        });
    status.Lines.clear();
    EXPECT_FALSE(SendInventoryBytes("[General]\r\n", QStringLiteral("collector.invalid:9997"), 5000, status.Sink()));
    EXPECT_EQ(status.Lines, QStringList{QStringLiteral("Incorrect address: collector.invalid:9997")});
    Resolve::SetLookupFunction(saved);

    // A receiver that stops reading and goes away: told, and this process
    // lives on (no SIGPIPE).
    TReceiver quitter(0, 4096, 100001);
    status.Lines.clear();
    EXPECT_FALSE(SendInventoryBytes(QByteArray(16 * 1024 * 1024, 'x'), quitter.Address(), 5000, status.Sink()));
    EXPECT_EQ(status.Lines, QStringList{QStringLiteral("Unable to send data to ") + quitter.Address()});
    EXPECT_EQ(quitter.Received().size(), 100001);
}

TEST(InventoryTransfer, AnUnansweredConnectEndsWithItsTimeOut)
{
    TFullQueue silent;
    ASSERT_TRUE(silent.Ready);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(silent.Port);
    TLines status;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(SendInventoryBytes("[General]\r\n", address, 2000, status.Sink()));
    // It waited for its time-out: no earlier failure.
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_EQ(status.Lines, connectHint(address));
}

TEST(InventoryTransfer, AStopOrTheProgramsCloseEndsAWait)
{
    TFullQueue silent;
    ASSERT_TRUE(silent.Ready);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(silent.Port);
    for (bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "stop request");
        std::stop_source stop;
        std::thread stopper([&stop, byClosing] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (byClosing)
                SetClosing(true);
            else
                stop.request_stop();
        });
        TLines status;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(SendInventoryBytes("[General]\r\n", address, 60000, status.Sink(), stop.get_token()));
        // Far below the time-out: the stop was seen within a slice.
        EXPECT_LT(t.elapsed(), 30000);
        stopper.join();
        SetClosing(false);
        EXPECT_EQ(status.Lines, connectHint(address));
    }
}

} // namespace
