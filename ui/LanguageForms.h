#pragma once
// Every window of the program, made on demand: the language file writes
// their blocks, and each can be made offscreen without side effects.
#include <QWidget>
#include <functional>
#include <vector>

class QPrinter;
class TMap;

// Makers of every window but the main window and its tool-bar dialog; the
// windows about one map are made on the map given, the print dialog on the
// printer given.
std::vector<std::function<QWidget *()>> ProgramWindowMakers(TMap &map, QPrinter &printer);

// The settings the windows read as they open, read for as long as the object
// lives when the run has not read them (a run that only writes language
// files), and let go again afterwards.
class TWindowsState {
public:
    TWindowsState();
    ~TWindowsState();
    TWindowsState(const TWindowsState &) = delete;
    TWindowsState &operator=(const TWindowsState &) = delete;

private:
    bool classes_;
    bool inventory_;
};
