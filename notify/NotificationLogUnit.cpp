/*
 * Keeps the notification log both in memory and in the file, and renders its HTML report. Init
 * loads the file into g_lines on the main thread. DoLog passes each dispatch's lines to
 * startWriter, which runs runWriter on a QThread over a copy of g_lines and queues the result back
 * to qApp. There the thread is joined, g_lines is replaced and any errors are reported. While
 * g_busy holds, new lines gather in g_waiting, and the queued completion starts the next writer
 * with them, so at most one writer runs at a time.
 */
#include "NotificationLogUnit.h"
#include "DebugUnit.h"

#include "ClockUnit.h"
#include "DueQueue.h"
#include "ErrorsUnit.h"
#include "FmtUnit.h"
#include "IdleWait.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyFileUnit.h"
#include "MyStrUnit.h"
#include "NotificationUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>

namespace {

// A log larger than this many bytes (1 MiB) draws a warning at Init but is read all the same.
constexpr qint64 LogSizeWarning = 1048576;

// The whole log as the main thread sees it; only Init, ClearLog, Destroy and a finished writer's
// result replace it.
QStringList g_lines;
// False only when the file existed but could not be opened; DoLog then drops every dispatch for
// the run.
bool g_loaded = false;
// Set by the first writer start; after that DoLog passes over empty dispatches, before it even an
// empty one starts the writer.
bool g_started = false;
// True from a writer's start until its result is taken back on the main thread; DoLog, ClearLog
// and WaitIdle go by it.
bool g_busy = false;
// Set and cleared at the same points as g_busy; GenerateReport refuses while it holds, since
// g_lines is about to be replaced.
bool g_reading = false;
// Lines of dispatches that came while the writer was at work.
QStringList g_waiting;
// The running writer, owned here; the completion handler joins and deletes it and sets it back to
// nullptr.
QThread *g_thread = nullptr;

const QString &crlf()
{
    static const QString text = QStringLiteral("\r\n");
    return text;
}

// Each line followed by CR LF, encoded as UTF-8; an empty list gives empty bytes.
QByteArray joinLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += (l + crlf()).toUtf8();
    return bytes;
}

// What a writer hands back: the pruned and extended lines, plus errors kept as message keys so
// that translation happens on the main thread.
struct TWriterResult {
    QStringList Lines;
    NotificationLogUnit::TLogError SaveError;
    NotificationLogUnit::TLogError ReportError;
};

// Runs on the writer thread and touches no shared state: lines is its own copy, and every option
// arrives as an argument.
TWriterResult runWriter(QStringList lines, const QStringList &newLines, const QDateTime &now, int days,
                        const QString &logFile, const QString &htmlFile, const QString &encodingLine)
{
    TWriterResult out;
    // Like the probes, so that the work a cycle's end starts is spread out.
    QThread::msleep(ulong(RandomDelayMs()));
    // When pruning removed anything, the file is rewritten whole from what is left; otherwise only
    // the new lines are appended. For example, 100 old lines and 3 new ones with nothing pruned
    // append 3 lines, while 10 pruned lines replace the file with 93 lines.
    const bool removed = NotificationLogUnit::DeleteOlder(lines, now, days);
    lines += newLines;
    const bool saved = removed ? NotificationLogUnit::WriteTextFile(logFile, joinLines(lines), false)
                               : NotificationLogUnit::WriteTextFile(logFile, joinLines(newLines), true);
    if (!saved)
        out.SaveError.Key = QStringLiteral("UnableToSaveLog");
    // An empty htmlFile means the web page option is off. Otherwise the report covers all kept
    // lines, the new ones included.
    if (!htmlFile.isEmpty())
        out.ReportError = NotificationLogUnit::RenderReport(lines, NotificationLogUnit::TemplateFileName(),
                                                            htmlFile, encodingLine);
    out.Lines = std::move(lines);
    return out;
}

