// The processor block from tables of CPUID leaves, and from the processor
// this test runs on.
#include "CollectFakes.h"
#include "MachineTree.h"
#include "ProcessorUnit.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

using namespace collecttest;
using namespace ProcessorUnit;

namespace {

// Leaf 1's EAX for a signature.
quint32 signature(int family, int model, int type = 0)
{
    return quint32(type << 12 | family << 8 | model << 4);
}

TEST(Processor, VendorCodesFromTheVendorText)
{
    const struct {
        const char *Text;
        int Code;
        const char *Prefix;
    } cases[] = {
        {"GenuineIntel", VendorIntel, "Intel "},   {"AuthenticAMD", VendorAMD, "AMD "},
        {"CyrixInstead", VendorCyrix, "Cyrix "},   {"CentaurHauls", VendorIDT, "IDT "},
        {"NexGenDriven", VendorNexGen, "NexGen "}, {"UMC UMC UMC ", VendorUMC, "UMC "},
        {"RiseRiseRise", VendorRise, "Rise "},     {"HygonGenuine", VendorUnknown, "Unknown "},
        {"genuineintel", VendorUnknown, "Unknown "}, {"GenuineInte", VendorUnknown, "Unknown "},
        {"", VendorUnknown, "Unknown "},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetVendorCode(QLatin1String(c.Text)), c.Code) << c.Text;
        EXPECT_EQ(VendorPrefix(GetVendorCode(QLatin1String(c.Text))), QLatin1String(c.Prefix)) << c.Text;
    }
}

TEST(Processor, ModelNamesOfTheVendorTables)
{
    const struct {
        int Vendor, Family, Model, Type, L2, Brand;
        quint32 Features;
        const char *Name;
    } cases[] = {
        {VendorIntel, 4, 4, 0, 0, 0, 0, "80486SL"},
        {VendorIntel, 4, 9, 0, 0, 0, 0, "486 class"},
        {VendorIntel, 5, 7, 0, 0, 0, 0, "Pentium (P54C)"},
        {VendorIntel, 5, 4, 0, 0, 0, 0, "Pentium MMX"},
        {VendorIntel, 6, 1, 0, 256, 0, 0, "Pentium Pro"},
        {VendorIntel, 6, 3, 1, 512, 0, 0, "Pentium II Overdrive"},
        {VendorIntel, 6, 3, 0, 512, 0, 0, "Pentium II (Model 3)"},
        {VendorIntel, 6, 5, 0, 0, 0, 0, "Celeron (Model 5)"},
        {VendorIntel, 6, 5, 0, 127, 0, 0, "Celeron (Model 5)"},
        {VendorIntel, 6, 5, 0, 128, 0, 0, "Pentium II (Model 5)"},
        {VendorIntel, 6, 5, 0, 1024, 0, 0, "Pentium II Xeon"},
        {VendorIntel, 6, 6, 0, 256, 0, 0, "Mobile Pentium II"},
        {VendorIntel, 6, 6, 0, 128, 0, FeatureSerial, "Mobile Celeron"},
        {VendorIntel, 6, 6, 0, 128, 0, 0, "Celeron"},
        {VendorIntel, 6, 7, 0, 512, 0, 0, "Pentium III"},
        {VendorIntel, 6, 8, 0, 1024, 0, 0, "Pentium III Xeon"},
        {VendorIntel, 6, 8, 0, 256, 1, 0, "Celeron"},
        {VendorIntel, 6, 8, 0, 256, 2, 0, "Pentium III"},
        {VendorIntel, 6, 7, 0, 256, 3, 0, "Pentium III Xeon"},
        {VendorIntel, 6, 8, 0, 256, 8, 0, "Pentium 4"},
        {VendorIntel, 6, 8, 0, 256, 4, 0, "Pentium III class"},
        {VendorIntel, 6, 10, 0, 256, 0, 0, "Pentium III Xeon"},
        {VendorIntel, 6, 9, 0, 256, 0, 0, "Pentium II/III class"},
        {VendorIntel, 6, 14, 0, 0, 0, 0, "Pentium II/III class"},
        {VendorIntel, 15, 0, 0, 0, 0, 0, "Pentium 4"},
        {VendorIntel, 15, 2, 0, 0, 0, 0, "Pentium 4 class"},
        {VendorIntel, 7, 0, 0, 0, 0, 0, ""},
        {VendorAMD, 4, 8, 0, 0, 0, 0, "Am486"},
        {VendorAMD, 4, 14, 0, 0, 0, 0, "Am5x86"},
        {VendorAMD, 5, 2, 0, 0, 0, 0, "K5 (Model 2)"},
        {VendorAMD, 5, 8, 0, 0, 0, 0, "K6-2"},
        {VendorAMD, 5, 13, 0, 0, 0, 0, "K6-2+/K6-III+"},
        {VendorAMD, 5, 10, 0, 0, 0, 0, "Pentium class"},
        {VendorAMD, 6, 2, 0, 0, 0, 0, "Athlon"},
        {VendorAMD, 6, 3, 0, 0, 0, 0, "Duron"},
        {VendorAMD, 6, 8, 0, 0, 0, 0, "Athlon class"},
        {VendorAMD, 15, 1, 0, 0, 0, 0, ""},
        {VendorCyrix, 4, 9, 0, 0, 0, 0, "Cx5x86"},
        {VendorCyrix, 5, 4, 0, 0, 0, 0, "GXm"},
        {VendorCyrix, 6, 5, 0, 0, 0, 0, "VIA Cyrix III"},
        {VendorCyrix, 6, 1, 0, 0, 0, 0, "M2 Class"},
        {VendorIDT, 5, 9, 0, 0, 0, 0, "C3"},
        {VendorIDT, 6, 9, 0, 0, 0, 0, ""},
        {VendorNexGen, 5, 0, 0, 0, 0, 0, "Nx586"},
        {VendorUMC, 4, 2, 0, 0, 0, 0, "U5S"},
        {VendorRise, 5, 2, 0, 0, 0, 0, "mP6"},
        {VendorRise, 5, 1, 0, 0, 0, 0, "Pentium class"},
    };
    for (const auto &c : cases) {
        const TSignature s{c.Type, c.Family, c.Model};
        EXPECT_EQ(ModelName(c.Vendor, s, c.L2, c.Brand, c.Features, 0), QLatin1String(c.Name))
            << c.Vendor << " f" << c.Family << " m" << c.Model << " L2 " << c.L2 << " b" << c.Brand;
    }
}

