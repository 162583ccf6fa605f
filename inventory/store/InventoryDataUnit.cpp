#include "InventoryDataUnit.h"
#include "DebugUnit.h"

#include "FileLock.h"
#include "FileNames.h"
#include "FmtUnit.h"
#include "InventoryReceiveUnit.h"

#include "DeviceClassUnit.h"
#include "ErrorsUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryTextUnit.h"
#include "LanguageUnit.h"
#include "MainThread.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "SortedTextUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

TMainThreadOnly<TInventoryDatas> g_datas;

const QString kIni = QStringLiteral(".ini");

QString numbered(const QString &prefix, int i)
{
    return prefix + QString::number(i);
}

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

// A name refused as a file name may hold anything: show it on one line.
QString printable(QString name)
{
    for (QChar &c : name) {
        if (c.unicode() < 32)
            c = QLatin1Char('?');
    }
    return name;
}

void reportInvalidName(const QString &hostName)
{
    AddError(QStringLiteral("\"%1\" cannot be used as a computer name: the inventory of that name is not "
                            "stored")
                 .arg(printable(hostName)));
}

// The store folder's "*.ini" names by folded host name: listed once, then
// kept as files are written, forgotten and listed again, so that a new
// computer's merge finds its name in another letter case without listing a
// folder of thousands of files. Any thread, under the lock.
struct TNameIndex {
    std::mutex Lock;
    // The folder listed; empty until then.
    QString Folder;
    QHash<QString, QStringList> Names;
    int Count = 0;
};
TNameIndex &nameIndex()
{
    static TNameIndex index;
    return index;
}

void indexName(TNameIndex &index, const QString &hostName)
{
    QStringList &names = index.Names[hostName.toCaseFolded()];
    if (!names.contains(hostName)) {
        names << hostName;
        ++index.Count;
    }
}

// Lists the folder when the index is of none or of another folder. Lock held.
void fillNameIndex(TNameIndex &index, const QString &folder, const QStringList *listed = nullptr)
{
    if (index.Folder == folder && !listed)
        return;
    index.Names.clear();
    index.Count = 0;
    index.Folder = folder;
    for (const QString &file : listed ? *listed : FolderNames(folder)) {
        if (file.endsWith(kIni, Qt::CaseSensitive))
            indexName(index, file.left(file.size() - kIni.size()));
    }
}

// The host name of a store file's path; empty when it is not a store file.
QString indexedHostOf(const QString &path, const QString &folder)
{
    if (!path.startsWith(folder) || !path.endsWith(kIni, Qt::CaseSensitive))
        return QString();
    const QString name = path.mid(folder.size(), path.size() - folder.size() - kIni.size());
    return name.contains(QLatin1Char('/')) ? QString() : name;
}

// The names the host's file has in the store folder in another letter case,
// in byte order, so that every caller takes the same first one.
QStringList hostNamesInOtherCase(const QString &hostName)
{
    const QString folder = InventoryDataUnit::InventoryFolder();
    QStringList found;
    {
        TNameIndex &index = nameIndex();
        std::lock_guard lock(index.Lock);
        fillNameIndex(index, folder);
        found = index.Names.value(hostName.toCaseFolded());
    }
    // A name the index still holds may have gone meanwhile.
    found.removeIf([&](const QString &name) {
        const QFileInfo file(folder + name + kIni);
        return !InventoryDataUnit::SameHostName(name, hostName) || (!file.exists() && !file.isSymLink()) ||
               file.isDir();
    });
    std::sort(found.begin(), found.end());
    return found;
}

// The file of the host that exists, under its own name or in another letter
// case; empty when there is none.
QString existingHostFile(const QString &hostName, const QString &path)
{
    const QFileInfo exact(path);
    if (exact.exists() || exact.isSymLink())
        return path;
    const QStringList names = hostNamesInOtherCase(hostName);
    return names.isEmpty() ? QString() : InventoryDataUnit::InventoryFolder() + names.first() + kIni;
}

// A file that did not load is the administrator's to repair: it is named
// once for as long as it stays as it is, however often its computer sends.
void reportUnloadedFile(const QString &hostName, const QString &path)
{
    static QHash<QString, QString> reported;
    const QFileInfo info(path);
    const QString state =
        QString::number(info.size()) + QLatin1Char('/') + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (reported.value(path) == state)
        return;
    reported.insert(path, state);
    AddError(Fmt(Msg(QStringLiteral("InventoryFileUnreadable")), printable(hostName), DisplayFileName(path)));
}

// ---- the record's file: values, users, journal records, history

