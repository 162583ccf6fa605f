// Language files, both ways the program reads them: loaded over the table
// (whose message block is then written out, read and loaded again), and
// brought up to date against the built-in catalogue as "/updatelng" does
// (read, upgraded, written), twice. Each second result must equal the first.
#include "FuzzCommon.h"
#include "LanguageUnit.h"

namespace {

QString g_folder;

QString Path(const char *name) { return g_folder + QLatin1Char('/') + QLatin1String(name); }

// Loads the file over a fresh table and gives its message block as written.
QStringList LoadAndFill(const QString &path)
{
    QStringList lines;
    if (!LanguageUnit::ReadLines(path, lines))
        std::abort();
    TStrHolder table;
    table.LoadLines(lines);
    QStringList written;
    table.Fill(written);
    return written;
}

QStringList &Fresh()
{
    static QStringList lines = [] {
        QStringList l;
        TStrHolder().Fill(l);
        return l;
    }();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fuzz::Init();
    Fresh();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);

    fuzz::WriteFile(Path("in.lng"), input);
    const QStringList once = LoadAndFill(Path("in.lng"));
    if (!LanguageUnit::WriteLines(Path("once.lng"), once))
        std::abort();
    fuzz::ExpectStable("language table", fuzz::JoinLines(once), fuzz::JoinLines(LoadAndFill(Path("once.lng"))));

    int removed = 0, added = 0;
    fuzz::WriteFile(Path("up.lng"), input);
    if (!LanguageUnit::UpdateLanguageFile(Path("up.lng"), Fresh(), removed, added))
        std::abort();
    const QByteArray upgraded = fuzz::ReadFile(Path("up.lng"));
    if (!LanguageUnit::UpdateLanguageFile(Path("up.lng"), Fresh(), removed, added))
        std::abort();
    fuzz::ExpectStable("language file upgrade", upgraded, fuzz::ReadFile(Path("up.lng")));
    return 0;
}