TEST(Processor, UnknownVendorsByTheSystemsProcessorType)
{
    const struct {
        int Family;
        const char *Name;
    } cases[] = {{3, "386 class"}, {4, "486 class"}, {5, "Pentium class"}, {6, "Pentium II class"},
                 {15, "Pentium II class"}};
    for (const auto &c : cases)
        EXPECT_EQ(ModelName(VendorUnknown, TSignature{0, c.Family, 0}, 0, 0, 0, ProcessorType(c.Family)),
                  QLatin1String(c.Name));
    EXPECT_EQ(ModelName(VendorUnknown, TSignature{}, 0, 0, 0, 8664), QStringLiteral("8664 class"));
}

TEST(Processor, FirstL2DescriptorDecides)
{
    const struct {
        Cpuid::TRegisters Registers;
        int KB;
    } cases[] = {
        // EAX's low byte is the round count, no descriptor.
        {{0x00004301, 0, 0, 0}, 512},
        // Low byte first within a register, EAX before EBX.
        {{0x41000001, 0x00000045, 0, 0}, 128},
        {{0x00000001, 0x00008400, 0, 0x00000042}, 1024},
        // "No L2" decides too.
        {{0x00004001, 0x00000085, 0, 0}, 0},
        {{0x00000001, 0, 0, 0x85000000}, 2048},
        {{0x03020101, 0, 0, 0}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DescriptorL2KB(c.Registers), c.KB) << std::hex << c.Registers.Eax << " " << c.Registers.Ebx;
}

TEST(Processor, L2CacheByTheHighestExtendedLeaf)
{
    const Cpuid::TRegisters leaf2{0x00004301, 0, 0, 0};        // 512 by descriptor
    const Cpuid::TRegisters leaf6{0, 0, 0x01004140, 0x00000082}; // 256 in ECX's upper half
    const struct {
        const char *Vendor;
        quint32 MaxExtended;
        int Family, Model;
        int KB;
    } cases[] = {
        {"GenuineIntel", 0x80000006u, 6, 8, 256},
        {"GenuineIntel", 0x80000007u, 6, 8, 256},
        {"AuthenticAMD", 0x80000006u, 6, 3, 64},
        {"AuthenticAMD", 0x80000006u, 6, 4, 256},
        // The leaf's registers scanned for descriptors: ECX's 0x40 first.
        {"CyrixInstead", 0x80000006u, 6, 0, 0},
        // Above 0x80000007 and without extended leaves: leaf 2.
        {"GenuineIntel", 0x80000008u, 6, 8, 512},
        {"AuthenticAMD", 0x80000008u, 6, 3, 512},
        {"GenuineIntel", 0u, 6, 8, 512},
    };
    for (const auto &c : cases) {
        TFakeCpuid cpu;
        cpu.SetVendor(2, c.Vendor);
        cpu.Leaves[1] = {signature(c.Family, c.Model), 0, 0, 0};
        cpu.Leaves[2] = leaf2;
        if (c.MaxExtended) {
            cpu.Leaves[0x80000000u] = {c.MaxExtended, 0, 0, 0};
            cpu.Leaves[0x80000006u] = leaf6;
        }
        EXPECT_EQ(GetL2CacheKB(TCpuidReader(cpu)), c.KB) << c.Vendor << " " << std::hex << c.MaxExtended;
    }
    // A Cyrix whose extended leaf holds a descriptor of its own.
    TFakeCpuid cyrix;
    cyrix.SetVendor(2, "CyrixInstead");
    cyrix.Leaves[0x80000000u] = {0x80000006u, 0, 0, 0};
    cyrix.Leaves[0x80000006u] = {0, 0, 0x00000083, 0};
    EXPECT_EQ(GetL2CacheKB(TCpuidReader(cyrix)), 512);
}

TEST(Processor, LeavesBeyondTheProcessorsRangeAreRefused)
{
    TFakeCpuid cpu;
    cpu.SetVendor(1, "GenuineIntel");
    cpu.Leaves[1] = {1, 1, 1, 1};
    cpu.Leaves[2] = {2, 2, 2, 2};
    cpu.Leaves[0x80000000u] = {0x80000004u, 0, 0, 0};
    cpu.Leaves[0x80000008u] = {8, 8, 8, 8};
    const TCpuidReader reader(cpu);
    Cpuid::TRegisters r;
    EXPECT_TRUE(reader.Call(1, r));
    EXPECT_EQ(r.Eax, 1u);
    EXPECT_FALSE(reader.Call(2, r));
    EXPECT_EQ(r.Eax, 0u);
    EXPECT_TRUE(reader.Call(0x80000004u, r));
    EXPECT_FALSE(reader.Call(0x80000008u, r));
    EXPECT_EQ(reader.VendorString(), QStringLiteral("GenuineIntel"));

    // Without extended leaves the processor answers 0x80000000 with a
    // standard leaf's registers.
    TFakeCpuid old;
    old.SetVendor(2, "GenuineIntel");
    old.Leaves[0x80000000u] = {0x00000683, 0, 0, 0};
    EXPECT_EQ(TCpuidReader(old).MaxExtended(), 0u);

    TFakeCpuid none;
    none.HasInstruction = false;
    const TCpuidReader absent(none);
    EXPECT_FALSE(absent.Available());
    EXPECT_FALSE(absent.Call(0, r));
    EXPECT_TRUE(absent.VendorString().isEmpty());
}

TEST(Processor, BrandStringTrimmedToOneBlankBetweenWords)
{
    const struct {
        QByteArray Brand;
        quint32 MaxExtended;
        const char *Name;
    } cases[] = {
        {"       Intel(R) Pentium(R) 4 CPU 2.40GHz", 0x80000004u, "Intel(R) Pentium(R) 4 CPU 2.40GHz"},
        {"AMD Ryzen 7 5800X 8-Core Processor             ", 0x80000020u, "AMD Ryzen 7 5800X 8-Core Processor"},
        {QByteArray("AMD EPYC\0garbage", 16), 0x80000008u, "AMD EPYC"},
        {"Odd\x01Name", 0x80000008u, "Odd?Name"},
        {"Intel(R) Core(TM) i7", 0x80000003u, ""},
        {"", 0x80000008u, ""},
    };
    for (const auto &c : cases) {
        TFakeCpuid cpu;
        cpu.SetVendor(1, "GenuineIntel");
        cpu.SetBrand(c.Brand, c.MaxExtended);
        EXPECT_EQ(BrandString(TCpuidReader(cpu)), QLatin1String(c.Name)) << c.Brand.constData();
    }
}

TEST(Processor, SerialTextOnlyWithTheSerialFeatureFromModelSeven)
{
    const Cpuid::TRegisters leaf1{0x00000673, 0x00000002, 0x0000ABCD, FeatureSerial | FeatureTsc};
    EXPECT_EQ(SerialText(SignatureOf(leaf1.Eax), leaf1), QStringLiteral("0000-0673-0004-0010-0000-ABCD"));
    const Cpuid::TRegisters model6{0x00000663, 0, 0x1234, FeatureSerial};
    EXPECT_EQ(SerialText(SignatureOf(model6.Eax), model6), QString());
    const Cpuid::TRegisters noFeature{0x00000683, 0, 0x1234, FeatureTsc};
    EXPECT_EQ(SerialText(SignatureOf(noFeature.Eax), noFeature), QString());
}

TEST(Processor, SignatureFields)
{
    const TSignature s = SignatureOf(0x000906EA);
    EXPECT_EQ(s.Family, 6);
    EXPECT_EQ(s.Model, 14);
    EXPECT_EQ(s.Type, 0);
    EXPECT_EQ(SignatureOf(0x00001632).Type, 1);
}

TEST(Processor, SpeedsSnapToTheSoldOnes)
{
    const struct {
        qint32 In, Out;
    } cases[] = {{2399, 2400}, {2400, 2400}, {2404, 2400}, {2405, 2405}, {2396, 2400}, {2395, 2395},
                 {1732, 1733}, {1995, 1995}, {1996, 2000}, {2004, 2000}, {1666, 1666}, {1662, 1666},
                 {1497, 1500}, {733, 733},   {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(SnapSpeed(c.In), c.Out) << c.In;
}

TEST(Processor, MeasuredClockIsTicksPerMicrosecond)
{
    TFakeCpuid cpu;
    cpu.TicksPerMicrosecond = 2893.4;
    qint32 mhz = 0;
    ASSERT_TRUE(MeasureClockMHz(cpu, mhz));
    // Sleeping late moves both sides of the division.
    EXPECT_NEAR(mhz, 2893, 15);
    TFakeCpuid still;
    EXPECT_FALSE(MeasureClockMHz(still, mhz));
}

class ProcessorBlock : public ::testing::Test {
protected:
    TFakeSources sources_;
    TMachineTree tree_;
    TInventory inv_;
    void collect() { CollectProcessor(inv_, tree_.Root(), sources_); }
};

TEST_F(ProcessorBlock, ABrandedProcessorWithItsNominalClock)
{
    sources_.Cpu.SetVendor(0x16, "GenuineIntel");
    sources_.Cpu.Leaves[1] = {0x000906EA, 0x00100800, 0x7FFAFBFF, 0xBFEBFBFF};
    sources_.Cpu.SetBrand("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    sources_.OnlineCount = 300;
    tree_.Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/base_frequency"), "3199800\n");
    collect();
    EXPECT_TRUE(inv_.HasProcessor);
    EXPECT_EQ(inv_.Name, QStringLiteral("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"));
    EXPECT_TRUE(inv_.ShowName);
    EXPECT_FALSE(inv_.ShowSerial);
    // Not cut to eight bits.
    EXPECT_EQ(inv_.Count, 300);
    EXPECT_TRUE(inv_.ShowSpeed);
    EXPECT_EQ(inv_.Speed, 3200);
}

TEST_F(ProcessorBlock, AnOldProcessorNamedByTheTablesWithItsSerialAndMeasuredClock)
{
    // A Pentium III: family 6 model 7, descriptors 0x43 (512 KB L2), the
    // serial feature on, no extended leaves, no nominal clock.
    sources_.Cpu.SetVendor(3, "GenuineIntel");
    sources_.Cpu.Leaves[1] = {0x00000673, 0x00000000, 0x00000000, 0x0387FBFF};
    sources_.Cpu.Leaves[2] = {0x03020101, 0x00000000, 0x00000000, 0x0C040843};
    sources_.Cpu.TicksPerMicrosecond = 733.0;
    sources_.OnlineCount = 1;
    collect();
    EXPECT_EQ(inv_.Name, QStringLiteral("Intel Pentium III"));
    EXPECT_EQ(inv_.Serial, QStringLiteral("0000-0673-0387-FBFF-0000-0000"));
    EXPECT_TRUE(inv_.ShowSerial);
    EXPECT_TRUE(inv_.ShowSpeed);
    EXPECT_EQ(inv_.Speed, 733);
    EXPECT_EQ(inv_.GetProcessorText(), QStringLiteral("Intel Pentium III 733 (Serial: 0000-0673-0387-FBFF-0000-0000)"));
}

TEST_F(ProcessorBlock, TheClockTheKernelKnowsIsTakenBeforeMeasuring)
{
    // The counter would measure 733 MHz: each case must not come to that.
    struct Case {
        const char *what;
        const char *baseFrequency;
        const char *maxFrequency;
        const char *cpuinfo;
        qint32 speed;
    };
    const Case cases[] = {
        {"nominal over highest", "2100000\n", "3900000\n", "cpu MHz\t\t: 1200.000\n", 2100},
        {"highest without nominal", nullptr, "2399000\n", "cpu MHz\t\t: 1200.000\n", 2400},
        {"boot clock of a virtual machine", nullptr, nullptr,
         "processor\t: 0\nmodel name\t: QEMU Virtual CPU\ncpu MHz\t\t: 2893.202\n\nprocessor\t: 1\ncpu MHz\t\t: 1.0\n", 2893},
        {"unreadable cpufreq files fall through", "n/a\n", "\n", "cpu MHz : 1996.3\n", 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMachineTree tree;
        if (c.baseFrequency)
            tree.Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/base_frequency"), c.baseFrequency);
        if (c.maxFrequency)
            tree.Write(QStringLiteral("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), c.maxFrequency);
        tree.Write(QStringLiteral("proc/cpuinfo"), c.cpuinfo);
        TFakeSources sources;
        sources.Cpu.SetVendor(1, "GenuineIntel");
        sources.Cpu.Leaves[1] = {signature(6, 7), 0, 0, FeatureTsc};
        sources.Cpu.TicksPerMicrosecond = 733.0;
        TInventory inv;
        CollectProcessor(inv, tree.Root(), sources);
        EXPECT_TRUE(inv.ShowSpeed);
        EXPECT_EQ(inv.Speed, c.speed);
        EXPECT_EQ(sources.Cpu.CounterReads, 0);
    }
}

TEST_F(ProcessorBlock, UnknownVendorWithoutCounterOrName)
{
    sources_.Cpu.SetVendor(1, "HygonGenuine");
    sources_.Cpu.Leaves[1] = {signature(5, 2), 0, 0, 0};
    collect();
    EXPECT_TRUE(inv_.HasProcessor);
    EXPECT_EQ(inv_.Name, QStringLiteral("Unknown Pentium class"));
    EXPECT_FALSE(inv_.ShowSpeed);
    EXPECT_EQ(inv_.Speed, 0);
}

TEST_F(ProcessorBlock, WithoutTheInstructionTheKernelsNameServes)
{
    sources_.Cpu.HasInstruction = false;
    tree_.Write(QStringLiteral("proc/cpuinfo"),
                "processor\t: 0\nBogoMIPS\t: 48.00\nmodel name\t: ARMv8   Processor rev 1 (v8l)\n\nprocessor\t: 1\n");
    collect();
    EXPECT_TRUE(inv_.HasProcessor);
    EXPECT_EQ(inv_.Name, QStringLiteral("ARMv8 Processor rev 1 (v8l)"));
    EXPECT_FALSE(inv_.ShowSerial);
    EXPECT_FALSE(inv_.ShowSpeed);
    EXPECT_EQ(inv_.Count, 8);
}

// The brand string as this test reads it from the processor itself, without
// the program's reader; empty where the processor has none.
QString brandStringReadHere()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u)
        return {};
    QByteArray bytes;
    for (unsigned leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
        __cpuid(leaf, a, b, c, d);
        for (unsigned reg : {a, b, c, d})
            bytes.append(reinterpret_cast<const char *>(&reg), 4);
    }
    return QString::fromLatin1(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0'))).simplified();
#else
    return {};
#endif
}

// This computer's processor gives its own name: the brand string where the
// processor has one (a virtual machine's may differ from the kernel's
// "model name"), else the kernel's name.
TEST(LiveProcessor, ReadsAsItsBrandString)
{
    TInventory inv;
    CollectProcessor(inv, QStringLiteral("/"), CollectSourcesUnit::LiveSources());
    ASSERT_TRUE(inv.HasProcessor);
    EXPECT_GE(inv.Count, 1);
    const TCpuidReader cpu(Cpuid::LiveCpuid());
    const QString brand = brandStringReadHere();
    if (cpu.Available() && !brand.isEmpty()) {
        EXPECT_EQ(inv.Name, brand);
        return;
    }
    if (cpu.Available())
        GTEST_SKIP() << "the processor has no brand string: its name comes from the family tables";
    const QString cpuinfo = QString::fromUtf8(testutil::readBytes(QStringLiteral("/proc/cpuinfo")));
    const QRegularExpression line(QStringLiteral("^model name\\s*: (.*)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(cpuinfo);
    if (!m.hasMatch())
        GTEST_SKIP() << "neither CPUID nor a kernel \"model name\" on this machine";
    EXPECT_EQ(inv.Name, m.captured(1).simplified());
}

} // namespace