void saveValues(TMyIniFile &ini, const TICPValues &values, const QString &prefix)
{
    for (int j = 0; j < values.Count(); ++j) {
        const TICPValue *v = values.Get(j);
        ini.AddSection(prefix + QString::number(j));
        ini.WriteInteger(QStringLiteral("EditorID"), v->EditorID);
        ini.WriteText(QStringLiteral("Value"), v->Value);
    }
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

// Bytes of the text in UTF-8, as the file holds it.
qint64 utf8Length(QStringView text)
{
    qint64 n = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    return n;
}

// What one collection, or one event of it, adds to the file at most: the
// section lines with their keys and numbers, and the values.
constexpr qint64 kCollectionBytes = 48;
constexpr qint64 kEventBytes = 112;
qint64 eventBytes(const TInvEvent &e)
{
    return kEventBytes + utf8Length(e.HardwareClass) + utf8Length(e.OldValue) + utf8Length(e.NewValue);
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
        used += utf8Length(QStringView(text).sliced(n, 1));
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
    qint64 n = 64 + utf8Length(values.Name);
    for (const TICPValue *v : values)
        n += 64 + utf8Length(v->Value) + 24 * (v->Value.count(QLatin1Char('\n')) + 1);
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

// Writes of record files, from any thread, one at a time. Per file the
// generation of the last image put in place, or of its deletion: that
// bookkeeping, and putting a file in place or removing it, go under the
// second lock, which a delete takes without waiting for a write's bytes.
std::mutex g_writeLock;
std::mutex g_placeLock;
std::atomic<quint64> g_generation{0};
struct TFileState {
    // The image put in place last, or the deletion.
    quint64 Placed = 0;
    // The image made last, and the newest whose write has ended, in place or
    // not: while the first is newer, the file on disk is not the record's.
    quint64 Made = 0;
    quint64 Finished = 0;
};
QHash<QString, TFileState> &fileStates()
{
    static QHash<QString, TFileState> states;
    return states;
}

bool writePending(const QString &path)
{
    std::lock_guard placing(g_placeLock);
    const TFileState state = fileStates().value(path);
    return state.Made > state.Finished;
}

// ---- records in memory (main thread)

// Records let go are freed here: a computer of tens of thousands of
// programs is as many texts, which would hold the main thread.
class TDisposer {
public:
    ~TDisposer()
    {
        {
            std::lock_guard guard(lock_);
            if (!thread_.joinable())
                return;
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void Dispose(std::vector<std::unique_ptr<TInventoryData>> records)
    {
        if (records.empty())
            return;
        std::lock_guard guard(lock_);
        for (auto &record : records)
            records_.push_back(std::move(record));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        wake_.notify_one();
    }

private:
    void run()
    {
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return stop_ || !records_.empty(); });
            if (records_.empty())
                return;
            std::vector<std::unique_ptr<TInventoryData>> going;
            going.swap(records_);
            guard.unlock();
            going.clear();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<TInventoryData>> records_;
    bool stop_ = false;
    std::thread thread_;
};

TDisposer &disposer()
{
    static TDisposer d;
    return d;
}

qint64 g_memoryBudget = InventoryDataUnit::DefaultMemoryBudget;
quint64 g_lastUse = 0;
const TInventoryData *g_shown = nullptr;
int g_keepAll = 0;

void touch(TInventoryData *record)
{
    if (record)
        record->LastUse = ++g_lastUse;
}

// A record in memory takes about two and a half times its file: texts in
// two bytes a character, each in a block of its own.
qint64 memoryOfFile(qint64 fileBytes)
{
    return fileBytes * 5 / 2;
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

// The exchange sort over positions i < j that every order of the list uses,
// swapping whenever before(key i, key j) holds; its handling of ties is the
// order people have seen. Keys are worked out once, so each step compares
// values, not records.
template <class Key, class Before>
void exchangeSort(TInventoryDatas &list, std::vector<Key> keys, Before before)
{
    const int n = list.Count();
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (before(keys[size_t(i)], keys[size_t(j)])) {
                std::swap(keys[size_t(i)], keys[size_t(j)]);
                list.Exchange(i, j);
            }
        }
    }
}

// The text of a store file; false when the name is no file or the file
// cannot be read. Touches nothing but the file, so any thread may call it.
bool readStoreFile(const QString &path, QString &text)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = TextCodecUnit::DecodeText(file.readAll());
    return file.error() == QFileDevice::NoError;
}

// Reads and decodes a list of store files on worker threads, a few files
// ahead of the main thread, which takes the texts in order and reads each
// while the workers fetch the next ones. The texts are values handed over
// under the lock; the main thread waits for them inside this one call, with
// no event loop to take queued calls, and the workers never outlive the
// object: its end stops and joins them.
class TStoreFileTexts {
public:
    explicit TStoreFileTexts(const std::vector<QString> &paths)
        : paths_(paths), texts_(paths.size())
    {
        const size_t workers = std::min(kWorkers, paths_.size());
        for (size_t i = 0; i < workers; ++i)
            workers_.emplace_back([this] { work(); });
    }

    TStoreFileTexts(const TStoreFileTexts &) = delete;
    TStoreFileTexts &operator=(const TStoreFileTexts &) = delete;

    ~TStoreFileTexts()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread &worker : workers_)
            worker.join();
    }

    // The text of file i; false when it could not be read. Files are taken
    // once each, in order.
    bool Take(size_t i, QString &text)
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return texts_[i].Done; });
        text = std::move(texts_[i].Text);
        const bool read = texts_[i].Read;
        taken_ = i + 1;
        // Workers are woken when half the files ahead are taken, not for
        // each one: a wake-up costs more than reading a file.
        const bool wake = next_ + kAhead / 2 <= taken_ + kAhead;
        lock.unlock();
        if (wake)
            room_.notify_all();
        return read;
    }

