/*
 * Fills in the processor part of an inventory. CollectProcessor drives the work: a TCpuidReader
 * wraps the ICpuid source, notes whether CPUID exists and the highest standard and extended
 * leaves, and refuses any call beyond them with zeroed registers. The name comes from the brand
 * string, otherwise from a vendor prefix plus a model name chosen by family, model, L2 size and
 * brand index, and without CPUID from /proc/cpuinfo. The clock comes from kernel files when they
 * give it, otherwise from timing the time-stamp counter; either way it is then snapped to a nearby
 * round value.
 */
#include "ProcessorUnit.h"

#include "CollectSourcesUnit.h"
#include "InventoryRecordUnit.h"
#include "SysFilesUnit.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace SysFilesUnit;

namespace {

// First extended leaf; a reported extended maximum is accepted only within 0x10000 above it.
constexpr quint32 kExtendedBase = 0x80000000u;

struct TVendorRow {
    int Code;
    const char *VendorString;
    const char *Prefix;
};

// A vendor string matches a row only when all twelve characters are equal; the prefix goes before
// the model name, and codes not found here get "Unknown ".
constexpr TVendorRow g_vendors[] = {
    {ProcessorUnit::VendorIntel, "GenuineIntel", "Intel "},
    {ProcessorUnit::VendorAMD, "AuthenticAMD", "AMD "},
    {ProcessorUnit::VendorCyrix, "CyrixInstead", "Cyrix "},
    {ProcessorUnit::VendorIDT, "CentaurHauls", "IDT "},
    {ProcessorUnit::VendorNexGen, "NexGenDriven", "NexGen "},
    {ProcessorUnit::VendorUMC, "UMC UMC UMC ", "UMC "},
    {ProcessorUnit::VendorRise, "RiseRiseRise", "Rise "},
};

// Lowest byte first: 0x44434241 gives "ABCD".
QString fourChars(quint32 value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((value >> shift) & 0xFF);
    return QString::fromLatin1(bytes);
}

QString upToNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul >= 0 ? text.left(nul) : text;
}

// Returns an empty name for a family it does not know, so the name is then the vendor prefix
// alone. Within family 6, l2 (KB) and the brand index split models: for model 5, l2 = 512 gives
// "Pentium II (Model 5)", 64 gives the Celeron, 1024 or more the Xeon.
const char *intelName(const ProcessorUnit::TSignature &s, int l2, int brand, quint32 features)
{
    const int m = s.Model;
    switch (s.Family) {
    case 4:
        return m == 4 ? "80486SL" : m == 7 ? "80486DX2" : m == 8 ? "80486DX4" : "486 class";
    case 5:
        if (m == 0 || m == 1)
            return "Pentium (P5)";
        if (m == 2 || m == 7)
            return "Pentium (P54C)";
        return m == 3 ? "Pentium 486 OverDrive" : m == 4 ? "Pentium MMX" : "Pentium class";
    case 6:
        switch (m) {
        case 0:
        case 1:
            return "Pentium Pro";
        case 3:
            return s.Type == 1 ? "Pentium II Overdrive" : "Pentium II (Model 3)";
        case 5:
            return l2 < 128 ? "Celeron (Model 5)" : l2 >= 1024 ? "Pentium II Xeon" : "Pentium II (Model 5)";
        case 6:
            return l2 > 128 ? "Mobile Pentium II" : (features & ProcessorUnit::FeatureSerial) ? "Mobile Celeron" : "Celeron";
        case 7:
        case 8:
            switch (brand) {
            case 0:
                return l2 >= 1024 ? "Pentium III Xeon" : "Pentium III";
            case 1:
                return "Celeron";
            case 2:
                return "Pentium III";
            case 3:
                return "Pentium III Xeon";
            case 8:
                return "Pentium 4";
            default:
                return "Pentium III class";
            }
        case 10:
            return "Pentium III Xeon";
        default:
            return "Pentium II/III class";
        }
    case 15:
        return m == 0 ? "Pentium 4" : "Pentium 4 class";
    default:
        return "";
    }
}

