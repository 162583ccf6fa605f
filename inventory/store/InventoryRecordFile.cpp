// The record and its file: what a record's file holds besides the
// inventory text, how it is read back, the image a save writes, and the
// bounds that keep a file within what the reader takes.
#include "InventoryDataUnit.h"
#include "InventoryStoreInternal.h"

#include "DebugUnit.h"

#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "FileNames.h"
#include "FmtUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryTextUnit.h"
#include "LanguageUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "SysUnit.h"

#include <QLocale>
#include <algorithm>
#include <mutex>

using InventoryDataUnit::Utf8Length;

namespace {

// "YYYY-MM-DD HH:MM:SS" as the fixed-form reader reads it. A store holds a
// dozen times per computer, nearly all well formed: those are read here in
// one step, and only the others go to the reader with its fallbacks to the
// clock.
QDateTime readFixedDateTime(const QString &text)
{
    static constexpr char kForm[] = "0000-00-00 00:00:00";
    if (text.size() == 19) {
        int parts[6] = {};
        int part = 0;
        bool digits = true;
        for (int i = 0; i < 19 && digits; ++i) {
            const char16_t c = text.at(i).unicode();
            if (kForm[i] == '0') {
                digits = c >= '0' && c <= '9';
                parts[part] = parts[part] * 10 + (c - '0');
            } else {
                digits = c == char16_t(kForm[i]);
                ++part;
            }
        }
        const QDate date(parts[0], parts[1], parts[2]);
        const QTime time(parts[3], parts[4], parts[5]);
        if (digits && date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    return StrToDateTimeYMDHMS(text);
}

// The inventory sections, which the inventory reader has read: the record's
// own sections are all the settings object is needed for, and a computer
// lists hundreds of programs. [General] stays, for the time older files kept
// there.
bool isInventorySection(QStringView name)
{
    static constexpr QStringView singles[] = {u"Additional", u"DisplaySettings", u"Processor"};
    static constexpr QStringView runs[] = {u"HW", u"Drive", u"SW"};
    // Most headers are the store's own ("ICP...", "History..."): one look
    // at the first letter settles them.
    const char16_t first = name.front().unicode();
    switch (first >= u'A' && first <= u'Z' ? char16_t(first + (u'a' - u'A'))
            : first < 0x80                 ? first
                                           : name.front().toLower().unicode()) {
    case 'a':
    case 'd':
    case 'h':
    case 'p':
    case 's':
        break;
    default:
        return false;
    }
    for (const QStringView prefix : runs) {
        if (name.size() > prefix.size() && SameIniName(name.first(prefix.size()), prefix) &&
            std::all_of(name.begin() + prefix.size(), name.end(), [](QChar c) { return c.isDigit(); }))
            return true;
    }
    for (const QStringView single : singles) {
        if (SameIniName(name, single))
            return true;
    }
    return false;
}

// Opens the numbered sections of a record's file, "History3" or "ICPUser0_2",
// each name made in the one buffer: a file has hundreds of them.
class TNumberedSections {
public:
    explicit TNumberedSections(TMyIniFile &ini) : ini_(ini) { name_.reserve(32); }

    // "<prefix><i>", or "<prefix><i>_<j>" when j is given.
    bool Open(QStringView prefix, int i, int j = -1)
    {
        name_.resize(0);
        name_.append(prefix);
        AppendNumber(name_, i);
        if (j >= 0) {
            name_.append(QLatin1Char('_'));
            AppendNumber(name_, j);
        }
        return ini_.OpenSection(name_);
    }

private:
    TMyIniFile &ini_;
    QString name_;
};

// The values of the sections "<prefix>0", "<prefix>1", ..., or with owner
// given "<prefix><owner>_0", "<prefix><owner>_1", ...
void loadValues(TMyIniFile &ini, TICPValues &values, QStringView prefix, int owner = -1)
{
    TNumberedSections sections(ini);
    for (int j = 0; owner < 0 ? sections.Open(prefix, j) : sections.Open(prefix, owner, j); ++j) {
        auto v = std::make_unique<TICPValue>();
        v->EditorID = ini.ReadInteger(QStringLiteral("EditorID"), -1);
        v->Value = ini.ReadText(QStringLiteral("Value"), QString());
        values.Add(std::move(v));
    }
}

// The collections and events the storing filter lets through, copied: the
// filter reads the settings, which belong to the main thread.
void copyStoredHistory(TInvHistory &history, TInvHistory &stored)
{
    const bool filtered = InventoryConfigUnit::Options().ForHistoryStoring;
    if (filtered)
        history.UpdateCanDisplay();
    for (const TInvEvents *collection : history) {
        if (filtered && !collection->CanDisplay)
            continue;
        auto copy = std::make_unique<TInvEvents>();
        copy->Time = collection->Time;
        for (const TInvEvent *e : *collection) {
            if (filtered && !e->CanDisplay)
                continue;
            copy->AddNew(e->EventType, e->SourceType, e->OldValue, e->NewValue, e->HardwareClass);
        }
        stored.Add(std::move(copy));
    }
}

// What one collection, or one event of it, adds to the file at most: the
// section lines with their keys and numbers, and the values.
constexpr qint64 kCollectionBytes = 48;
constexpr qint64 kEventBytes = 112;
qint64 eventBytes(const TInvEvent &e)
{
    return kEventBytes + Utf8Length(e.HardwareClass) + Utf8Length(e.OldValue) + Utf8Length(e.NewValue);
}

qint64 collectionBytes(const TInvEvents &collection)
{
    qint64 n = kCollectionBytes;
    for (const TInvEvent *e : collection)
        n += eventBytes(*e);
    return n;
}

// The longest start of the text that takes at most `bytes` bytes in UTF-8,
// a pair of surrogates kept whole.
QString utf8Prefix(const QString &text, qint64 bytes)
{
    qsizetype n = 0;
    for (qint64 used = 0; n < text.size(); ++n) {
        used += Utf8Length(QStringView(text).sliced(n, 1));
        if (used > bytes)
            break;
    }
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    return text.first(n);
}

// What the values of a record add to its file at most; a value of several
// lines is written as a list, a line to a key.
qint64 valuesBytes(const TICPValues &values)
{
    qint64 n = 64 + Utf8Length(values.Name);
    for (const TICPValue *v : values)
        n += 64 + Utf8Length(v->Value) + 24 * (v->Value.count(QLatin1Char('\n')) + 1);
    return n;
}

void copyValues(const TICPValues &from, TICPValues &to)
{
    to.Name = from.Name;
    to.JournalID = from.JournalID;
    for (const TICPValue *v : from) {
        auto copy = std::make_unique<TICPValue>();
        copy->EditorID = v->EditorID;
        copy->Value = v->Value;
        to.Add(std::move(copy));
    }
}

void copyValueLists(const TICPListOfValues &from, TICPListOfValues &to)
{
    for (const TICPValues *values : from) {
        auto copy = std::make_unique<TICPValues>();
        copyValues(*values, *copy);
        to.Add(std::move(copy));
    }
}

void loadHistory(TMyIniFile &ini, TInvHistory &history)
{
    TNumberedSections sections(ini);
    for (int n = 0; sections.Open(u"History", n); ++n) {
        auto collection = std::make_unique<TInvEvents>();
        collection->Time = readFixedDateTime(ini.ReadString(QStringLiteral("Time"), QString()));
        for (int m = 0; sections.Open(u"History", n, m); ++m) {
            auto e = std::make_unique<TInvEvent>();
            e->EventType = quint8(ini.ReadInteger(QStringLiteral("EventType"), 0));
            e->SourceType = quint8(ini.ReadInteger(QStringLiteral("SourceType"), 0));
            e->HardwareClass = ini.ReadString(QStringLiteral("HardWareClass"), QString());
            e->OldValue = ini.ReadString(QStringLiteral("OldValue"), QString());
            e->NewValue = ini.ReadString(QStringLiteral("NewValue"), QString());
            collection->Add(std::move(e));
        }
        history.Add(std::move(collection));
    }
}

// Files of older versions kept the processor only as a device of the
// "Processor" class, named "<name> <MHz>".
void rebuildProcessorBlock(TInventory &inv)
{
    if (inv.HasProcessor)
        return;
    TDeviceClass *processor = DeviceClassUnit::FindDeviceClass(QStringLiteral("Processor"));
    const TDevicesOfDeviceClass *devices = processor ? inv.GetDevicesOfClass(processor, false) : nullptr;
    if (!devices || devices->Devices.isEmpty())
        return;
    inv.HasProcessor = true;
    inv.ShowSerial = false;
    inv.Name = devices->Devices.first();
    inv.Speed = 0;
    const qsizetype blank = inv.Name.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) {
        int speed = 0;
        inv.Speed = TryStrToInt(inv.Name.mid(blank + 1), speed) ? speed : 0;
        inv.Name = TrimSpaces(inv.Name.left(blank));
    }
    inv.ShowName = !inv.Name.isEmpty();
    inv.ShowSpeed = inv.Speed > 0;
    inv.Count = qint32(devices->Devices.size());
}

// A time written by an older version in the system's own date-time form
// ("yyyy-MM-dd HH:mm:ss" first, then the locale's forms).
bool readLocalDateTime(const QString &text, QDateTime &moment)
{
    const QLocale loc = QLocale::system();
    QString longTime = loc.timeFormat(QLocale::LongFormat);
    longTime.replace(QLatin1String(" t"), QString());
    longTime.remove(QLatin1Char('t'));
    const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    const QString formats[] = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        shortDate + QLatin1Char(' ') + longTime.trimmed(),
        loc.dateTimeFormat(QLocale::ShortFormat),
        shortDate + QLatin1Char(' ') + loc.timeFormat(QLocale::ShortFormat),
        shortDate,
    };
    for (const QString &format : formats) {
        QDateTime t = loc.toDateTime(text, format);
        if (!t.isValid())
            continue;
        // Qt puts a two-digit year in the 1900s; the century that makes sense
        // for a collection is 1950-2049.
        if (!format.contains(QLatin1String("yyyy")) && t.date().year() < 1950)
            t = t.addYears(100);
        moment = t;
        return true;
    }
    return false;
}

} // namespace

