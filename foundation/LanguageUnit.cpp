#include "LanguageUnit.h"
#include "DebugUnit.h"

#include "ColorUnit.h"
#include "FmtUnit.h"
#include "HelpUnit.h"
#include "Join.h"
#include "MainThread.h"
#include "MessagesUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"
#include "UiHost.h"

#include <cstring>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <memory>

TStrHolder *Strings = nullptr;
QString CurrentLanguage;

namespace {

std::unique_ptr<TStrHolder> g_strings;
// The built-in English, for TBuiltInTextsScope. It stays once made, so that a
// stray lookup that took the pointer just before a scope ended still reads a
// whole table.
std::unique_ptr<TStrHolder> g_builtInStrings;

// keys_ compare without regard to letter case.
QString fold(const QString &key)
{
    return key.toCaseFolded();
}

// Only blanks (code 32) are trimmed from language file lines; a tab is text.
QStringView trimBlanks(QStringView s)
{
    const char16_t *b = s.utf16();
    const char16_t *e = b + s.size();
    // Four units at a time while all four are blanks: a line may be padded
    // with many.
    constexpr quint64 kFourBlanks = 0x0020002000200020ULL;
    quint64 four = 0;
    while (e - b >= 4 && (std::memcpy(&four, b, sizeof four), four == kFourBlanks))
        b += 4;
    while (b < e && *b == u' ')
        ++b;
    while (e - b >= 4 && (std::memcpy(&four, e - 4, sizeof four), four == kFourBlanks))
        e -= 4;
    while (e > b && e[-1] == u' ')
        --e;
    return QStringView(b, e);
}

// The key and the text of a line, as views into it: a file of hundreds of
// lines is read line by line at every start and upgrade, and only what is
// kept is copied.
bool parseLine(QStringView raw, QStringView &key, QStringView &text)
{
    const QStringView line = trimBlanks(raw);
    if (line.isEmpty() || line.startsWith(u'#'))
        return false;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    key = trimBlanks(line.first(eq));
    text = trimBlanks(line.sliced(eq + 1));
    return !key.isEmpty() && !text.isEmpty();
}

// The case-folded key of a line, or empty for a line that is no entry. The
// key's copy is folded in place: an upgrade folds the key of every line.
QString foldedLineKey(const QString &line)
{
    QStringView key, text;
    return parseLine(line, key, text) ? key.toString().toCaseFolded() : QString();
}

// A language file's whole content, or false when it is no readable file.
bool readFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return true;
}

} // namespace

// --- TStrHolder -------------------------------------------------------------

TStrHolder::TStrHolder()
{
    // Sized for the catalogue and a language file's own keys at once, so
    // that the table is not grown step by step while it is filled.
    const auto messages = MessagesUnit::BuiltInMessages();
    const qsizetype n = qsizetype(messages.size());
    keys_.reserve(n + n / 4);
    texts_.reserve(n);
    order_.reserve(n);
    orderIndex_.reserve(n);
    for (const MessagesUnit::TMessage &m : messages)
        RegisterMessage(QString::fromUtf8(m.Key), QString::fromUtf8(m.Text));
    // Colour choosers show the standard colours by name.
    for (const TColorName &c : ColorNames)
        RegisterMessage(QLatin1String(c.Name), ColorNameWords(c.Name));
}

TStrHolder::TStrHolder(const TStrHolder &other)
{
    QReadLocker lock(&other.lock_);
    keys_ = other.keys_;
    texts_ = other.texts_;
    order_ = other.order_;
    orderIndex_ = other.orderIndex_;
}

void TStrHolder::RegisterMessage(const QString &key, const QString &text)
{
    QWriteLocker lock(&lock_);
    orderIndex_.append(add(fold(key), text));
    order_.append(key);
}

void TStrHolder::Add(const QString &key, const QString &text)
{
    QWriteLocker lock(&lock_);
    add(fold(key), text);
}

int TStrHolder::add(const QString &foldedKey, const QString &text)
{
    // One look-up for both cases: a key that is new grows the hash.
    const qsizetype before = keys_.size();
    int &index = keys_[foldedKey];
    if (keys_.size() == before) {
        texts_[index] = text;
        return index;
    }
    index = int(texts_.size());
    texts_.append(text);
    return index;
}

bool TStrHolder::find(const QString &key, QString &text) const
{
    AssertMainThread();
    QReadLocker lock(&lock_);
    auto it = keys_.constFind(fold(key));
    if (it == keys_.constEnd())
        return false;
    text = texts_.at(*it);
    return true;
}

QString TStrHolder::GetItem(const QString &key) const
{
    QString text;
    find(key, text);
    return text;
}