private:
    // Two workers keep ahead of the main thread, which spends far longer on
    // a text than on reading it; the texts waiting stay few.
    static constexpr size_t kWorkers = 2;
    static constexpr size_t kAhead = 16;

    struct TText {
        bool Done = false;
        bool Read = false;
        QString Text;
    };

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            room_.wait(lock, [&] { return stop_ || next_ >= paths_.size() || next_ < taken_ + kAhead; });
            if (stop_ || next_ >= paths_.size())
                return;
            const size_t i = next_++;
            lock.unlock();
            QString text;
            const bool read = readStoreFile(paths_[i], text);
            lock.lock();
            texts_[i].Read = read;
            texts_[i].Text = std::move(text);
            texts_[i].Done = true;
            done_.notify_one();
        }
    }

    const std::vector<QString> paths_;
    std::vector<TText> texts_;
    std::mutex mutex_;
    // A text is done; the main thread waits for it.
    std::condition_variable done_;
    // The main thread took a text, or the workers are to stop.
    std::condition_variable room_;
    size_t next_ = 0;
    size_t taken_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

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

// The folded names of the records in memory, as the main thread last said,
// for threads that read records ahead of it.
// Kept by the list's index as records come and go, one name at a time: a
// store of thousands of records in memory costs no rebuild per record.
std::mutex g_residentLock;
QHash<QString, int> g_resident;

void residentAdded(const QString &key)
{
    std::lock_guard guard(g_residentLock);
    ++g_resident[key];
}

void residentGone(const QString &key)
{
    std::lock_guard guard(g_residentLock);
    const auto it = g_resident.find(key);
    if (it != g_resident.end() && --it.value() <= 0)
        g_resident.erase(it);
}

bool seemsResident(const QString &hostName)
{
    const QString key = hostName.toCaseFolded();
    std::lock_guard guard(g_residentLock);
    return g_resident.contains(key);
}

} // namespace

// ------------------------------------------------------------------- record

TInventoryData::TInventoryData()
    : Inventory(std::make_unique<TInventory>())
{
}

QString TInventoryData::FileName() const
{
    return InventoryDataUnit::HostFileName(HostName());
}

void TInventoryData::AssignInventory(std::unique_ptr<TInventory> inventory)
{
    if (inventory)
        Inventory = std::move(inventory);
}

bool TInventoryData::Save()
{
    Trace("IDU.TID.Save");
    Modified = false;
    QString text;
    Inventory->SaveToText(text);
    const std::unique_ptr<TRecordFileImage> image = MakeFileImage(text);
    return image && InventoryDataUnit::WriteRecordFile(*image);
}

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
    qint64 fixed = (textBytes >= 0 ? textBytes : utf8Length(inventoryText)) + valuesBytes(ComputerValues) + 64 * 1024;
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

