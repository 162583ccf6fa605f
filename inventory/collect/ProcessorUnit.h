#pragma once
// The processor block of an inventory: the processor's model name, a serial
// text, the number of processors online and the clock in MHz. The name is
// the one the processor gives itself; processors too old to give one are
// named from their vendor and signature by the tables below.
#include "Cpuid.h"

#include <QString>

class ICollectSources;
class TInventory;

namespace ProcessorUnit {

// Vendor codes.
enum : int {
    VendorUnknown = 0,
    VendorIntel = 1,
    VendorAMD = 2,
    VendorCyrix = 3,
    VendorIDT = 4,
    VendorNexGen = 5,
    VendorUMC = 6,
    VendorRise = 7,
};

// The feature flags of leaf 1 (EDX) the block uses.
constexpr quint32 FeatureTsc = 1u << 4;
constexpr quint32 FeatureSerial = 1u << 18;

// The leaves a processor has, asked once.
class TCpuidReader {
public:
    explicit TCpuidReader(Cpuid::ICpuid &cpu);
    bool Available() const { return available_; }
    quint32 MaxStandard() const { return maxStandard_; }
    // 0 for a processor without extended leaves.
    quint32 MaxExtended() const { return maxExtended_; }
    // False without the instruction, or for a leaf beyond the highest of
    // its range (standard or extended), which would answer with another
    // leaf's registers.
    bool Call(quint32 leaf, Cpuid::TRegisters &registers) const;
    // EBX, EDX, ECX of leaf 0 as text, up to the first NUL.
    QString VendorString() const;

private:
    Cpuid::ICpuid &cpu_;
    bool available_ = false;
    quint32 maxStandard_ = 0;
    quint32 maxExtended_ = 0;
};

// Fields of leaf 1's EAX.
struct TSignature {
    int Type = 0;   // bits 12-13
    int Family = 0; // bits 8-11
    int Model = 0;  // bits 4-7
};
TSignature SignatureOf(quint32 eax);

// The vendor code of a vendor text; VendorUnknown for any other text or one
// shorter than 12 characters.
int GetVendorCode(const QString &vendorString);
// "Intel ", "AMD ", ..., "Unknown ".
QString VendorPrefix(int vendorCode);
// The model name of the vendor's table for the signature; l2KB, brandIndex
// and features decide among Intel's sixth family. Unknown vendors are named
// by the system's processor type (386, 486, 586, 686, ...).
QString ModelName(int vendorCode, const TSignature &signature, int l2KB, int brandIndex, quint32 features,
                  int processorType);
// The processor type the system reports for a family.
int ProcessorType(int family);

// KB of the first L2 cache descriptor among the 16 register bytes (EAX, EBX,
// ECX, EDX, each low byte first); 0 when none is one.
int DescriptorL2KB(const Cpuid::TRegisters &registers);
int GetL2CacheKB(const TCpuidReader &cpu);

// The name the processor gives itself (leaves 0x80000002 to 0x80000004),
// trimmed, runs of blanks made one; empty when it gives none.
QString BrandString(const TCpuidReader &cpu);

// "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX" from leaf 1's EAX, EDX and ECX when the
// serial feature is on and the model is at least 7; else empty.
QString SerialText(const TSignature &signature, const Cpuid::TRegisters &leaf1);

// A clock rounded to the speeds processors are sold at (2404 and 2396 are
// 2400, 1732 is 1733, 1995 stays).
qint32 SnapSpeed(qint32 mhz);

// The counter's ticks per microsecond over a quarter of a second, rounded;
// false when the counter did not advance.
bool MeasureClockMHz(Cpuid::ICpuid &cpu, qint32 &mhz);

// Fills HasProcessor, Name, ShowName, Serial, ShowSerial, Count, Speed and
// ShowSpeed. The clock is the one the kernel knows under root (cpufreq's
// base_frequency, then cpuinfo_max_freq, then proc/cpuinfo's "cpu MHz"),
// else measured.
void CollectProcessor(TInventory &inventory, const QString &root, ICollectSources &sources);

} // namespace ProcessorUnit
