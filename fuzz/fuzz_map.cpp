// Map files: loaded as the program opens a map from its program folder
// (device types and default appearance from a fresh install's settings) and
// saved under another name; the saved file loaded and saved again must give
// the same bytes.
#include "ClockUnit.h"
#include "Config.h"
#include "FuzzCommon.h"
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fuzz::Init();
    // Every map starts as this name: when it exists the name is taken as it
    // is, where a missing one is looked for in every case by listing the
    // folder, on every input.
    fuzz::WriteFile(g_folder + QStringLiteral("/Maps/Default.map"), QByteArray());
    // The saved modification time is the clock's; label sizes come from
    // fixed metrics rather than the fonts of this machine.
    static TFixedClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)));
    SetClock(&clock);
    static TFixedTextMeasurer measurer(6, 13);
    MapHooks::SetTextMeasurer(&measurer);
    Config::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteFile(g_folder + QStringLiteral("/Maps/in.map"), fuzz::Bytes(data, size));
    const QByteArray once = LoadAndSave("in.map", "once.map");
    static fuzz::TCheckedSaves checked;
    if (!checked.IsNew(once))
        return 0;
    const QByteArray twice = LoadAndSave("once.map", "twice.map");
    if (once != twice)
        fuzz::Unstable("map file", once, twice);
    return 0;
}
