#include "MyStrUnit.h"

namespace {

bool IsTrimmedCtl(QChar c)
{
    return c.unicode() < 33 && c.unicode() != 31;
}

} // namespace

QString TrimSpaces(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QString TrimLeftCtl(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && IsTrimmedCtl(s.at(b)))
        ++b;
    return s.mid(b);
}

QString TrimRightCtl(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && IsTrimmedCtl(s.at(e - 1)))
        --e;
    return s.left(e);
}

QString TrimCtl(const QString &s)
{
    return TrimLeftCtl(TrimRightCtl(s));
}
