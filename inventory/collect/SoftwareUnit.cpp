/*
 * Builds a software list from what lies under root: dpkg's status database, apt's extended_states
 * and the .desktop files of menus and desktops. ParseDpkgStatus and ParseAutoInstalled both rest
 * on forEachParagraph. CollectSoftware first appends the installed packages not marked automatic,
 * then passes every .desktop file it is handed to visit, which keeps the shown applications as
 * TShortcut values with the names their program file may have. The union of those names goes
 * through owners in one pass over dpkg's file lists. Each shortcut then borrows version and maker
 * from its owning package, is merged by AddSoftware, and is appended unless already covered by a
 * listed package.
 */
#include "SoftwareUnit.h"

#include "SysFilesUnit.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <map>

#include <sys/stat.h>

using namespace SysFilesUnit;

namespace {

// dpkg's database of a computer with every package of the archive is far
// below this.
constexpr qint64 kMaxDatabaseBytes = 64 * 1024 * 1024;
// Caps on one package's file list, on one .desktop file, and on how many .desktop files are
// visited in all.
constexpr qint64 kMaxFileListBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxDesktopFileBytes = 64 * 1024;
constexpr int kMaxDesktopFiles = 10000;

// Where programs named without a folder are looked for: the search path a
// job started by cron or systemd has, the same for every user.
const char *const g_path[] = {"usr/local/sbin", "usr/local/bin", "usr/sbin", "usr/bin", "sbin", "bin"};

// Calls fields for each paragraph of a Debian control text (paragraphs
// parted by empty lines, "Field: value" lines, continuation lines indented)
// with the wanted fields' values; field names in any letter case.
void forEachParagraph(const QByteArray &text, const QStringList &wanted,
                      const std::function<void(const QHash<QString, QString> &)> &fields)
{
    // current gathers the wanted fields of the paragraph being read; any is set once the paragraph
    // has a non-blank line, so runs of blank lines never call fields with an empty paragraph.
    QHash<QString, QString> current;
    bool any = false;
    const auto flush = [&] {
        if (any)
            fields(current);
        current.clear();
        any = false;
    };
    for (const QByteArray &raw : text.split('\n')) {
        // Lines ending in CR are taken without it, so texts with CRLF endings parse the same.
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        any = true;
        // A continuation line keeps the paragraph alive but adds nothing: only the first line of a
        // field's value is kept.
        if (line.startsWith(' ') || line.startsWith('\t'))
            continue;
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with nothing before it, name no field.
        if (colon <= 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        for (const QString &w : wanted) {
            // The value is stored under the wanted spelling, so "package: x" is found as
            // "Package". A field repeated within a paragraph keeps its first value.
            if (name.compare(w, Qt::CaseInsensitive) == 0 && !current.contains(w))
                current.insert(w, QString::fromUtf8(line.mid(colon + 1)).trimmed());
        }
    }
    // The last paragraph has no blank line after it when the text does not end in one.
    flush();
}

// "Kim Lee <kim@example.org>" as "Kim Lee".
QString withoutMail(const QString &maintainer)
{
    // The name is captured lazily, so blanks before the bracket are dropped; a text with no
    // trailing "<...>" is returned whole.
    static const QRegularExpression mail(QStringLiteral("^(.*?)\\s*<[^<>]*>\\s*$"));
    const QRegularExpressionMatch m = mail.match(maintainer);
    return m.hasMatch() ? m.captured(1) : maintainer;
}

// The other name of a file of a merged /usr ("/usr/bin/x" and "/bin/x"):
// packages may list either.
QString mergedUsrTwin(const QString &path)
{
    // "/usr/sbin/x" gives "/sbin/x" and "/lib64/x" gives "/usr/lib64/x"; any other folder, such as
    // "/opt/x", has no twin and gives an empty text.
    for (const char *dir : {"/bin/", "/sbin/", "/lib/", "/lib64/"}) {
        const QString d = QLatin1String(dir);
        if (path.startsWith(QStringLiteral("/usr") + d))
            return path.mid(4);
        if (path.startsWith(d))
            return QStringLiteral("/usr") + path;
    }
    return {};
}

// A program named in a .desktop file: the names it may be listed under in
// dpkg's file lists, empty when it is no executable file under root.
QStringList programFiles(const QString &root, const QString &program)
{
    QStringList tries;
    // An absolute program is tried as written. A bare name is tried in each g_path folder in
    // order, as a shell would. A relative name with a slash gives no tries and so an empty result.
    if (program.startsWith(QLatin1Char('/'))) {
        tries << program;
    } else if (!program.contains(QLatin1Char('/'))) {
        for (const char *dir : g_path)
            tries << QLatin1Char('/') + QLatin1String(dir) + QLatin1Char('/') + program;
    }
    // Names under root as the computer itself sees them.
    const QString base = QDir::cleanPath(RootPath(root, QString()));
    // skip is the length of root's own prefix, so that resolved.mid(skip) is the name as the
    // computer sees it. With root "/" nothing is cut.
    const qsizetype skip = base == QLatin1String("/") ? 0 : base.size();
    for (const QString &path : tries) {
        // Alternatives and merged-/usr links are followed, without ever
        // leaving root.
        const QString resolved = ResolveInside(root, RootPath(root, path), QString());
        // stat follows links. The target must be a regular file with at least one execute bit,
        // otherwise the next folder is tried.
        struct stat st {};
        if (resolved.isEmpty() || ::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || !(st.st_mode & 0111))
            continue;
        // The name as written and as resolved, each with its merged-/usr twin. The loop runs over
        // a copy because names grows inside it. The first folder holding the program decides.
        QStringList names{path, resolved.mid(skip)};
        for (const QString &n : QStringList(names)) {
            const QString twin = mergedUsrTwin(n);
            if (!twin.isEmpty())
                names << twin;
        }
        names.removeDuplicates();
        return names;
    }
    return {};
}

// The package each of the files belongs to, from dpkg's file lists.
QHash<QString, QString> owners(const QString &root, const QSet<QString> &files)
{
    QHash<QString, QString> found;
    // With no files to look for, the dpkg lists are not read at all.
    if (files.isEmpty())
        return found;
    const QString info = RootPath(root, QStringLiteral("var/lib/dpkg/info/"));
    // Lists are read in sorted order, and a file already found is not overwritten, so a file
    // listed by two packages belongs to the one whose list name sorts first.
    for (const QString &entry : SortedEntries(info)) {
        if (!entry.endsWith(QLatin1String(".list")))
            continue;
        // "name.list" or "name:arch.list".
        const QString package = entry.chopped(5).section(QLatin1Char(':'), 0, 0);
        const QByteArray list = ReadHead(info + entry, kMaxFileListBytes);
        for (const QByteArray &line : list.split('\n')) {
            const QString file = QString::fromUtf8(line);
            if (files.contains(file) && !found.contains(file))
                found.insert(file, package);
        }
        // Reading stops once every file has an owner.
        if (found.size() == files.size())
            break;
    }
    return found;
}

// FileName is the cleaned .desktop file name, Name the entry's Name, Files the candidate names
// from programFiles.
struct TShortcut {
    QString FileName;
    QString Name;
    QStringList Files;
};

} // namespace

namespace SoftwareUnit {

std::vector<TSoftwareRecord> ParseDpkgStatus(const QByteArray &text)
{
    std::vector<TSoftwareRecord> list;
    QSet<QString> names;
    const QStringList wanted{QStringLiteral("Package"), QStringLiteral("Status"), QStringLiteral("Version"),
                             QStringLiteral("Maintainer"), QStringLiteral("Homepage")};
    forEachParagraph(text, wanted, [&](const QHash<QString, QString> &f) {
        // A Status such as "install ok installed" has "installed" as its third word. Any other
        // state, or a Status of fewer than three words, drops the paragraph.
        const QStringList status = f.value(QStringLiteral("Status")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString name = CleanName(f.value(QStringLiteral("Package")));
        // Architecture twins of one package are one program.
        if (status.size() < 3 || status[2] != QLatin1String("installed") || name.isEmpty() || names.contains(name)
            || list.size() >= size_t(MaxSoftware))
            return;
        // names holds every accepted name, so a package listed again for another architecture is
        // skipped.
        names.insert(name);
        list.push_back({name, CleanName(f.value(QStringLiteral("Version"))),
                        CleanName(withoutMail(f.value(QStringLiteral("Maintainer")))),
                        CleanName(f.value(QStringLiteral("Homepage")))});
    });
    return list;
}

QSet<QString> ParseAutoInstalled(const QByteArray &text)
{
    QSet<QString> names;
    forEachParagraph(text, {QStringLiteral("Package"), QStringLiteral("Auto-Installed")},
                     [&names](const QHash<QString, QString> &f) {
                         // Only the exact value "1" counts. Architecture is not read, so a name
                         // marked on any architecture counts for all. Names are cleaned like
                         // ParseDpkgStatus's so the two compare.
                         if (f.value(QStringLiteral("Auto-Installed")) == QLatin1String("1"))
                             names.insert(CleanName(f.value(QStringLiteral("Package"))));
                     });
    return names;
}

bool ParseDesktopEntry(const QByteArray &bytes, QString &name, QString &program)
{
    name.clear();
    program.clear();
    QHash<QString, QString> entry;
    bool inEntry = false;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header, such as a desktop action, ends the entry; keys are read only
            // inside [Desktop Entry].
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first value of a key wins. Translated keys such as "Name[fr]" are distinct keys, so
        // Name stays the untranslated one.
        if (!entry.contains(key))
            entry.insert(key, line.mid(eq + 1).trimmed());
    }
    if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")
        || entry.value(QStringLiteral("NoDisplay")) == QLatin1String("true")
        || entry.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    const QString exec = entry.value(QStringLiteral("Exec"));
    // "\"/opt/My App/run\" %U" gives "/opt/My App/run". An empty or unclosed quote gives an empty
    // program and so false. Unquoted, "env A=1 app" gives "env".
    if (exec.startsWith(QLatin1Char('"'))) {
        const qsizetype end = exec.indexOf(QLatin1Char('"'), 1);
        program = end > 1 ? exec.mid(1, end - 1) : QString();
    } else {
        program = exec.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    name = CleanName(entry.value(QStringLiteral("Name")));
    return !name.isEmpty() && !program.isEmpty();
}

void AddSoftware(std::vector<TSoftwareRecord> &list, const TSoftwareRecord &record)
{
    // Names compare in upper case. With "GIMP 2" listed, "gimp" is dropped; "GIMP 2" replaces a
    // listed "gimp". Only the first matching record is touched, and an empty name matches any
    // listed record.
    const QString name = record.Name.toUpper();
    for (TSoftwareRecord &listed : list) {
        const QString other = listed.Name.toUpper();
        if (other.startsWith(name))
            return;
        if (name.startsWith(other)) {
            listed = record;
            return;
        }
    }
    list.push_back(record);
}

void CollectSoftware(std::vector<TSoftwareRecord> &software, bool packages, bool startMenu, bool desktop,
                     const QString &root)
{
    // Parsed even without packages, because shortcuts take their version and maker from it.
    const std::vector<TSoftwareRecord> installed =
        ParseDpkgStatus(ReadHead(RootPath(root, QStringLiteral("var/lib/dpkg/status")), kMaxDatabaseBytes));
    // Lower-case names of the packages this call appends; empty when packages is false, and then
    // no program is left out for a package.
    QSet<QString> listed;
    if (packages) {
        const QSet<QString> automatic =
            ParseAutoInstalled(ReadHead(RootPath(root, QStringLiteral("var/lib/apt/extended_states")), kMaxDatabaseBytes));
        for (const TSoftwareRecord &r : installed) {
            // Automatically installed packages are left out; so is everything once MaxSoftware
            // records are listed.
            if (automatic.contains(r.Name) || software.size() >= size_t(MaxSoftware))
                continue;
            software.push_back(r);
            listed.insert(r.Name.toLower());
        }
    }
    if (!startMenu && !desktop)
        return;

    std::vector<TShortcut> shortcuts;
    QSet<QString> seen;
    int filesLeft = kMaxDesktopFiles;
    const auto visit = [&](const QString &fileName, const QByteArray &bytes) {
        // filesLeft is also handed to ReadTreeFiles and counts every file visited, duplicates
        // included.
        --filesLeft;
        // File names compare in lower case and the first one seen wins. System menus are read
        // before users' folders, so a user's copy of a system file is ignored.
        if (seen.contains(fileName.toLower()))
            return;
        seen.insert(fileName.toLower());
        TShortcut s;
        QString program;
        // Entries whose name contains "windows" in any case are skipped, as are those
        // ParseDesktopEntry rejects.
        if (!ParseDesktopEntry(bytes, s.Name, program) || s.Name.contains(QLatin1String("windows"), Qt::CaseInsensitive))
            return;
        s.Files = programFiles(root, program);
        if (s.Files.isEmpty())
            return;
        s.FileName = CleanName(fileName);
        shortcuts.push_back(s);
    };
    const QString suffix = QStringLiteral(".desktop");
    const QStringList users = SortedEntries(RootPath(root, QStringLiteral("home")));
    const QString home = RootPath(root, QStringLiteral("home"));
    if (startMenu) {
        for (const char *system : {"usr/share/applications", "usr/local/share/applications"})
            ReadTreeFiles(RootPath(root, QLatin1String(system)), {}, suffix, true, kMaxDesktopFileBytes,
                          filesLeft, visit);
        for (const QString &user : users)
            ReadTreeFiles(home, {user, QStringLiteral(".local"), QStringLiteral("share"), QStringLiteral("applications")},
                          suffix, true, kMaxDesktopFileBytes, filesLeft, visit);
    }
    if (desktop) {
        for (const QString &user : users)
            ReadTreeFiles(home, {user, QStringLiteral("Desktop")}, suffix, false, kMaxDesktopFileBytes, filesLeft,
                          visit);
    }

    // All shortcuts' candidate names are gathered so that dpkg's file lists are read once, not
    // once per shortcut.
    QSet<QString> files;
    for (const TShortcut &s : shortcuts) {
        for (const QString &f : s.Files)
            files.insert(f);
    }
    const QHash<QString, QString> ownerOf = owners(root, files);
    // Points into installed, which stays unchanged from here on, so the pointers stay valid.
    std::map<QString, const TSoftwareRecord *> packageOf;
    for (const TSoftwareRecord &r : installed)
        packageOf.emplace(r.Name, &r);

    std::vector<TSoftwareRecord> programs;
    QHash<QString, QString> programPackage;
    for (const TShortcut &s : shortcuts) {
        QString package;
        // The owner of the first candidate name that has one. It stays empty when none has, and
        // then matches no package because installed names are never empty.
        for (const QString &f : s.Files) {
            package = ownerOf.value(f);
            if (!package.isEmpty())
                break;
        }
        // HomePage holds the .desktop file name; it is the key into programPackage in the last
        // loop.
        TSoftwareRecord r{s.Name, {}, {}, s.FileName};
        const auto it = packageOf.find(package);
        if (it != packageOf.end()) {
            r.Version = it->second->Version;
            r.Developer = it->second->Developer;
        }
        // Keyed by file name because AddSoftware may replace or drop records; the surviving
        // record's HomePage finds its package again.
        programPackage.insert(s.FileName, package);
        AddSoftware(programs, r);
    }
    for (const TSoftwareRecord &r : programs) {
        const QString package = programPackage.value(r.HomePage);
        // Left out when its package was listed above, or when its name equals a listed package
        // name in any case.
        if ((!package.isEmpty() && listed.contains(package.toLower())) || listed.contains(r.Name.toLower())
            || software.size() >= size_t(MaxSoftware))
            continue;
        software.push_back(r);
    }
}

} // namespace SoftwareUnit
