#pragma once
// The map the benchmarks work on: N devices of the standard types on a grid
// 60 pixels apart, 100 to a row, with N / 2 cable lines and N / 20 labels.
#include "ClockUnit.h"
#include "Config.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace benchmap {

// "Hub" among the standard types: its state is taken from its bound devices.
inline constexpr int kHubType = 15;

// A map as users build it: named devices on a grid with addresses, every
// tenth one bound to the two before it, two-line hints now and then, lines
// between neighbours and a few labels.
inline QByteArray GenerateMap(int n)
{
    QByteArray text;
    text.reserve(qsizetype(n) * 160);
    auto line = [&text](const QByteArray &s) { text += s + "\r\n"; };
    line("[Appearance]");
    line(" Indent=2");
    for (int i = 0; i < n; ++i) {
        const QByteArray id = QByteArray::number(i + 1);
        line("[Device" + QByteArray::number(i) + "]");
        line(" Name=Host " + id);
        line(" Left=" + QByteArray::number((i % 100) * 60));
        line(" Top=" + QByteArray::number((i / 100) * 60));
        line(" Group=" + QByteArray::number(i % 10 == 9 ? kHubType : 1 + i % 5));
        line(" ID=" + id);
        line(" Address=10." + QByteArray::number(i >> 16 & 255) + "." + QByteArray::number(i >> 8 & 255) + "." +
             QByteArray::number(i & 255));
        if (i % 10 == 9)
            line(" Binded=" + QByteArray::number(i - 1) + ";" + QByteArray::number(i));
        if (i % 7 == 0) {
            line(" [Hint]");
            line("  Count=2");
            line("  Item0=Rack " + QByteArray::number(i / 40));
            line("  Item1=Unit " + QByteArray::number(i % 40));
        } else {
            line(" Hint=");
        }
    }
    for (int i = 0; i < n / 20; ++i) {
        line("[Label" + QByteArray::number(i) + "]");
        line(" Text=Room " + QByteArray::number(i));
        line(" Left=" + QByteArray::number((i % 10) * 600));
        line(" Top=" + QByteArray::number((i / 10) * 600));
    }
    for (int i = 0; i < n / 2; ++i) {
        const int a = 2 * i;
        const int x = (a % 100) * 60 + 10, y = (a / 100) * 60 + 10;
        line("[Line" + QByteArray::number(i) + "]");
        line(" Nodes=[" + QByteArray::number(x) + ";" + QByteArray::number(y) + "][" + QByteArray::number(x + 30) +
             ";" + QByteArray::number(y + 25) + "][" + QByteArray::number(x + 60) + ";" + QByteArray::number(y) + "]");
    }
    line("[MapInfo]");
    line(" Author=Bench");
    line(" ModificationTime=2024-05-06 07:08:09");
    return text;
}

// Makes folder the program folder, with a fixed clock and the standard
// device types of a fresh install (so devices find their types and bound
// devices take their states as in the program), and writes the map of n
// devices to "bench.map" in it. Returns the map's bytes, empty on failure.
inline QByteArray PrepareProgramFolder(const QString &folder, int n)
{
    SetProgramFolder(folder);
    static TFixedClock clock(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    SetClock(&clock);
    LanguageUnit::Init();
    Config::Init();
    const QByteArray bytes = GenerateMap(n);
    QFile file(QDir(folder).filePath(QStringLiteral("bench.map")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return bytes;
}

// Writes the map of n devices to name in the program folder PrepareProgramFolder made.
inline bool WriteMap(const QString &folder, const QString &name, int n)
{
    const QByteArray bytes = GenerateMap(n);
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Copies a folder's files with their subfolders (the device pictures into a
// scratch program folder).
inline bool CopyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

} // namespace benchmap
