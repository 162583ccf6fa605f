#pragma once
// "Notification.log": one line per logged event, "+" or "-", a blank, the
// dispatch time, a tab and the event text. The whole log is also held in
// memory for the run. A writer thread appends each dispatch's lines, drops
// lines older than the configured number of days and, when asked, renders
// the HTML events report from "Templates/Events.htm".
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace NotificationLogUnit {

QString GetNotificationLogFileName();
QString TemplateFileName();

// Reads the log; an unreadable log switches logging off for the run.
void Init();
// Waits for the writer and frees the lines.
void Destroy();
// The lines of one dispatch. The first call of a run starts the writer even
// without lines, so the log is pruned and the report refreshed once. Lines
// that arrive while the writer works are written by its next run.
void DoLog(const QStringList &lines);
// Deletes the log; refused while the writer works.
void ClearLog();
// The report from the lines held; refused while the writer reads them.
bool GenerateReport(const QString &htmlFile, QString &errorText);

const QStringList &LogLines();
bool LogLoaded();
bool LogBusy();
bool LogReading();
// Processes events until the writer is idle; false after the time-out.
bool WaitIdle(int timeoutMs);

// ---- Pieces the writer is made of, usable on any thread ----

// The dispatch time of a line (from its 3rd character up to the tab), in
// the log's own form or a few common ones written by other settings.
bool ParseLineTime(const QString &line, QDateTime &time);
// Removes lines of days or more whole days before now: the whole log when
// its newest line is that old, else from the front while a line has no tab
// or is that old. True when anything was removed.
bool DeleteOlder(QStringList &lines, const QDateTime &now, int days);

// A failure as a message key and its arguments, translated on the main thread.
struct TLogError {
    QString Key;
    QStringList Args;
    bool IsError() const { return !Key.isEmpty(); }
    QString Text() const;
};
// The report of lines (oldest first) from the template into htmlFile.
// encodingLine replaces "%ENCODING%".
TLogError RenderReport(const QStringList &lines, const QString &templateFile, const QString &htmlFile,
                       const QString &encodingLine);

// Writes bytes to a local file or an "ftp://" address, replacing the file
// or appending to it. A replaced local file is put in place whole.
bool WriteTextFile(const QString &fileName, const QByteArray &bytes, bool append);

} // namespace NotificationLogUnit
