#pragma once
// A computer made up for the collection tests: the answers of the system as
// fixed values, and its files in tests/fixtures/inventory/collect/.
#include "CollectSourcesUnit.h"
#include "InventoryCollectUnit.h"
#include "ServiceUnit.h"
#include "TestUtil.h"

#include <chrono>
#include <map>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/if_arp.h>

namespace collecttest {

inline quint32 ip(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

inline SystemIdentity::TNetInterface netIf(unsigned index, const char *name, unsigned flags,
                                           std::vector<const char *> addresses, const char *mac = nullptr,
                                           int type = ARPHRD_ETHER)
{
    SystemIdentity::TNetInterface i;
    i.Index = index;
    i.Name = QLatin1String(name);
    i.Flags = flags;
    for (const char *a : addresses)
        i.IPv4.push_back(ip(a));
    if (mac) {
        i.HardwareAddress = QByteArray::fromHex(QByteArray(mac).replace(':', ""));
        i.HardwareType = type;
    }
    return i;
}

// A processor given as a table of its leaves; leaves not in the table give
// zeros, as do all of them without the instruction.
class TFakeCpuid : public Cpuid::ICpuid {
public:
    bool HasInstruction = true;
    std::map<quint32, Cpuid::TRegisters> Leaves;
    // Ticks of the counter per microsecond; 0: the counter stands still.
    double TicksPerMicrosecond = 0;
    // Reads of the counter: a measurement of the clock reads it.
    int CounterReads = 0;

    bool Available() override { return HasInstruction; }
    Cpuid::TRegisters Run(quint32 leaf, quint32) override
    {
        if (!HasInstruction)
            return {};
        const auto it = Leaves.find(leaf);
        return it == Leaves.end() ? Cpuid::TRegisters() : it->second;
    }
    quint64 TimeStampCounter() override
    {
        ++CounterReads;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return quint64(std::chrono::duration<double, std::micro>(now).count() * TicksPerMicrosecond);
    }

    // Leaf 0 with the highest standard leaf and the vendor text (12 characters).
    void SetVendor(quint32 maxLeaf, const char *vendor)
    {
        const auto word = [vendor](int i) {
            quint32 w = 0;
            for (int k = 0; k < 4; ++k)
                w |= quint32(quint8(vendor[i + k])) << (8 * k);
            return w;
        };
        Leaves[0] = {maxLeaf, word(0), word(8), word(4)};
    }
    // Leaves 0x80000000 and 0x80000002-4 with the name (at most 48 bytes,
    // the rest NUL).
    void SetBrand(const QByteArray &brand, quint32 maxExtended = 0x80000008u)
    {
        Leaves[0x80000000u] = {maxExtended, 0, 0, 0};
        QByteArray b = brand.leftJustified(48, '\0', true);
        const auto word = [&b](int i) {
            quint32 w = 0;
            for (int k = 0; k < 4; ++k)
                w |= quint32(quint8(b.at(i + k))) << (8 * k);
            return w;
        };
        for (int leaf = 0; leaf < 3; ++leaf)
            Leaves[0x80000002u + leaf] = {word(16 * leaf), word(16 * leaf + 4), word(16 * leaf + 8),
                                          word(16 * leaf + 12)};
    }
};

class TFakeSources : public ICollectSources {
public:
    QString Host = QStringLiteral("ws-17.example.lan");
    int HostError = 0;
    QString User = QStringLiteral("kim");
    QString Comment = QStringLiteral("Kim Bergström,Room 214,,");
    int UserError = 0;
    std::vector<SystemIdentity::TNetInterface> Interfaces{
        netIf(1, "lo", IFF_UP | IFF_LOOPBACK, {"127.0.0.1"}, "00:00:00:00:00:00", ARPHRD_LOOPBACK),
        netIf(2, "eth0", IFF_UP, {"192.168.0.17", "10.0.0.5"}, "00:0c:29:3a:11:5e"),
        netIf(3, "wlan0", 0, {"192.168.1.9"}, "00:21:6a:5c:10:02"),
        netIf(4, "docker0", IFF_UP, {"172.17.0.1"}, "02:42:ac:11:00:01"),
        netIf(5, "tun0", IFF_UP | IFF_POINTOPOINT, {"10.8.0.2"}),
    };
    int InterfacesError = 0;
    // 15723.5 MB.
    quint64 Memory = 16487342080ull;
    bool HasScreen = true;
    TScreenMode Screen{2560, 1440, 32, 60};
    QStringList LocalPrinters{QStringLiteral("\"Office-Laser\" : HP LaserJet 4250")};
    QStringList NetworkPrinters{QStringLiteral("\"Front-Desk\" : Brother HL-L2350DW")};
    TFakeCpuid Cpu;
    int OnlineCount = 8;
    // Size and free bytes by mount point; others cannot be measured.
    std::map<QString, std::pair<quint64, quint64>> Volumes;
    // The mount points asked about, in order.
    QStringList VolumesAsked;

    bool HostName(QString &name, int &error) override
    {
        name = Host;
        error = HostError;
        return !HostError;
    }
    bool CurrentUser(QString &name, QString &comment, int &error) override
    {
        name = User;
        comment = Comment;
        error = UserError;
        return !UserError;
    }
    bool NetInterfaces(std::vector<SystemIdentity::TNetInterface> &interfaces, int &error) override
    {
        interfaces = Interfaces;
        error = InterfacesError;
        return !InterfacesError;
    }
    quint64 TotalMemoryBytes() override { return Memory; }
    Cpuid::ICpuid &Processor() override { return Cpu; }
    int OnlineProcessorCount() override { return OnlineCount; }
    bool VolumeSpace(const QString &mountPoint, quint64 &size, quint64 &free) override
    {
        VolumesAsked << mountPoint;
        const auto it = Volumes.find(mountPoint);
        if (it == Volumes.end())
            return false;
        size = it->second.first;
        free = it->second.second;
        return true;
    }
    bool PrimaryScreen(TScreenMode &mode) override
    {
        if (HasScreen)
            mode = Screen;
        return HasScreen;
    }
    void Printers(QStringList &local, QStringList &network) override
    {
        local = LocalPrinters;
        network = NetworkPrinters;
    }
};

// The fixture computer's files.
inline QString DesktopRoot()
{
    return testutil::fixture(QStringLiteral("inventory/collect/sysroot-desktop"));
}

// Records every status line while it lives.
class TStatusRecorder {
public:
    QStringList Lines;
    TStatusRecorder()
    {
        ServiceUnit::WaitStatusHandler.Install([this](const QString &line) { Lines << line; });
    }
    ~TStatusRecorder() { ServiceUnit::WaitStatusHandler.Install(nullptr); }
};

} // namespace collecttest
