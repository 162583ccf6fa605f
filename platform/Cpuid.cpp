/*
 * Gives the program access to the processor's identification instruction and time-stamp counter
 * through the ICpuid interface. On x86 builds they come from the compiler intrinsics; on other
 * builds they answer as if the instruction were absent.
 */
#include "Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QUORVEL_HAS_CPUID 1
#else
#define QUORVEL_HAS_CPUID 0
#endif

namespace {

class TLiveCpuid final : public Cpuid::ICpuid {
public:
    bool Available() override
    {
#if QUORVEL_HAS_CPUID
        // On 32-bit processors this tries the flag that only processors
        // with the instruction let change.
        return __get_cpuid_max(0, nullptr) != 0;
#else
        return false;
#endif
    }

    Cpuid::TRegisters Run(quint32 leaf, quint32 subLeaf) override
    {
        Cpuid::TRegisters r;
#if QUORVEL_HAS_CPUID
        // Without the instruction, every register stays zero.
        if (Available()) {
            unsigned a = 0, b = 0, c = 0, d = 0;
            __cpuid_count(leaf, subLeaf, a, b, c, d);
            r = {a, b, c, d};
        }
#else
        Q_UNUSED(leaf);
        Q_UNUSED(subLeaf);
#endif
        return r;
    }

    quint64 TimeStampCounter() override
    {
#if QUORVEL_HAS_CPUID
        // A raw counter read; it is not serialised against surrounding instructions.
        return __rdtsc();
#else
        return 0;
#endif
    }
};

} // namespace

namespace Cpuid {

ICpuid &LiveCpuid()
{
    // One instance is created on first use and shared by every caller.
    static TLiveCpuid cpuid;
    return cpuid;
}

} // namespace Cpuid