const char *amdName(const ProcessorUnit::TSignature &s)
{
    const int m = s.Model;
    switch (s.Family) {
    case 4:
        if (m == 3 || m == 7 || m == 8 || m == 9)
            return "Am486";
        return m == 14 || m == 15 ? "Am5x86" : "486 class";
    case 5: {
        // Indexed directly by model, which the check below keeps within 0 to 3.
        static const char *const k5[] = {"K5 (Model 0)", "K5 (Model 1)", "K5 (Model 2)", "K5 (Model 3)"};
        if (m >= 0 && m <= 3)
            return k5[m];
        switch (m) {
        case 6:
            return "K6 (Model 6)";
        case 7:
            return "K6 (Model 7)";
        case 8:
            return "K6-2";
        case 9:
            return "K6-III";
        case 13:
            return "K6-2+/K6-III+";
        default:
            return "Pentium class";
        }
    }
    case 6:
        if (m == 1 || m == 2 || m == 4)
            return "Athlon";
        return m == 3 ? "Duron" : "Athlon class";
    default:
        return "";
    }
}

const char *cyrixName(const ProcessorUnit::TSignature &s)
{
    const int m = s.Model;
    switch (s.Family) {
    case 4:
        return m == 4 ? "Media GX" : m == 9 ? "Cx5x86" : "486 class";
    case 5:
        return m == 2 ? "6x86" : m == 4 ? "GXm" : "Pentium class";
    case 6:
        return m == 0 ? "6x86MX" : m == 5 ? "VIA Cyrix III" : "M2 Class";
    default:
        return "";
    }
}

// Each of these vendors is known in one family only; any other family gives an empty name.
const char *otherName(int vendor, const ProcessorUnit::TSignature &s)
{
    const int m = s.Model;
    switch (vendor) {
    case ProcessorUnit::VendorIDT:
        if (s.Family != 5)
            return "";
        return m == 4 ? "C6" : m == 8 ? "C2" : m == 9 ? "C3" : "Pentium class";
    case ProcessorUnit::VendorNexGen:
        return s.Family != 5 ? "" : m == 0 ? "Nx586" : "Pentium class";
    case ProcessorUnit::VendorUMC:
        return s.Family != 4 ? "" : m == 1 ? "U5D" : m == 2 ? "U5S" : "Pentium class";
    case ProcessorUnit::VendorRise:
        return s.Family != 5 ? "" : (m == 0 || m == 2) ? "mP6" : "Pentium class";
    default:
        return "";
    }
}

// The model name processors without CPUID leave in /proc/cpuinfo.
QString cpuinfoModelName(const QString &root)
{
    // Reads at most the first 1 MiB; the first line whose key is "model name" wins, with runs of
    // blanks collapsed.
    const QString text = QString::fromUtf8(ReadHead(RootPath(root, QStringLiteral("proc/cpuinfo")), 1 << 20));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == QLatin1String("model name"))
            return line.mid(colon + 1).simplified();
    }
    return {};
}

