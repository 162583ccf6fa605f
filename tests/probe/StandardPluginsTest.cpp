// The program's own plug-ins, loaded from the program folder the build made:
// "Connect" against loopback listeners, "FolderExist" and "FileExist" against
// a temporary folder and file.
#include "ProbeTestUtil.h"
#include "DeviceUnit.h"
#include "GroupUnit.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace probetest;

namespace {

// A TCP socket bound to a free loopback port; listening when asked.
class TLoopbackPort {
public:
    explicit TLoopbackPort(bool listening)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        Port = ntohs(a.sin_port);
        // Without listen the port is bound but accepts nothing, so a connect to it is refused.
        if (listening)
            listen(fd_, 8);
    }
    ~TLoopbackPort() { close(fd_); }
    int Port = 0;

private:
    int fd_ = -1;
};

struct TProbe {
    bool Alive;
    QString Status;
    QString Error;
};

// Defaults to port 139 and a 2000 ms time-out; the three empty strings fill the request's
// remaining arguments. The return says whether the target is alive, while status and error come
// back through references.
TProbe Probe(const TPlugin &plugin, const QString &address, int port = 139, int timeOut = 2000)
{
    TProbe p;
    p.Alive = plugin.Request(address, p.Status, p.Error, port, "", "", "", timeOut);
    return p;
}

TEST(ConnectPlugin, ListenerAliveClosedPortDownWithStatusTexts)
{
    // Loaded from the build's own plug-in folder; the test stops here when it cannot be loaded.
    auto connect = Load(ProgramPlugin("Connect"));
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->Title, "TCP service");
    EXPECT_TRUE(connect->PortRequired);
    EXPECT_EQ(connect->DefaultPort, 80);
    EXPECT_FALSE(connect->SolveIP);  // it reads web addresses itself

    TLoopbackPort open(true);
    TLoopbackPort closed(false);  // bound, never listening: refused
    ASSERT_GT(open.Port, 0);
    const QString o = QString::number(open.Port), c = QString::number(closed.Port);
    // The round-trip part is either "less 1" or a number of milliseconds, since the time cannot be
    // fixed.
    const QRegularExpression connected("^<b>%Status %Address:</b> Connected to port " + o
                                       + " in (less 1|\\d+) ms$");

    TProbe p = Probe(*connect, "127.0.0.1", open.Port);
    EXPECT_TRUE(p.Alive);
    EXPECT_TRUE(connected.match(p.Status).hasMatch()) << qPrintable(p.Status);
    EXPECT_EQ(p.Error, "");

    p = Probe(*connect, "127.0.0.1", closed.Port);
    EXPECT_FALSE(p.Alive);
    EXPECT_EQ(p.Status, "<b>%Status %Address:</b> Connection to port " + c + " refused");
    EXPECT_EQ(p.Error, "");

    // A web address brings its own port; the device's port is not used.
    p = Probe(*connect, "http://user@127.0.0.1:" + o + "/index.html?q#top", closed.Port);
    EXPECT_TRUE(p.Alive) << qPrintable(p.Status);
    // Here the address names the closed port and the device port is the open one; the address
    // wins, so the probe fails.
    p = Probe(*connect, "127.0.0.1:" + c, open.Port);
    EXPECT_FALSE(p.Alive) << qPrintable(p.Status);

    // A port the services list names is called by its name.
    p = Probe(*connect, "127.0.0.1", 1);  // nothing listens on tcpmux here
    EXPECT_EQ(p.Status, "<b>%Status %Address:</b> Connection to port 1 refused");
    // With no port in the address, the scheme's port is used: 80 for http, 443 for https, each
    // named from the services list.
    p = Probe(*connect, "http://127.0.0.1/");
    EXPECT_EQ(p.Status, "<b>%Status %Address:</b> Connection to port 80 (http) refused");
    p = Probe(*connect, "https://127.0.0.1/");
    EXPECT_EQ(p.Status, "<b>%Status %Address:</b> Connection to port 443 (https) refused");

    p = Probe(*connect, "http://:" + o + "/", open.Port);  // no host at all
    EXPECT_FALSE(p.Alive);
    EXPECT_EQ(p.Status, "<b>%Status %Address:</b> Incorrect address");
    // Port 0 with a bare address leaves nothing to connect to; that shows in the error text, not
    // in the status.
    p = Probe(*connect, "127.0.0.1", 0);
    EXPECT_FALSE(p.Alive);
    EXPECT_EQ(p.Error, "No port to connect to for 127.0.0.1");
}