bool TStrHolder::Contains(const QString &key) const
{
    QString text;
    return find(key, text);
}

int TStrHolder::Count() const
{
    QReadLocker lock(&lock_);
    return int(texts_.size());
}

QStringList TStrHolder::Order() const
{
    QReadLocker lock(&lock_);
    return order_;
}

bool TStrHolder::Load(const QString &name)
{
    return LoadFile(LanguageUnit::LanguagesFolder() + name + QStringLiteral(".lng"));
}

bool TStrHolder::LoadFile(const QString &path)
{
    QStringList lines;
    if (!LanguageUnit::ReadLines(path, lines))
        return false;
    LoadLines(lines);
    return true;
}

void TStrHolder::LoadLines(const QStringList &lines)
{
    QWriteLocker lock(&lock_);
    for (const QString &raw : lines) {
        QStringView key, text;
        if (!parseLine(raw, key, text))
            continue;
        QString t = text.toString();
        if (t.contains(u'|'))
            t.replace(u'|', QStringLiteral("\r\n"));
        add(key.toString().toCaseFolded(), t);
    }
}

void TStrHolder::Fill(QStringList &lines) const
{
    AssertMainThread();
    QReadLocker lock(&lock_);
    qsizetype width = 0;
    for (const QString &k : order_)
        width = qMax(width, k.size());
    lines.reserve(lines.size() + order_.size() + 2);
    lines.append(QStringLiteral("# Messages"));
    // Each line is made in one piece: what PaddedKey and Merge give, joined.
    const auto append = [&](qsizetype i) {
        const QString &key = order_.at(i);
        const QString &text = texts_.at(orderIndex_.at(i));
        QString line;
        line.reserve(width + 3 + text.size());
        line.append(key);
        line.resize(width, u' ');
        line.append(u" = ");
        for (const QChar c : text) {
            if (c != u'\r')
                line.append(c == u'\n' ? QChar(u'|') : c);
        }
        lines.append(std::move(line));
    };
    // The locale names the language as a whole: a translator sets it first.
    const qsizetype locale = order_.indexOf(QLatin1String(LanguageUnit::kLocaleKey));
    if (locale >= 0)
        append(locale);
    for (qsizetype i = 0; i < order_.size(); ++i) {
        if (i != locale)
            append(i);
    }
    lines.append(QString());
}

// --- free routines ----------------------------------------------------------

QString Msg(const QString &key)
{
    if (Strings)
        return Strings->GetItem(key);
    // Before the table exists (early failures, tools) or after it is gone,
    // a message still reads in the built-in English.
    return MessagesUnit::BuiltInText(key);
}

namespace {
QMutex g_keptLock;
QHash<QString, QString> g_kept; // guarded by g_keptLock
} // namespace

void KeepForWorkers(std::initializer_list<const char *> keys)
{
    AssertMainThread();
    QHash<QString, QString> texts;
    for (const char *key : keys)
        texts.insert(QLatin1String(key), Msg(QLatin1String(key)));
    QMutexLocker lock(&g_keptLock);
    g_kept.insert(texts);
}

QString WorkerMsg(const char *key)
{
    const QString k = QLatin1String(key);
    if (IsMainThread())
        return Msg(k);
    {
        QMutexLocker lock(&g_keptLock);
        if (const auto it = g_kept.constFind(k); it != g_kept.constEnd())
            return *it;
    }
    return MessagesUnit::BuiltInText(k);
}

void Upgrage(QStringList &oldLines, const QStringList &newLines, int &removed, int &added)
{
    removed = 0;
    added = 0;
    // Each fresh key, and whether an old line has it too. Each line's key is
    // read once: reading a line is most of the work.
    QHash<QString, bool> newKeys;
    QStringList newLineKeys;
    newLineKeys.reserve(newLines.size());
    newKeys.reserve(newLines.size());
    for (const QString &l : newLines) {
        newLineKeys.append(foldedLineKey(l));
        if (!newLineKeys.last().isEmpty())
            newKeys.insert(newLineKeys.last(), false);
    }
    // A window block the program does not write (a window of a newer or
    // older version, or one a translator added) is not the program's to
    // prune: only messages and keys of the windows written are removed.
    // Sorted, so that a key's window is looked up without a copy of it.
    QStringList windows;
    for (auto it = newKeys.cbegin(); it != newKeys.cend(); ++it)
        if (const qsizetype dot = it.key().indexOf(QLatin1Char('.')); dot > 0)
            windows.append(it.key().left(dot));
    std::sort(windows.begin(), windows.end());
    const auto owned = [&windows](const QString &key) {
        const qsizetype dot = key.indexOf(QLatin1Char('.'));
        return dot < 0
            || std::binary_search(windows.cbegin(), windows.cend(), QStringView(key).first(dot),
                                  [](QStringView a, QStringView b) { return a < b; });
    };
    // Kept lines are gathered anew: removing them one by one would move
    // the rest of a long file for each.
    QStringList kept;
    kept.reserve(oldLines.size());
    for (const QString &l : std::as_const(oldLines)) {
        const QString k = foldedLineKey(l);
        if (const auto it = newKeys.find(k); it != newKeys.end()) {
            *it = true;
        } else if (!k.isEmpty() && owned(k)) {
            ++removed;
            continue;
        }
        kept.append(l);
    }
    oldLines = std::move(kept);
    for (qsizetype i = 0; i < newLines.size(); ++i) {
        const QString &k = newLineKeys.at(i);
        if (k.isEmpty() || newKeys.value(k))
            continue;
        const QString &l = newLines.at(i);
        if (added == 0) {
            if (!oldLines.isEmpty() && !oldLines.last().isEmpty())
                oldLines.append(QString());
            oldLines.append(QStringLiteral("# ") + Product::Version);
            oldLines.append(QString());
        }
        oldLines.append(l);
        ++added;
    }
}

