/*
 * Keeps user-defined fields. A definition (TICPEditor) gives a field's caption, type and settings,
 * a group of definitions (TICPEditors) forms one journal, and TJournals holds the groups. Every
 * definition, group and list entry takes its ID from one counter through NextID. A TICPValue keeps
 * a field's value as stored text and reads it by its definition's type. Synchronize points each
 * value at its definition, so it must run again after the definitions change. Groups and
 * definitions are stored in numbered ini sections, read back until the first missing number.
 */
#include "ICPValuesUnit.h"

#include "ColorUnit.h"
#include "ExecuteUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"

#include <QLocale>
#include <algorithm>
#include <climits>

namespace {

struct TIDCounter {
    // The last ID handed out; 0 means none yet, so IDs start at 1.
    int Last = 0;
};
TMainThreadOnly<TIDCounter> g_ids;

const QString kDefaultFilter = QStringLiteral("All Files (*.*)\r\n"
                                              "Word Documents (*.doc)\r\n"
                                              "Excel Workbook (*.xlx)\r\n"
                                              "Web Page (*.htm; *.html)\r\n"
                                              "Rich Text Format (*.rtf)\r\n"
                                              "Text Files (*.txt)");

// Text that is not a number gives def.
int toIntOr(const QString &text, int def)
{
    int n = 0;
    return TryStrToInt(text, n) ? n : def;
}

// Real values are stored with "." and may come with ","; a sign is allowed.
double toReal(const QString &text)
{
    // The sign is taken off before StrToFloatDefault and put back after, so "-1,5" reads as minus
    // the value of "1,5".
    if (text.startsWith(QLatin1Char('-')))
        return -StrToFloatDefault(text.mid(1), 0);
    return StrToFloatDefault(text, 0);
}

// The first item of a list of definition groups or definitions with the ID.
template <class List>
auto findByID(const List &list, int id)
{
    for (auto *item : list) {
        if (item->ID == id)
            return item;
    }
    // When nothing is found, returns a null pointer of the list's element type, so both paths
    // return the same type.
    return decltype(list.Get(0))(nullptr);
}

QString sectionName(const QString &prefix, int index)
{
    QString name = prefix;
    AppendNumber(name, index);
    return name;
}

} // namespace

namespace ICPValuesUnit {

int NextID()
{
    TIDCounter &ids = g_ids.Get();
    // Counting up stops at INT_MAX. From then on each ID is the smallest from 1 that UsedIDsSource
    // does not report, using an empty list when nothing is joined, and Last stays unchanged.
    if (ids.Last < INT_MAX)
        return ++ids.Last;
    const auto used = ICPValuesUnit::UsedIDsSource.Function();
    return SmallestUnusedID(used ? used() : std::vector<int>{}, 1);
}

void KeepIDsAbove(int id)
{
    TIDCounter &ids = g_ids.Get();
    // Never lowers the counter: once IDs up to id are loaded, NextID hands out numbers above them
    // for as long as it still counts.
    ids.Last = std::max(ids.Last, id);
}

int LastID()
{
    return g_ids.Get().Last;
}

void ResetIDs()
{
    g_ids.Get().Last = 0;
}

TJoin<std::vector<int>()> UsedIDsSource{"ICPValuesUnit::UsedIDsSource", TJoinBy::Core};

QString MyStrToFilter(const QString &text)
{
    QString result;
    for (const QString &line : SplitLines(text)) {
        const qsizetype open = line.indexOf(QLatin1Char('('));
        // The ')' is looked for only after the '('.
        const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            continue;
        const QString description = TrimSpaces(line.left(open));
        const QString pattern = TrimSpaces(line.mid(open + 1, close - open - 1));
        if (description.isEmpty() || pattern.isEmpty())
            continue;
        // Example: "Text Files (*.txt)" adds "Text Files (*.txt)|*.txt|". The whole line is kept
        // as the description, and the result ends with '|'.
        result += line + QLatin1Char('|') + pattern + QLatin1Char('|');
    }
    return result;
}

bool CanOpen(const QString &text)
{
    return IsURL(text) || IsEMail(text);
}

} // namespace ICPValuesUnit

// ---------------------------------------------------------------- list entries

void TListRecords::Assign(const TListRecords &source)
{
    // Records are copied with their IDs.
    Clear();
    for (const TListRecord *r : source)
        Add(std::make_unique<TListRecord>(*r));
}

int TListRecords::AddNew(const QString &text)
{
    auto r = std::make_unique<TListRecord>();
    r->ID = ICPValuesUnit::NextID();
    r->Text = text;
    Add(std::move(r));
    // The new record is the last one.
    return Count() - 1;
}

int TListRecords::GetItemIndexByID(int id) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Get(i)->ID == id)
            return i;
    }
    return -1;
}

QStringList TListRecords::ToStringList() const
{
    QStringList lines;
    for (const TListRecord *r : *this)
        lines.append(QLatin1Char('[') + QString::number(r->ID) + QLatin1Char(']') + r->Text);
    return lines;
}