// Must run on the main thread while no writer is busy. Options, file names, the time and the
// translated encoding line are all taken here, before the thread starts.
void startWriter(const QStringList &newLines)
{
    g_busy = true;
    g_reading = true;
    g_started = true;
    const TNotifyOptions &o = NotificationUnit::Options();
    const QString htmlFile = o.ShowOnWebPage ? ExpandProgramPath(o.HTMLFile) : QString();
    const QString encoding = Msg(QStringLiteral("Encoding"));
    const QString logFile = NotificationLogUnit::GetNotificationLogFileName();
    const QDateTime now = Now();
    const int days = o.DeleteOlderThan;
    // The writer works on a copy; the main thread keeps reading its own
    // lines until the result is swapped in.
    const QStringList lines = g_lines;
    // Everything is captured by value. The result sits in a shared_ptr so that the queued handler
    // stays copyable.
    g_thread = QThread::create([=] {
        auto result = std::make_shared<TWriterResult>(runWriter(lines, newLines, now, days, logFile, htmlFile, encoding));
        // Queued to qApp, the handler runs in the main thread's event loop; this is why WaitIdle
        // has to pump events.
        QMetaObject::invokeMethod(
            qApp,
            [result] {
                if (g_thread) {
                    g_thread->wait();
                    delete g_thread;
                    g_thread = nullptr;
                }
                // g_lines is swapped only now, so until this point the main thread kept seeing the
                // old, complete lines.
                g_lines = result->Lines;
                g_busy = false;
                g_reading = false;
                if (result->SaveError.IsError())
                    AddError(result->SaveError.Text());
                if (result->ReportError.IsError())
                    AddError(result->ReportError.Text());
                // Dispatches that arrived while busy start the next writer at once, over the lines
                // just taken back.
                if (!g_waiting.isEmpty()) {
                    const QStringList next = std::exchange(g_waiting, {});
                    startWriter(next);
                }
            },
            Qt::QueuedConnection);
    });
    g_thread->start();
}

// Puts the text between the first begin marker and the next end marker after it into part, then
// removes both markers and that text from text. For example, "a<B>x<E>b" gives part "x" and text
// "ab". On failure, missing names the marker not found and text is left unchanged.
bool cut(QString &text, const QString &begin, const QString &end, QString &part, QString &missing)
{
    const qsizetype b = text.indexOf(begin);
    if (b < 0) {
        missing = begin;
        return false;
    }
    const qsizetype e = text.indexOf(end, b + begin.size());
    if (e < 0) {
        missing = end;
        return false;
    }
    part = text.mid(b + begin.size(), e - b - begin.size());
    text.remove(b, e + end.size() - b);
    return true;
}

// Skips the sign and blank (two characters) and stops at the first tab, or at the end when there
// is none: "+ T\tE" gives "T".
QString lineTimeText(const QString &line)
{
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    return tab < 0 ? line.mid(2) : line.mid(2, tab - 2);
}

} // namespace

