#pragma once
// The joins of the window-less core: which model unit calls which. The
// core's start-up installs them at its step and its close removes them; a
// desktop run adds the window's own joins on top (ui/Wiring.cpp). Reading
// CoreWiring.cpp answers "who calls whom" for a headless run.
class TQuorvelMainCore;

namespace CoreWiring {

// The external control interface, installed by the program's entry when the
// core is made, before it starts (the core answers requests only once
// started; a handler put in place before the start is the one it uses).
void WireExternalControl(TQuorvelMainCore &core);
void UnwireExternalControl(TQuorvelMainCore &core);

void Wire(TQuorvelMainCore &core);
// Every join Wire made is removed; a second call does nothing.
void Unwire(TQuorvelMainCore &core);

} // namespace CoreWiring
