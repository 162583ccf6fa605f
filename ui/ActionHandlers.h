#pragma once
// What the main window's commands run for the features that have windows of
// their own, and the hooks through which those windows reach the window and
// its core.
class TQuorvelMainCore;
class TQuorvelMainForm;

// Installs the commands' handlers (removed with the window) and the hooks
// those windows call back through.
void InstallActionHandlers(TQuorvelMainForm &form, TQuorvelMainCore &core);
// Takes the hooks back; the window calls it as it goes.
void UninstallActionHandlers();