TEST(ConnectPlugin, TheHintShowsTheStatusTheWayTheBuiltInProbeDoes)
{
    auto connect = Load(ProgramPlugin("Connect"));
    ASSERT_TRUE(connect);
    TLoopbackPort closed(false);
    // The device gets the Connect plug-in through its group, as a device on a map does.
    TGroup type;
    type.SetPlugin(connect.get());
    TDevice device;
    device.Group = &type;
    device.GroupID = type.ID;
    device.Address = "127.0.0.1";
    // The stored status still holds the %Status and %Address placeholders; the hint fills them in.
    device.StatusText = Probe(*connect, device.Address, closed.Port).Status;
    EXPECT_TRUE(device.GetHint().contains("<b>Status 127.0.0.1:</b> Connection to port "
                                          + QString::number(closed.Port) + " refused"))
        << qPrintable(device.GetHint());
}

TEST(PathPlugins, FolderAndFileOnATemporaryTree)
{
    auto folder = Load(ProgramPlugin("FolderExist"));
    auto file = Load(ProgramPlugin("FileExist"));
    ASSERT_TRUE(folder && file);
    EXPECT_EQ(folder->Title, "Folder exists");
    EXPECT_EQ(file->Title, "File exists");

    // The tree: share/reports is a folder, share/data.txt an empty file, share/gone never exists.
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath("share/reports"));
    const QString dir = tmp.filePath("share/reports");
    const QString data = tmp.filePath("share/data.txt");
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString missing = tmp.filePath("share/gone");
    QString backslashed = dir;
    backslashed.replace('/', '\\');

    struct Case {
        const TPlugin *plugin;
        QString address;
        bool alive;
        const char *status;
    };
    // Covers backslashes, a trailing slash, a path through a file, and relative or empty paths.
    const Case cases[] = {
        {folder.get(), dir, true, "Folder exists"},
        {folder.get(), backslashed, true, "Folder exists"},
        {folder.get(), dir + "/", true, "Folder exists"},
        {folder.get(), data, false, "Not a folder"},
        {folder.get(), missing, false, "Folder not found"},
        {folder.get(), data + "/x", false, "Folder not found"},
        {folder.get(), "share/reports", false, "Not a full path"},
        {folder.get(), "", false, "Not a full path"},
        {file.get(), data, true, "File exists"},
        {file.get(), dir, false, "Not a file but a folder"},
        {file.get(), missing, false, "File not found"},
    };
    for (const Case &c : cases) {
        // Names the address in any failure of this case.
        SCOPED_TRACE(qPrintable(c.address));
        const TProbe p = Probe(*c.plugin, c.address);
        EXPECT_EQ(p.Alive, c.alive);
        EXPECT_EQ(p.Status, QStringLiteral("<b>%Status %Address:</b> ") + c.status);
        EXPECT_EQ(p.Error, "");
    }
    // A name in a folder this user may not enter.
    if (getuid() != 0) {
        // Without the execute right on share, nothing inside it can be reached.
        ASSERT_TRUE(QFile::setPermissions(tmp.filePath("share"), QFileDevice::WriteOwner));
        const TProbe p = Probe(*folder, dir);
        EXPECT_FALSE(p.Alive);
        EXPECT_EQ(p.Status, "<b>%Status %Address:</b> Permission denied");
        // The rights are given back so the temporary folder can be removed.
        QFile::setPermissions(tmp.filePath("share"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner);
    }
}

} // namespace
