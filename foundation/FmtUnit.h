#pragma once
// The one substituter for catalogue and translated texts. A translated text
// comes from a file anyone can edit, so it must never reach printf-style
// formatting: Fmt reads only its own small placeholder set and never touches
// an argument that is not there.
//
//   %s, %d      the next argument, whatever its type
//   %n:s, %n:d  argument n (0-based); the following %s/%d go on after it
//   %%          a "%"
// A placeholder without an argument stays as written; any other "%" sequence
// ("%x", "%5d", "%n") is copied literally.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <concepts>
#include <string_view>

namespace FmtUnit {

inline QString ToArg(const QString &s) { return s; }
inline QString ToArg(QStringView s) { return s.toString(); }
inline QString ToArg(QLatin1StringView s) { return QString(s); }
inline QString ToArg(const char *s) { return QString::fromUtf8(s); }
inline QString ToArg(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString ToArg(const QByteArray &s) { return QString::fromUtf8(s); }
inline QString ToArg(QChar c) { return QString(c); }
inline QString ToArg(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
template <std::integral T>
    requires(!std::same_as<T, bool>)
QString ToArg(T v) { return QString::number(v); }
template <std::floating_point T>
QString ToArg(T v) { return QString::number(v); }

} // namespace FmtUnit

// Substitutes already converted arguments.
QString FmtList(const QString &text, const QStringList &args);

template <typename... Args>
QString Fmt(const QString &text, const Args &...args)
{
    return FmtList(text, QStringList{FmtUnit::ToArg(args)...});
}
