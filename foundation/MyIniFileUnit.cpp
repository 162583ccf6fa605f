#include "MyIniFileUnit.h"

#include "MyFileUnit.h"
#include "MyStrUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"
#include "UiHost.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <iterator>
#include <array>
#include <cstring>
#include <string>

namespace {

// QString::compare(a, b, Qt::CaseInsensitive) < 0, the section order. Sorting
// and finding among many names like "Device123" spend most of their time
// here, so plain ASCII is compared directly (it folds A-Z to a-z and nothing
// else); the first other character hands the whole pair to Qt.
bool nameLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = x[i].unicode();
        char16_t d = y[i].unicode();
        if (c == d)
            continue;
        if (c >= 0x80 || d >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) < 0;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (d >= 'A' && d <= 'Z')
            d += 'a' - 'A';
        if (c != d)
            return c < d;
    }
    // Equal units before any difference fold alike, whatever they are.
    return a.size() < b.size();
}

// TrimCtl, with no call for the usual text that has nothing to trim.
QStringView trimmedCtl(QStringView s)
{
    return s.isEmpty() || (s.front().unicode() > 32 && s.back().unicode() > 32) ? s : TrimCtl(s);
}

// Takes one line of settings text apart; false when it is no line.
bool takeApart(QStringView raw, TIniLine &line)
{
    if (raw.isEmpty())
        return false;
    // Only a blank marks an indented line; a tab does not.
    const bool indented = raw.front() == u' ';
    const QStringView text = trimmedCtl(raw);
    if (text.size() < 2)
        return false;
    if (text.front() == u'[' && text.back() == u']') {
        line.Kind = indented ? TIniLine::TKind::SubSection : TIniLine::TKind::Section;
        line.Name = trimmedCtl(text.sliced(1, text.size() - 2));
        line.Value = QStringView();
        return !line.Name.isEmpty();
    }
    const qsizetype at = text.indexOf(u'=');
    if (at < 0)
        return false;
    line.Kind = TIniLine::TKind::Entry;
    line.Name = trimmedCtl(text.first(at));
    line.Value = text.sliced(at + 1);
    return !line.Name.isEmpty();
}

// Keys, and many short values, repeat from section to section and from file
// to file: the strings last made are kept and shared instead of being made
// again for each entry. Each thread keeps one table for all it reads.
class TRecentStrings {
public:
    static TRecentStrings &OfThisThread()
    {
        thread_local TRecentStrings recent;
        return recent;
    }

    // text must not be empty.
    QString Get(QStringView text)
    {
        // Long texts are seldom met twice, and are not kept past their file.
        if (text.size() > kLongest)
            return text.toString();
        QString &slot = strings_[qHash(text) % strings_.size()];
        if (QStringView(slot) != text)
            slot = text.toString();
        return slot;
    }

private:
    static constexpr qsizetype kLongest = 40;
    std::array<QString, 509> strings_;
};


bool sectionLess(const std::unique_ptr<TSection> &a, const std::unique_ptr<TSection> &b)
{
    return nameLess(a->Name, b->Name);
}

// Whether s holds a line break, or with withEquals also an "=".
bool holdsBreak(QStringView s, bool withEquals = false)
{
    // Qt's searches rather than a loop of ours: every name and value
    // written passes here, most of them a few units long.
    return s.contains(u'\n') || s.contains(u'\r') || (withEquals && s.contains(u'='));
}