namespace NotificationLogUnit {

// The message is translated first, then its arguments are filled in.
QString TLogError::Text() const { return FmtList(Msg(Key), Args); }

QString GetNotificationLogFileName() { return ExpandProgramPath(QStringLiteral("Notification.log")); }
QString TemplateFileName() { return ExpandProgramPath(QStringLiteral("Templates/Events.htm")); }

// Resets every held state. A missing file leaves logging on with an empty log; only a file that
// cannot be opened switches logging off.
void Init()
{
    Trace("NLU.IInit");
    AssertMainThread();
    g_lines.clear();
    g_waiting.clear();
    g_loaded = true;
    g_started = false;
    const QString name = GetNotificationLogFileName();
    if (!QFileInfo::exists(name))
        return;
    QFile file(name);
    if (file.size() > LogSizeWarning)
        AddError(Msg(QStringLiteral("Attention1Mb")));
    if (!file.open(QIODevice::ReadOnly)) {
        AddError(Msg(QStringLiteral("UnableToReadLOGFile")));
        g_loaded = false;
        return;
    }
    g_lines = SplitLines(QString::fromUtf8(file.readAll()));
}

// Waits up to ten seconds for a writer to hand back its result, then empties the lines and the
// waiting dispatches.
void Destroy()
{
    Trace("NLU.DDestroy");
    WaitIdle(10000);
    g_lines.clear();
    g_waiting.clear();
    g_started = false;
}

void DoLog(const QStringList &lines)
{
    AssertMainThread();
    // Lines are always passed on; an empty list is passed on only until the first writer has
    // started.
    if (!g_loaded || (lines.isEmpty() && g_started))
        return;
    // Joined to the next writer run rather than starting a second thread.
    if (g_busy) {
        g_waiting += lines;
        return;
    }
    startWriter(lines);
}

// Refused while busy, because the writer's result would put the old lines back in g_lines.
void ClearLog()
{
    AssertMainThread();
    if (g_busy) {
        AddError(Msg(QStringLiteral("LogInProcess2")));
        return;
    }
    QFile::remove(GetNotificationLogFileName());
    g_lines.clear();
}

// Renders on the main thread from g_lines; errorText is empty on success.
bool GenerateReport(const QString &htmlFile, QString &errorText)
{
    AssertMainThread();
    if (g_reading) {
        errorText = Msg(QStringLiteral("LogInProcess"));
        return false;
    }
    const TLogError error = RenderReport(g_lines, TemplateFileName(), htmlFile, Msg(QStringLiteral("Encoding")));
    errorText = error.IsError() ? error.Text() : QString();
    return !error.IsError();
}

const QStringList &LogLines() { return g_lines; }
bool LogLoaded() { return g_loaded; }
bool LogBusy() { return g_busy; }
bool LogReading() { return g_reading; }

// True at once when no writer is busy.
bool WaitIdle(int timeoutMs)
{
    return IdleWait::RunEventsUntil([] { return !g_busy; }, timeoutMs);
}

// Tries the system locale's short date with its long time minus every 't' (the form
// NotificationUnit::TimeText writes), then four fixed forms. Each form is tried with the system
// locale, then with the C locale, and the first valid match wins. A line without a tab is never a
// time.
bool ParseLineTime(const QString &line, QDateTime &time)
{
    if (!line.contains(QLatin1Char('\t')))
        return false;
    const QString text = lineTimeText(line).trimmed();
    const QLocale loc = QLocale::system();
    QString longTime = loc.timeFormat(QLocale::LongFormat);
    longTime.remove(QLatin1Char('t'));
    const QString own = loc.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + longTime.trimmed();
    const QStringList formats{own, QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("d.M.yyyy H:mm:ss"),
                              QStringLiteral("M/d/yyyy h:mm:ss AP"), QStringLiteral("d/M/yyyy H:mm:ss")};
    for (const QString &f : formats) {
        QDateTime t = loc.toDateTime(text, f);
        if (!t.isValid())
            t = QLocale::c().toDateTime(text, f);
        if (!t.isValid())
            continue;
        // A two-digit year reads as 19xx; the log is never that old.
        if (!f.contains(QLatin1String("yyyy")) && t.date().year() < 1970)
            t = t.addYears(100);
        time = t;
        return true;
    }
    return false;
}

bool DeleteOlder(QStringList &lines, const QDateTime &now, int days)
{
    const auto older = [&](const QDateTime &t) { return std::abs(t.secsTo(now)) / 86400 >= days; };
    if (lines.isEmpty())
        return false;
    QDateTime t;
    // The newest line decides first: when even it is old, everything goes without parsing the
    // rest.
    if (ParseLineTime(lines.last(), t) && older(t)) {
        lines.clear();
        return true;
    }
    qsizetype n = 0;
    while (n < lines.size()) {
        const QString &line = lines.at(n);
        if (!line.contains(QLatin1Char('\t'))) {
            ++n;
            continue;
        }
        // A time that cannot be read stops the walk: one odd line must not
        // cost the user the lines after it.
        if (!ParseLineTime(line, t) || !older(t))
            break;
        ++n;
    }
    // Only a leading run is removed; an old line after a newer one stays.
    lines.remove(0, n);
    return n > 0;
}

// The three marked parts become pieces: a date heading per group, and an up or a down line per
// event. The rendered groups go where the insert marker stands.
TLogError RenderReport(const QStringList &lines, const QString &templateFile, const QString &htmlFile,
                       const QString &encodingLine)
{
    QFile in(templateFile);
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("UnableToOpenNotifyTemplateFile"), {templateFile}};
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {QStringLiteral("UnableToReadNotifyTemplateFile"), {templateFile}};
    QString tpl = QString::fromUtf8(bytes);
    QString datePart, upPart, downPart, missing;
    if (!cut(tpl, QStringLiteral("<!--DATE_BEGIN-->"), QStringLiteral("<!--DATE_END-->"), datePart, missing)
        || !cut(tpl, QStringLiteral("<!--WAKES_UP_BEGIN-->"), QStringLiteral("<!--WAKES_UP_END-->"), upPart, missing)
        || !cut(tpl, QStringLiteral("<!--GOES_DOWN_BEGIN-->"), QStringLiteral("<!--GOES_DOWN_END-->"), downPart,
                missing))
        return {QStringLiteral("UnableToParse"), {templateFile, missing}};
    const QString insertHere = QStringLiteral("<!--INSERT_HERE-->");
    if (!tpl.contains(insertHere))
        return {QStringLiteral("UnableToParse"), {templateFile, insertHere}};

