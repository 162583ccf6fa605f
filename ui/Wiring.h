#pragma once
// The program joined in one place: every hook, handler, source and
// subscriber through which one unit reaches another is installed by Wire and
// removed by Unwire, in the start-up's order. The program's start and the
// window tests call the same two functions, so a join missing here is
// missing in both. The window-less core's own joins are in
// ui/core/CoreWiring.cpp, installed by the core's start-up.
class TQuorvelMainCore;
class TQuorvelMainForm;

namespace Wiring {

// form is nullptr for a headless run: only the joins that need no window.
// Before the core's FormCreate.
void Wire(TQuorvelMainCore &core, TQuorvelMainForm *form);
// After the close, before the window and the core go.
void Unwire(TQuorvelMainCore &core, TQuorvelMainForm *form);

} // namespace Wiring