// A line break inside a written name or value would end its line in the file
// and let the rest be read back as other keys or sections.
QString oneLine(const QString &s)
{
    if (!holdsBreak(s))
        return s;
    QString r = s;
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

// A section name, sub-section name or key in the form its line reads back in.
// The reader trims blanks and control characters from both ends: a name held
// with them would be written as one that reads back as another, and what was
// kept under it would not be found again after a save and load.
QString readableName(const QString &name)
{
    return TrimCtl(oneLine(name));
}

// A section or sub-section name that its "[name]" line gives back as it is.
bool nameReadsBack(const QString &name)
{
    return !name.isEmpty() && TrimCtl(name).size() == name.size() && !holdsBreak(name);
}

// Trims each value's end as reading the line back would. False, with the
// entries partly trimmed, as soon as a line would read back as another key
// or not as a key at all.
bool normalizeEntries(std::vector<TIniEntry> &entries)
{
    for (TIniEntry &e : entries) {
        if (e.Key.isEmpty() || TrimCtl(e.Key).size() != e.Key.size() || holdsBreak(e.Key, true) ||
            holdsBreak(e.Value))
            return false;
        const QString value = TrimRightCtl(e.Value);
        if (value.size() != e.Value.size())
            e.Value = value;
        // Key "[a" with value "b]" makes the line "[a=b]": a section.
        if (e.Key.startsWith(QLatin1Char('[')) && e.Value.endsWith(QLatin1Char(']')))
            return false;
    }
    return true;
}

// How many keys each section a writer adds has room for from the start.
constexpr size_t kWrittenSectionRoom = 16;

// Values up to this long are numbers and flags more often than not.
constexpr qsizetype kSharedValueSize = 4;

// Most numbers a map writes, thousands of them, are flags, sizes and
// places under a thousand: their texts are made once and shared.
QString numberText(qint64 n)
{
    constexpr qint64 kLowest = -1;
    static const std::array<QString, 1025> small = [] {
        std::array<QString, 1025> texts;
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::number(qint64(i) + kLowest);
        return texts;
    }();
    if (n >= kLowest && n < kLowest + qint64(small.size()))
        return small[size_t(n - kLowest)];
    return QString::number(n);
}

TIniEntry entryOf(const TIniLine &line, TRecentStrings &recent)
{
    return {recent.Get(line.Name), !line.Value.isEmpty() && line.Value.size() <= kSharedValueSize
                                       ? recent.Get(line.Value)
                                       : line.Value.toString()};
}

// Reads the keys and sub-sections of one section, from the line after its
// header up to the next section header, into section; true with that header
// in header, false at the end of the text. A list's entries gather in
// pending (empty between calls) and move to it in one piece when the next
// list starts: one allocation of the right size per list, where growing
// each list entry by entry would allocate and copy several times.
bool readBody(TIniLineReader &lines, TSection &section, TRecentStrings &recent, std::vector<TIniEntry> &pending,
              TIniLine &header)
{
    TKeyList *target = &section;
    const auto flush = [&pending, &target] {
        if (pending.empty())
            return;
        std::vector<TIniEntry> &entries = target->Entries;
        entries.reserve(entries.size() + pending.size());
        std::move(pending.begin(), pending.end(), std::back_inserter(entries));
        pending.clear();
    };
    TIniLine line;
    while (lines.Next(line)) {
        switch (line.Kind) {
        case TIniLine::TKind::Section:
            flush();
            header = line;
            return true;
        case TIniLine::TKind::SubSection:
            flush();
            section.SubSections.push_back(std::make_unique<TSubSection>(recent.Get(line.Name)));
            target = section.SubSections.back().get();
            break;
        case TIniLine::TKind::Entry:
            pending.push_back(entryOf(line, recent));
            break;
        }
    }
    flush();
    return false;
}

// Appends a piece of text in UTF-8: plain ASCII, the usual, copied unit by
// unit. Every piece is whole (a literal stands between two strings), so no
// surrogate pair is split between two conversions.
void appendUtf8(QByteArray &out, QStringView piece)
{
    // Qt's vectorised routines rather than loops of our own, unit by unit:
    // every character of a file written passes here.
    if (!QtPrivate::isAscii(piece)) {
        out += piece.toUtf8();
        return;
    }
    const qsizetype at = out.size();
    out.resize(at + piece.size());
    QStringEncoder latin1(QStringConverter::Latin1, QStringConverter::Flag::Stateless);
    latin1.appendToBuffer(out.data() + at, piece);
}

// Calls put(piece) for the lines of a section (depth 0) or sub-section
// (depth 1): the "[name]" line indented by the depth, the keys by one blank
// more.
template <typename Put>
void writeList(Put &put, const TKeyList &list, qsizetype depth)
{
    const QStringView blanks(u"  ");
    put(blanks.left(depth));
    put(u"[");
    put(list.Name);
    put(u"]\r\n");
    for (const TIniEntry &e : list.Entries) {
        put(blanks.left(depth + 1));
        put(e.Key);
        put(u"=");
        put(e.Value);
        put(u"\r\n");
    }
}

template <typename Put>
void writeSection(Put &put, const TSection &section)
{
    writeList(put, section, 0);
    for (const auto &sub : section.SubSections)
        writeList(put, *sub, 1);
}

// Whether what a section holds is written as it reads back; trims the ends
// of its values on the way (see normalizeEntries).
bool sectionReadsBack(TSection &section)
{
    if (!nameReadsBack(section.Name) || !normalizeEntries(section.Entries))
        return false;
    for (const auto &sub : section.SubSections) {
        if (!nameReadsBack(sub->Name) || !normalizeEntries(sub->Entries))
            return false;
    }
    return true;
}


// What TextCodecUnit::DecodeText gives for a local file in UTF-8, read in
// pieces through one small buffer. False when the file is not that (empty,
// not plain, unreadable, not UTF-8, or growing meanwhile): the caller then
// reads it whole and decodes it the usual way.
bool decodeUtf8File(const QString &name, QString &text)
{
    QFile file(name);
    // Unbuffered: the pieces are read straight into the buffer below, not
    // through another of Qt's.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.isSequential())
        return false;
    const qint64 size = file.size();
    if (size <= 0 || size >= (qint64(1) << 30))
        return false;
    // UTF-8 never decodes into more UTF-16 units than it has bytes.
    text = QString(qsizetype(size), Qt::Uninitialized);
    QChar *out = text.data();
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // No larger than the file: most are small, and a buffer is made for each.
    const qsizetype piece = qsizetype(std::min<qint64>(size, 64 * 1024));
    std::vector<char> buffer(size_t(piece) + 4);
    qsizetype carried = 0; // the bytes of a character the last piece cut
    qint64 total = 0;
    bool first = true;
    for (;;) {
        const qint64 got = file.read(buffer.data() + carried, piece);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        total += got;
        if (total > size)
            return false;
        const qsizetype n = carried + qsizetype(got);
        const char *bytes = buffer.data();
        qsizetype from = 0;
        if (first && n >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
            from = 3;
        first = false;
        // Whole characters only: a sequence cut at the end of the piece
        // waits for the rest.
        qsizetype end = n;
        qsizetype lead = n;
        while (lead > from && n - lead < 3 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > from) {
            const uchar c = uchar(bytes[lead - 1]);
            const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > n - lead + 1)
                end = lead - 1;
        }
        out = utf8.appendToBuffer(out, QByteArrayView(bytes + from, end - from));
        if (utf8.hasError())
            return false;
        carried = n - end;
        std::memmove(buffer.data(), bytes + end, size_t(carried));
    }
    if (carried > 0 || total != size)
        return false;
    text.truncate(out - text.constData());
    return true;
}

} // namespace

