#include "CollectSourcesUnit.h"
#include "CupsPrintersUnit.h"
#include "PrintServerPeer.h"
#include "TestUtil.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

class CupsPrinters : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(QLatin1String(TPrintServerPeer::Program)))
            SKIP_OR_FAIL_IN_CI("no print server installed (scripts/setup installs cups-daemon)");
        server_ = std::make_unique<TPrintServerPeer>();
        ASSERT_TRUE(server_->Ready()) << server_->Log().toStdString();
        cupsSetServer(server_->Socket().toUtf8().constData());
    }
    void TearDown() override
    {
        cupsSetServer(nullptr);
        CollectSourcesUnit::PrinterListerJoin.Install(nullptr);
    }
    std::unique_ptr<TPrintServerPeer> server_;
};

// A line names where the queue prints: its device URI without user name
// and password here, the server for a queue of another computer.
TEST_F(CupsPrinters, QueuesOfThisComputerAndOfOthersAreListedApart)
{
    QStringList local{QStringLiteral("stale")}, network{QStringLiteral("stale")};
    CupsPrintersUnit::ListPrinters(local, network);
    local.sort();
    EXPECT_EQ(local, (QStringList{QStringLiteral("\"ipp://printhost/printers/q\" : Acme Query 3"),
                                  QStringLiteral("\"smb://fileserver/desk\" : Acme Desk 1"),
                                  QStringLiteral("\"smb://fileserver/slash\" : Acme Slash 2"),
                                  QStringLiteral("\"socket://127.0.0.1:9100\" : Acme LaserJet 4200 'Duplex', 1.0")}));
    EXPECT_EQ(network, QStringList{QStringLiteral("\"printhost.lab\" : Acme ColorJet 9, 2.1")});
    EXPECT_FALSE((local + network).join(QLatin1Char(' ')).contains(QLatin1String("s3cret")));
    EXPECT_FALSE((local + network).join(QLatin1Char(' ')).contains(QLatin1String("kim")));

    // The live sources give what the installed lister reads.
    CollectSourcesUnit::PrinterListerJoin.Install(CupsPrintersUnit::ListPrinters);
    QStringList liveLocal, liveNetwork;
    CollectSourcesUnit::LiveSources().Printers(liveLocal, liveNetwork);
    liveLocal.sort();
    EXPECT_EQ(liveLocal, local);
    EXPECT_EQ(liveNetwork, network);
}

TEST_F(CupsPrinters, AServerThatIsNotThereListsNothing)
{
    server_.reset();
    QStringList local{QStringLiteral("stale")}, network{QStringLiteral("stale")};
    CupsPrintersUnit::ListPrinters(local, network);
    EXPECT_TRUE(local.isEmpty());
    EXPECT_TRUE(network.isEmpty());
}

TEST_F(CupsPrinters, TheAgentListsThePrintersOfThePrintServer)
{
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), server_->Socket());
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"), {QStringLiteral("-Software")});
    ASSERT_TRUE(agent.waitForFinished(120000));
    ASSERT_EQ(agent.exitCode(), 0) << agent.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(agent.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("\"socket://127.0.0.1:9100\" : Acme LaserJet 4200 'Duplex', 1.0\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"smb://fileserver/desk\" : Acme Desk 1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"printhost.lab\" : Acme ColorJet 9, 2.1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"smb://fileserver/slash\" : Acme Slash 2\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"ipp://printhost/printers/q\" : Acme Query 3\r\n")));
    EXPECT_FALSE(text.contains(QLatin1String("s3cret")));
}

TEST(CupsPrinterPorts, TheUserNameAndPasswordAreLeftOutAndTheServerIsTheHost)
{
    const struct {
        const char *Uri;
        const char *Port;
        const char *Server;
    } cases[] = {
        {"socket://192.168.1.20:9100", "socket://192.168.1.20:9100", "192.168.1.20"},
        {"smb://kim:s3cret@fileserver/laser", "smb://fileserver/laser", "fileserver"},
        {"smb://kim:s3cret@WORKGROUP/fileserver/laser", "smb://WORKGROUP/fileserver/laser", "WORKGROUP"},
        {"ipp://kim@printhost:631/printers/lab", "ipp://printhost:631/printers/lab", "printhost"},
        {"ipps://kim:p@ss@printhost/ipp/print", "ipps://printhost/ipp/print", "printhost"},
        {"smb://kim:p%40ss@fileserver/laser", "smb://fileserver/laser", "fileserver"},
        {"ipp://[fe80::1%25eth0]:631/ipp", "ipp://[fe80::1%25eth0]:631/ipp", "fe80::1%25eth0"},
        {"lpd://printhost/queue@night", "lpd://printhost/queue@night", "printhost"},
        {"ipp://printhost:631/printers/floor@2", "ipp://printhost:631/printers/floor@2", "printhost"},
        // A "/" in the password ends no user information.
        {"smb://kim:pa/ss@fileserver/slash", "smb://fileserver/slash", "fileserver"},
        {"smb://kim:p/a@s/s@fileserver:139/slash", "smb://fileserver:139/slash", "fileserver"},
        {"smb://:/@fileserver/slash?x=1", "smb://fileserver/slash?x=1", "fileserver"},
        {"smb://WORKGROUP/kim:s3cret@fileserver/laser", "smb://fileserver/laser", "fileserver"},
        // Credentials in the query are left out, the rest is kept.
        {"lpd://printhost?user=kim@x", "lpd://printhost", "printhost"},
        {"ipp://printhost/printers/q?user=kim&password=qs3cret", "ipp://printhost/printers/q", "printhost"},
        {"ipp://printhost/printers/q?waitjob=false&Password=x&PASS%57ORD=y&contimeout=30#frag",
         "ipp://printhost/printers/q?waitjob=false&contimeout=30#frag", "printhost"},
        {"socket://printhost:9100?username=kim&pwd=1&login=k&passwd=2&pass=3",
         "socket://printhost:9100", "printhost"},
        {"usb://Acme/Laser?serial=X1", "usb://Acme/Laser?serial=X1", "Acme"},
        {"parallel:/dev/lp0", "parallel:/dev/lp0", ""},
        {"file:///dev/null", "file:///dev/null", ""},
        {"", "", ""},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.Uri);
        EXPECT_EQ(CupsPrintersUnit::PortName(QLatin1String(t.Uri)), QLatin1String(t.Port));
        EXPECT_EQ(CupsPrintersUnit::ServerName(QLatin1String(t.Uri)), QLatin1String(t.Server));
    }
}

