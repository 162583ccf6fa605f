// A computer's file of the inventory store: read, saved, read and saved
// again; the second save must equal the first.
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"

namespace {

// The store file that every run overwrites with its input, FUZZ.ini in the Inventory folder that
// initialisation creates.
QString g_file;

// Loads the computer named FUZZ from its file and saves it back in place. The result is null both
// when the load yields nothing and when the save fails, so callers treat the two alike.
std::unique_ptr<TInventoryData> LoadAndSave()
{
    std::unique_ptr<TInventoryData> record = InventoryDataUnit::LoadInventoryData(QStringLiteral("FUZZ"));
    if (record && !record->Save())
        record.reset();
    return record;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString folder = fuzz::Init();
    QDir(folder).mkpath(QStringLiteral("Inventory"));
    g_file = folder + QStringLiteral("/Inventory/FUZZ.ini");
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("fuzz-host"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Cleared first so that nothing kept from the previous input is carried into this load.
    InventoryDataUnit::InventoryDatas().Clear();
    fuzz::WriteFile(g_file, fuzz::Bytes(data, size));
    if (!LoadAndSave())
        return 0;
    const QByteArray once = fuzz::ReadFile(g_file);
    // Kept across runs, so each distinct first save is read back only once.
    static fuzz::TCheckedSaves checked;
    if (!checked.IsNew(once))
        return 0;
    // A file the program itself wrote must load and save again; if it does not, the run counts as
    // unstable with an empty second text.
    if (!LoadAndSave())
        fuzz::Unstable("store file read back", once, QByteArray());
    fuzz::ExpectStable("store file", once, fuzz::ReadFile(g_file));
    return 0;
}