// -------------------------------------------------------------- reading text

bool SameIniName(QStringView a, QStringView b)
{
    // Qt folds the case of one UTF-16 unit at a time, so texts of two
    // lengths are never equal.
    if (a.size() != b.size())
        return false;
    // Names are mostly read as they were written: Qt's comparison of the
    // units settles that at once, where the loop below goes unit by unit.
    if (a == b)
        return true;
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t c = x[i];
        char16_t d = y[i];
        if (c == d)
            continue;
        // Folding takes some other characters to ASCII (the Kelvin sign to
        // "k"): the first pair that is not plain ASCII goes to Qt whole.
        if (c >= 0x80 || d >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (d >= 'A' && d <= 'Z')
            d += 'a' - 'A';
        if (c != d)
            return false;
    }
    return true;
}

bool TIniLineReader::Next(TIniLine &line)
{
    const char16_t *s = text_.utf16();
    const qsizetype n = text_.size();
    while (next_ < n) {
        const qsizetype start = next_;
        const qsizetype end = lineEnd(start);
        next_ = afterLine(end);
        if (takeApart(QStringView(s + start, end - start), line))
            return true;
    }
    return false;
}

bool TIniLineReader::NextSection(TIniLine &line)
{
    const char16_t *s = text_.utf16();
    const qsizetype n = text_.size();
    // A header's "[" comes first on its line, after nothing but characters
    // the trim takes: only lines that hold a "[" are looked at, and the
    // lines before one hold none.
    for (qsizetype from = next_; from < n;) {
        const qsizetype bracket = QStringView(s + from, n - from).indexOf(u'[');
        if (bracket < 0)
            break;
        const qsizetype at = from + bracket;
        qsizetype start = at;
        while (start > next_ && s[start - 1] != u'\r' && s[start - 1] != u'\n')
            --start;
        next_ = start;
        const bool first = std::all_of(s + start, s + at, [](char16_t c) { return c < 33 && c != 31; });
        // An indented line is never a section header.
        if (!first || s[start] == u' ') {
            from = at + 1;
            continue;
        }
        const qsizetype end = lineEnd(at);
        next_ = afterLine(end);
        if (takeApart(QStringView(s + start, end - start), line) && line.Kind == TIniLine::TKind::Section)
            return true;
        from = next_;
    }
    next_ = n;
    return false;
}

qsizetype TIniLineReader::find(TFound &found, char16_t unit, qsizetype from) const
{
    if (found.From < 0 || from < found.From || from > found.At) {
        // Qt's search, many units at a time. A text whose lines end in only
        // one of CR and LF is searched for the other once, not per line.
        const qsizetype at = text_.sliced(from).indexOf(QChar(unit));
        found.From = from;
        found.At = at < 0 ? text_.size() : from + at;
    }
    return found.At;
}

