// "Status.dat": read as at start-up with some maps open, their devices'
// states read and remembered again, and the file written as at shutdown.
// The open maps are those the input names, every other one (so that the
// sections of closed maps are kept too), under the name each map would give
// itself. A second start with the same maps open, from the written file,
// must write the same bytes.
#include "FuzzCommon.h"
#include "MapsUnit.h"
#include "MyStrUnit.h"
#include "StatusUnit.h"

#include <set>
#include <utility>
#include <vector>

namespace {

QString g_folder;

QString Path(const char *name) { return g_folder + QLatin1Char('/') + QLatin1String(name); }

// The maps open in both runs, from the sections of the input.
QStringList OpenMaps(const QString &path)
{
    TLastStatus status(path);
    if (!status.Load())
        std::abort();
    QStringList all;
    for (const auto &section : status.File().Sections()) {
        const QString name = MapsUnit::MapFileName(section->Name);
        if (!all.contains(name))
            all.append(name);
        // Expanding trims blanks and control characters alike, so that it
        // leaves neither at an end of a name.
        const QString expanded = ExpandProgramPath(section->Name);
        if (TrimCtl(expanded) != expanded) {
            std::fprintf(stderr, "\n== expanding a name leaves a blank or control character at an end ==\n");
            std::abort();
        }
    }
    QStringList open;
    for (qsizetype m = 0; m < all.size(); m += 2)
        open.append(all[m]);
    return open;
}

// One run: reads from, loads the open maps' states, writes to.
QByteArray LoadAndSave(const QString &from, const QString &to, const QStringList &maps)
{
    TLastStatus status(from);
    if (!status.Load())
        std::abort();
    std::vector<std::vector<std::pair<int, int>>> states; // per map: device ID, code
    for (const QString &name : maps) {
        states.emplace_back();
        if (!status.OpenMapSection(name))
            continue;
        // The section's keys stand for the map's devices, in file order.
        std::set<int> seen;
        const auto &entries = status.File().Current->Entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            bool ok = false;
            const int id = entries[i].Key.toInt(&ok);
            if (ok && id >= 0 && seen.insert(id).second)
                states.back().emplace_back(id, status.Get(id, int(i)));
        }
    }
    for (qsizetype m = 0; m < maps.size(); ++m) {
        status.BeginMapSection(maps[m]);
        for (const auto &[id, code] : states[size_t(m)])
            status.Remember(id, code == 1 || code == 3, code >= 3);
    }
    status.File().FileName = to;
    if (!status.Save())
        std::abort();
    return fuzz::ReadFile(to);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteFile(Path("Status.dat"), fuzz::Bytes(data, size));
    const QStringList maps = OpenMaps(Path("Status.dat"));
    const QByteArray once = LoadAndSave(Path("Status.dat"), Path("Status.once"), maps);
    const QByteArray twice = LoadAndSave(Path("Status.once"), Path("Status.twice"), maps);
    if (once != twice)
        fuzz::Unstable("Status.dat", once, twice);
    return 0;
}
