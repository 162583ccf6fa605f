#pragma once
// Texts of the message catalogue and of files written on other systems end
// their lines in CR LF. Written to a terminal or a service's journal they
// would show a stray CR on every line: there lines end the platform's way.
#include <QByteArray>
#include <QString>

// The text as UTF-8 with every CR LF and every lone CR made one LF.
inline QByteArray PlatformLines(const QString &text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out.toUtf8();
}

// The text on one line, as a journal keeps one entry: its lines trimmed,
// empty ones dropped, and joined by ": " after a line that ends without a
// mark ("Unable to write file" + "/srv/a.ini" reads "Unable to write file:
// /srv/a.ini"), else by a blank. UTF-8.
inline QByteArray OneJournalLine(const QString &text)
{
    QString out;
    QString line;
    const auto flush = [&out, &line] {
        line = line.trimmed();
        if (line.isEmpty())
            return;
        if (!out.isEmpty())
            out += QLatin1String(QStringLiteral(".:;,!?").contains(out.back()) ? " " : ": ");
        out += line;
        line.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            flush();
        else
            line += c;
    }
    flush();
    return out.toUtf8();
}