qsizetype TIniLineReader::lineEnd(qsizetype from)
{
    return std::min(find(cr_, u'\r', from), find(lf_, u'\n', from));
}

qsizetype TIniLineReader::afterLine(qsizetype end) const
{
    const qsizetype n = text_.size();
    const char16_t *s = text_.utf16();
    return end + (end + 1 < n && s[end] == u'\r' && s[end + 1] == u'\n' ? 2 : 1);
}

// ---------------------------------------------------------------- key lists

int TKeyList::IndexOf(const QString &key) const
{
    // Every typed read of a setting looks here: keys of another length are
    // passed over without a call.
    const qsizetype size = key.size();
    const size_t count = Entries.size();
    for (size_t i = 0; i < count; ++i) {
        const QString &k = Entries[i].Key;
        if (k.size() == size && SameIniName(k, key))
            return int(i);
    }
    return -1;
}

QString TKeyList::ReadString(const QString &key, const QString &def) const
{
    const int i = IndexOf(key);
    return i < 0 ? def : Entries[size_t(i)].Value;
}

QString TKeyList::ReadStringAt(const QString &key, int position) const
{
    if (position >= 0 && size_t(position) < Entries.size() && Entries[size_t(position)].Key == key)
        return Entries[size_t(position)].Value;
    return ReadString(key, QString());
}

int TKeyList::ReadInteger(const QString &key, int def) const
{
    const int i = IndexOf(key);
    int n = 0;
    if (i < 0 || !TryStrToInt(Entries[size_t(i)].Value, n))
        return def;
    return n;
}

QString TKeyReader::ReadStringAt(const QString &key, int position) const
{
    const std::vector<TIniEntry> &entries = list_.Entries;
    if (position >= 0 && size_t(position) < entries.size() && entries[size_t(position)].Key == key)
        return entries[size_t(position)].Value;
    if (!keys_) {
        keys_.emplace();
        keys_->Reserve(qsizetype(entries.size()));
        for (const TIniEntry &e : entries)
            keys_->Add(e.Key);
    }
    const int i = keys_->IndexOf(key);
    return i < 0 ? QString() : entries[size_t(i)].Value;
}

TSubSection *TSection::FindSubSection(const QString &name) const
{
    for (const auto &sub : SubSections) {
        if (SameIniName(sub->Name, name))
            return sub.get();
    }
    return nullptr;
}

// --------------------------------------------------------------- file level

// A file read on demand: its text, where each section's lines start, in the
// sections' order, and the one section object every opening fills.
struct TMyIniFile::TOnDemand {
    struct TRef {
        QStringView Name; // into Text
        qsizetype Body = 0;
    };
    QString Text;
    std::vector<TRef> Index;
    TSection Opened{QString()};
    qsizetype OpenedAt = -1;
    std::vector<TIniEntry> Pending;
};

TMyIniFile::TMyIniFile(const QString &fileName)
    : FileName(ExpandProgramPath(fileName))
{
}

TMyIniFile::~TMyIniFile() = default;
TMyIniFile::TMyIniFile(TMyIniFile &&) noexcept = default;
TMyIniFile &TMyIniFile::operator=(TMyIniFile &&) noexcept = default;

bool TMyIniFile::Load()
{
    settle();
    QByteArray bytes;
    loadState_ = readFileBytes(bytes);
    // Parsed in either case: a failed read gives no text and adds nothing.
    LoadFromText(TextCodecUnit::DecodeText(bytes));
    return loadState_ == TLoadState::Loaded;
}

void TMyIniFile::LoadFromText(const QString &text)
{
    LoadFromText(text, nullptr);
}

void TMyIniFile::LoadFromText(QStringView text, bool (*skip)(QStringView name))
{
    settle();
    parseText(text, skip);
}

void TMyIniFile::parseText(QStringView text, bool (*skip)(QStringView name)) const
{
    std::vector<TIniEntry> pending;
    pending.reserve(64);
    TRecentStrings &recent = TRecentStrings::OfThisThread();
    // Files are written in order: sections read from one that come after
    // all held ones, each after the one before, need no sorting later.
    bool inOrder = sortedCount_ == sections_.size();
    TIniLineReader lines(text);
    // Keys and sub-sections before the first section belong to none.
    TIniLine line;
    bool header = lines.NextSection(line);
    while (header) {
        // A section left out goes with its keys and sub-sections.
        if (skip && skip(line.Name)) {
            header = lines.NextSection(line);
            continue;
        }
        sections_.push_back(std::make_unique<TSection>(recent.Get(line.Name)));
        inOrder = inOrder && (sections_.size() == 1 || !sectionLess(sections_.back(), sections_[sections_.size() - 2]));
        header = readBody(lines, *sections_.back(), recent, pending, line);
    }
    if (inOrder)
        sortedCount_ = sections_.size();
}