bool SetLanguage(const QString &name)
{
    if (name.isEmpty()) {
        HelpUnit::SetHelpLanguage(QString());
        return true;
    }
    if (!Strings || !Strings->Load(name))
        return false;
    if (LanguageUnit::RetranslateHook)
        LanguageUnit::RetranslateHook();
    CurrentLanguage = name;
    HelpUnit::SetHelpLanguage(name);
    return true;
}

namespace LanguageUnit {

void Init()
{
    Trace("LU.IInit");
    if (!g_strings) {
        g_strings = std::make_unique<TStrHolder>();
        Strings = g_strings.get();
    }
}

void Destroy()
{
    Trace("LU.DDestroy");
    Strings = nullptr;
    g_strings.reset();
    g_builtInStrings.reset();
    CurrentLanguage.clear();
    // Workers read the built-in English again.
    QMutexLocker lock(&g_keptLock);
    g_kept.clear();
}

TBuiltInTextsScope::TBuiltInTextsScope() : saved_(Strings)
{
    AssertMainThread();
    if (!Strings)
        return;
    if (!g_builtInStrings)
        g_builtInStrings = std::make_unique<TStrHolder>();
    Strings = g_builtInStrings.get();
}

TBuiltInTextsScope::~TBuiltInTextsScope()
{
    Strings = saved_;
}

QString LanguagesFolder()
{
    return ProgramFolder() + QStringLiteral("Languages/");
}

QString LineKey(const QString &line)
{
    QStringView key, text;
    return parseLine(line, key, text) ? key.toString() : QString();
}

QString PaddedKey(const QString &key, qsizetype width)
{
    return key.leftJustified(width, u' ') + QStringLiteral(" = ");
}

TJoin<void()> RetranslateHook{"LanguageUnit::RetranslateHook", TJoinBy::Window};

QString Merge(const QString &text)
{
    QString s = text;
    s.remove(u'\r');
    s.replace(u'\n', u'|');
    return s;
}

QString ToQtFilter(const QString &stored)
{
    // A filter read from a language file has its "|" as line breaks.
    QString filter = stored;
    filter.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    filter.replace(u'\n', u'|');
    // Already a Qt filter ("SQL files (*.sql);;All files (*)", "*.map").
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList given, masks;
        for (const QString &m : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString t = m.trimmed();
            given.append(t);
            masks.append(t == u"*.*" ? QStringLiteral("*") : t);
        }
        // A description that shows its masks already ("Text files (*.txt)")
        // has them once, in the form Qt matches with.
        QString text = parts.at(i).trimmed();
        const qsizetype open = text.lastIndexOf(u'(');
        if (open >= 0 && text.endsWith(u')')) {
            static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
            const QStringList shown =
                text.sliced(open + 1, text.size() - open - 2).split(separators, Qt::SkipEmptyParts);
            if (shown == given)
                text = text.first(open).trimmed();
        }
        out.append(text + QStringLiteral(" (") + masks.join(u' ') + u')');
    }
    return out.join(QStringLiteral(";;"));
}

bool ReadLines(const QString &path, QStringList &lines)
{
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    lines = DecodeLines(bytes);
    return true;
}

