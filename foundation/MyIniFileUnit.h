#pragma once
// The program's own settings text format, used for every settings, map,
// state and rule file: "[Section]" lines, " key=value" lines, and indented
// " [SubSection]" lines whose keys follow with two blanks. Lists and
// multi-line texts are sub-sections_ with "Count" and "Item0".."ItemN-1".
// Writers build a file from nothing and save it whole; readers load it whole
// and read typed values with defaults. Sections are held sorted by name
// (case ignored, ties in the order added) so lookups are a binary search;
// sections_ added are sorted in once, at the next lookup or render, so
// building a file of many sections_ costs no more than sorting them.
#include "ColorUnit.h"
#include "FontTextUnit.h"
#include "MyStrUnit.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct TIniEntry {
    QString Key;
    QString Value;
};

// QString::compare(a, b, Qt::CaseInsensitive) == 0, as names and keys are
// matched; plain ASCII is compared without Qt's case folding.
bool SameIniName(QStringView a, QStringView b);

// One line of settings text as the reader takes it apart, pointing into the
// text. Lines are trimmed of the characters below 33 but 31; a "[name]" line
// opens a section, or a sub-section when it is indented by a blank (a tab
// does not count); a line with an "=" is an entry whose key is trimmed and
// whose value is the rest of the line. Anything else, an empty name and an
// empty key are no line at all.
struct TIniLine {
    enum class TKind { Section, SubSection, Entry };
    TKind Kind = TKind::Entry;
    // The name of a section or sub-section, or the key of an entry.
    QStringView Name;
    QStringView Value;
};

// Gives the lines of settings text one at a time; a line ends at CR, LF or
// CR LF. The text must stay as it is while the reader and its lines live.
class TIniLineReader {
public:
    explicit TIniLineReader(QStringView text) : text_(text) {}

    // The next line that is one; false at the end of the text.
    bool Next(TIniLine &line);
    // The same, passing over every line but section headers.
    bool NextSection(TIniLine &line);
    // Where the next line starts.
    qsizetype Position() const { return next_; }
    // Goes on from a position Position() gave.
    void Seek(qsizetype position) { next_ = position; }

private:
    // Where the line that starts at from ends: the first CR or LF after it,
    // else the end of the text.
    qsizetype lineEnd(qsizetype from);
    // Where the line after the one ending at end starts.
    qsizetype afterLine(qsizetype end) const;

    // The first place of one unit at or after From: At, or the end of the
    // text when there is none. Kept, since it also answers every later
    // search that starts no further than At.
    struct TFound {
        qsizetype From = -1;
        qsizetype At = -1;
    };
    qsizetype find(TFound &found, char16_t unit, qsizetype from) const;

    QStringView text_;
    qsizetype next_ = 0;
    TFound cr_;
    TFound lf_;
};

// Keys in the order read or written; lookups are linear and case-insensitive.
class TKeyList {
public:
    explicit TKeyList(const QString &name) : Name(name) {}
    virtual ~TKeyList() = default;

    QString Name;
    std::vector<TIniEntry> Entries;

    // Index of the first entry of the key (case ignored), -1 when absent.
    int IndexOf(const QString &key) const;
    QString ReadString(const QString &key, const QString &def) const;
    // When entry number position is exactly this key (case-sensitive) its
    // value, else ReadString(key, ""): readers that know the order written
    // walk a large section without a search per key.
    QString ReadStringAt(const QString &key, int position) const;
    int ReadInteger(const QString &key, int def) const;
};

// Reads many keys of one long list, each most likely at a known position:
// a key found there costs nothing, any other is looked up in an index of
// the keys made at the first miss, so reading every key of a list in any
// order stays linear in its length. The list must not change meanwhile.
class TKeyReader {
public:
    explicit TKeyReader(const TKeyList &list) : list_(list) {}

    const TKeyList &List() const { return list_; }
    // What list.ReadStringAt(key, position) gives.
    QString ReadStringAt(const QString &key, int position) const;

private:
    const TKeyList &list_;
    mutable std::optional<TTextIndex> keys_;
};

class TSubSection : public TKeyList {
public:
    using TKeyList::TKeyList;
};

class TSection : public TKeyList {
public:
    using TKeyList::TKeyList;
    std::vector<std::unique_ptr<TSubSection>> SubSections;

    // First sub-section of that name, case ignored; nullptr when none.
    TSubSection *FindSubSection(const QString &name) const;
};

class TMyIniFile {
public:
    // What the last Load found. A file that exists but could not be read is
    // never overwritten: saving defaults over it would lose the user's data.
    enum class TLoadState { NotLoaded, Loaded, Missing, Unreadable };

    explicit TMyIniFile(const QString &fileName);
    ~TMyIniFile();
    TMyIniFile(TMyIniFile &&) noexcept;
    TMyIniFile &operator=(TMyIniFile &&) noexcept;

    QString FileName;
    // Save leaves a local file readable and writable by its owner only,
    // whatever mode it had: for files that can hold secrets.
    bool OwnerOnly = false;
    // Save makes a new local file only, under a name nothing stands under
    // (not a file, a link or a pipe), and fails otherwise.
    bool CreateNew = false;
    // Receives the error text of a failed Save.
    std::function<void(const QString &)> OnError;
    TSection *Current = nullptr;

    const std::vector<std::unique_ptr<TSection>> &Sections() const;
    TLoadState LoadState() const { return loadState_; }
    // The reason of the last failed Load or Save, empty after success.
    const QString &ErrorText() const { return errorText_; }