bool TMyIniFile::LoadOnDemand()
{
    if (onDemand_ || streaming_ || !sections_.empty())
        return Load();
    auto od = std::make_unique<TOnDemand>();
    // A plain local file in UTF-8, the usual, is decoded piece by piece as
    // it is read: reading it whole first costs a fresh page of memory for
    // every 4 KB, the larger part of opening a large map. Anything else goes
    // the usual way, which also says why a file could not be read.
    if (!IsFTPPath(FileName) && decodeUtf8File(FileName, od->Text)) {
        errorText_.clear();
        loadState_ = TLoadState::Loaded;
    } else {
        QByteArray bytes;
        loadState_ = readFileBytes(bytes);
        od->Text = TextCodecUnit::DecodeText(bytes);
    }
    // The headers are all the reader takes from the text now; the lines
    // between them wait until their section is opened.
    TIniLineReader lines(od->Text);
    TIniLine line;
    while (lines.NextSection(line))
        od->Index.push_back({line.Name, lines.Position()});
    const auto less = [](const TOnDemand::TRef &a, const TOnDemand::TRef &b) { return nameLess(a.Name, b.Name); };
    if (!std::is_sorted(od->Index.begin(), od->Index.end(), less))
        std::stable_sort(od->Index.begin(), od->Index.end(), less);
    onDemand_ = std::move(od);
    return loadState_ == TLoadState::Loaded;
}

qsizetype TMyIniFile::SectionCount() const
{
    if (onDemand_)
        return qsizetype(onDemand_->Index.size());
    return qsizetype(Sections().size());
}

QStringView TMyIniFile::SectionName(qsizetype i) const
{
    if (onDemand_)
        return onDemand_->Index[size_t(i)].Name;
    return Sections()[size_t(i)]->Name;
}

bool TMyIniFile::OpenSectionAt(qsizetype i)
{
    if (i < 0 || i >= SectionCount()) {
        Current = nullptr;
        return false;
    }
    if (!onDemand_) {
        Current = Sections()[size_t(i)].get();
        return true;
    }
    TOnDemand &od = *onDemand_;
    TSection &section = od.Opened;
    if (od.OpenedAt != i) {
        // Cleared, not made again: the entries' room serves the next section.
        section.Name = od.Index[size_t(i)].Name.toString();
        section.Entries.clear();
        section.SubSections.clear();
        TIniLineReader lines(od.Text);
        lines.Seek(od.Index[size_t(i)].Body);
        TIniLine next;
        readBody(lines, section, TRecentStrings::OfThisThread(), od.Pending, next);
        od.OpenedAt = i;
    }
    Current = &section;
    return true;
}

void TMyIniFile::loadWhole()
{
    if (!onDemand_)
        return;
    const std::unique_ptr<TOnDemand> od = std::move(onDemand_);
    const bool wasOpen = Current == &od->Opened;
    Current = nullptr;
    parseText(od->Text, nullptr);
    // Sorted as the index is (stably, from the file's order): the section
    // opened is the one at the same place.
    if (wasOpen)
        Current = Sections()[size_t(od->OpenedAt)].get();
}

void TMyIniFile::BeginStream()
{
    if (!onDemand_ && sections_.empty())
        streaming_ = true;
}

bool TMyIniFile::streamHeld()
{
    if (sections_.empty())
        return true;
    TSection &held = *sections_.front();
    if (!sectionReadsBack(held))
        return false;
    auto put = [this](QStringView piece) { appendUtf8(streamed_, piece); };
    writeSection(put, held);
    return true;
}

void TMyIniFile::stopStreaming()
{
    if (!streaming_)
        return;
    streaming_ = false;
    // What was written reads back as the sections it was made from; the one
    // held comes after them.
    std::vector<std::unique_ptr<TSection>> held = std::move(sections_);
    sections_.clear();
    sortedCount_ = 0;
    const QString text = QString::fromUtf8(streamed_);
    streamed_ = QByteArray();
    parseText(text, nullptr);
    for (auto &section : held)
        sections_.push_back(std::move(section));
}

void TMyIniFile::settle() const
{
    auto *self = const_cast<TMyIniFile *>(this);
    self->stopStreaming();
    self->loadWhole();
}

bool TMyIniFile::Save(bool showErrors)
{
    errorText_.clear();
    if (streaming_ && !streamHeld())
        stopStreaming();
    if (streaming_) {
        // The section held is written now; one added after goes on from here.
        sections_.clear();
        sortedCount_ = 0;
        Current = nullptr;
    }
    if (loadState_ == TLoadState::Unreadable || !writeFileBytes(streaming_ ? streamed_ : SaveToUtf8())) {
        reportSaveError(showErrors);
        return false;
    }
    return true;
}

