// An inventory text received from a peer, merged into an empty store twice
// as the receiver hands it over: the bytes as read, held as a receive buffer
// holds them, looked at and decoded on the merging thread. The bytes lie
// right after an unreadable page, then right before one, so that a read one
// byte outside them faults here as it would in the program. The second merge
// of the same text must record no change.
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "ReceiveBuffer.h"

namespace {

QString g_store;

// A merge writes the computer's one file and the list of new computers:
// with those removed, the folder is empty again and goes in one call, where
// listing it to remove everything took a tenth of the run. Whatever else a
// merge left is swept as before.
void EmptyStore(const TInventoryData *record = nullptr)
{
    if (record)
        QFile::remove(record->FileName());
    QFile::remove(g_store + QStringLiteral("/NewComputers.txt"));
    InventoryDataUnit::InventoryDatas().Clear();
    if (!QDir().rmdir(g_store))
        QDir(g_store).removeRecursively();
    QDir().mkpath(g_store);
}

// The merge of the bytes placed so, waited for: the merging thread ends with
// it, so that no share of new computers carries over to the next input.
TInventoryData *MergeReceived(const QByteArray &bytes)
{
    std::shared_ptr<const TReceiveBuffer> received = TReceiveBuffer::View(bytes.constData(), bytes.size());
    TInventoryData *record = nullptr;
    bool done = false;
    InventoryMergeUnit::MergeReceivedBytes(std::move(received), QStringLiteral("127.0.0.1"),
                                           [&](TInventoryData *merged) {
                                               record = merged;
                                               done = true;
                                           });
    if (InventoryMergeUnit::StopMerging() != 0 || !done) {
        std::fprintf(stderr, "\n== a received text was not merged within the stop's time ==\n");
        std::abort();
    }
    return record;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_store = fuzz::Init() + QStringLiteral("/Inventory");
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("fuzz-host"));
    EmptyStore();
    return 0;
}

// The store is emptied when an input is done rather than before the next:
// libFuzzer runs an input that leaves more allocated than it found once more
// to look for a leak, and a record kept until the next input made that
// every input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::AsReceived(data, size, [](const QByteArray &bytes) {
        TInventoryData *record = MergeReceived(bytes);
        const int collections = record ? record->History.Count() : 0;
        TInventoryData *again = MergeReceived(bytes);
        if (record && (again != record || record->History.Count() != collections)) {
            std::fprintf(stderr, "\n== the second merge of one text recorded a change ==\n");
            std::abort();
        }
        EmptyStore(record ? record : again);
    });
    return 0;
}
