// The identity texts: rules over made-up interface lists, then the live
// system's answers inside a network namespace of the test's own.
#include "CollectFakes.h"
#include "MyStrUnit.h"
#include "NetworkIdentityUnit.h"
#include "../../platform/IcmpTestNet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/mount.h>

using namespace collecttest;
using namespace NetworkIdentityUnit;
using SystemIdentity::TNetInterface;

namespace {

TEST(NetworkIdentity, NamesOfComputerAndUser)
{
    TFakeSources s;
    EXPECT_EQ(GetComputerNameText(s), QStringLiteral("ws-17"));
    s.Host = QStringLiteral("LAB-PC3");
    EXPECT_EQ(GetComputerNameText(s), QStringLiteral("LAB-PC3"));
    s.HostError = ENAMETOOLONG;
    EXPECT_EQ(GetComputerNameText(s), SysErrorText(ENAMETOOLONG));

    EXPECT_EQ(GetUserNameText(s), QStringLiteral("kim"));
    EXPECT_EQ(GetUserFullName(s), QStringLiteral("Kim Bergström"));
    for (const char *comment : {"", ",,,", "  ,Room 214"}) {
        s.Comment = QString::fromUtf8(comment);
        EXPECT_EQ(GetUserFullName(s), QString()) << comment;
    }
    s.UserError = ENOENT;
    EXPECT_EQ(GetUserNameText(s), SysErrorText(ENOENT));
    EXPECT_EQ(GetUserFullName(s), QString());
}

TEST(NetworkIdentity, AddressTextsFollowTheInterfaceRules)
{
    const TNetInterface lo = netIf(1, "lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1", "127.0.1.1"}, "00:00:00:00:00:00",
                                   ARPHRD_LOOPBACK);
    const TNetInterface eth0 = netIf(2, "eth0", IFF_UP, {"192.168.0.17", "10.0.0.5"}, "00:0c:29:3a:11:5e");
    const TNetInterface wlan0 = netIf(3, "wlan0", 0, {"192.168.1.9"}, "00:21:6a:5c:10:02");
    const TNetInterface docker0 = netIf(4, "docker0", IFF_UP, {"172.17.0.1"}, "02:42:ac:11:00:01");
    // A bond's member repeats the bond's address.
    const TNetInterface bond = netIf(5, "bond0", IFF_UP, {"10.0.0.5"}, "00:0c:29:3a:11:5e");
    const TNetInterface zero = netIf(6, "eth9", 0, {}, "00:00:00:00:00:00");
    TNetInterface infiniband = netIf(7, "ib0", IFF_UP, {"10.9.0.1"});
    infiniband.HardwareAddress = QByteArray(20, '\x11');
    infiniband.HardwareType = 32;
    const TNetInterface tun = netIf(8, "tun0", IFF_UP | IFF_POINTOPOINT, {"10.8.0.2"});

    QTemporaryDir bare;
    const QString withDevices = DesktopRoot(); // eth0 and wlan0 have a device
    struct TCase {
        const char *Name;
        std::vector<TNetInterface> List;
        QString Root;
        const char *IPs;
        const char *MACs;
    };
    const TCase cases[] = {
        {"a desktop", {lo, eth0, wlan0, docker0, tun}, withDevices,
         "192.168.0.17; 10.0.0.5; 172.17.0.1; 10.8.0.2", "00-0c-29-3a-11-5e  00-21-6a-5c-10-02"},
        {"no device links: every Ethernet address", {lo, eth0, wlan0, docker0}, bare.path(),
         "192.168.0.17; 10.0.0.5; 172.17.0.1", "00-0c-29-3a-11-5e  00-21-6a-5c-10-02  02-42-ac-11-00-01"},
        {"repeats once", {lo, eth0, bond}, bare.path(), "192.168.0.17; 10.0.0.5", "00-0c-29-3a-11-5e"},
        {"only loopback up", {lo, wlan0}, bare.path(), "127.0.0.1; 127.0.1.1", "00-21-6a-5c-10-02"},
        {"zero and non-Ethernet addresses", {lo, zero, infiniband, tun}, bare.path(), "10.9.0.1; 10.8.0.2", ""},
        {"nothing", {}, bare.path(), "", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IPAddressesText(c.List), QLatin1String(c.IPs));
        EXPECT_EQ(MACAddressesText(c.List, c.Root), QLatin1String(c.MACs));
    }

    TFakeSources s;
    s.InterfacesError = EMFILE;
    const QString error = QStringLiteral("Error: getifaddrs()=") + SysErrorText(EMFILE);
    EXPECT_EQ(GetIPAddresses(s), error);
    EXPECT_EQ(GetMACAddresses(s, bare.path()), error);
}

// The live answers inside a network namespace of this test with two
// Ethernet links of known addresses (tap devices: this kernel has no veth),
// and /sys of that namespace mounted in a mount namespace of its own.
TEST(NetworkIdentity, LiveAddressesOfANamespace)
{
    QString why;
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        SKIP_OR_FAIL_IN_CI(qPrintable(QStringLiteral("unshare: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    }
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    QTemporaryDir root;
    const QByteArray sys = QFile::encodeName(root.path() + QStringLiteral("/sys"));
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(sys)));
    ASSERT_EQ(mount("sysfs", sys.constData(), "sysfs", 0, nullptr), 0) << strerror(errno);
    struct TUnmount {
        QByteArray Path;
        ~TUnmount() { umount2(Path.constData(), MNT_DETACH); }
    } unmount{sys};

    const QList<QStringList> steps = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "tuntap", "add", "dev", "qv0", "mode", "tap"},
        {"ip", "tuntap", "add", "dev", "qv1", "mode", "tap"},
        {"ip", "link", "set", "qv0", "address", "02:00:00:00:00:01"},
        {"ip", "link", "set", "qv1", "address", "02:00:00:00:00:02"},
        {"ip", "addr", "add", "10.200.0.1/24", "dev", "qv0"},
        {"ip", "addr", "add", "10.200.0.7/24", "dev", "qv0"},
        {"ip", "addr", "add", "10.200.1.1/24", "dev", "qv1"},
        {"ip", "link", "set", "qv0", "up"},
    };
    for (const QStringList &step : steps) {
        if (icmptest::Run(step) != 0)
            SKIP_OR_FAIL_IN_CI(qPrintable(QStringLiteral("failed: ") + step.join(QLatin1Char(' '))));
    }
    ASSERT_TRUE(QFileInfo::exists(root.path() + QStringLiteral("/sys/class/net/qv1")));

    ICollectSources &live = CollectSourcesUnit::LiveSources();
    // qv1 is down: its address does not count, its Ethernet address does.
    EXPECT_EQ(GetIPAddresses(live), QStringLiteral("10.200.0.1; 10.200.0.7"));
    EXPECT_EQ(GetMACAddresses(live, root.path()), QStringLiteral("02-00-00-00-00-01  02-00-00-00-00-02"));

    ASSERT_EQ(icmptest::Run({"ip", "link", "set", "qv0", "down"}), 0);
    EXPECT_EQ(GetIPAddresses(live), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(GetMACAddresses(live, root.path()), QStringLiteral("02-00-00-00-00-01  02-00-00-00-00-02"));
}

} // namespace
