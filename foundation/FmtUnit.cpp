/*
 * Formats text by substituting string arguments for printf-like markers. "%%" becomes a percent
 * sign, "%s", "%S", "%d" and "%D" take arguments in order, and "%n:s" takes argument n counted
 * from zero. A marker with no argument left, and any other "%" sequence, is copied unchanged.
 */
#include "FmtUnit.h"

QString FmtList(const QString &text, const QStringList &args)
{
    QString out;
    out.reserve(text.size() + 16);
    qsizetype next = 0;   // argument taken by the next plain %s / %d
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'%' || i + 1 >= n) {
            out += c;
            ++i;
            continue;
        }
        const QChar t = text.at(i + 1);
        if (t == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        if (t == u's' || t == u'S' || t == u'd' || t == u'D') {
            if (next < args.size())
                out += args.at(next++);
            else
                out += text.mid(i, 2);
            i += 2;
            continue;
        }
        if (t.isDigit()) {
            // "%n:s" picks argument n; anything else starting with digits
            // (a width, say) is not ours and stays literal.
            qsizetype j = i + 1;
            qint64 index = 0;
            // Reading digits stops once the index reaches a million, so a huge number cannot
            // overflow; the text is then kept literally.
            while (j < n && text.at(j).isDigit() && index < 1000000) {
                index = index * 10 + text.at(j).digitValue();
                ++j;
            }
            if (j + 1 < n && text.at(j) == u':') {
                const QChar k = text.at(j + 1);
                if (k == u's' || k == u'S' || k == u'd' || k == u'D') {
                    if (index < args.size()) {
                        out += args.at(qsizetype(index));
                        // Plain markers continue after the chosen argument: with {a, b, c}, "%1:s
                        // %s %s" gives "b c %s".
                        next = qsizetype(index) + 1;
                    } else {
                        // An index past the end keeps the marker as written, for example "%5:s".
                        out += text.mid(i, j + 2 - i);
                    }
                    i = j + 2;
                    continue;
                }
            }
        }
        // A trailing "%", or one followed by anything else, is copied and the scan goes on from
        // the next character, so "%5x" stays "%5x".
        out += c;
        ++i;
    }
    return out;
}