void TInventoryData::LoadICP(TMyIniFile &ini)
{
    ReadICP(ini);
    FinishLoad();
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

QString TInventoryData::GetDisplaySettingsAsStr() const
{
    const TInventory &inv = *Inventory;
    if (!inv.HasDisplaySettings)
        return Msg(QStringLiteral("Skipped"));
    if (inv.Width == 0 && inv.Height == 0 && inv.BitsPerPixel == 0 && inv.Frequency == 0)
        return QString();
    const qint32 bits = inv.BitsPerPixel;
    QString s = QString::number(inv.Width) + QLatin1Char('x') + QString::number(inv.Height) + QLatin1Char(',');
    if (inv.Frequency >= 1)
        s += QLatin1Char(' ') + QString::number(inv.Frequency) + QStringLiteral(" Hz,");
    if (bits >= 16 && bits <= 31)
        s += QStringLiteral(" High Color");
    else if (bits == 32)
        s += QStringLiteral(" True Color");
    else if (bits >= 1 && bits <= 15)
        s += QLatin1Char(' ') + QString::number(1 << bits) + QStringLiteral(" Colors");
    return s + QStringLiteral(" (") + QString::number(bits) + QStringLiteral(" bit)");
}

QString TInventoryData::GetUpdatingTimeToDisplay() const
{
    if (!CollectionTime.isValid())
        return QString();
    return FormatDateTimeQuoted(true, QStringLiteral("c"), CollectionTime);
}

// --------------------------------------------------------------------- list

struct TStoredRecord {
    QString Path;
    QString HostName;
    // The file as it was when read: the image put in place last.
    quint64 Placed = 0;
    std::unique_ptr<TInventoryData> Record;
};

TInventoryData *TInventoryDatas::FindByHostName(const QString &hostName)
{
    return FindByHostName(hostName, nullptr);
}

TInventoryData *TInventoryDatas::InMemory(const QString &hostName) const
{
    TInventoryData *d = byName_.value(hostName.toCaseFolded());
    return d && InventoryDataUnit::SameHostName(d->HostName(), hostName) ? d : nullptr;
}

void TInventoryDatas::indexName(TInventoryData *record)
{
    const QString key = record->HostName().toCaseFolded();
    keyOf_.insert(record, key);
    residentAdded(key);
    TInventoryData *&first = byName_[key];
    if (first)
        ++sharedNames_;
    else
        first = record;
}

void TInventoryDatas::unindexName(const TInventoryData *record)
{
    const auto it = keyOf_.find(record);
    if (it == keyOf_.end())
        return;
    const QString key = it.value();
    keyOf_.erase(it);
    residentGone(key);
    const auto named = byName_.find(key);
    if (named == byName_.end() || named.value() != record) {
        if (sharedNames_ > 0)
            --sharedNames_;
        return;
    }
    byName_.erase(named);
    if (sharedNames_ == 0)
        return;
    // The next record of that name in list order takes its place.
    for (TInventoryData *d : *this) {
        if (d != record && keyOf_.value(d) == key) {
            byName_.insert(key, d);
            --sharedNames_;
            return;
        }
    }
}

void TInventoryDatas::NameChanged(TInventoryData *record)
{
    unindexName(record);
    indexName(record);
}

TInventoryData *TInventoryDatas::Add(std::unique_ptr<TInventoryData> record)
{
    TInventoryData *added = TOwnedList<TInventoryData>::Add(std::move(record));
    if (added)
        indexName(added);
    return added;
}

std::unique_ptr<TInventoryData> TInventoryDatas::Take(int index)
{
    std::unique_ptr<TInventoryData> record = TOwnedList<TInventoryData>::Take(index);
    if (record)
        unindexName(record.get());
    return record;
}

TInventoryData *TInventoryDatas::FindByHostName(const QString &hostName, const std::shared_ptr<TStoredRecord> &stored)
{
    if (TInventoryData *d = InMemory(hostName)) {
        touch(d);
        return d;
    }
    std::unique_ptr<TInventoryData> record;
    if (stored && stored->Record && stored->HostName == hostName) {
        bool unchanged;
        {
            std::lock_guard placing(g_placeLock);
            const TFileState state = fileStates().value(stored->Path);
            unchanged = state.Placed == stored->Placed && state.Made <= state.Finished;
        }
        if (unchanged) {
            record = std::move(stored->Record);
            record->FinishLoad();
            touch(record.get());
        }
    }
    if (!record)
        record = InventoryDataUnit::LoadInventoryData(hostName);
    return Add(std::move(record));
}

TInventoryData *TInventoryDatas::AddNew(std::unique_ptr<TInventory> inventory)
{
    if (!inventory)
        return nullptr;
    const QString hostName = inventory->HostName;
    const QString path = InventoryDataUnit::HostFileName(hostName);
    if (path.isEmpty()) {
        reportInvalidName(hostName);
        return nullptr;
    }
    if (InventoryConfigUnit::ReadOnly())
        return nullptr;
    if (InMemory(hostName))
        return nullptr;
    const QString existing = existingHostFile(hostName, path);
    if (!existing.isEmpty()) {
        reportUnloadedFile(hostName, existing);
        return nullptr;
    }
    auto record = std::make_unique<TInventoryData>();
    record->AssignInventory(std::move(inventory));
    touch(record.get());
    return Add(std::move(record));
}

void TInventoryDatas::Clear()
{
    TOwnedList<TInventoryData>::Clear();
    byName_.clear();
    keyOf_.clear();
    sharedNames_ = 0;
    // Threads reading records ahead read every one again.
    std::lock_guard guard(g_residentLock);
    g_resident.clear();
}

void TInventoryDatas::SortByName()
{
    // Ranks stand for the locale's comparison: equal names share one.
    const int n = Count();
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    const auto less = [this](int a, int b) {
        return QString::localeAwareCompare(Get(a)->HostName(), Get(b)->HostName()) < 0;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<int> rank(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const bool tie = k > 0 && !less(order[size_t(k - 1)], order[size_t(k)]);
        rank[size_t(order[size_t(k)])] = tie ? rank[size_t(order[size_t(k - 1)])] : k;
    }
    exchangeSort(*this, std::move(rank), [](int a, int b) { return a < b; });
}

void TInventoryDatas::SortByTime()
{
    // An unknown time is day zero of the old day count, before any real one.
    const qint64 unknown = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).toMSecsSinceEpoch();
    std::vector<qint64> keys;
    keys.reserve(size_t(Count()));
    for (const TInventoryData *d : *this)
        keys.push_back(d->CollectionTime.isValid() ? d->CollectionTime.toMSecsSinceEpoch() : unknown);
    exchangeSort(*this, std::move(keys), [](qint64 a, qint64 b) { return a < b; });
}

void TInventoryDatas::SortByProcessorSpeed()
{
    // -1 for a speed not known.
    std::vector<qint64> keys;
    keys.reserve(size_t(Count()));
    for (const TInventoryData *d : *this) {
        const TInventory &inv = *d->Inventory;
        keys.push_back(inv.HasProcessor && inv.ShowSpeed ? qint64(inv.Speed) : -1);
    }
    exchangeSort(*this, std::move(keys), [](qint64 a, qint64 b) {
        return (a >= 0 && b >= 0 && a < b) || (a < 0 && b >= 0);
    });
}

// --------------------------------------------------------------- unit level

namespace InventoryDataUnit {

TInventoryDatas &InventoryDatas()
{
    return g_datas.Get();
}

qint64 MemoryBudget()
{
    return g_memoryBudget;
}

void SetMemoryBudget(qint64 bytes)
{
    g_memoryBudget = bytes;
}

qint64 RecordsInMemoryBytes()
{
    qint64 bytes = 0;
    for (const TInventoryData *d : InventoryDatas())
        bytes += d->MemoryBytes;
    return bytes;
}

void SetShownRecord(const TInventoryData *record)
{
    g_shown = record;
}

TKeepAllRecords::TKeepAllRecords()
{
    ++g_keepAll;
}

TKeepAllRecords::~TKeepAllRecords()
{
    --g_keepAll;
}

int LetRecordsGo()
{
    AssertMainThread();
    TInventoryDatas &datas = InventoryDatas();
    if (g_keepAll > 0)
        return 0;
    // Called after every merge: while all records together fit and none is
    // unstored, nothing goes, and one look at each record tells.
    qint64 all = 0;
    bool unstored = false;
    for (const TInventoryData *d : datas) {
        all += d->MemoryBytes;
        unstored = unstored || d->Unstored;
    }
    if (all <= g_memoryBudget && !unstored)
        return 0;
    const QString folder = InventoryFolder();
    // Those that may go, oldest use first; the unstored ones go anyway.
    std::vector<std::pair<quint64, int>> mayGo;
    std::vector<int> going;
    qint64 bytes = 0;
    for (int i = 0; i < datas.Count(); ++i) {
        const TInventoryData *d = datas.Get(i);
        if (d == g_shown || d->Modified || writePending(folder + d->HostName() + kIni))
            continue;
        if (d->Unstored) {
            going.push_back(i);
            continue;
        }
        bytes += d->MemoryBytes;
        mayGo.emplace_back(d->LastUse, i);
    }
    std::sort(mayGo.begin(), mayGo.end());
    for (const auto &[use, i] : mayGo) {
        if (bytes <= g_memoryBudget)
            break;
        bytes -= datas.Get(i)->MemoryBytes;
        going.push_back(i);
    }
    std::sort(going.begin(), going.end(), std::greater<int>());
    std::vector<std::unique_ptr<TInventoryData>> gone;
    for (const int i : going)
        gone.push_back(datas.Take(i));
    disposer().Dispose(std::move(gone));
    return int(going.size());
}

QString FileStamp(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() ? QString::number(file.size()) + QLatin1Char('/') +
                               QString::number(file.lastModified().toMSecsSinceEpoch())
                         : QString();
}

namespace {
// Files that did not load, by path, with the stamp they had then: reading
// ahead never reads one again while it stays as it is.
std::mutex g_unreadableLock;
QHash<QString, QString> g_unreadable;
} // namespace

std::shared_ptr<TStoredRecord> ReadStoredRecord(const QString &hostName, const TDeviceClassIndex &classes)
{
    if (seemsResident(hostName))
        return nullptr;
    const QString path = HostFileName(hostName);
    if (path.isEmpty())
        return nullptr;
    const QString stamp = FileStamp(path);
    {
        std::lock_guard lock(g_unreadableLock);
        if (stamp.isEmpty() || g_unreadable.value(path) == stamp)
            return nullptr;
        g_unreadable.remove(path);
    }
    // A file with a write under way or waiting is not the record's; one
    // written while it was read is read again on the main thread.
    const auto placed = [&path](quint64 &generation) {
        std::lock_guard placing(g_placeLock);
        const TFileState state = fileStates().value(path);
        generation = state.Placed;
        return state.Made <= state.Finished;
    };
    quint64 before = 0;
    quint64 after = 0;
    QString text;
    if (!placed(before))
        return nullptr;
    const bool read = readStoreFile(path, text);
    if (!placed(after) || after != before)
        return nullptr;
    auto stored = std::make_shared<TStoredRecord>();
    stored->Path = path;
    stored->HostName = hostName;
    stored->Placed = before;
    if (read)
        stored->Record = readRecordFromText(hostName, path, text, &classes);
    if (!stored->Record) {
        std::lock_guard lock(g_unreadableLock);
        g_unreadable.insert(path, stamp);
        return nullptr;
    }
    return stored;
}

QString InventoryFolder()
{
    return ProgramFolder() + QStringLiteral("Inventory/");
}

std::vector<TReportedDevices> ReportedDevices(const TInventory &inv)
{
    std::vector<TReportedDevices> out;
    TDeviceClass *processor = DeviceClassUnit::FindDeviceClass(QStringLiteral("Processor"));
    if (processor && inv.HasProcessor && !const_cast<TInventory &>(inv).GetDevicesOfClass(processor, false)) {
        const QString text = inv.GetProcessorText();
        if (!text.isEmpty())
            out.push_back({processor, QStringList{text}});
    }
    for (const auto &entry : inv.DeviceClasses)
        if (entry->DeviceClass)
            out.push_back({entry->DeviceClass, entry->Devices});
    return out;
}

QStringList ReportedDevicesOf(const TInventory &inv, const TDeviceClass *deviceClass)
{
    for (const TReportedDevices &d : ReportedDevices(inv))
        if (d.DeviceClass == deviceClass)
            return d.Devices;
    return {};
}

qint64 Utf8Length(QStringView text)
{
    return utf8Length(text);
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
        const qint64 room = bytes - used - kEventBytes - utf8Length(first.HardwareClass);
        if (room >= 0) {
            const qint64 oldBytes = std::max(room / 2, room - utf8Length(first.NewValue));
            first.OldValue = utf8Prefix(first.OldValue, oldBytes);
            first.NewValue = utf8Prefix(first.NewValue, room - utf8Length(first.OldValue));
            fit = 1;
        }
    }
    while (collection.Count() > fit)
        collection.Delete(collection.Count() - 1);
    return true;
}

bool WriteRecordFile(const TRecordFileImage &image)
{
    TMyIniFile ini(image.Path);
    ini.LoadFromText(image.InventoryText);
    if (image.CollectionTime.isValid()) {
        ini.AddSection(QStringLiteral("DateTime"));
        ini.WriteString(QStringLiteral("DateTime"), DateTimeToStrYMDHMS(image.CollectionTime));
    }
    saveValues(ini, image.ComputerValues, QStringLiteral("ICPComputer"));
    for (int i = 0; i < image.Users.Count(); ++i) {
        const TICPValues *user = image.Users.Get(i);
        ini.AddSection(numbered(QStringLiteral("ICPUser"), i));
        ini.WriteString(QStringLiteral("Name"), user->Name);
        saveValues(ini, *user, numbered(QStringLiteral("ICPUser"), i) + QLatin1Char('_'));
    }
    for (int i = 0; i < image.Records.Count(); ++i) {
        const TICPValues *record = image.Records.Get(i);
        ini.AddSection(numbered(QStringLiteral("ICPRecord"), i));
        ini.WriteString(QStringLiteral("Name"), record->Name);
        ini.WriteInteger(QStringLiteral("JournalID"), record->JournalID);
        saveValues(ini, *record, numbered(QStringLiteral("ICPRecord"), i) + QLatin1Char('_'));
    }
    saveHistory(ini, image.History);
    // However it ends, this write no longer stands between the record and
    // its file.
    const auto finished = qScopeGuard([&image] {
        std::lock_guard placing(g_placeLock);
        TFileState &state = fileStates()[image.Path];
        state.Finished = std::max(state.Finished, image.Generation);
    });
    const QByteArray bytes = ini.SaveToUtf8();
    // Decoded, the text has no more characters than bytes: within the
    // reader's limit in bytes, it loads again.
    if (bytes.size() > InventoryTextUnit::MaxTextSize) {
        AddError(Fmt(Msg(QStringLiteral("InventoryTooLargeToStore")), printable(image.HostName),
                     DisplayFileName(image.Path)));
        return false;
    }

    std::lock_guard writing(g_writeLock);
    const auto superseded = [&image] { return image.Generation < fileStates().value(image.Path).Placed; };
    {
        std::lock_guard placing(g_placeLock);
        if (superseded())
            return true;
    }
    TMyFile file;
    // User names, addresses and what the administrator typed: for the
    // program's account only, as Inventory.ini.
    bool written = QDir().mkpath(InventoryFolder()) &&
                   file.Open(image.Path, MyFile::ModeRead | MyFile::ModeWrite | MyFile::ModeCreateAlways |
                                             MyFile::ModeOwnerOnly) &&
                   file.Write(bytes);
    if (written)
        RecordFileWriting(image.Path);
    {
        // A computer deleted while its bytes were written stays deleted: the
        // file it would come back as goes again at once.
        std::lock_guard placing(g_placeLock);
        const bool deleted = superseded();
        written = file.Close() && written;
        if (deleted) {
            if (written)
                QFile::remove(image.Path);
            return true;
        }
        if (written) {
            fileStates()[image.Path].Placed = image.Generation;
            TNameIndex &index = nameIndex();
            std::lock_guard indexLock(index.Lock);
            const QString host = indexedHostOf(image.Path, index.Folder);
            if (!host.isEmpty())
                indexName(index, host);
            return true;
        }
    }
    QString message = QStringLiteral("Unable to write file\r\n") + DisplayFileName(image.Path);
    if (!file.ErrorText().isEmpty())
        message += QStringLiteral("\r\n") + file.ErrorText();
    AddError(message);
    return false;
}

namespace {
// The store's folder no longer holds the file (deleted, or to be deleted).
void unindexFile(const QString &path)
{
    TNameIndex &index = nameIndex();
    std::lock_guard lock(index.Lock);
    const QString host = indexedHostOf(path, index.Folder);
    const auto names = index.Names.find(host.toCaseFolded());
    if (!host.isEmpty() && names != index.Names.end() && names->removeOne(host)) {
        --index.Count;
        if (names->isEmpty())
            index.Names.erase(names);
    }
}
} // namespace

void ForgetRecordFile(const QString &path)
{
    {
        std::lock_guard placing(g_placeLock);
        fileStates()[path].Placed = ++g_generation;
    }
    unindexFile(path);
}

int StoredFileCount()
{
    TNameIndex &index = nameIndex();
    std::lock_guard lock(index.Lock);
    fillNameIndex(index, InventoryFolder());
    return index.Count;
}

bool RemoveRecordFile(const QString &path)
{
    {
        std::lock_guard placing(g_placeLock);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return false;
        fileStates()[path].Placed = ++g_generation;
    }
    unindexFile(path);
    return true;
}

TJoin<void(const QString &path)> RecordFileWriting{"InventoryDataUnit::RecordFileWriting", TJoinBy::Tests};

bool SameHostName(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsPlainHostFileName(const QString &hostName)
{
    // The receiver keeps texts under the same rule before the store runs.
    return InventoryReceiveUnit::IsPlainHostFileName(hostName);
}

QString HostFileName(const QString &hostName)
{
    if (!IsPlainHostFileName(hostName))
        return QString();
    const QString folder = InventoryFolder();
    const QString path = folder + hostName + kIni;
    // Whatever the name, the path must name a file right in the folder.
    if (QFileInfo(path).absolutePath() + QLatin1Char('/') != folder)
        return QString();
    return path;
}

std::unique_ptr<TInventoryData> LoadInventoryData(const QString &hostName)
{
    QString name = hostName;
    QString path = HostFileName(name);
    if (path.isEmpty())
        return nullptr;
    if (!QFileInfo::exists(path)) {
        // The computer's file under its name in another letter case: the
        // stored name stays the computer's name.
        const QStringList found = hostNamesInOtherCase(hostName);
        if (found.isEmpty())
            return nullptr;
        name = found.first();
        path = HostFileName(name);
        if (path.isEmpty())
            return nullptr;
    }
    QString text;
    if (!readStoreFile(path, text))
        return nullptr;
    return recordFromText(name, path, text);
}

namespace {
struct TStoreClaim {
    int Fd = -1;
    QString Path;
};
TStoreClaim &storeClaim()
{
    static TStoreClaim claim;
    return claim;
}
} // namespace

QString StoreClaimFileName()
{
    // Hidden, and no ".ini": no scan of the folder takes it for a computer.
    return InventoryFolder() + QStringLiteral(".claim");
}

namespace {
// The claim file opened, or -1 when the store's folder does not exist or
// the file cannot be opened (named in the error list).
int openClaim()
{
    if (!QFileInfo(InventoryFolder()).isDir())
        return -1;
    const QString path = StoreClaimFileName();
    QString why;
    const int fd = FileLock::Open(path, &why);
    if (fd < 0)
        AddError(QStringLiteral("Unable to claim the inventory store: %1 cannot be opened (%2)")
                     .arg(DisplayFileName(path), why));
    return fd;
}
} // namespace

bool WaitForStoppingRun(int waitMs)
{
    const int fd = openClaim();
    if (fd < 0)
        return true;
    bool said = false;
    bool free = false;
    for (int waited = 0;; waited += 100) {
        bool busy = false;
        if ((free = FileLock::TryLock(fd, &busy)) || !busy || waited >= waitMs)
            break;
        if (!said) {
            said = true;
            std::fprintf(stderr, "Waiting for the previous run to finish writing the inventory store\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Closing the file gives the lock up at once: this run claims the
    // store only when it stops.
    FileLock::Close(fd);
    if (!free)
        AddError(QStringLiteral("The inventory store %1 is still being written by a run of the program that "
                                "stops; what it writes last may replace what this run writes")
                     .arg(DisplayFileName(InventoryFolder())));
    return free;
}

void ClaimStoreForStop()
{
    TStoreClaim &claim = storeClaim();
    if (claim.Fd >= 0)
        return;
    const int fd = openClaim();
    if (fd < 0)
        return;
    // Another run stopping at the same time holds it already: either
    // claim keeps a starting run waiting.
    if (!FileLock::TryLock(fd)) {
        FileLock::Close(fd);
        return;
    }
    claim.Fd = fd;
    claim.Path = StoreClaimFileName();
}

void ReleaseStore()
{
    TStoreClaim &claim = storeClaim();
    FileLock::Close(claim.Fd);
    claim.Fd = -1;
    claim.Path.clear();
}

int RemoveStaleTemporaries(const QDateTime &before)
{
    // The names the store's saves write aside: a new file under a hidden
    // fixed name, a replacement under six random letters or digits.
    static const QRegularExpression aside(QStringLiteral("^(\\..+\\.ini\\.new|.+\\.ini\\.[A-Za-z0-9]{6})$"));
    QDir dir(InventoryFolder());
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    for (const QFileInfo &file : dir.entryInfoList()) {
        if (!aside.match(file.fileName()).hasMatch() || !(file.lastModified() < before))
            continue;
        // A writer still at work holds its file locked.
        const int fd = ::open(QFile::encodeName(file.filePath()).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
        ::close(fd);
        if (!held && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

void LoadInventoryDatas()
{
    Trace("IDU.LIDLoadInventoryDatas");
    QDir dir(InventoryFolder());
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setNameFilters({QStringLiteral("*.ini")});
    dir.setSorting(QDir::Unsorted);
    // Only ".ini" exactly: a file is found by the name built from its host,
    // and that name ends in ".ini".
    QStringList names;
    for (const QString &name : dir.entryList()) {
        if (name.endsWith(kIni, Qt::CaseSensitive))
            names.append(name);
    }
    SortedTextUnit::SortIgnoringCase(names);
    {
        TNameIndex &index = nameIndex();
        std::lock_guard lock(index.Lock);
        fillNameIndex(index, InventoryFolder(), &names);
    }

    // Names that differ only in letter case are one computer: of such
    // files the first in code order is read, and each other one is named
    // once in the error list and left as it is.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });

    TInventoryDatas &datas = InventoryDatas();
    QSet<QString> inMemory;
    for (const TInventoryData *d : datas)
        inMemory.insert(d->HostName().toCaseFolded());
    std::vector<QString> hostNames;
    std::vector<QString> paths;
    static QSet<QString> reported;
    QString previous;
    for (const QString &name : names) {
        const QString hostName = name.left(name.size() - kIni.size());
        if (!previous.isEmpty() && SameHostName(previous, hostName)) {
            const QString path = HostFileName(hostName);
            if (!path.isEmpty() && !reported.contains(path)) {
                reported.insert(path);
                AddError(QStringLiteral("The inventory file %1 is of the computer %2, whose file %3 is read; it was "
                                        "left as it is")
                             .arg(DisplayFileName(path), printable(previous), DisplayFileName(HostFileName(previous))));
            }
            continue;
        }
        previous = hostName;
        const QString path = inMemory.contains(hostName.toCaseFolded()) ? QString() : HostFileName(hostName);
        if (path.isEmpty())
            continue;
        hostNames.push_back(hostName);
        paths.push_back(path);
    }
    TStoreFileTexts texts(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        QString text;
        if (texts.Take(i, text))
            datas.Add(recordFromText(hostNames[i], paths[i], text));
    }
}

} // namespace InventoryDataUnit