// The clock the kernel already knows, so that the collection need not spend a
// quarter of a second measuring it: the nominal one where cpufreq gives it,
// else cpufreq's highest, else the clock the kernel measured at boot.
bool knownClockMHz(const QString &root, qint32 &mhz)
{
    // Rounds to the nearest MHz: 2399999 kHz gives (2399999 + 500) / 1000 = 2400. Values that are
    // not numbers, not positive, or too large for qint32 make the file count as absent.
    const auto fromKHz = [&](const char *file) {
        bool ok = false;
        const qint64 khz = ReadValue(RootPath(root, QLatin1String(file))).toLongLong(&ok);
        if (!ok || khz <= 0 || khz / 1000 > std::numeric_limits<qint32>::max())
            return false;
        mhz = qint32((khz + 500) / 1000);
        return true;
    };
    if (fromKHz("sys/devices/system/cpu/cpu0/cpufreq/base_frequency")
        || fromKHz("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
        return true;
    const QString text = QString::fromUtf8(ReadHead(RootPath(root, QStringLiteral("proc/cpuinfo")), 1 << 20));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || line.left(colon).trimmed() != QLatin1String("cpu MHz"))
            continue;
        bool ok = false;
        const double value = line.mid(colon + 1).trimmed().toDouble(&ok);
        // The negated comparison also rejects NaN, and values below 0.5 would round to 0. Only the
        // first "cpu MHz" line is looked at; a bad value there ends the search with false.
        if (!ok || !(value >= 0.5) || value > std::numeric_limits<qint32>::max())
            return false;
        mhz = qint32(std::lround(value));
        return true;
    }
    return false;
}

} // namespace

