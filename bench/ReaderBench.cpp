// Loads map files from outside that are long where the program's own are
// short, in a scratch program folder, and prints the time of each load:
// one device whose hint holds "Count=N" and N lines that are no items
// (140, 280 and 560 KB), its items in reverse order, a "Binded" of 50,000
// IDs (289 KB), an "Addresses" of 87,000 tokens (600 KB), and 20,000
// devices whose "Status.dat" section is in the reverse order of the map
// (against the same in order). Every load must stay linear in its input.
//
//   bench/bench_readers
#include "ClockUnit.h"
#include "GroupUnit.h"
#include "MapsUnit.h"
#include "SysUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

bool put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray hintLines(int lines)
{
    QByteArray text = "[Device0]\r\n Name=x\r\n ID=1\r\n [Hint]\r\n  Count=" + QByteArray::number(lines) + "\r\n";
    for (int i = 0; i < lines; ++i)
        text += "  k=v\r\n";
    return text;
}

QByteArray reversedItems(int items)
{
    QByteArray text = "[Device0]\r\n Name=x\r\n ID=1\r\n [Hint]\r\n  Count=" + QByteArray::number(items) + "\r\n";
    for (int i = items - 1; i >= 0; --i)
        text += "  Item" + QByteArray::number(i) + "=line\r\n";
    return text;
}

QByteArray tokenList(const QByteArray &key, const QByteArray &prefix, int count)
{
    QByteArray text = "[Device0]\r\n Name=x\r\n ID=1\r\n Address=h\r\n " + key + "=";
    for (int i = 0; i < count; ++i)
        text += (i ? ";" : "") + prefix + QByteArray::number(i);
    return text + "\r\n";
}

QByteArray devices(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "[Device" + QByteArray::number(i) + "]\r\n ID=" + QByteArray::number(i) + "\r\n";
    return text;
}

QByteArray states(int count, bool reversed)
{
    QByteArray text = "[Maps\\bench.map]\r\n";
    for (int n = 0; n < count; ++n)
        text += " " + QByteArray::number(reversed ? count - 1 - n : n) + "=1\r\n";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("Maps"))) {
        std::fputs("bench_readers: no scratch folder\n", stderr);
        return 1;
    }
    SetProgramFolder(home.path());
    TFixedClock clock;
    clock.Time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    SetClock(&clock);
    GroupUnit::Groups().Clear();

    struct Case {
        const char *what;
        QByteArray map;
        QByteArray status; // none when empty
    };
    const Case cases[] = {
        {"hint of 20,000 lines that are no items", hintLines(20000), {}},
        {"hint of 40,000 lines that are no items", hintLines(40000), {}},
        {"hint of 80,000 lines that are no items", hintLines(80000), {}},
        {"hint of 80,000 items in reverse order", reversedItems(80000), {}},
        {"Binded of 50,000 IDs", tokenList("Binded", "", 50000), {}},
        {"Addresses of 87,000 tokens", tokenList("Addresses", "a", 87000), {}},
        {"20,000 devices, Status.dat in order", devices(20000), states(20000, false)},
        {"20,000 devices, Status.dat in reverse order", devices(20000), states(20000, true)},
    };
    for (const Case &c : cases) {
        const QString status = home.filePath(QStringLiteral("Status.dat"));
        QFile::remove(status);
        if (!put(home.filePath(QStringLiteral("Maps/bench.map")), c.map) ||
            (!c.status.isEmpty() && !put(status, c.status))) {
            std::fputs("bench_readers: cannot write the generated files\n", stderr);
            return 1;
        }
        MapsUnit::LoadStatus(QStringLiteral("Status.dat"));
        QElapsedTimer timer;
        TMap map;
        timer.start();
        map.Load(QStringLiteral("Maps/bench.map"), true);
        const qint64 ms = timer.elapsed();
        if (map.LoadFailed || map.Devices.Count() == 0) {
            std::fprintf(stderr, "bench_readers: %s did not load\n", c.what);
            return 1;
        }
        std::printf("%-46s %7lld bytes  load: %lld ms\n", c.what, static_cast<long long>(c.map.size()),
                    static_cast<long long>(ms));
    }
    return 0;
}
