#pragma once
// What every fuzz target shares: a Qt application object as the program has
// one, a private program folder for readers that only take files, and the
// check that a second save equals the first.
#include "GuardedBytes.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <utility>
#include <vector>

namespace fuzz {

// Where the private folder goes: QUORVEL_FUZZ_TMP, which scripts/fuzz makes
// in memory (the program's atomic saves would wait for the disk on every
// input otherwise) and removes afterwards, since a run that ends at its time
// limit or on a finding skips the clean-up here; else the temporary folder.
inline QString TempBase()
{
    const QString given = qEnvironmentVariable("QUORVEL_FUZZ_TMP");
    return given.isEmpty() ? QDir::tempPath() : given;
}

// Called once from LLVMFuzzerInitialize. The program folder is a fresh
// private folder (0700) that is removed at exit; files a target writes stay
// inside it.
inline QString Init()
{
    static int argc = 1;
    static char name[] = "quorvel-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir home(TempBase() + QStringLiteral("/quorvel-fuzz-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "fuzz: no private temporary folder: %s\n", qPrintable(home.errorString()));
        std::abort();
    }
    SetProgramFolder(home.path());
    QDir(home.path()).mkpath(QStringLiteral("Maps"));
    // The messages' table, as the program makes it at start: without it
    // every message is looked for through the whole built-in list.
    LanguageUnit::Init();
    return home.path();
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Runs reader on the input as received bytes are held: once with an
// unreadable page right before the first byte, once right after the last.
template <class Reader>
void AsReceived(const uint8_t *data, size_t size, Reader reader)
{
    testutil::TGuardedBytes::AtBothEdges(reinterpret_cast<const char *>(data), qsizetype(size), reader);
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // Read whole in one go: no buffer of Qt's in between.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "fuzz: cannot read %s\n", qPrintable(path));
        std::abort();
    }
    return f.readAll();
}

// Shows where two saves part, with a few lines of context, then aborts so
// that libFuzzer keeps the input as a crash.
[[noreturn]] inline void Unstable(const char *what, const QByteArray &once, const QByteArray &twice)
{
    const QList<QByteArray> a = once.split('\n');
    const QList<QByteArray> b = twice.split('\n');
    qsizetype line = 0;
    while (line < a.size() && line < b.size() && a[line] == b[line])
        ++line;
    std::fprintf(stderr, "\n== %s: the second save differs from the first at line %lld ==\n", what,
                 static_cast<long long>(line + 1));
    const QByteArray keep(" =[];,.:/\\~<>#|-()'\"");
    for (const auto &[name, lines] : {std::pair{"first ", &a}, std::pair{"second", &b}}) {
        for (qsizetype i = qMax<qsizetype>(0, line - 2); i < qMin(lines->size(), line + 3); ++i)
            std::fprintf(stderr, "%s: %s\n", name, (*lines)[i].toPercentEncoding(keep).constData());
    }
    std::abort();
}

// A finding that is known and being fixed elsewhere does not fail the run,
// so that the runs go on looking for new ones; it is named once in the log.
// QUORVEL_FUZZ_STRICT=1 makes known findings fail as well, to check a fix.
inline bool Strict()
{
    static const bool strict = qEnvironmentVariableIntValue("QUORVEL_FUZZ_STRICT") != 0;
    return strict;
}

inline bool Known(const char *finding)
{
    if (Strict())
        return false;
    static QStringList named;
    if (!named.contains(QLatin1String(finding))) {
        named.append(QLatin1String(finding));
        std::fprintf(stderr, "known finding seen: %s\n", finding);
    }
    return true;
}

inline void ExpectStable(const char *what, const QByteArray &once, const QByteArray &twice)
{
    if (once != twice)
        Unstable(what, once, twice);
}

// Saves already read back and found the same. Read back again they would
// give the same bytes once more, and most mutations of an input save the
// same as an earlier one, so the second round is only done for a save not
// seen before. Kept as two 64-bit hashes in a table made once: an input
// that allocates more than it frees is run again by libFuzzer to look for a
// leak, so remembering a save must not allocate. Two saves with the same
// pair of hashes would skip one check, no more. Forgotten as a whole when
// the table fills up.
class TCheckedSaves {
public:
    // True the first time these bytes are seen (since the last forgetting).
    bool IsNew(const QByteArray &saved)
    {
        if (slots_.empty())
            slots_.assign(kSlots, TSlot{});
        const TSlot key{qHash(saved, size_t(0x243f6a8885a308d3ull)), qHash(saved, size_t(0x13198a2e03707344ull)) | 1};
        size_t at = key.second & (kSlots - 1);
        for (; slots_[at].second != 0; at = (at + 1) & (kSlots - 1)) {
            if (slots_[at] == key)
                return false;
        }
        if (++used_ > kSlots / 2) {
            std::fill(slots_.begin(), slots_.end(), TSlot{});
            used_ = 1;
            at = key.second & (kSlots - 1);
        }
        slots_[at] = key;
        return true;
    }

private:
    using TSlot = std::pair<size_t, size_t>;
    static constexpr size_t kSlots = size_t(1) << 18;
    std::vector<TSlot> slots_;
    size_t used_ = 0;
};

// Reads the input with reader (the reader's own text of it, empty when it
// refused the input) and, for a text not seen before, reads that text again:
// the second text must equal the first, or a file would change at every
// save. filter takes out what differs on every save by design; known names
// a difference that is known and not mended yet (see Known). Each target
// reads one kind of file, so the saves checked are kept here for the run.
template <class Reader, class Filter>
void ExpectRoundTrip(const char *what, Reader reader, const QByteArray &input, Filter filter,
                     const char *known = nullptr)
{
    static TCheckedSaves checked;
    const QString once = reader(input);
    if (once.isEmpty())
        return;
    const QByteArray saved = once.toUtf8();
    if (!checked.IsNew(saved))
        return;
    const QByteArray first = filter(once);
    const QByteArray second = filter(reader(saved));
    if (first != second && known && Known(known))
        return;
    ExpectStable(what, first, second);
}

template <class Reader>
void ExpectRoundTrip(const char *what, Reader reader, const QByteArray &input)
{
    ExpectRoundTrip(what, reader, input, [](const QString &text) { return text.toUtf8(); });
}

inline QByteArray JoinLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines) {
        out += l.toUtf8();
        out += '\n';
    }
    return out;
}

} // namespace fuzz
