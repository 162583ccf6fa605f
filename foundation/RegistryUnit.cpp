#include "RegistryUnit.h"

#include "MyStrUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace {

struct Pair {
    QString name;
    QString value;
};

struct Block {
    QString name;
    std::vector<Pair> pairs;
    std::vector<Block> subs;   // indented sub-sections: kept so a rewrite loses nothing
};

// The settings text format: "[section]" headers, " key=value" lines, indented
// " [sub]" headers whose keys follow with two blanks; CR, LF or CR LF end lines.
std::vector<Block> parse(const QString &text)
{
    std::vector<Block> sections;
    Block *section = nullptr;
    Block *sub = nullptr;
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &raw : t.split(QLatin1Char('\n'))) {
        if (raw.isEmpty())
            continue;
        const bool indented = raw.startsWith(QLatin1Char(' '));
        const QString line = TrimCtl(raw);
        if (line.size() < 2)
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (name.isEmpty())
                continue;
            if (!indented) {
                sections.push_back({name, {}, {}});
                section = &sections.back();
                sub = nullptr;
            } else if (section) {
                section->subs.push_back({name, {}, {}});
                sub = &section->subs.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !section)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        (sub ? sub : section)->pairs.push_back({key, line.mid(eq + 1)});
    }
    std::stable_sort(sections.begin(), sections.end(), [](const Block &a, const Block &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    return sections;
}

QByteArray render(const std::vector<Block> &sections)
{
    QString out;
    for (const Block &s : sections) {
        out += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const Pair &p : s.pairs)
            out += QLatin1Char(' ') + p.name + QLatin1Char('=') + p.value + QLatin1String("\r\n");
        for (const Block &sub : s.subs) {
            out += QLatin1String(" [") + sub.name + QLatin1String("]\r\n");
            for (const Pair &p : sub.pairs)
                out += QLatin1String("  ") + p.name + QLatin1Char('=') + p.value + QLatin1String("\r\n");
        }
    }
    return out.toUtf8();
}

std::vector<Block> load()
{
    QFile f(RegistryFileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(QString::fromUtf8(f.readAll()));
}

bool writeWhole(const QString &fileName, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString sectionName(const QString &root, const QString &key)
{
    QString k = key;
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    return root + QLatin1Char('\\') + k;
}

Block *findSection(std::vector<Block> &sections, const QString &name)
{
    for (Block &s : sections)
        if (QString::compare(s.name, name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

} // namespace

QString XdgConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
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
    value.clear();
    std::vector<Block> sections = load();
    const Block *s = findSection(sections, sectionName(root, key));
    if (!s)
        return false;
    for (const Pair &p : s->pairs) {
        if (QString::compare(p.name, name, Qt::CaseInsensitive) == 0) {
            value = p.value;
            return true;
        }
    }
    return false;
}

bool RegReadInteger(const QString &root, const QString &key, const QString &name, int &value)
{
    value = 0;
    QString text;
    if (!RegReadString(root, key, name, text))
        return false;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return false;
    value = n;
    return true;
}

bool RegWriteString(const QString &root, const QString &key, const QString &name, const QString &text)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty() || name.contains(QLatin1Char('=')) || hasLineBreak(name)
        || hasLineBreak(root) || hasLineBreak(key) || hasLineBreak(text))
        return false;
    std::vector<Block> sections = load();
    const QString section = sectionName(root, key);
    Block *s = findSection(sections, section);
    if (!s) {
        Block added{section, {}, {}};
        const auto at = std::upper_bound(sections.begin(), sections.end(), added,
            [](const Block &a, const Block &b) {
                return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
            });
        s = &*sections.insert(at, added);
    }
    bool set = false;
    for (auto it = s->pairs.begin(); it != s->pairs.end();) {
        if (QString::compare(it->name, trimmedName, Qt::CaseInsensitive) != 0) {
            ++it;
        } else if (!set) {
            it->value = text;
            set = true;
            ++it;
        } else {
            it = s->pairs.erase(it);   // a value exists once
        }
    }
    if (!set)
        s->pairs.push_back({trimmedName, text});
    return writeWhole(RegistryFileName(), render(sections));
}

bool RegDeleteValue(const QString &root, const QString &key, const QString &name)
{
    std::vector<Block> sections = load();
    Block *s = findSection(sections, sectionName(root, key));
    if (!s)
        return true;
    const auto before = s->pairs.size();
    std::erase_if(s->pairs, [&](const Pair &p) {
        return QString::compare(p.name, name.trimmed(), Qt::CaseInsensitive) == 0;
    });
    if (s->pairs.size() == before)
        return true;
    return writeWhole(RegistryFileName(), render(sections));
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
        const bool quote = arg.isEmpty()
            || std::any_of(arg.begin(), arg.end(), [](QChar c) { return reserved.contains(c); });
        QString a;
        if (quote) {
            a += QLatin1Char('"');
            for (QChar c : arg) {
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
        if (!info.exists() && !info.isSymLink())
            return true;
        return QFile::remove(fileName);
    }
    QStringList args{GetProgramPath()};
    if (ProgramFolderOverridden())
        args << QStringLiteral("--home") << ProgramFolder();
    const QString text = QLatin1String("[Desktop Entry]\n")
        + QLatin1String("Type=Application\n")
        + QLatin1String("Name=") + Product::Name + QLatin1Char('\n')
        + QLatin1String("Exec=") + DesktopExecQuote(args) + QLatin1Char('\n');
    return writeWhole(fileName, text.toUtf8());
}