    // Reads the whole file and parses it, adding to the sections_ held. False
    // when it could not be read; the object then gains nothing.
    bool Load();
    void LoadFromText(const QString &text);
    // The same, leaving out each section for which skip(name) is true, with
    // its keys and sub-sections; skip may be null.
    void LoadFromText(QStringView text, bool (*skip)(QStringView name));
    bool Save(bool showErrors = false);
    QString SaveToText() const;
    // SaveToText() in UTF-8, as Save writes it.
    QByteArray SaveToUtf8() const;
    // Gives the held sections_ the form reading SaveToText() back would give
    // them, so a file written from them reads back as it is held: values
    // lose blanks and controls at their end, and whatever the reader would
    // take apart differently (an empty, padded or "="-holding key or name,
    // a key line that reads as a section, a line break) is read back from
    // the text. Current is cleared when the sections_ are rebuilt.
    void Normalize();

    // A large file written once, section by section in the order it holds
    // them (a map): from here on each section added writes the one before
    // out as UTF-8, in the form Normalize gives it, and is used again for
    // the next, so the file never lies in memory as sections and keys. A
    // call that needs the sections written (a lookup, a rename, a section
    // out of order, a key only the reader can normalize) reads them back
    // first: the text saved is always that of the same calls without this,
    // followed by Normalize. Only on an object that holds nothing yet.
    void BeginStream();
    // A large file read once, section by section (a map): Load that keeps
    // the text and parses a section only when it is opened, into one
    // section object used again for the next. An opened section is for
    // reading; any call but the openers, the readers and the three below
    // parses the whole text first, as Load would have. Only on an object
    // that holds nothing yet; false as Load.
    bool LoadOnDemand();
    // The sections in their order (by name, case ignored, ties as added),
    // and opening one of them by its place in it.
    qsizetype SectionCount() const;
    QStringView SectionName(qsizetype i) const;
    bool OpenSectionAt(qsizetype i);

    // Section names and keys given to AddSection, RenameSection and the
    // writers are held, and written, as their lines read back: on one line,
    // and without the characters below 33 that the reader trims from both
    // ends (see TrimCtl).
    TSection *AddSection(const QString &name);
    bool OpenSection(const QString &name);
    TSection *FindSection(const QString &name) const;
    bool EraseSection(const QString &name);
    // Gives a held section another name and its place in the order among
    // the others, as a file read back would have it.
    void RenameSection(TSection *section, const QString &name);

    // Writers append to the current section and do nothing without one.
    void WriteString(const QString &key, const QString &value);
    void WriteStringDef(const QString &key, const QString &value, const QString &def);
    void WriteInteger(const QString &key, int value);
    void WriteIntegerDef(const QString &key, int value, int def);
    void WriteBool(const QString &key, bool value);
    void WriteBoolDef(const QString &key, bool value, bool def);
    void WriteColor(const QString &key, TColor color);
    void WriteFont(const QString &key, const FontSpec &font);
    void WritePoint(const QString &key, const QPoint &point);
    void WriteStrings(const QString &key, const QStringList &list);
    void WriteText(const QString &key, const QString &text);
    // A file name, the password of an "ftp://" name enciphered.
    void WriteFileName(const QString &key, const QString &fileName);
    void DeleteKey(const QString &key);

    // Readers look in the current section and give the default without one.
    QString ReadString(const QString &key, const QString &def) const;
    QString ReadStringAt(const QString &key, int position) const;
    int ReadInteger(const QString &key, int def) const;
    bool ReadBool(const QString &key, bool def) const;
    TColor ReadColor(const QString &key, TColor def) const;
    void ReadFont(const QString &key, FontSpec &font) const;
    void ReadPoint(const QString &key, QPoint &point) const;
    bool ReadStrings(const QString &key, QStringList &list) const;
    QString ReadText(const QString &key, const QString &def) const;
    // A file name as WriteFileName stores it, or in the clear from an older
    // file; def when the key is missing.
    QString ReadFileName(const QString &key, const QString &def) const;
    bool ValueExists(const QString &key) const;

private:
    // The only two places that touch the file; both go through TMyFile, so a
    // settings file may live on disk or at an "ftp://" address alike.
    TLoadState readFileBytes(QByteArray &bytes);
    bool writeFileBytes(const QByteArray &bytes);

    void reportSaveError(bool showErrors);
    // Sorts the sections_ added since the last call in among the others.
    void sortSections() const;
    template <typename Sizing, typename Put>
    void writeText(Sizing sizing, Put put) const;
    void parseText(QStringView text, bool (*skip)(QStringView name)) const;
    // Writes the one section held while streaming; false, with nothing
    // written, when only the reader can give its normal form.
    bool streamHeld();
    // Leaves streaming or reading on demand for the plain way: every
    // section held, parsed. The const callers only expand what is held.
    void settle() const;
    void stopStreaming();
    void loadWhole();

    struct TOnDemand;
    std::unique_ptr<TOnDemand> onDemand_;
    bool streaming_ = false;
    QByteArray streamed_;

    // The first sortedCount_ sections_ are in order; the rest in the order added.
    mutable std::vector<std::unique_ptr<TSection>> sections_;
    mutable size_t sortedCount_ = 0;
    TLoadState loadState_ = TLoadState::NotLoaded;
    QString errorText_;
};
