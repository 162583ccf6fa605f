#pragma once
// The process-wide language table. Every text the program shows is either
// looked up here by key, or is a caption, hint, item list or file filter of a
// window that the table translates by the window's and controls' object
// names (FormTextsUnit.h). The table starts with the built-in English catalogue; a language
// file ("Languages/<name>.lng" in the program folder) is loaded over it.
//
// Language file: plain text, CR LF line ends. A line whose first non-blank
// character is "#" is a comment; "key = text" is an entry (blanks around key
// and text trimmed, the first "=" splits, "|" in the text is a line break);
// anything else, and an entry with an empty key or text, is ignored.
//
// The table belongs to the main thread. A worker that needs a text passes the
// key to the main thread; debug builds assert on a lookup from elsewhere, and
// release builds still answer safely.
#include "Join.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

class TStrHolder {
public:
    // Registers every built-in message in catalogue order.
    TStrHolder();
    // The other table's keys, texts and order, shared until either changes:
    // a table over the catalogue without registering it again.
    TStrHolder(const TStrHolder &other);
    TStrHolder &operator=(const TStrHolder &) = delete;

    // Add, then remembers the key as built-in (the message block order).
    void RegisterMessage(const QString &key, const QString &text);
    // Replaces the text of a key (any letter case), else inserts the key.
    void Add(const QString &key, const QString &text);
    // The text; empty for a key that is not in the table.
    QString GetItem(const QString &key) const;
    bool Contains(const QString &key) const;
    int Count() const;
    // The built-in keys in registration order.
    QStringList Order() const;

    // Reads "Languages/<name>.lng" of the program folder over the table.
    // False when the file does not exist or cannot be read.
    bool Load(const QString &name);
    // The same for a file given by path.
    bool LoadFile(const QString &path);
    // Passes every valid entry of the lines to Add.
    void LoadLines(const QStringList &lines);

    // Appends the message block.
    void Fill(QStringList &lines) const;

private:
    bool find(const QString &key, QString &text) const;
    // Add for a key already case-folded, with the lock held; the text's index.
    int add(const QString &foldedKey, const QString &text);

    mutable QReadWriteLock lock_;
    QHash<QString, int> keys_;   // case-folded key -> index in texts_
    QStringList texts_;
    QStringList order_;
    QList<int> orderIndex_;      // index in texts_ of each key of order_
};

// The table, created by LanguageUnit::Init.
extern TStrHolder *Strings;
// The loaded language's name; empty for the built-in English.
extern QString CurrentLanguage;

// Looks a message up in the table (the built-in English before Init).
QString Msg(const QString &key);

// Texts for code that also runs on workers, which never reach the table:
// the main thread keeps the texts such code needs when it hands work over,
// and the work reads them with WorkerMsg.
void KeepForWorkers(std::initializer_list<const char *> keys);
// On the main thread Msg(key); on a worker the text kept last, before any
// the built-in English.
QString WorkerMsg(const char *key);

// Brings an old language file (its lines) up to date with a freshly written
// one: entries whose keys are gone are deleted, new entries are appended
// after a "# <version>" comment. Comments, blank lines and the order of kept
// entries stay. keys_ compare without regard to letter case.
void Upgrage(QStringList &oldLines, const QStringList &newLines, int &removed, int &added);

// Chooses a language: empty is the built-in English (texts loaded earlier
// stay until restart); otherwise the file is loaded and every open window is
// translated again. False, with the table unchanged, when it cannot be loaded.
bool SetLanguage(const QString &name);

namespace LanguageUnit {

// The message that names a language file's locale ("de", "pt_BR"): the first
// line of a written file's message block.
inline constexpr char kLocaleKey[] = "Locale";

void Init();
void Destroy();

// While one lives, the table is the built-in English one, whatever language
// is loaded: what is made meanwhile (the windows a fresh language file is
// written from) reads in English. Main thread only.
class TBuiltInTextsScope {
public:
    TBuiltInTextsScope();
    ~TBuiltInTextsScope();
    TBuiltInTextsScope(const TBuiltInTextsScope &) = delete;
    TBuiltInTextsScope &operator=(const TBuiltInTextsScope &) = delete;

private:
    TStrHolder *saved_;
};

// "Languages/" of the program folder, ending in "/".
QString LanguagesFolder();
// The key of a language file line, or empty when the line is no valid entry.
QString LineKey(const QString &line);
// "key" padded to width, then " = ": the left side of a written entry.
QString PaddedKey(const QString &key, qsizetype width);
// Called after SetLanguage loaded a language, so that the windows layer can
// translate every open window again; the desktop's wiring installs it.
extern TJoin<void()> RetranslateHook;
// Escapes a text for a language file: LF becomes "|", CR is dropped.
QString Merge(const QString &text);
// A Qt file dialog filter from the stored "Desc|masks|Desc|masks" form.
QString ToQtFilter(const QString &filter);

// Reads a language file as lines (any line ends; UTF-8, else the legacy code
// page). False when it cannot be read.
bool ReadLines(const QString &path, QStringList &lines);
// Writes lines with CR LF ends, UTF-8, replacing the file in one step.
bool WriteLines(const QString &path, const QStringList &lines);
// What ReadLines makes of a file's bytes, and the bytes WriteLines saves.
QStringList DecodeLines(const QByteArray &bytes);
QByteArray EncodeLines(const QStringList &lines);

// A language name usable as a file name of its own: no folder parts, no
// leading ".", no control characters.
bool IsPlainLanguageName(const QString &name);
// The languages offered: the built-in English first, then the base name of
// every "*.lng" file of the Languages folder.
QStringList LanguageNames();
QString BuiltInLanguageTitle();

// Upgrades one language file against fresh lines and saves it. A file that
// holds no entry yet (an empty one) gets the fresh lines whole, as a new file
// has them.
bool UpdateLanguageFile(const QString &path, const QStringList &freshLines, int &removed, int &added);
// A language file's lines (as read) upgraded, in the bytes UpdateLanguageFile
// saves.
QByteArray UpgradeText(QStringList lines, const QStringList &freshLines, int &removed, int &added);
// What "Update complete" says of one file: its path, then the counts.
QString UpdateCompleteText(const QString &path, int removed, int added);
// Writes a new language file from fresh lines. False (after "UnableToSave")
// for a name that is not a plain file name or a failed write.
bool CreateLanguageFile(const QString &name, const QStringList &freshLines);
// The "/updatelng" run: every "*.lng" file of the Languages folder is
// upgraded against the lines fresh() produces, each followed by the
// "UpdateComplete" information. True when every file was saved. Once
// stopped() answers True (the run was asked to stop) no further file is
// written and no further box shown.
bool UpdateAllLanguageFiles(const std::function<QStringList()> &fresh,
                            const std::function<bool()> &stopped = {});

} // namespace LanguageUnit