namespace StoreInternal {

QString numbered(const QString &prefix, int i)
{
    return prefix + QString::number(i);
}

void saveValues(TMyIniFile &ini, const TICPValues &values, const QString &prefix)
{
    for (int j = 0; j < values.Count(); ++j) {
        const TICPValue *v = values.Get(j);
        ini.AddSection(prefix + QString::number(j));
        ini.WriteInteger(QStringLiteral("EditorID"), v->EditorID);
        ini.WriteText(QStringLiteral("Value"), v->Value);
    }
}

void saveHistory(TMyIniFile &ini, const TInvHistory &history)
{
    int n = 0;
    for (const TInvEvents *collection : history) {
        const QString name = numbered(QStringLiteral("History"), n);
        ini.AddSection(name);
        ini.WriteString(QStringLiteral("Time"), DateTimeToStrYMDHMS(collection->Time));
        int m = 0;
        for (const TInvEvent *e : *collection) {
            ini.AddSection(name + QLatin1Char('_') + QString::number(m++));
            ini.WriteInteger(QStringLiteral("EventType"), e->EventType);
            ini.WriteInteger(QStringLiteral("SourceType"), e->SourceType);
            ini.WriteStringDef(QStringLiteral("HardWareClass"), e->HardwareClass, QString());
            ini.WriteStringDef(QStringLiteral("OldValue"), e->OldValue, QString());
            ini.WriteStringDef(QStringLiteral("NewValue"), e->NewValue, QString());
        }
        ++n;
    }
}

// A record of the host from the text of its store file, all but what needs
// the main thread (TInventoryData::FinishLoad); nullptr when the text names
// no computer. Any thread, with a copy of the class table given.
std::unique_ptr<TInventoryData> readRecordFromText(const QString &hostName, const QString &path, const QString &text,
                                                   const TDeviceClassIndex *classes)
{
    // The inventory sections are read as inventory text, the rest by the
    // settings object. The file's own text reads exactly as the settings
    // object would render it back (both take the first section of a name,
    // skip the same lines, trim alike and read past a NUL), and a store of
    // thousands of computers is loaded before every report.
    InventoryTextUnit::TParseResult parsed = InventoryTextUnit::ParseStoreText(QStringView(text), classes);
    if (!parsed.Inventory)
        return nullptr;
    TMyIniFile ini(path);
    ini.LoadFromText(text, isInventorySection);
    // The file's name, not what it says, is the computer's identity.
    parsed.Inventory->HostName = hostName;
    auto record = std::make_unique<TInventoryData>();
    record->AssignInventory(std::move(parsed.Inventory));
    record->ReadICP(ini);
    record->MemoryBytes = memoryOfFile(text.size());
    return record;
}

std::unique_ptr<TInventoryData> recordFromText(const QString &hostName, const QString &path, const QString &text)
{
    std::unique_ptr<TInventoryData> record = readRecordFromText(hostName, path, text, nullptr);
    if (record) {
        record->FinishLoad();
        touch(record.get());
    }
    return record;
}

} // namespace StoreInternal