QStringList DecodeLines(const QByteArray &bytes)
{
    const QString text = TextCodecUnit::DecodeText(bytes);
    const qsizetype n = text.size();
    // CR LF, CR and LF each end a line. The next CR and the next LF are
    // looked for once each, so that the text is gone through once.
    qsizetype cr = text.indexOf(u'\r');
    qsizetype lf = text.indexOf(u'\n');
    QStringList lines;
    lines.reserve(text.count(u'\n') + (cr < 0 ? 0 : text.count(u'\r')) + 1);
    qsizetype start = 0;
    while (cr >= 0 || lf >= 0) {
        const qsizetype end = (cr < 0 || (lf >= 0 && lf < cr)) ? lf : cr;
        lines.append(text.sliced(start, end - start));
        start = end + 1;
        if (end == cr && lf == cr + 1)
            start = lf + 1;
        if (cr >= 0 && cr < start)
            cr = text.indexOf(u'\r', start);
        if (lf >= 0 && lf < start)
            lf = text.indexOf(u'\n', start);
    }
    // After the last line end: the last line, unless it is the end of the
    // text (a final line end is no empty line).
    if (start < n)
        lines.append(text.sliced(start));
    return lines;
}

bool WriteLines(const QString &path, const QStringList &lines)
{
    return SaveBytesAtomically(path, EncodeLines(lines));
}

QByteArray EncodeLines(const QStringList &lines)
{
    // Joined first and encoded once, not line by line.
    qsizetype size = 3 + 2 * lines.size();
    for (const QString &l : lines)
        size += l.size();
    QString text;
    text.reserve(size);
    // Reading takes a byte order mark off the front: a text that begins
    // with U+FEFF itself is written after one, or it would lose a character
    // at every save.
    if (lines.value(0).startsWith(QChar(0xFEFF)))
        text.append(QChar(0xFEFF));
    for (const QString &l : lines) {
        text.append(l);
        text.append(u"\r\n");
    }
    return std::move(text).toUtf8();
}

bool IsPlainLanguageName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\')
        || name.contains(QStringLiteral("..")))
        return false;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString BuiltInLanguageTitle()
{
    return QStringLiteral("English (United States)");
}

QStringList LanguageNames()
{
    QStringList names{BuiltInLanguageTitle()};
    const QDir dir(LanguagesFolder());
    for (const QString &f : dir.entryList({QStringLiteral("*.lng")}, QDir::Files))
        names.append(f.section(u'.', 0, 0));
    return names;
}

bool UpdateLanguageFile(const QString &path, const QStringList &freshLines, int &removed, int &added)
{
    removed = added = 0;
    QByteArray bytes;
    if (!readFile(path, bytes))
        return false;
    return SaveBytesAtomically(path, UpgradeText(DecodeLines(bytes), freshLines, removed, added));
}

QByteArray UpgradeText(QStringList lines, const QStringList &freshLines, int &removed, int &added)
{
    const auto hasKey = [](const QString &l) { return !LineKey(l).isEmpty(); };
    if (!std::any_of(lines.cbegin(), lines.cend(), hasKey)) {
        // A file with no entry yet (an empty one, made to start a language)
        // takes the fresh file whole, in its blocks, as "Create new" writes
        // it; what it held (a translator's opening comment) stays above.
        removed = 0;
        added = int(std::count_if(freshLines.cbegin(), freshLines.cend(), hasKey));
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(freshLines);
        return EncodeLines(lines);
    }
    Upgrage(lines, freshLines, removed, added);
    return EncodeLines(lines);
}

QString UpdateCompleteText(const QString &path, int removed, int added)
{
    // Each file is named: boxes of two files would otherwise be alike.
    return QDir::toNativeSeparators(path) + QStringLiteral("\r\n")
           + Fmt(Msg(QStringLiteral("UpdateComplete")), removed, added);
}

bool CreateLanguageFile(const QString &name, const QStringList &freshLines)
{
    const QString path = LanguagesFolder() + name + QStringLiteral(".lng");
    if (!IsPlainLanguageName(name) || !WriteLines(path, freshLines)) {
        ShowError(Fmt(Msg(QStringLiteral("UnableToSave")), name + QStringLiteral(".lng")));
        return false;
    }
    return true;
}

bool UpdateAllLanguageFiles(const std::function<QStringList()> &fresh, const std::function<bool()> &stopped)
{
    const QDir dir(LanguagesFolder());
    const QStringList files = dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return true;
    const QStringList freshLines = fresh ? fresh() : QStringList();
    bool ok = true;
    for (const QString &f : files) {
        if (stopped && stopped())
            break;
        int removed = 0, added = 0;
        if (!UpdateLanguageFile(dir.filePath(f), freshLines, removed, added)) {
            ShowError(Fmt(Msg(QStringLiteral("UnableToSave")), f));
            ok = false;
            continue;
        }
        ShowInfo(UpdateCompleteText(dir.filePath(f), removed, added));
    }
    return ok;
}

} // namespace LanguageUnit
