#pragma once
// Non-fatal errors (a failed probe, an unsent mail, an unwritable file) are
// collected quietly, the 10 most recent, and an indicator on the main window
// tells that some occurred; the list is shown when the indicator is clicked.
#include <QString>
#include <QStringList>
#include <functional>

namespace ErrorsUnit {
// Empties the list and remembers the main window's indicator, called with
// true when an error is added and false when the list is shown.
void Init(std::function<void(bool shown)> indicator = {});
void Destroy();
// Headless runs have nobody to click the indicator: each entry is also
// written to stderr, so the service's journal carries it, one line each.
void SetEchoToStderr(bool on);
} // namespace ErrorsUnit

// Adds "<date> <time>: text". A text equal to the last one is not listed
// again. Nothing while the program closes. Safe from any thread: other
// threads' errors are queued to the main thread.
void AddError(const QString &text);
// What a stop could not keep: written to stderr at once, one line, so the
// service's journal carries it even though the list takes nothing while the
// program closes; then added as AddError adds.
void AddStopError(const QString &text);
// Shows the list through IUiHost (the error window on the desktop) and
// empties it. Nothing while the program closes.
void ShowErrors();

QStringList ErrorList();
QString LastError();
