/*
 * Chooses which host handles user interaction and implements the headless host. A file-scope
 * pointer holds the installed host and falls back to a static headless instance. The free
 * ShowInfo, ShowError and AskYesNo forward to whichever host is installed. The headless host
 * writes each call as one stderr line tagged with its kind, returns false for every question and
 * picker, and leaves the out-parameters untouched. The base-class crash report and unlock loop are
 * built only on virtual calls, so every host inherits them.
 */
#include "UiHost.h"

#include "ErrorsUnit.h"
#include "GuardTexts.h"
#include "LineEnds.h"
#include "PasswordUnit.h"
#include "ProductUnit.h"

#include <cstdio>

namespace {

THeadlessUiHost g_headless;
// Starting at the headless instance means UiHost() has a host to return before any is installed.
IUiHost *g_host = &g_headless;

// One line per call: without a window this is the service's journal, which
// keeps each line as an entry of its own.
void line(const char *kind, const QString &text)
{
    const QByteArray t = OneJournalLine(text);
    std::fprintf(stderr, "quorvel: %s: %s\n", kind, t.constData());
    std::fflush(stderr);
}

} // namespace

IUiHost &UiHost() { return *g_host; }
// A nullptr puts the headless host back, so g_host is never null.
void SetUiHost(IUiHost *host) { g_host = host ? host : &g_headless; }

void ShowInfo(const QString &text) { UiHost().ShowInfo(text); }
void ShowError(const QString &text) { UiHost().ShowError(text); }
bool AskYesNo(const QString &text) { return UiHost().AskYesNo(text); }

// ---- headless ----

void THeadlessUiHost::ShowInfo(const QString &text) { line("info", text); }
void THeadlessUiHost::ShowError(const QString &text) { line("error", text); }

bool THeadlessUiHost::AskYesNo(const QString &text)
{
    // Answering No means an unattended run never takes a confirmed branch.
    line("question (answered No)", text);
    return false;
}

bool THeadlessUiHost::InputQuery(const QString &caption, const QString &prompt, QString &)
{
    line("input (cancelled)", caption + QStringLiteral(": ") + prompt);
    return false;
}

bool THeadlessUiHost::AskPassword(const QString &caption, const QString &prompt, QString &)
{
    line("password (cancelled)", caption + QStringLiteral(": ") + prompt);
    return false;
}

bool THeadlessUiHost::PickOpenFile(const QString &caption, const QString &, const QString &, QString &)
{
    line("open file (cancelled)", caption);
    return false;
}

bool THeadlessUiHost::PickSaveFile(const QString &caption, const QString &, const QString &, QString &)
{
    line("save file (cancelled)", caption);
    return false;
}

bool THeadlessUiHost::PickFolder(const QString &caption, QString &)
{
    line("folder (cancelled)", caption);
    return false;
}

bool THeadlessUiHost::PickFont(FontSpec &font)
{
    line("font (cancelled)", FontToStr(font));
    return false;
}

bool THeadlessUiHost::PickColor(TColor &color)
{
    line("colour (cancelled)", ColorToString(color));
    return false;
}

void IUiHost::ShowCrashReport(const QString &report)
{
    line("crash report", report);
    // The report is also added to the error list, so it outlives the stderr line.
    AddError(report);
}

bool IUiHost::AskLockPassword(const QString &verifier)
{
    // Ends only on Cancel or a matching password; each wrong one shows an error and asks again.
    // Under the headless host AskPassword fails at once, so this returns false.
    for (;;) {
        QString typed;
        if (!AskPassword(UnlockCaption(), UnlockPrompt(), typed))
            return false;
        if (VerifyLockPassword(typed, verifier))
            return true;
        ShowError(GuardText("IncorrectPassword"));
    }
}

void THeadlessUiHost::BeginWait(const QString &text) { line("please wait", text); }
// BeginWait only wrote a line, so there is nothing to close.
void THeadlessUiHost::EndWait() {}
