#pragma once
// What the main window's commands run for the features that have windows of
// their own. The hooks through which those windows reach back are joined in
// Wiring.cpp.
class TQuorvelMainCore;
class TQuorvelMainForm;

// Installs the commands' handlers; they are removed with the window.
void InstallActionHandlers(TQuorvelMainForm &form, TQuorvelMainCore &core);