void TListRecords::FromStringList(const QStringList &lines)
{
    Clear();
    for (const QString &line : lines) {
        const qsizetype close = line.indexOf(QLatin1Char(']'));
        // close < 2 rules out "[]" and lines with no ']'. An ID that is not a number, or is 0, is
        // skipped too. The text after the first ']' is kept as it is, any later ']' included.
        if (!line.startsWith(QLatin1Char('[')) || close < 2)
            continue;
        const int id = toIntOr(line.mid(1, close - 1), 0);
        if (id == 0)
            continue;
        Add(std::make_unique<TListRecord>(TListRecord{id, line.mid(close + 1)}));
    }
}

// ----------------------------------------------------------------- definitions

TICPEditor::TICPEditor()
    : ID(ICPValuesUnit::NextID())
    , Caption(Msg(QStringLiteral("Name")))
    , Filter(kDefaultFilter)
{
}

void TICPEditor::Assign(const TICPEditor &source)
{
    ID = source.ID;
    Caption = source.Caption;
    Type = source.Type;
    List.Assign(source.List);
    Height = source.Height;
    Precision = source.Precision;
    Filter = source.Filter;
}

std::unique_ptr<TICPEditor> TICPEditor::NewCopy() const
{
    // Built with the TCopy constructor, not the default one, which draws a new ID; Assign then
    // gives the copy the source's ID.
    std::unique_ptr<TICPEditor> copy(new TICPEditor(TCopy{}));
    copy->Assign(*this);
    return copy;
}

void TICPEditor::Save(TMyIniFile &ini, const QString &prefix, int index) const
{
    ini.AddSection(sectionName(prefix, index));
    ini.WriteInteger(QStringLiteral("ID"), ID);
    ini.WriteString(QStringLiteral("Caption"), Caption);
    ini.WriteInteger(QStringLiteral("Type"), Type);
    // Only the key of the definition's own type is written; the other types store only ID, Caption
    // and Type.
    switch (Type) {
    case icpList:
        ini.WriteStrings(QStringLiteral("List"), List.ToStringList());
        break;
    case icpText:
        ini.WriteInteger(QStringLiteral("Height"), Height);
        break;
    case icpReal:
        ini.WriteInteger(QStringLiteral("Precision"), Precision);
        break;
    case icpFile:
        // A filter the user cleared is kept as an empty key: no key at all
        // reads back as the default filters.
        if (Filter.isEmpty())
            ini.WriteString(QStringLiteral("Filter"), QString());
        else
            ini.WriteText(QStringLiteral("Filter"), Filter);
        break;
    default:
        break;
    }
}

void TICPEditor::Load(const TMyIniFile &ini)
{
    // Every key is read whatever the type, and each falls back to the value the definition already
    // holds.
    ID = ini.ReadInteger(QStringLiteral("ID"), ID);
    Caption = ini.ReadString(QStringLiteral("Caption"), Caption);
    // Only the low 8 bits of the stored number are kept.
    Type = quint8(ini.ReadInteger(QStringLiteral("Type"), Type));
    QStringList lines;
    // List is replaced only when the key exists.
    if (ini.ReadStrings(QStringLiteral("List"), lines))
        List.FromStringList(lines);
    // The ranges the definition dialog allows; a file is not trusted to keep
    // them (a huge precision would render a value as gigabytes of digits).
    Height = std::clamp(ini.ReadInteger(QStringLiteral("Height"), Height), 1, 100);
    // Example: a stored precision of 50 becomes 10, and 0 becomes 1.
    Precision = std::clamp(ini.ReadInteger(QStringLiteral("Precision"), Precision), 1, 10);
    Filter = ini.ReadText(QStringLiteral("Filter"), Filter);
}

// ---------------------------------------------------------------------- groups

TICPEditors::TICPEditors()
    : ID(ICPValuesUnit::NextID())
    , Name(Msg(QStringLiteral("Name")))
{
}

void TICPEditors::Assign(const TICPEditors &source)
{
    ID = source.ID;
    Name = source.Name;
    Icon = source.Icon;
    Opened = source.Opened;
    // The definitions are replaced by copies that keep their IDs.
    Clear();
    for (const TICPEditor *e : source)
        Add(e->NewCopy());
}

std::unique_ptr<TICPEditors> TICPEditors::NewCopy() const
{
    std::unique_ptr<TICPEditors> copy(new TICPEditors(TCopy{}));
    copy->Assign(*this);
    return copy;
}

TICPEditor *TICPEditors::FindByID(int id) const
{
    return findByID(*this, id);
}

void TICPEditors::SaveFields(TMyIniFile &ini, const QString &prefix) const
{
    for (int i = 0; i < Count(); ++i)
        Get(i)->Save(ini, prefix, i);
}

void TICPEditors::LoadFields(TMyIniFile &ini, const QString &prefix)
{
    // Each definition first draws a fresh ID in its constructor, and Load replaces it with the
    // stored one when the section has an ID key. New definitions are appended to those already
    // held.
    for (int i = 0; ini.OpenSection(sectionName(prefix, i)); ++i) {
        auto editor = std::make_unique<TICPEditor>();
        editor->Load(ini);
        Add(std::move(editor));
    }
}

