#include "SysUnit.h"

#include "FileNames.h"
#include "FmtUnit.h"
#include "Join.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

QMutex g_stateLock;                       // guards the texts below
QString g_programFolder;
QStringList g_args;                       // program arguments, name excluded
bool g_haveArgs = false;
QString g_webSite = Product::DefaultWebSite;

std::atomic<bool> g_started{false};
std::atomic<bool> g_closing{false};

QString cleanFolder(const QString &folder)
{
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString executableFolder()
{
    return cleanFolder(QFileInfo(GetProgramPath()).absolutePath());
}

// The parts of name joined by "/": both separators split, and empty parts
// (doubled or leading separators) vanish.
QString joinedParts(const QString &name)
{
    QString joined;
    joined.reserve(name.size());
    for (const QChar c : name) {
        if (c != QLatin1Char('/') && c != QLatin1Char('\\'))
            joined += c;
        else if (!joined.isEmpty() && !joined.endsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
    }
    if (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    return joined;
}

QStringList splitParts(const QString &name)
{
    return joinedParts(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool endsWithSeparator(const QString &name)
{
    return name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
}

// Files written on other systems may differ from the disk in letter case
// only: a part that does not exist as written takes the entry that matches
// it with case ignored, the first in byte order when several do. Once a part
// matches nothing the rest stays as given (a file about to be created).
QString resolveUnder(const QString &base, const QStringList &parts)
{
    QString path = base;   // ends in "/"
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        const QString exact = path + part;
        QString chosen;
        if (part == QLatin1String(".") || part == QLatin1String("..")
            || QFileInfo::exists(exact)) {
            chosen = part;
        } else {
            // Names alone: Qt's folder listing costs many times more, and a
            // status file names a map that is not there in every section.
            QByteArray best;
            for (const QString &e : FolderNames(path)) {
                if (e.compare(part, Qt::CaseInsensitive) != 0)
                    continue;
                const QByteArray bytes = QFile::encodeName(e);
                if (chosen.isEmpty() || bytes < best) {
                    chosen = e;
                    best = bytes;
                }
            }
            if (chosen.isEmpty()) {
                for (int j = i; j < parts.size(); ++j) {
                    if (j > i)
                        path += QLatin1Char('/');
                    path += parts[j];
                }
                return path;
            }
        }
        path += chosen;
        if (i + 1 < parts.size())
            path += QLatin1Char('/');
    }
    return path;
}

// The relative name under base (which ends in "/"), separators made "/".
QString relativeUnder(const QString &base, const QString &name)
{
    const QString joined = joinedParts(name);
    if (joined.isEmpty())
        return base;
    // The usual case costs one look: a path that exists as written has every
    // folder on the way as written too, so no part needs another spelling.
    QString result = base + joined;
    if (!QFileInfo::exists(result))
        result = resolveUnder(base, joined.split(QLatin1Char('/')));
    if (endsWithSeparator(name))
        result += QLatin1Char('/');
    return result;
}

} // namespace

// Trimming only the blanks could leave a control character at an end, and
// settings files, whose reader trims those, would then hold a name that reads
// back as another.
QString TrimFileName(const QString &name)
{
    const auto trimmed = [](QChar c) { return c.unicode() < 33 || c.isSpace(); };
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && trimmed(name[begin]))
        ++begin;
    while (end > begin && trimmed(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

namespace {

// Position of the last "/", "\" or ":" (-1 when none).
qsizetype lastSeparator(const QString &name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return i;
    }
    return -1;
}

} // namespace

// --- program folder -------------------------------------------------------

QString GetProgramPath()
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!exe.isEmpty())
        return exe;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString ProgramFolder()
{
    {
        QMutexLocker lock(&g_stateLock);
        if (!g_programFolder.isEmpty())
            return g_programFolder;
    }
    // Nobody chose one (a tool or test that skipped InitProgramFolder).
    const QString folder = executableFolder();
    QMutexLocker lock(&g_stateLock);
    if (g_programFolder.isEmpty())
        g_programFolder = folder;
    return g_programFolder;
}

void SetProgramFolder(const QString &folder)
{
    const QString clean = cleanFolder(folder);
    QMutexLocker lock(&g_stateLock);
    g_programFolder = clean;
}

bool ProgramFolderOverridden()
{
    return ProgramFolder() != executableFolder();
}

bool InitProgramFolder(int argc, char **argv, QString *error)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto at = std::find_if(args.cbegin(), args.cend(), [](const QString &a) {
        return CmdLineSwitchName(a).compare(QLatin1String("home"), Qt::CaseInsensitive) == 0;
    });
    if (at == args.cend())
        return InitProgramFolder(args, QString(), error);
    if (at + 1 != args.cend() && !(at + 1)->isEmpty())
        return InitProgramFolder(args, *(at + 1), error);
    // Named but without a value: neither $QUORVEL_HOME nor a guess.
    InitProgramFolder(args, executableFolder(), nullptr);
    if (error)
        *error = QStringLiteral("--home needs a folder");
    return false;
}

bool InitProgramFolder(const QStringList &args, const QString &home, QString *error)
{
    {
        QMutexLocker lock(&g_stateLock);
        g_args = args;
        g_haveArgs = true;
    }
    QString chosen = home.isEmpty() ? qEnvironmentVariable("QUORVEL_HOME") : home;
    QString problem;
    if (!chosen.isEmpty() && !QFileInfo(chosen).isDir()) {
        problem = QStringLiteral("Program folder \"%1\" does not exist").arg(chosen);
        chosen.clear();
    }
    SetProgramFolder(chosen.isEmpty() ? executableFolder() : chosen);
    if (error)
        *error = problem;
    return problem.isEmpty();
}

// --- start / close state --------------------------------------------------

bool IsClosingOrNotStarted()
{
    return g_closing.load() || !g_started.load();
}

bool IsClosing() { return g_closing.load(); }
void SetStarted(bool started) { g_started.store(started); }
void SetClosing(bool closing) { g_closing.store(closing); }

// --- paths ----------------------------------------------------------------

bool IsFTPPath(const QString &name)
{
    return name.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive);
}

bool IsAbsolutePath(const QString &name)
{
    return name.startsWith(QLatin1Char('/'))
        || (name.size() >= 2 && name[1] == QLatin1Char(':'))
        || name.startsWith(QLatin1String("\\\\"));
}

QString ExpandProgramPath(const QString &name)
{
    const QString n = TrimFileName(name);
    if (n.isEmpty() || IsFTPPath(n) || IsAbsolutePath(n))
        return n;
    return relativeUnder(ProgramFolder(), n);
}

QString ExpandProgramDir(const QString &name)
{
    const QString n = TrimFileName(name);
    if (n.isEmpty())
        return ProgramFolder();
    QString dir = (IsFTPPath(n) || IsAbsolutePath(n)) ? n : relativeUnder(ProgramFolder(), n);
    if (!endsWithSeparator(dir))
        dir += IsAbsolutePath(dir) && !dir.startsWith(QLatin1Char('/')) ? QLatin1Char('\\')
                                                                         : QLatin1Char('/');
    return dir;
}

QString ExpandPathIn(const QString &folder, const QString &name)
{
    const QString n = TrimFileName(name);
    if (IsFTPPath(n) || IsAbsolutePath(n))
        return n;
    const QString dir = ExpandProgramDir(folder);
    if (IsFTPPath(dir))
        return dir + joinedParts(n);
    return relativeUnder(dir, n);
}

QString ExpandPathInside(const QString &folder, const QString &name)
{
    const QString n = TrimFileName(name);
    if (n.isEmpty() || IsFTPPath(n) || IsAbsolutePath(n))
        return {};
    const QStringList parts = splitParts(n);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return {};
    const QString dir = ExpandProgramDir(folder);
    if (IsFTPPath(dir) || !dir.startsWith(QLatin1Char('/')))
        return {};
    return relativeUnder(dir, n);
}

QString MakeRelativeToProgramDir(const QString &name)
{
    const QString n = TrimFileName(name);
    const QString folder = ProgramFolder();   // ends in "/": a folder boundary
    if (n.startsWith(folder))
        return n.mid(folder.size());
    return n;
}

QString ExpandFileWithDefaultExt(const QString &name, const QString &extension)
{
    const QString path = ExpandProgramPath(name);
    if (path.isEmpty() || IsFTPPath(path) || QFileInfo::exists(path))
        return path;
    if (ExtractFileName2(path).contains(QLatin1Char('.')) && !path.endsWith(QLatin1Char('.')))
        return path;
    // The completed name is looked up as a name of its own, so that the
    // letter-case fallback also finds "maps/office" as "Maps/Office.map".
    const QString n = TrimFileName(name);
    const QString candidate = ExpandProgramPath(
        n + (n.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + extension);
    return QFileInfo::exists(candidate) ? candidate : path;
}

QString ExtractFileDir2(const QString &name)
{
    const qsizetype at = lastSeparator(name);
    if (at > 0)
        return name.left(at + 1);
    // "/x" lies in the root folder; a leading "\" or ":" gives no folder.
    if (at == 0 && name[0] == QLatin1Char('/'))
        return QStringLiteral("/");
    return {};
}

QString ExtractFileName2(const QString &name)
{
    return name.mid(lastSeparator(name) + 1);
}

QString ExtractNameNoExt(const QString &name)
{
    const QString file = ExtractFileName2(name.trimmed());
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

qint64 GetFileSize64(const QString &name)
{
    const QFileInfo info(name);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

QString DisplayFileName(const QString &name)
{
    if (!IsFTPPath(name))
        return name;
    const qsizetype at = name.indexOf(QLatin1Char('@'), 6);
    if (at < 0)
        return name;
    const qsizetype colon = name.indexOf(QLatin1Char(':'), 6);
    if (colon < 0 || colon > at)
        return name;
    return name.left(colon + 1) + QStringLiteral("***") + name.mid(at);
}

namespace {
QMutex g_tempLock;
QString g_tempFolder;
} // namespace

QString PrivateTempFolder()
{
    // One private folder per process: a fixed name in a shared temporary
    // folder could be planted or read by another user.
    QMutexLocker guard(&g_tempLock);
    if (g_tempFolder.isEmpty()) {
        QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + "/quorvel-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            return {};
        g_tempFolder = QFile::decodeName(tmpl) + QLatin1Char('/');
    }
    return g_tempFolder;
}

void RemovePrivateTempFolder()
{
    QMutexLocker guard(&g_tempLock);
    if (g_tempFolder.isEmpty())
        return;
    QDir(g_tempFolder).removeRecursively();
    g_tempFolder.clear();
}

QString GetReportFileName()
{
    const QString folder = PrivateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Report.htm");
}

// --- save dialog ----------------------------------------------------------

TJoin<void()> CloseMainWindowHandler{"SysUnit::CloseMainWindowHandler", TJoinBy::Window};

bool ExecuteSaveDialog(bool save, const QString &caption, const QString &initialDir,
                       const QString &filter, QString &fileName, bool confirmOverwrite)
{
    // The picker never asks about overwriting itself: the question below does,
    // so that it follows our own box conventions.
    const bool chosen = save ? UiHost().PickSaveFile(caption, initialDir, filter, fileName)
                             : UiHost().PickOpenFile(caption, initialDir, filter, fileName);
    if (IsClosing()) {
        if (const auto close = CloseMainWindowHandler.Function())
            close();
        return false;
    }
    if (!chosen)
        return false;
    if (save && confirmOverwrite && QFileInfo::exists(fileName)) {
        return AskYesNo(Fmt(Msg(QStringLiteral("Rewrite")), DisplayFileName(fileName)));
    }
    return true;
}

bool BrowseForFolder(const QString &caption, QString &folder)
{
    QString chosen = QFileInfo(folder).isDir() ? folder : QString();
    if (!UiHost().PickFolder(caption, chosen) || chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool BrowseForComputer(const QString &caption, QString &name)
{
    QString value = name;
    if (!UiHost().InputQuery(caption, QStringLiteral("Computer name"), value)
        || value.trimmed().isEmpty())
        return false;
    name = value.trimmed();
    return true;
}

// --- command line ---------------------------------------------------------

QString CmdLineSwitchName(const QString &arg)
{
    if (arg.startsWith(QLatin1String("--")))
        return arg.mid(2);
    if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('/')))
        return arg.mid(1);
    return {};
}

bool HasCmdLineSwitch(const QString &name, const QStringList &args)
{
    for (const QString &a : args) {
        const QString s = CmdLineSwitchName(a);
        if (!s.isEmpty() && s.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool HasCmdLineSwitch(const QString &name)
{
    QStringList args;
    {
        QMutexLocker lock(&g_stateLock);
        if (g_haveArgs)
            args = g_args;
    }
    if (args.isEmpty() && QCoreApplication::instance())
        args = QCoreApplication::arguments().mid(1);
    return HasCmdLineSwitch(name, args);
}

bool HasShowSwitch()
{
    return HasCmdLineSwitch(QStringLiteral("show"));
}

// --- product and system texts ---------------------------------------------

QString GetProductNameVersion()
{
    return Product::Name + QLatin1Char(' ') + Product::Version;
}

QString WebSite()
{
    QMutexLocker lock(&g_stateLock);
    return g_webSite;
}

void SetWebSite(const QString &url)
{
    QMutexLocker lock(&g_stateLock);
    g_webSite = url;
}

QString GetDownloadURL()
{
    QString base = WebSite();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + Product::ShortName.toLower() + QStringLiteral("/download.htm");
}

QString GetUpdateFileName()
{
    // The update kit keeps the name its download page has always offered.
    static const QString kitExtension = QStringLiteral(".exe");
    QString version = Product::Version;
    version.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString result = Product::ShortName + QLatin1Char('_') + version + kitExtension;
    result.replace(QLatin1Char('/'), QLatin1Char('_'));
    result.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return result;
}

QString RemoveInventoryLines(const QString &text)
{
    // Lines keep their own ends (CR LF or LF) so the text's form survives.
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        end = end < 0 ? text.size() : end + 1;
        lines << text.mid(start, end - start);
        start = end;
    }
    QStringList kept;
    for (const QString &line : lines) {
        if (!line.contains(QLatin1String("nventory"))) {
            kept << line;
            continue;
        }
        if (kept.isEmpty())
            continue;
        QString &prev = kept.last();
        qsizetype body = prev.size();
        while (body > 0 && (prev[body - 1] == QLatin1Char('\n') || prev[body - 1] == QLatin1Char('\r')))
            --body;
        if (body > 0 && (prev[body - 1] == QLatin1Char(',') || prev[body - 1] == QLatin1Char(';')))
            prev[body - 1] = QLatin1Char('.');
    }
    return kept.join(QString());
}

QString GetCurrentUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd *result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result
        && result->pw_name && *result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    return QStringLiteral("Anonymous");
}

namespace {

// A value of an os-release line: quoted with " or ' (backslash escapes in
// double quotes), or bare.
QString osReleaseValue(QString v)
{
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front()) {
        const QChar quote = v.front();
        v = v.mid(1, v.size() - 2);
        if (quote == QLatin1Char('"')) {
            QString out;
            for (qsizetype i = 0; i < v.size(); ++i) {
                if (v[i] == QLatin1Char('\\') && i + 1 < v.size())
                    ++i;
                out += v[i];
            }
            v = out;
        }
    }
    return v;
}

} // namespace

void GetWindowsVersion(QString &product, QString &version, QString &servicePack,
                       const QString &root)
{
    product.clear();
    const QString base = cleanFolder(root.isEmpty() ? QStringLiteral("/") : root);
    for (const char *rel : {"etc/os-release", "usr/lib/os-release"}) {
        QFile f(base + QLatin1String(rel));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("PRETTY_NAME="))) {
                product = osReleaseValue(line.mid(12));
                break;
            }
        }
        break;   // the first file present decides, as the os-release rules say
    }
    if (product.isEmpty())
        product = QStringLiteral("Linux");
    utsname u{};
    version = ::uname(&u) == 0 ? QString::fromLocal8Bit(u.release) : QString();
    servicePack.clear();
}

bool IsWinNT()
{
    return true;
}

bool SaveBytesAtomically(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
