// Which records stay in memory: the budget, and letting records go,
// least recently used first.
#include "InventoryDataUnit.h"
#include "InventoryStoreInternal.h"

#include "MainThread.h"
#include "WorkQueue.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

qint64 g_memoryBudget = InventoryDataUnit::DefaultMemoryBudget;
quint64 g_lastUse = 0;
const TInventoryData *g_shown = nullptr;
int g_keepAll = 0;

} // namespace

namespace StoreInternal {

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

} // namespace StoreInternal

namespace InventoryDataUnit {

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
    // A computer of tens of thousands of programs is as many texts.
    if (!gone.empty())
        FreeLater(std::move(gone));
    return int(going.size());
}

} // namespace InventoryDataUnit
