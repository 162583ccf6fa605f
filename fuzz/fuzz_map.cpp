// Map files: loaded as the program opens a map from its program folder
// (device types and default appearance from a fresh install's settings) and
// saved under another name; the saved file loaded and saved again must give
// the same bytes.
#include "ClockUnit.h"
#include "Config.h"
#include "FuzzCommon.h"
#include "LanguageUnit.h"
#include "MainWindowHooks.h"
#include "MapsUnit.h"

namespace {

QString g_folder;

// Loads Maps/<from> and saves it as Maps/<to>; the bytes written.
QByteArray LoadAndSave(const char *from, const char *to)
{
    TMap map;
    map.Load(QStringLiteral("Maps\\") + QLatin1String(from), false);
    if (map.LoadFailed || !map.SaveAs(QStringLiteral("Maps\\") + QLatin1String(to))) {
        std::fprintf(stderr, "map: %s could not be read or saved: %s\n", from, qPrintable(map.LastError));
        std::abort();
    }
    return fuzz::ReadFile(g_folder + QStringLiteral("/Maps/") + QLatin1String(to));
}

// Known: an "Addresses=" item of nothing but control characters (as
// "Addresses=<U+0001>;") is kept when loading but written empty, so the
// second save leaves it out, with its "AddressesPos=" place, and the two
// keys altogether when no other item is left.
bool KnownEmptyAddresses(const QByteArray &once, const QByteArray &twice)
{
    const QByteArray key = " Addresses=";
    const QByteArray posKey = " AddressesPos=";
    QList<QByteArray> lines = once.split('\n');
    bool dropped = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(key) || !lines[i].endsWith('\r'))
            continue;
        const QList<QByteArray> items = lines[i].mid(key.size()).chopped(1).split(';');
        const bool hasPos = i + 1 < lines.size() && lines[i + 1].startsWith(posKey) && lines[i + 1].endsWith("]\r");
        // "[x;y][x;y]\r": each place up to its "]".
        const QList<QByteArray> places =
            hasPos ? lines[i + 1].mid(posKey.size()).chopped(2).split(']') : QList<QByteArray>();
        QList<QByteArray> keptItems, keptPlaces;
        for (qsizetype n = 0; n < items.size(); ++n) {
            if (items[n].trimmed().isEmpty())
                continue;
            keptItems.append(items[n].trimmed());
            if (n < places.size())
                keptPlaces.append(places[n] + ']');
        }
        if (keptItems.size() == items.size())
            continue;
        dropped = true;
        if (keptItems.isEmpty()) {
            lines.remove(i, hasPos ? 2 : 1);
            --i;
            continue;
        }
        lines[i] = key + keptItems.join("; ") + '\r';
        if (hasPos)
            lines[i + 1] = posKey + keptPlaces.join() + '\r';
    }
    return dropped && lines.join('\n') == twice
        && fuzz::Known("an Addresses= item of only control characters is dropped by the second save");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fuzz::Init();
    // The saved modification time is the clock's; label sizes come from
    // fixed metrics rather than the fonts of this machine.
    static TFixedClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)));
    SetClock(&clock);
    static TFixedTextMeasurer measurer(6, 13);
    MapHooks::SetTextMeasurer(&measurer);
    LanguageUnit::Init();
    Config::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteFile(g_folder + QStringLiteral("/Maps/in.map"), fuzz::Bytes(data, size));
    const QByteArray once = LoadAndSave("in.map", "once.map");
    const QByteArray twice = LoadAndSave("once.map", "twice.map");
    if (once != twice && !KnownEmptyAddresses(once, twice))
        fuzz::Unstable("map file", once, twice);
    return 0;
}