void TMyIniFile::reportSaveError(bool showErrors)
{
    // "ftp://" names carry their password: never show it.
    const QString message = QStringLiteral("Unable to write file\r\n") + DisplayFileName(FileName);
    if (errorText_.isEmpty())
        errorText_ = message;
    if (OnError)
        OnError(message);
    if (showErrors)
        ShowError(message);
}

// Calls put(piece) for every piece of the file's text in order, after
// sizing(length in UTF-16 units). Two string pieces always have a literal
// between them.
template <typename Sizing, typename Put>
void TMyIniFile::writeText(Sizing sizing, Put put) const
{
    settle();
    sortSections();
    qsizetype size = 0;
    const auto measure = [&size](const TKeyList &list, qsizetype depth) {
        size += depth + list.Name.size() + 4;
        for (const TIniEntry &e : list.Entries)
            size += depth + 1 + e.Key.size() + e.Value.size() + 3;
    };
    for (const auto &section : sections_) {
        measure(*section, 0);
        for (const auto &sub : section->SubSections)
            measure(*sub, 1);
    }
    sizing(size);
    for (const auto &section : sections_)
        writeSection(put, *section);
}

QString TMyIniFile::SaveToText() const
{
    // Sized first and filled in place: a map file has hundreds of thousands
    // of lines, and a temporary string per line doubles the time.
    QString out;
    QChar *at = nullptr;
    writeText(
        [&](qsizetype size) {
            out = QString(size, Qt::Uninitialized);
            at = out.data();
        },
        [&at](QStringView piece) { at = std::copy(piece.begin(), piece.end(), at); });
    Q_ASSERT(at == out.constData() + out.size());
    return out;
}

QByteArray TMyIniFile::SaveToUtf8() const
{
    // The bytes SaveToText().toUtf8() gives, without the text in UTF-16
    // first: for a large map that copy is twice the file's size in fresh
    // memory, touched once.
    QByteArray out;
    writeText([&out](qsizetype size) { out.reserve(size); },
              [&out](QStringView piece) { appendUtf8(out, piece); });
    return out;
}

void TMyIniFile::Normalize()
{
    // Streamed sections were normal when written; only the one held is left.
    if (streaming_ && (sections_.empty() || sectionReadsBack(*sections_.front())))
        return;
    settle();
    for (const auto &section : sections_) {
        if (!sectionReadsBack(*section)) {
            // The program's own keys and names never get here. For anything
            // else the reader itself says what reading back gives.
            const QString text = SaveToText();
            Current = nullptr;
            sections_.clear();
            sortedCount_ = 0;
            LoadFromText(text);
            return;
        }
    }
}

TMyIniFile::TLoadState TMyIniFile::readFileBytes(QByteArray &bytes)
{
    bytes.clear();
    TMyFile f;
    if (f.Open(FileName, MyFile::ModeRead) && f.ReadAll(bytes)) {
        errorText_.clear();
        return TLoadState::Loaded;
    }
    bytes.clear();
    if (f.LastErrorWasMissing()) {
        errorText_.clear();
        return TLoadState::Missing;
    }
    if (!f.ErrorText().isEmpty())
        errorText_ = f.ErrorText();
    else if (QFileInfo(FileName).isDir())
        errorText_ = QStringLiteral("Is a folder");
    else
        errorText_ = QStringLiteral("Unable to read file\r\n") + DisplayFileName(FileName);
    return TLoadState::Unreadable;
}

bool TMyIniFile::writeFileBytes(const QByteArray &bytes)
{
    // A local file is written beside the old one and put in its place at
    // Close, so an interrupted save leaves the previous file whole.
    TMyFile f;
    const int mode = MyFile::ModeRead | MyFile::ModeWrite | MyFile::ModeCreateAlways |
                     (OwnerOnly ? MyFile::ModeOwnerOnly : 0) | (CreateNew ? MyFile::ModeCreateNew : 0);
    if (f.Open(FileName, mode) && f.Write(bytes)) {
        if (f.Close())
            return true;
    }
    errorText_ = QStringLiteral("Unable to write file\r\n") + DisplayFileName(FileName);
    if (!f.ErrorText().isEmpty())
        errorText_ += QStringLiteral("\r\n") + f.ErrorText();
    return false;
}

// ----------------------------------------------------------------- sections

const std::vector<std::unique_ptr<TSection>> &TMyIniFile::Sections() const
{
    settle();
    sortSections();
    return sections_;
}

