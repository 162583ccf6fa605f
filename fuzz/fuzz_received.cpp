// An inventory text received from a peer, merged into an empty store twice:
// the second merge of the same text must record no change.
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "TextCodecUnit.h"

namespace {

QString g_store;

// A merge writes the computer's one file: with that removed, the folder is
// empty again and goes in one call, where listing it to remove everything
// took a tenth of the run. Whatever else a merge left is swept as before.
void EmptyStore(const TInventoryData *record = nullptr)
{
    if (record)
        QFile::remove(record->FileName());
    InventoryDataUnit::InventoryDatas().Clear();
    if (!QDir().rmdir(g_store))
        QDir(g_store).removeRecursively();
    QDir().mkpath(g_store);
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
    const QString text = TextCodecUnit::DecodeText(fuzz::Bytes(data, size));
    TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text);
    if (record) {
        const int collections = record->History.Count();
        if (InventoryMergeUnit::ProcessInventoryStr(text) != record || record->History.Count() != collections) {
            std::fprintf(stderr, "\n== the second merge of one text recorded a change ==\n");
            std::abort();
        }
    }
    EmptyStore(record);
    return 0;
}