std::unique_ptr<TRecordFileImage> TInventoryData::MakeFileImage(const QString &inventoryText, qint64 textBytes)
{
    const QString path = FileName();
    if (path.isEmpty()) {
        reportInvalidName(HostName());
        return nullptr;
    }
    if (InventoryConfigUnit::ReadOnly())
        return nullptr;
    // What the file holds besides the history, with room for the time and
    // for the estimates' small misses.
    qint64 fixed = (textBytes >= 0 ? textBytes : Utf8Length(inventoryText)) + valuesBytes(ComputerValues) + 64 * 1024;
    for (const TICPValues *user : Users)
        fixed += valuesBytes(*user);
    for (const TICPValues *record : Records)
        fixed += valuesBytes(*record);
    qsizetype devices = 0;
    for (const auto &c : Inventory->DeviceClasses)
        devices += c->Devices.size();
    const qsizetype most = std::max({devices, qsizetype(Inventory->Drives.size()),
                                     qsizetype(Inventory->Software.size()), Inventory->AdditionalNames.size()});
    if (fixed > InventoryTextUnit::MaxTextSize || most > InventoryTextUnit::MaxItems) {
        // Written, the file would not load again: the old one stays, and
        // so does nothing of this snapshot once the record is let go.
        AddError(Fmt(Msg(QStringLiteral("InventoryTooLargeToStore")), printable(HostName()), DisplayFileName(path)));
        Unstored = true;
        return nullptr;
    }
    Unstored = false;
    MemoryBytes = memoryOfFile(fixed - 64 * 1024);
    if (BoundHistory(InventoryTextUnit::MaxTextSize - fixed))
        AddError(Fmt(Msg(QStringLiteral("InventoryHistoryShortened")), printable(HostName()), DisplayFileName(path)));

    auto image = std::make_unique<TRecordFileImage>();
    image->Path = path;
    image->HostName = HostName();
    image->InventoryText = inventoryText;
    image->CollectionTime = CollectionTime;
    copyValues(ComputerValues, image->ComputerValues);
    copyValueLists(Users, image->Users);
    copyValueLists(Records, image->Records);
    copyStoredHistory(History, image->History);
    image->Generation = ++g_generation;
    {
        std::lock_guard placing(g_placeLock);
        fileStates()[path].Made = image->Generation;
    }
    return image;
}

