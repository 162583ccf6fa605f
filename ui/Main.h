#pragma once
// The program entry: chooses the mode (INSTALL/UNINSTALL, the service,
// headless or desktop), keeps a second copy from starting when the running one
// wants to be the only one, and runs the main window.

// The process exit code.
int QuorvelMain(int argc, char **argv);