void TICPEditors::Save(TMyIniFile &ini, int index) const
{
    // Example: group 2 is stored in a section named from "ICPJournal" and 2, and its definitions
    // under the prefix "ICPJournalItem2_", each with its own number.
    ini.AddSection(sectionName(QStringLiteral("ICPJournal"), index));
    ini.WriteInteger(QStringLiteral("ID"), ID);
    ini.WriteString(QStringLiteral("Name"), Name);
    ini.WriteInteger(QStringLiteral("Icon"), Icon);
    ini.WriteBool(QStringLiteral("Opened"), Opened);
    SaveFields(ini, QStringLiteral("ICPJournalItem") + QString::number(index) + QLatin1Char('_'));
}

bool TICPEditors::Load(TMyIniFile &ini, int index, bool otherVersion)
{
    // false tells the caller there is no group at this index, which ends its count.
    if (!ini.OpenSection(sectionName(QStringLiteral("ICPJournal"), index)))
        return false;
    ID = ini.ReadInteger(QStringLiteral("ID"), ID);
    Name = ini.ReadString(QStringLiteral("Name"), Name);
    // An absent Icon becomes -1, not the icon already held.
    Icon = ini.ReadInteger(QStringLiteral("Icon"), -1);
    Opened = ini.ReadBool(QStringLiteral("Opened"), Opened);
    if (otherVersion) {
        // The window's image list gained pictures in between.
        if (Icon == 17)
            Icon = 65;
        else if (Icon == 33)
            Icon = 32;
        else if (Icon == 35)
            Icon = 66;
    }
    LoadFields(ini, QStringLiteral("ICPJournalItem") + QString::number(index) + QLatin1Char('_'));
    return true;
}

TICPEditors *TJournals::FindByID(int id) const
{
    return findByID(*this, id);
}

// ---------------------------------------------------------------------- values

QString TICPValue::GetAsStr() const
{
    if (!Editor)
        return Value;
    switch (Editor->Type) {
    case icpList: {
        // A list value stores the ID of a list record, so "3" shows the text of record 3, or
        // nothing when that record is gone.
        const int i = Editor->List.GetItemIndexByID(toIntOr(Value, 0));
        return i < 0 ? QString() : Editor->List.Get(i)->Text;
    }
    case icpInteger:
        // A value that is not a number shows as "0".
        return QString::number(toIntOr(Value, 0));
    case icpReal:
        // Shown with the definition's Precision in the current locale's format: "2.5" at precision
        // 2 shows as "2.50" in an English locale.
        return QLocale().toString(toReal(Value), 'f', Editor->Precision);
    case icpDate:
        if (Value.isEmpty())
            return QString();
        // Stored in the year-month-day form that StrToDateYMD reads, shown in the locale's short
        // date form.
        return QLocale().toString(StrToDateYMD(Value).date(), QLocale::ShortFormat);
    default:
        return Value;
    }
}

QString TICPValue::GetAsLine() const
{
    QString s = GetAsStr();
    // Example: "a\r\nb" becomes "a b".
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

void TICPValue::FillList(QStringList &lines) const
{
    lines = SplitLines(GetAsStr());
}

TICPValue *TICPValues::FindByEditorID(int id) const
{
    for (TICPValue *v : *this) {
        if (v->EditorID == id)
            return v;
    }
    return nullptr;
}

void TICPValues::Synchronize(const TICPEditors &editors)
{
    // Values whose definition is gone.
    for (int i = Count() - 1; i >= 0; --i) {
        // Goes back to front, so a deletion does not shift a value not yet seen. Every value kept
        // gets its Editor pointer here.
        TICPValue *v = Get(i);
        v->Editor = editors.FindByID(v->EditorID);
        if (!v->Editor)
            Delete(i);
    }
    // A hand-edited file may hold two values of one field: the first one that
    // says something is kept, else the first.
    for (int i = 0; i < Count(); ++i) {
        TICPValue *kept = Get(i);
        // j is not advanced after Delete, as the next value moves into its place.
        for (int j = i + 1; j < Count();) {
            TICPValue *other = Get(j);
            if (other->EditorID != kept->EditorID) {
                ++j;
                continue;
            }
            if (kept->Value.isEmpty() && !other->Value.isEmpty()) {
                // Here the value at j has content and the kept one has none, so they change places
                // before j is deleted.
                Exchange(i, j);
                kept = Get(i);
            }
            Delete(j);
        }
    }
    // Each definition without a value gets an empty one.
    for (TICPEditor *e : editors) {
        if (!FindByEditorID(e->ID)) {
            auto v = std::make_unique<TICPValue>();
            v->EditorID = e->ID;
            v->Editor = e;
            Add(std::move(v));
        }
    }
    // One value per definition now, so a stable sort gives the only order.
    StableSort([&editors](const TICPValue &a, const TICPValue &b) {
        return editors.IndexOf(a.Editor) < editors.IndexOf(b.Editor);
    });
}

void TICPValues::SetOwner(TInventoryData *owner)
{
    // Every value gets the same owner.
    for (TICPValue *v : *this)
        v->Owner = owner;
}
