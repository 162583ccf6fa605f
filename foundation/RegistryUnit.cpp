/*
 * Implements a per-user key-value store and the login autostart entry. Every read and write loads
 * the whole registry file and works on one section named root, backslash, key. The file is written
 * back only when a value was set or removed, so no state lives between calls. Autostart writes or
 * removes a desktop entry whose Exec line is built by DesktopExecQuote.
 */
#include "RegistryUnit.h"

#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// registry.ini is kept in the program's own settings format, one section per
// key ("root\key"), read fresh on every call so other copies' writes are seen.
QString sectionName(const QString &root, const QString &key)
{
    // Leading backslashes of the key are dropped. Example: root "Cfg" with key "\Software\X" or
    // "Software\X" gives section "Cfg\Software\X" either way.
    QString k = key;
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    return root + QLatin1Char('\\') + k;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// The store loaded from disk. The file name is absolute, so the program
// folder plays no part.
std::unique_ptr<TMyIniFile> loadStore()
{
    auto ini = std::make_unique<TMyIniFile>(RegistryFileName());
    ini->Load();
    return ini;
}

bool saveStore(TMyIniFile &ini)
{
    // The folder is created first, since on first use neither it nor the file exists.
    if (!QDir().mkpath(QFileInfo(RegistryFileName()).absolutePath()))
        return false;
    return ini.Save(false);
}

} // namespace

QString XdgConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored.
    if (env.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(env);
    return QDir::cleanPath(QDir::homePath() + QLatin1String("/.config"));
}

QString RegistryFileName()
{
    return XdgConfigHome() + QLatin1String("/quorvel/registry.ini");
}

bool RegReadString(const QString &root, const QString &key, const QString &name, QString &value)
{
    // Cleared first, so every false return leaves value empty.
    value.clear();
    const auto ini = loadStore();
    const TSection *s = ini->FindSection(sectionName(root, key));
    if (!s)
        return false;
    // The name is trimmed, matching the trimmed name RegWriteString stores.
    const int i = s->IndexOf(name.trimmed());
    if (i < 0)
        return false;
    value = s->Entries[size_t(i)].Value;
    return true;
}

bool RegReadInteger(const QString &root, const QString &key, const QString &name, int &value)
{
    value = 0;
    QString text;
    if (!RegReadString(root, key, name, text))
        return false;
    bool ok = false;
    // Example: " 42 " reads as 42; "4x" or "" returns false with value 0.
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return false;
    value = n;
    return true;
}

bool RegWriteString(const QString &root, const QString &key, const QString &name, const QString &text)
{
    // A line break or "=" in a name would let a value add keys or sections.
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty() || name.contains(QLatin1Char('=')) || hasLineBreak(name)
        || hasLineBreak(root) || hasLineBreak(key) || hasLineBreak(text))
        return false;
    const auto ini = loadStore();
    // A file that exists but could not be read is not saved over, since that would drop its other
    // entries.
    if (ini->LoadState() == TMyIniFile::TLoadState::Unreadable)
        return false;
    const QString section = sectionName(root, key);
    TSection *s = ini->FindSection(section);
    if (!s)
        s = ini->AddSection(section);
    bool set = false;
    // The first entry whose name matches, ignoring case, takes the value in place and keeps its
    // position; later matches are erased.
    for (auto it = s->Entries.begin(); it != s->Entries.end();) {
        if (QString::compare(it->Key, trimmedName, Qt::CaseInsensitive) != 0) {
            ++it;
        } else if (!set) {
            it->Value = text;
            set = true;
            ++it;
        } else {
            it = s->Entries.erase(it);   // a value exists once
        }
    }
    // A new name is appended in its trimmed spelling.
    if (!set)
        s->Entries.push_back({trimmedName, text});
    return saveStore(*ini);
}

bool RegDeleteValue(const QString &root, const QString &key, const QString &name)
{
    const auto ini = loadStore();
    TSection *s = ini->FindSection(sectionName(root, key));
    if (!s)
        return true;
    const auto before = s->Entries.size();
    std::erase_if(s->Entries, [&](const TIniEntry &e) {
        return QString::compare(e.Key, name.trimmed(), Qt::CaseInsensitive) == 0;
    });
    // Nothing matched, so the file is not rewritten.
    if (s->Entries.size() == before)
        return true;
    return saveStore(*ini);
}

// --- autostart ------------------------------------------------------------

QString AutoStartFileName()
{
    return XdgConfigHome() + QLatin1String("/autostart/") + Product::ExeName
        + QLatin1String(".desktop");
}

QString DesktopExecQuote(const QStringList &args)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList parts;
    for (const QString &arg : args) {
        // An empty argument is quoted so that it still counts as one argument.
        const bool quote = arg.isEmpty()
            || std::any_of(arg.begin(), arg.end(), [](QChar c) { return reserved.contains(c); });
        QString a;
        if (quote) {
            a += QLatin1Char('"');
            for (QChar c : arg) {
                // Inside quotes only these four characters get a backslash. Example: a"b c becomes
                // "a\"b c" here, then "a\\"b c" after the string escapes below.
                if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                    || c == QLatin1Char('\\'))
                    a += QLatin1Char('\\');
                a += c;
            }
            a += QLatin1Char('"');
        } else {
            a = arg;
        }
        parts << a;
    }
    QString exec = parts.join(QLatin1Char(' '));
    // Example: an argument /data/50% ends as /data/50%%.
    exec.replace(QLatin1Char('%'), QLatin1String("%%"));   // "%" starts a field code
    // Then the escapes every desktop-entry string value goes through.
    QString out;
    for (QChar c : exec) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

bool SetAutoStart(bool on)
{
    const QString fileName = AutoStartFileName();
    if (!on) {
        const QFileInfo info(fileName);
        // A dangling link reports that it does not exist, so isSymLink keeps it from being left
        // behind.
        if (!info.exists() && !info.isSymLink())
            return true;
        return QFile::remove(fileName);
    }
    QStringList args{GetProgramPath()};
    // Passing the folder makes the autostarted copy use the same folder as this one.
    if (ProgramFolderOverridden())
        args << QStringLiteral("--home") << ProgramFolder();
    const QString text = QLatin1String("[Desktop Entry]\n")
        + QLatin1String("Type=Application\n")
        + QLatin1String("Name=") + Product::Name + QLatin1Char('\n')
        + QLatin1String("Exec=") + DesktopExecQuote(args) + QLatin1Char('\n');
    return SaveBytesAtomically(fileName, text.toUtf8());
}
