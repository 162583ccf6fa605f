#pragma once
// How failing checks print Qt's texts: as text, not as the bytes of each
// character. The build puts this header before every test source (see
// tests/CMakeLists.txt): the printer gtest makes for a type is one function
// for the whole test program, and a source with a printer of its own would
// otherwise be merged at link time with another source's bytes printer,
// whichever the linker keeps (sources compiled alone, as in the sanitizer
// build, showed the bytes).
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *os)
{
    *os << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}
