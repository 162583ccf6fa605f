#pragma once
// Connects the model to the units above it that it may not know: the record
// dialogs (with what they need of the plug-ins) and the hand-offs of a
// device's address to outside programs.

// withWindows: the desktop program; a headless run installs no windows.
void InstallDialogHooks(bool withWindows);
