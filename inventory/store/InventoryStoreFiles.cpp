// The store's files: where a host's file is, the index of names in the
// folder, writes put in place one generation after another, and loading
// files, on the main thread or ahead of it.
#include "InventoryDataUnit.h"
#include "InventoryStoreInternal.h"

#include "DebugUnit.h"

#include "ErrorsUnit.h"
#include "FileNames.h"
#include "FmtUnit.h"
#include "InventoryReceiveUnit.h"
#include "InventoryTextUnit.h"
#include "LanguageUnit.h"
#include "MyFileUnit.h"
#include "MyIniFileUnit.h"
#include "MyStrUnit.h"
#include "SortedTextUnit.h"
#include "SysUnit.h"
#include "TextCodecUnit.h"
#include "WorkQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QHash>
#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

namespace {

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

// Writes of record files, one at a time; the bookkeeping of what is in
// place goes under StoreInternal::g_placeLock.
std::mutex g_writeLock;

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
// while the workers fetch the next ones. The main thread waits for a text
// inside this one call, with no event loop to take queued calls, and the
// workers never outlive the object: its end drops the reads not begun and
// waits for those under way.
class TStoreFileTexts {
public:
    explicit TStoreFileTexts(const std::vector<QString> &paths)
        : paths_(paths), texts_(paths.size()), workers_(int(std::min(kWorkers, std::max<size_t>(paths.size(), 1))))
    {
        postUpTo(kAhead);
    }

    TStoreFileTexts(const TStoreFileTexts &) = delete;
    TStoreFileTexts &operator=(const TStoreFileTexts &) = delete;

    // The text of file i; false when it could not be read. Files are taken
    // once each, in order.
    bool Take(size_t i, QString &text)
    {
        TText got = texts_[i].get();
        text = std::move(got.Text);
        const size_t taken = i + 1;
        // Workers are given more when half the files ahead are taken, not
        // for each one: a wake-up costs more than reading a file.
        if (posted_ + kAhead / 2 <= taken + kAhead)
            postUpTo(taken + kAhead);
        return got.Read;
    }

private:
    // Two workers keep ahead of the main thread, which spends far longer on
    // a text than on reading it; the texts waiting stay few.
    static constexpr size_t kWorkers = 2;
    static constexpr size_t kAhead = 16;

    struct TText {
        bool Read = false;
        QString Text;
    };

    void postUpTo(size_t end)
    {
        for (end = std::min(end, paths_.size()); posted_ < end; ++posted_) {
            std::promise<TText> done;
            texts_[posted_] = done.get_future();
            workers_.Post([path = paths_[posted_], done = std::move(done)]() mutable {
                TText text;
                text.Read = readStoreFile(path, text.Text);
                done.set_value(std::move(text));
            }, TWorker::TAtClose::Drop);
        }
    }

    const std::vector<QString> paths_;
    std::vector<std::future<TText>> texts_;
    size_t posted_ = 0;
    // Last: its threads end before the texts they fill go.
    TWorker workers_;
};

} // namespace

namespace StoreInternal {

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

std::mutex g_placeLock;

std::atomic<quint64> g_generation{0};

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

} // namespace StoreInternal

namespace InventoryDataUnit {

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
    // One rule for every host name that becomes a file name, kept below the
    // store with the collector's receiving unit.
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