// This process without a print server named: HOME an empty folder,
// CUPS_SERVER and CUPS_SERVERROOT unset; all given back at the end.
class TNoServerNamed {
public:
    TNoServerNamed()
    {
        for (const char *name : {"HOME", "CUPS_SERVER", "CUPS_SERVERROOT"})
            saved_.append({name, qgetenv(name)});
        qputenv("HOME", home_.path().toUtf8());
        qunsetenv("CUPS_SERVER");
        qunsetenv("CUPS_SERVERROOT");
    }
    ~TNoServerNamed()
    {
        for (const auto &[name, value] : saved_) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString Home() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QList<std::pair<const char *, QByteArray>> saved_;
};

// Where no print server can answer, the agent lists no printer and never
// loads the print server's client library (with its thirty libraries, more
// than the rest of its start-up costs).
TEST(CupsPrintersLoading, WithNoServerToAskTheAgentLeavesTheClientLibraryUnloaded)
{
    const TNoServerNamed none;
    if (CupsPrintersUnit::PrintServerMayAnswer())
        GTEST_SKIP() << "this computer has a print server or client settings for one";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The dynamic loader names every library it starts (and every name it
    // was asked about, which is no load).
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess agent;
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-collect"), {QStringLiteral("-Software")});
    ASSERT_TRUE(agent.waitForFinished(120000));
    ASSERT_EQ(agent.exitCode(), 0);
    const QString loaded = QString::fromUtf8(agent.readAllStandardError());
    ASSERT_TRUE(loaded.contains(QLatin1String("calling init: /"))) << "the loader told nothing";
    static const QRegularExpression started(QStringLiteral("calling init: \\S*/libcups"));
    EXPECT_FALSE(loaded.contains(started)) << loaded.toStdString();
}

// What tells that a print server may answer, each alone.
TEST(CupsPrintersLoading, AServerMayAnswerWhenNamedConfiguredOrListening)
{
    const TNoServerNamed none;
    if (CupsPrintersUnit::PrintServerMayAnswer())
        GTEST_SKIP() << "this computer has a print server or client settings for one";

    qputenv("CUPS_SERVER", "/nowhere/cups.sock");
    EXPECT_TRUE(CupsPrintersUnit::PrintServerMayAnswer()) << "named by the environment";
    qunsetenv("CUPS_SERVER");

    ASSERT_TRUE(QDir(none.Home()).mkpath(QStringLiteral(".cups")));
    QFile conf(none.Home() + QStringLiteral("/.cups/client.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("ServerName printhost.example\n");
    conf.close();
    EXPECT_TRUE(CupsPrintersUnit::PrintServerMayAnswer()) << "the user's client settings";
    conf.remove();
    EXPECT_FALSE(CupsPrintersUnit::PrintServerMayAnswer());

    // The suite's own network namespace lets it take the port.
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 631))
        GTEST_SKIP() << "port 631 cannot be taken here: " << listener.errorString().toStdString();
    EXPECT_TRUE(CupsPrintersUnit::PrintServerMayAnswer()) << "a server on this computer's port";
}

} // namespace