void TMyIniFile::sortSections() const
{
    if (sortedCount_ == sections_.size())
        return;
    // The added ones are sorted as views of their names, so comparing reads
    // only characters; then merged in. Both steps are stable, so equal names
    // keep the order they were added in.
    const auto added = sections_.begin() + qsizetype(sortedCount_);
    std::vector<std::pair<QStringView, size_t>> order;
    order.reserve(size_t(sections_.end() - added));
    for (auto at = added; at != sections_.end(); ++at)
        order.emplace_back((*at)->Name, size_t(at - added));
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return nameLess(a.first, b.first); });
    std::vector<std::unique_ptr<TSection>> sorted;
    sorted.reserve(order.size());
    for (const auto &o : order)
        sorted.push_back(std::move(added[qsizetype(o.second)]));
    std::move(sorted.begin(), sorted.end(), added);
    std::inplace_merge(sections_.begin(), added, sections_.end(), sectionLess);
    sortedCount_ = sections_.size();
}

TSection *TMyIniFile::AddSection(const QString &name)
{
    loadWhole();
    // After a save everything streamed is written and nothing held: what
    // comes now may belong anywhere among it.
    if (streaming_ && sections_.empty() && !streamed_.isEmpty())
        stopStreaming();
    if (streaming_ && !sections_.empty()) {
        TSection &held = *sections_.front();
        QString readable = readableName(name);
        if (!nameLess(readable, held.Name) && streamHeld()) {
            // Cleared, not made again: the entries' room serves the next section.
            held.Name = std::move(readable);
            held.Entries.clear();
            held.SubSections.clear();
            Current = &held;
            return Current;
        }
        stopStreaming();
    }
    sections_.push_back(std::make_unique<TSection>(readableName(name)));
    // Writers add a section's keys one by one; room for a usual section at
    // once spares the first four regrowths of its entries.
    sections_.back()->Entries.reserve(kWrittenSectionRoom);
    // A section that comes last anyway needs no sorting later.
    const size_t count = sections_.size();
    if (sortedCount_ == count - 1 && (count == 1 || !sectionLess(sections_[count - 1], sections_[count - 2])))
        sortedCount_ = count;
    Current = sections_.back().get();
    return Current;
}

bool TMyIniFile::OpenSection(const QString &name)
{
    if (onDemand_) {
        const auto &index = onDemand_->Index;
        const auto at = std::lower_bound(index.begin(), index.end(), name,
                                         [](const TOnDemand::TRef &r, const QString &n) { return nameLess(r.Name, n); });
        if (at != index.end() && SameIniName(at->Name, name))
            return OpenSectionAt(at - index.begin());
        Current = nullptr;
        return false;
    }
    Current = FindSection(name);
    return Current != nullptr;
}

TSection *TMyIniFile::FindSection(const QString &name) const
{
    settle();
    sortSections();
    auto at = std::lower_bound(sections_.begin(), sections_.end(), name,
                               [](const std::unique_ptr<TSection> &s, const QString &n) { return nameLess(s->Name, n); });
    if (at == sections_.end() || !SameIniName((*at)->Name, name))
        return nullptr;
    return at->get();
}

bool TMyIniFile::EraseSection(const QString &name)
{
    TSection *section = FindSection(name);
    if (!section)
        return false;
    // Current otherwise stays as it is, but must never point at a freed section.
    if (Current == section)
        Current = nullptr;
    sections_.erase(std::find_if(sections_.begin(), sections_.end(),
                                [section](const auto &s) { return s.get() == section; }));
    sortedCount_ = sections_.size();
    return true;
}

void TMyIniFile::RenameSection(TSection *section, const QString &name)
{
    settle();
    section->Name = readableName(name);
    // Sorted again whole at the next lookup: the sort is stable, so sections
    // of equal names keep their order, as parsing the saved text would.
    sortedCount_ = 0;
}

// ------------------------------------------------------------------ writers

void TMyIniFile::WriteString(const QString &key, const QString &value)
{
    if (Current)
        Current->Entries.push_back({readableName(key), oneLine(value)});
}

void TMyIniFile::WriteStringDef(const QString &key, const QString &value, const QString &def)
{
    if (value != def)
        WriteString(key, value);
}

void TMyIniFile::WriteInteger(const QString &key, int value)
{
    WriteString(key, numberText(value));
}

void TMyIniFile::WriteIntegerDef(const QString &key, int value, int def)
{
    if (value != def)
        WriteInteger(key, value);
}

