#pragma once
// The HTML report of one connection, made from "Templates/Sharewick.htm":
// the part between "<!--ITEM_BEGIN-->" and "<!--ITEM_END-->" is repeated for
// every open file of the connection, every value is HTML-escaped, and every
// marker of a part is replaced in one pass, so a value that reads like a
// marker stays text.
#include <QString>

class TConnection;

namespace SharewickReport {

// What the head and tail tell besides the connection.
struct THead {
    QString Encoding;
    QString Date;
    QString LocalComputerName;
    QString LocalIPAddress;
};

QString TemplateFileName();
// "Read; Write; Create; Execute", the words that apply.
QString PermissionText(int permission);

// The report from the template's text; false with the missing marker's name
// when the template lacks one.
bool Render(const QString &templateText, const THead &head, const TConnection &connection, QString &html,
            QString &missing);

// Reads the template, renders, writes "Report.htm" into the process's
// private folder (which must be ours, 0700 and no link) and opens it. False
// with the message to show when anything failed.
bool MakeReport(const TConnection &connection, QString &errorText);

} // namespace SharewickReport
