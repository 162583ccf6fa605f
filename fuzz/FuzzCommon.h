#pragma once
// What every fuzz target shares: a Qt application object as the program has
// one, a private program folder for readers that only take files, and the
// check that a second save equals the first.
#include "SysUnit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <utility>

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
    return home.path();
}

inline QByteArray Bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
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
// seen before. Bounded: forgotten as a whole past a size.
class TCheckedSaves {
public:
    // True the first time these bytes are seen (since the last forgetting).
    bool IsNew(const QByteArray &saved)
    {
        if (seen_.contains(saved))
            return false;
        if (bytes_ + saved.size() > kLimit) {
            seen_.clear();
            bytes_ = 0;
        }
        seen_.insert(saved);
        bytes_ += saved.size();
        return true;
    }

private:
    static constexpr qsizetype kLimit = 64 * 1024 * 1024;
    QSet<QByteArray> seen_;
    qsizetype bytes_ = 0;
};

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
