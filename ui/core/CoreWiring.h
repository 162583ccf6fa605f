#pragma once
// The joins of the window-less core: which model unit calls which. The
// core's start-up installs them at its step and its close removes them; a
// desktop run adds the window's own joins on top (ui/Wiring.cpp). Reading
// CoreWiring.cpp answers "who calls whom" for a headless run.
class TQuorvelMainCore;

namespace CoreWiring {

void Wire(TQuorvelMainCore &core);
// Every join Wire made is removed; a second call does nothing.
void Unwire(TQuorvelMainCore &core);

} // namespace CoreWiring
