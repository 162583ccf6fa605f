/*
 * Collects non-fatal error texts on the main thread in a list of at most ten time-stamped entries.
 * An indicator callback is raised when an entry arrives and lowered when ShowErrors hands the list
 * to the UI host and empties it. Init installs the callback and Destroy drops it. The echo flag
 * mirrors each new entry to stderr for runs without a window.
 */
#include "ErrorsUnit.h"

#include <cstdio>

#include "DebugUnit.h"
#include "LineEnds.h"
#include "MainThread.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QThread>

namespace {

constexpr int MaxErrors = 10;

QStringList g_errors;
QString g_lastError;
std::function<void(bool)> g_indicator;

QString stamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc = QLocale::system();
    QString time = loc.toString(now.time(), QLocale::LongFormat);
    // The long time form ends in the zone name, which the list does not show.
    const int zone = time.lastIndexOf(QLatin1Char(' '));
    if (zone > 0 && !time.at(zone + 1).isDigit())
        time.truncate(zone);
    return loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

} // namespace

void ErrorsUnit::Init(std::function<void(bool shown)> indicator)
{
    Trace("EU.IInit");
    g_errors.clear();
    g_lastError.clear();
    g_indicator = std::move(indicator);
}

namespace {
bool g_echo = false;
}

void ErrorsUnit::SetEchoToStderr(bool on)
{
    g_echo = on;
}

void ErrorsUnit::Destroy()
{
    Trace("EU.DDestroy");
    g_errors.clear();
    g_lastError.clear();
    g_indicator = {};
}

void AddError(const QString &text)
{
    if (!IsMainThread()) {
        // Queued to the application object, the same call runs again later on the main thread, the
        // only thread that touches the list.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { AddError(text); }, Qt::QueuedConnection);
        return;
    }
    Trace("EU.AEAddError");
    if (IsClosing())
        return;
    // The indicator is raised before the duplicate check, so a repeated text still signals even
    // though no entry is added.
    if (g_indicator)
        g_indicator(true);
    // Only the text just before is compared: A, B, A lists three entries, while A, A lists one.
    if (text == g_lastError)
        return;
    g_lastError = text;
    // Oldest entries go first, so the list never holds more than ten.
    while (g_errors.size() >= MaxErrors)
        g_errors.removeFirst();
    g_errors << stamp() + QStringLiteral(": ") + text;
    if (g_echo) {
        const QByteArray line = OneJournalLine(g_errors.last());
        std::fprintf(stderr, "quorvel: error: %s\n", line.constData());
        std::fflush(stderr);
    }
}

void AddStopError(const QString &text)
{
    // Written whether or not echo is on, and before AddError, which drops the text while the
    // program closes.
    std::fprintf(stderr, "quorvel: error: %s\n", OneJournalLine(text).constData());
    std::fflush(stderr);
    AddError(text);
}

void ShowErrors()
{
    Trace("EU.SEShowErrors");
    if (IsClosing())
        return;
    if (g_indicator)
        g_indicator(false);
    const QStringList list = g_errors;
    g_errors.clear();
    // Clearing the last text lets the same error be listed again after the list was shown.
    g_lastError.clear();
    UiHost().ShowErrorList(list.join(QLatin1Char('\n')));
}

QStringList ErrorList() { return g_errors; }
QString LastError() { return g_lastError; }