void TMyIniFile::WriteBool(const QString &key, bool value)
{
    WriteString(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMyIniFile::WriteBoolDef(const QString &key, bool value, bool def)
{
    if (value != def)
        WriteBool(key, value);
}

void TMyIniFile::WriteColor(const QString &key, TColor color)
{
    WriteString(key, ColorToString(color));
}

void TMyIniFile::WriteFont(const QString &key, const FontSpec &font)
{
    WriteString(key, FontToStr(font));
}

void TMyIniFile::WritePoint(const QString &key, const QPoint &point)
{
    WriteString(key, numberText(point.x()) + QLatin1Char(',') + numberText(point.y()));
}

void TMyIniFile::WriteStrings(const QString &key, const QStringList &list)
{
    if (!Current)
        return;
    auto sub = std::make_unique<TSubSection>(readableName(key));
    sub->Entries.reserve(size_t(list.size()) + 1);
    sub->Entries.push_back({QStringLiteral("Count"), numberText(list.size())});
    for (qsizetype i = 0; i < list.size(); ++i)
        sub->Entries.push_back({QStringLiteral("Item") + QString::number(i), oneLine(list[i])});
    Current->SubSections.push_back(std::move(sub));
}

void TMyIniFile::WriteText(const QString &key, const QString &text)
{
    if (text.isEmpty())
        return;
    // A lone CR ends a line on reading as well, so it makes a list too.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        WriteStrings(key, SplitLines(text));
    else
        WriteString(key, text);
}

void TMyIniFile::WriteFileName(const QString &key, const QString &fileName)
{
    WriteString(key, EncipherFTPPassword(fileName));
}

void TMyIniFile::DeleteKey(const QString &key)
{
    if (!Current)
        return;
    const int i = Current->IndexOf(key);
    if (i >= 0)
        Current->Entries.erase(Current->Entries.begin() + i);
}

// ------------------------------------------------------------------ readers

QString TMyIniFile::ReadString(const QString &key, const QString &def) const
{
    return Current ? Current->ReadString(key, def) : def;
}

QString TMyIniFile::ReadStringAt(const QString &key, int position) const
{
    return Current ? Current->ReadStringAt(key, position) : QString();
}

int TMyIniFile::ReadInteger(const QString &key, int def) const
{
    return Current ? Current->ReadInteger(key, def) : def;
}

bool TMyIniFile::ReadBool(const QString &key, bool def) const
{
    const QString s = ReadString(key, QString());
    if (s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("0"))
        return false;
    return def;
}

TColor TMyIniFile::ReadColor(const QString &key, TColor def) const
{
    QString s = ReadString(key, QString());
    if (s.isEmpty())
        return def;
    s.replace(QLatin1Char('#'), QLatin1Char('$'));
    TColor c = 0;
    if (!StringToColor(s, c))
        return def;
    return c == -1 ? 0 : c;
}

void TMyIniFile::ReadFont(const QString &key, FontSpec &font) const
{
    const QString s = ReadString(key, QString());
    if (!s.isEmpty())
        StrToFont(s, font);
}

void TMyIniFile::ReadPoint(const QString &key, QPoint &point) const
{
    const QString s = ReadString(key, QString());
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    int x = 0;
    int y = 0;
    if (!TryStrToInt(comma < 0 ? s : s.left(comma), x))
        x = 0;
    if (comma >= 0 && !TryStrToInt(s.mid(comma + 1), y))
        y = 0;
    point = QPoint(x, y);
}

bool TMyIniFile::ReadStrings(const QString &key, QStringList &list) const
{
    list.clear();
    const TSubSection *sub = Current ? Current->FindSubSection(key) : nullptr;
    if (!sub)
        return false;
    int count = sub->ReadInteger(QStringLiteral("Count"), 0);
    if (count <= 0)
        return false;
    // A damaged Count must not make millions of empty lines: a list can
    // hold no more items than the sub-section has entries.
    count = int(std::min<size_t>(size_t(count), sub->Entries.size()));
    const TKeyReader items(*sub);
    for (int i = 0; i < count; ++i)
        list.append(items.ReadStringAt(QStringLiteral("Item") + QString::number(i), i + 1));
    return true;
}

QString TMyIniFile::ReadText(const QString &key, const QString &def) const
{
    if (Current && Current->FindSubSection(key)) {
        QStringList lines;
        ReadStrings(key, lines);
        return TrimRightCtl(lines.join(QStringLiteral("\r\n")));
    }
    return ReadString(key, def);
}

QString TMyIniFile::ReadFileName(const QString &key, const QString &def) const
{
    const int i = Current ? Current->IndexOf(key) : -1;
    return i < 0 ? def : DecipherFTPPassword(Current->Entries[size_t(i)].Value);
}

bool TMyIniFile::ValueExists(const QString &key) const
{
    return Current && Current->IndexOf(key) >= 0;
}
