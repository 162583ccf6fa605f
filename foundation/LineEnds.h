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
