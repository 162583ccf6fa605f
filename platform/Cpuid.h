#pragma once
// The processor's identification instruction and its time-stamp counter.
// The inventory names the processor from them; tests give tables of their
// own in place of the processor they run on.
#include <QtGlobal>

namespace Cpuid {

struct TRegisters {
    quint32 Eax = 0;
    quint32 Ebx = 0;
    quint32 Ecx = 0;
    quint32 Edx = 0;
};

class ICpuid {
public:
    virtual ~ICpuid() = default;
    // The instruction exists: on every 64-bit x86 processor, never on other
    // kinds of processor.
    virtual bool Available() = 0;
    // The registers one run of the leaf leaves; all zero without the
    // instruction. Leaves above the processor's highest ones give whatever
    // the processor gives, so callers ask only for leaves it has.
    virtual TRegisters Run(quint32 leaf, quint32 subLeaf = 0) = 0;
    // The counter's ticks now; 0 without a counter.
    virtual quint64 TimeStampCounter() = 0;
};

// The processor this program runs on.
ICpuid &LiveCpuid();

} // namespace Cpuid