namespace ProcessorUnit {

TCpuidReader::TCpuidReader(Cpuid::ICpuid &cpu) : cpu_(cpu)
{
    // Without CPUID, the leaf maxima are never read from the processor, and Call refuses every
    // leaf because of this flag.
    available_ = cpu_.Available();
    if (!available_)
        return;
    maxStandard_ = cpu_.Run(0).Eax;
    // Processors without extended leaves answer with something below the
    // range (or a standard leaf's registers).
    const quint32 maxExtended = cpu_.Run(kExtendedBase).Eax;
    // For example, 0x80000008 is kept, while a processor that echoes a standard leaf's 0x16 gets
    // 0, so every extended leaf is then refused.
    maxExtended_ = maxExtended >= kExtendedBase && maxExtended < kExtendedBase + 0x10000 ? maxExtended : 0;
}

bool TCpuidReader::Call(quint32 leaf, Cpuid::TRegisters &registers) const
{
    // Zeroing first means a refused call leaves all four registers zero; CollectProcessor relies
    // on this, since a zero leaf 1 gives signature 0/0/0 and no feature bits.
    registers = {};
    if (!available_)
        return false;
    // Each leaf is checked against the maximum of its own range.
    if (leaf >= kExtendedBase ? leaf > maxExtended_ : leaf > maxStandard_)
        return false;
    registers = cpu_.Run(leaf);
    return true;
}

QString TCpuidReader::VendorString() const
{
    Cpuid::TRegisters r;
    if (!available_ || !Call(0, r))
        return {};
    // The twelve characters come from EBX, EDX, ECX in that order.
    return upToNul(fourChars(r.Ebx) + fourChars(r.Edx) + fourChars(r.Ecx));
}

TSignature SignatureOf(quint32 eax)
{
    // Type is bits 12-13, family bits 8-11, model bits 4-7: eax 0x0673 gives type 0, family 6,
    // model 7. The extended family and model bits are not used.
    return {int((eax >> 12) & 3), int((eax >> 8) & 15), int((eax >> 4) & 15)};
}

int GetVendorCode(const QString &vendorString)
{
    // Shorter texts, including the empty one returned without CPUID, cannot match any
    // twelve-character row.
    if (vendorString.size() < 12)
        return VendorUnknown;
    for (const TVendorRow &row : g_vendors) {
        if (vendorString == QLatin1String(row.VendorString))
            return row.Code;
    }
    return VendorUnknown;
}

QString VendorPrefix(int vendorCode)
{
    for (const TVendorRow &row : g_vendors) {
        if (row.Code == vendorCode)
            return QLatin1String(row.Prefix);
    }
    return QStringLiteral("Unknown ");
}

// Every family other than 3, 4 and 5, higher or lower, maps to 686.
int ProcessorType(int family)
{
    switch (family) {
    case 3:
        return 386;
    case 4:
        return 486;
    case 5:
        return 586;
    default:
        return 686;
    }
}

QString ModelName(int vendorCode, const TSignature &signature, int l2KB, int brandIndex, quint32 features,
                  int processorType)
{
    switch (vendorCode) {
    case VendorIntel:
        return QLatin1String(intelName(signature, l2KB, brandIndex, features));
    case VendorAMD:
        return QLatin1String(amdName(signature));
    case VendorCyrix:
        return QLatin1String(cyrixName(signature));
    case VendorIDT:
    case VendorNexGen:
    case VendorUMC:
    case VendorRise:
        return QLatin1String(otherName(vendorCode, signature));
    default:
        break;
    }
    switch (processorType) {
    case 386:
        return QStringLiteral("386 class");
    case 486:
        return QStringLiteral("486 class");
    case 586:
        return QStringLiteral("Pentium class");
    case 686:
        return QStringLiteral("Pentium II class");
    default:
        return QString::number(processorType) + QStringLiteral(" class");
    }
}

// Looks at each byte of EAX, EBX, ECX, EDX in turn, lowest byte first, and returns the size of the
// first byte found in the table; 0 when no byte matches.
int DescriptorL2KB(const Cpuid::TRegisters &registers)
{
    struct TDescriptor {
        quint8 Code;
        int KB;
    };
    static constexpr TDescriptor l2[] = {{0x40, 0},    {0x41, 128},  {0x42, 256}, {0x43, 512},
                                         {0x44, 1024}, {0x45, 2048}, {0x82, 256}, {0x83, 512},
                                         {0x84, 1024}, {0x85, 2048}};
    for (quint32 reg : {registers.Eax, registers.Ebx, registers.Ecx, registers.Edx}) {
        for (int shift = 0; shift < 32; shift += 8) {
            const quint8 byte = quint8(reg >> shift);
            for (const TDescriptor &d : l2) {
                if (d.Code == byte)
                    return d.KB;
            }
        }
    }
    return 0;
}

int GetL2CacheKB(const TCpuidReader &cpu)
{
    Cpuid::TRegisters r;
    // Leaf 0x80000006 is used only when it is exactly the highest or second-highest extended leaf;
    // any other maximum goes to leaf 2's descriptors. There the KB count is the top 16 bits of
    // ECX, except for the two vendor cases below.
    if (cpu.MaxExtended() == 0x80000006u || cpu.MaxExtended() == 0x80000007u) {
        cpu.Call(0x80000006u, r);
        if (cpu.VendorString() == QLatin1String("CyrixInstead"))
            return DescriptorL2KB(r);
        Cpuid::TRegisters leaf1;
        cpu.Call(1, leaf1);
        const TSignature s = SignatureOf(leaf1.Eax);
        if (GetVendorCode(cpu.VendorString()) == VendorAMD && s.Family == 6 && s.Model == 3)
            return 64;
        return int(r.Ecx >> 16);
    }
    // Only the first round of descriptors is read.
    if (!cpu.Call(2, r))
        return 0;
    return DescriptorL2KB(r);
}

QString BrandString(const TCpuidReader &cpu)
{
    // The brand string needs all three leaves 0x80000002 to 0x80000004, 48 characters in all.
    if (cpu.MaxExtended() < 0x80000004u)
        return {};
    QString text;
    for (quint32 leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
        Cpuid::TRegisters r;
        cpu.Call(leaf, r);
        for (quint32 reg : {r.Eax, r.Ebx, r.Ecx, r.Edx})
            text += fourChars(reg);
    }
    // Runs of blanks are collapsed after the text is cut at its first NUL.
    return CleanText(upToNul(text)).simplified();
}

QString SerialText(const TSignature &signature, const Cpuid::TRegisters &leaf1)
{
    // Needs the serial feature bit in leaf 1's EDX and model 7 or above. Each of EAX, EDX, ECX
    // becomes eight uppercase hex digits split into two groups of four, so there are six groups
    // joined by '-'.
    if (!(leaf1.Edx & FeatureSerial) || signature.Model < 7)
        return {};
    QStringList groups;
    for (quint32 reg : {leaf1.Eax, leaf1.Edx, leaf1.Ecx}) {
        const QString hex = QStringLiteral("%1").arg(reg, 8, 16, QLatin1Char('0')).toUpper();
        groups << hex.left(4) << hex.mid(4);
    }
    return groups.join(QLatin1Char('-'));
}

qint32 SnapSpeed(qint32 mhz)
{
    // Values within 4 below to 4 above a hundred, or 33, 50 or 66 past it, snap to that value:
    // 1997 gives r = 1, h = 20, so 2000; 737 gives r = 41, which is 8 above 33, so 733; 745 gives
    // r = 49, which matches nothing, so 745 stays.
    const qint32 r = (mhz + 4) % 100;
    const qint32 h = (mhz + 4) / 100;
    for (qint32 t : {0, 33, 50, 66}) {
        if (r - t >= 0 && r - t <= 8)
            return h * 100 + t;
    }
    return mhz;
}

bool MeasureClockMHz(Cpuid::ICpuid &cpu, qint32 &mhz)
{
    using Clock = std::chrono::steady_clock;
    // Dividing by the time that really passed makes raising the priority
    // needless: a late wake-up lengthens both sides of the division.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const quint64 ticks0 = cpu.TimeStampCounter();
    const Clock::time_point time0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const quint64 ticks1 = cpu.TimeStampCounter();
    const Clock::time_point time1 = Clock::now();
    const double micros = std::chrono::duration<double, std::micro>(time1 - time0).count();
    // A counter that did not move forward, or no measured time, gives no speed.
    if (ticks1 <= ticks0 || micros <= 0)
        return false;
    // Ticks per microsecond equal the clock in MHz.
    const double rate = std::round(double(ticks1 - ticks0) / micros);
    if (rate < 1 || rate > std::numeric_limits<qint32>::max())
        return false;
    mhz = qint32(rate);
    return true;
}

void CollectProcessor(TInventory &inventory, const QString &root, ICollectSources &sources)
{
    Cpuid::ICpuid &cpuid = sources.Processor();
    const TCpuidReader cpu(cpuid);
    Cpuid::TRegisters leaf1;
    // When CPUID is missing this leaves leaf1 all zero, which SerialText and the TSC check below
    // then read as no features.
    cpu.Call(1, leaf1);
    const TSignature signature = SignatureOf(leaf1.Eax);

    QString name;
    if (cpu.Available()) {
        name = BrandString(cpu);
        if (name.isEmpty()) {
            const int vendor = GetVendorCode(cpu.VendorString());
            // For example, Intel, family 6, model 7, brand index 0 and 512 KB L2 give "Intel
            // Pentium III".
            name = VendorPrefix(vendor)
                   + ModelName(vendor, signature, GetL2CacheKB(cpu), int(leaf1.Ebx & 0xFF), leaf1.Edx,
                               ProcessorType(signature.Family));
        }
    } else {
        name = cpuinfoModelName(root);
    }
    // Set even when the name, serial and speed all end up empty.
    inventory.HasProcessor = true;
    inventory.Name = CleanName(name);
    inventory.ShowName = !inventory.Name.isEmpty();
    inventory.Serial = SerialText(signature, leaf1);
    inventory.ShowSerial = !inventory.Serial.isEmpty();
    inventory.Count = sources.OnlineProcessorCount();

    qint32 speed = 0;
    // The kernel's clock is tried first; the counter is timed only when CPUID exists and reports
    // the TSC feature. Speed stays 0 when neither gives a value.
    inventory.ShowSpeed = knownClockMHz(root, speed);
    if (!inventory.ShowSpeed && cpu.Available() && (leaf1.Edx & FeatureTsc))
        inventory.ShowSpeed = MeasureClockMHz(cpuid, speed);
    inventory.Speed = inventory.ShowSpeed ? SnapSpeed(speed) : 0;
}

} // namespace ProcessorUnit
