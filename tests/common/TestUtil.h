#pragma once
// Small helpers shared by the test executables.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace testutil {

// Path of a checked-in fixture, e.g. fixture("foundation/ini_writers.ini").
inline QString fixture(const QString &rel)
{
    return QStringLiteral(QUORVEL_FIXTURES) + QLatin1Char('/') + rel;
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace testutil