bool TInventoryData::BoundHistory(qint64 bytes)
{
    bytes = std::min(bytes, InventoryDataUnit::MaxHistoryBytes);
    qint64 used = 0;
    for (const TInvEvents *collection : History)
        used += collectionBytes(*collection);
    if (used <= bytes)
        return false;
    // The newest collection, the one that came with this save, takes no
    // more than its share; the oldest go until the rest fits beside it, so
    // that one large collection never keeps the later ones out.
    TInvEvents &newest = *History.Get(0);
    InventoryDataUnit::BoundCollection(newest, bytes / 2);
    // Not one event fits: the file has no room for a history at all.
    if (newest.Count() == 0)
        History.Delete(0);
    qint64 kept = 0;
    for (const TInvEvents *collection : History)
        kept += collectionBytes(*collection);
    // The newest, within its half, always stays.
    while (History.Count() > 0 && kept > bytes) {
        kept -= collectionBytes(*History.Get(History.Count() - 1));
        History.Delete(History.Count() - 1);
    }
    History.Truncated = true;
    return true;
}

void TInventoryData::FinishLoad()
{
    SynchronizeICP();
    Modified = false;
    rebuildProcessorBlock(*Inventory);
}

void TInventoryData::ReadICP(TMyIniFile &ini)
{
    CollectionTime = QDateTime();
    if (ini.OpenSection(QStringLiteral("DateTime")))
        CollectionTime = readFixedDateTime(ini.ReadString(QStringLiteral("DateTime"), QString()));

    loadValues(ini, ComputerValues, u"ICPComputer");
    TNumberedSections sections(ini);
    for (int i = 0; sections.Open(u"ICPUser", i); ++i) {
        auto user = std::make_unique<TICPValues>();
        user->Name = ini.ReadString(QStringLiteral("Name"), QString());
        loadValues(ini, *user, u"ICPUser", i);
        Users.Add(std::move(user));
    }
    for (int i = 0; sections.Open(u"ICPRecord", i); ++i) {
        auto record = std::make_unique<TICPValues>();
        record->Name = ini.ReadString(QStringLiteral("Name"), QString());
        record->JournalID = ini.ReadInteger(QStringLiteral("JournalID"), -1);
        loadValues(ini, *record, u"ICPRecord", i);
        Records.Add(std::move(record));
    }
    loadHistory(ini, History);

    if (ini.OpenSection(QStringLiteral("General")) && ini.ValueExists(QStringLiteral("Time"))) {
        QDateTime t;
        if (readLocalDateTime(ini.ReadString(QStringLiteral("Time"), QString()), t))
            CollectionTime = t;
    }
}