    QString output;
    QString groupTime;
    QString block;
    bool inGroup = false;
    const auto emitGroup = [&] {
        if (!inGroup)
            return;
        QString date = datePart;
        ReplaceAll(date, QStringLiteral("%DATE%"), HTMLEncode(groupTime));
        output += date + crlf() + block + crlf();
    };
    // Walks from newest to oldest, so groups appear newest first. Consecutive lines with the same
    // time text share one group and one date heading.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        const QString time = lineTimeText(line);
        if (!inGroup || time != groupTime) {
            emitGroup();
            inGroup = true;
            groupTime = time;
            block.clear();
        }
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString eventText = tab < 0 ? QString() : line.mid(tab + 1);
        // Any line not starting with "+" renders with the going-down piece.
        QString html = line.startsWith(QLatin1Char('+')) ? upPart : downPart;
        ReplaceAll(html, QStringLiteral("%EVENT%"), HTMLEncode(eventText));
        // Prepending while walking backwards keeps a group's events in log order within it.
        block = html + block + crlf();
    }
    emitGroup();
    // Replaced before the events go in, so a "%ENCODING%" inside an event's text is left as it is.
    ReplaceAll(tpl, QStringLiteral("%ENCODING%"), encodingLine);
    ReplaceAll(tpl, insertHere, output);
    if (!WriteTextFile(htmlFile, tpl.toUtf8(), false))
        return {QStringLiteral("UnableToWriteNotifyFile"), {DisplayFileName(htmlFile)}};
    return {};
}

bool WriteTextFile(const QString &fileName, const QByteArray &bytes, bool append)
{
    // The FTP file is opened for reading and writing and created when missing; appending first
    // seeks to its end.
    if (IsFTPPath(fileName)) {
        TMyFile file;
        if (!file.Open(fileName, MyFile::ModeRead | MyFile::ModeWrite | MyFile::ModeOpenAlways))
            return false;
        if (append)
            file.SeekToEnd();
        // An empty upload still creates the file, as a local write would.
        return file.Write(bytes) && file.Close();
    }
    if (!append) {
        // A reader meanwhile sees the old file or the new one, never half of one.
        return SaveBytesAtomically(fileName, bytes);
    }
    QFile file(fileName);
    // True only when every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size();
}

} // namespace NotificationLogUnit
