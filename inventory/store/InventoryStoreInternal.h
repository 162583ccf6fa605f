#pragma once
// What the store's own sources share (InventoryDataUnit.cpp and the files
// beside it that hold the record's file, the store's files, the memory
// budget and the claim); nothing outside the store includes it.
#include "InventoryDataUnit.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TMyIniFile;
class TDeviceClassIndex;

// A host's file as another thread read it (InventoryDataUnit::ReadStoredRecord).
struct TStoredRecord {
    QString Path;
    QString HostName;
    // The file as it was when read: the image put in place last.
    quint64 Placed = 0;
    std::unique_ptr<TInventoryData> Record;
};

namespace StoreInternal {

inline const QString kIni = QStringLiteral(".ini");

// ---- the record's file (InventoryRecordFile.cpp)

QString numbered(const QString &prefix, int i);
void saveValues(TMyIniFile &ini, const TICPValues &values, const QString &prefix);
void saveHistory(TMyIniFile &ini, const TInvHistory &history);
std::unique_ptr<TInventoryData> readRecordFromText(const QString &hostName, const QString &path, const QString &text,
                                                   const TDeviceClassIndex *classes);
std::unique_ptr<TInventoryData> recordFromText(const QString &hostName, const QString &path, const QString &text);

// ---- the store's files (InventoryStoreFiles.cpp)

QString printable(QString name);
void reportInvalidName(const QString &hostName);
QString existingHostFile(const QString &hostName, const QString &path);
void reportUnloadedFile(const QString &hostName, const QString &path);

// Writes of record files, from any thread, one at a time. Per file the
// generation of the last image put in place, or of its deletion: that
// bookkeeping, and putting a file in place or removing it, go under the
// second lock, which a delete takes without waiting for a write's bytes.
extern std::mutex g_placeLock;
extern std::atomic<quint64> g_generation;
struct TFileState {
    // The image put in place last, or the deletion.
    quint64 Placed = 0;
    // The image made last, and the newest whose write has ended, in place or
    // not: while the first is newer, the file on disk is not the record's.
    quint64 Made = 0;
    quint64 Finished = 0;
};
QHash<QString, TFileState> &fileStates();
bool writePending(const QString &path);

// ---- records in memory (InventoryMemoryBudget.cpp, InventoryDataUnit.cpp)

void touch(TInventoryData *record);
qint64 memoryOfFile(qint64 fileBytes);
bool seemsResident(const QString &hostName);

} // namespace StoreInternal

// The store's sources call these by their short names.
using StoreInternal::kIni;
using StoreInternal::numbered;
using StoreInternal::saveValues;
using StoreInternal::saveHistory;
using StoreInternal::readRecordFromText;
using StoreInternal::recordFromText;
using StoreInternal::printable;
using StoreInternal::reportInvalidName;
using StoreInternal::existingHostFile;
using StoreInternal::reportUnloadedFile;
using StoreInternal::g_placeLock;
using StoreInternal::g_generation;
using StoreInternal::TFileState;
using StoreInternal::fileStates;
using StoreInternal::writePending;
using StoreInternal::touch;
using StoreInternal::memoryOfFile;
using StoreInternal::seemsResident;