void TInventoryData::SynchronizeICP()
{
    ComputerValues.Synchronize(InventoryConfigUnit::ComputerParameters());
    ComputerValues.SetOwner(this);
    for (TICPValues *user : Users) {
        user->Synchronize(InventoryConfigUnit::UserParameters());
        user->SetOwner(this);
    }
    // A record of a journal that no longer exists goes.
    for (int i = Records.Count() - 1; i >= 0; --i) {
        TICPValues *record = Records.Get(i);
        const TICPEditors *journal = InventoryConfigUnit::Journals().FindByID(record->JournalID);
        if (!journal) {
            Records.Delete(i);
            continue;
        }
        record->Synchronize(*journal);
        record->SetOwner(this);
    }
    History.DeleteOld();
}

namespace InventoryDataUnit {

// Bytes of the text in UTF-8, as the file holds it.
qint64 Utf8Length(QStringView text)
{
    qint64 n = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return n;
}

bool BoundCollection(TInvEvents &collection, qint64 bytes)
{
    qint64 used = kCollectionBytes;
    int fit = 0;
    while (fit < collection.Count() && used + eventBytes(*collection.Get(fit)) <= bytes)
        used += eventBytes(*collection.Get(fit++));
    if (fit == collection.Count())
        return false;
    if (fit == 0) {
        // One value of megabytes: the event stays, with the start of each
        // value, half the room each unless one needs less.
        TInvEvent &first = *collection.Get(0);
        const qint64 room = bytes - used - kEventBytes - Utf8Length(first.HardwareClass);
        if (room >= 0) {
            const qint64 oldBytes = std::max(room / 2, room - Utf8Length(first.NewValue));
            first.OldValue = utf8Prefix(first.OldValue, oldBytes);
            first.NewValue = utf8Prefix(first.NewValue, room - Utf8Length(first.OldValue));
            fit = 1;
        }
    }
    while (collection.Count() > fit)
        collection.Delete(collection.Count() - 1);
    return true;
}

} // namespace InventoryDataUnit
