#pragma once
// Trace tags: each routine of ours records a short constant tag when it
// starts; the 40 most recent distinct tags go into a crash report, which is
// then often enough to see where the program was without a debugger.
#include <QString>
#include <QStringList>
#include <string_view>

namespace DebugUnit {
// Makes the calling thread the one whose tags are recorded and empties the
// list. Called at entry, before any window exists.
void Init();
} // namespace DebugUnit

// Records a tag (a string literal: only the view is kept). Does nothing on
// any thread but the main one, and while tracing is suspended.
void Trace(std::string_view tag);
// Handlers that run many times a second suspend tracing so they do not push
// every useful tag out of the list.
void SetTraceSuspended(bool suspended);
bool TraceSuspended();
// Suspends tracing while it lives (an update of a window's commands run at
// every change), leaving it as it was afterwards.
class TTraceSuspension {
public:
    TTraceSuspension() : was_(TraceSuspended()) { SetTraceSuspended(true); }
    ~TTraceSuspension() { SetTraceSuspended(was_); }
    TTraceSuspension(const TTraceSuspension &) = delete;
    TTraceSuspension &operator=(const TTraceSuspension &) = delete;

private:
    bool was_;
};
// A tag made while the program runs (a command's name in it): the text is
// kept for the program's life, so that it can be traced as a literal is.
// Main thread.
std::string_view KeptTag(const QString &tag);
// The recorded tags, oldest first.
QStringList TraceTags();

// The report for an unhandled error: the first 200 characters of the message
// on one line, the system (PRETTY_NAME of etc/os-release under osRoot and the
// kernel release) and the tags newest first.
QString CrashReportText(const QString &message, const QString &osRoot = QStringLiteral("/"));
