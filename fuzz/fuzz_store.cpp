// The inventory store's readers: a computer's file of the store (read,
// saved, read and saved again: the second save must equal the first), a
// text received from a peer (merged into the store twice: the second merge
// of the same text must record no change), and a report template (a
// computer's report built from it).
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryMergeUnit.h"
#include "InventoryReportsUnit.h"
#include "ReportTemplateUnit.h"
#include "TextCodecUnit.h"

namespace {

QString g_folder;

QString Path(const QString &rel) { return g_folder + QLatin1Char('/') + rel; }

void EmptyStore()
{
    InventoryDataUnit::InventoryDatas().Clear();
    QDir(Path(QStringLiteral("Inventory"))).removeRecursively();
    QDir(g_folder).mkpath(QStringLiteral("Inventory"));
}

void StoreFile(const QByteArray &input)
{
    EmptyStore();
    const QString file = Path(QStringLiteral("Inventory/FUZZ.ini"));
    fuzz::WriteFile(file, input);
    std::unique_ptr<TInventoryData> record = InventoryDataUnit::LoadInventoryData(QStringLiteral("FUZZ"));
    if (!record || !record->Save())
        return;
    const QByteArray once = fuzz::ReadFile(file);
    static fuzz::TCheckedSaves checked;
    if (!checked.IsNew(once))
        return;
    record = InventoryDataUnit::LoadInventoryData(QStringLiteral("FUZZ"));
    if (!record || !record->Save())
        fuzz::Unstable("store file read back", once, QByteArray());
    fuzz::ExpectStable("store file", once, fuzz::ReadFile(file));
}

void ReceivedText(const QByteArray &input)
{
    EmptyStore();
    const QString text = TextCodecUnit::DecodeText(input);
    TInventoryData *record = InventoryMergeUnit::ProcessInventoryStr(text);
    if (!record)
        return;
    const int collections = record->History.Count();
    if (InventoryMergeUnit::ProcessInventoryStr(text) != record || record->History.Count() != collections) {
        std::fprintf(stderr, "\n== the second merge of one text recorded a change ==\n");
        std::abort();
    }
}

TInventoryData &ReportRecord()
{
    static TInventoryData *record = [] {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QStringLiteral("WS-17");
        inv->UserName = QStringLiteral("Kim");
        inv->IPAddresses = QStringLiteral("192.168.10.17");
        inv->GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory")), true)
            ->Devices.append(QStringLiteral("8192 Mb"));
        inv->Software.push_back({QStringLiteral("bash"), QStringLiteral("5.2"), QStringLiteral("GNU"), {}});
        auto *data = new TInventoryData;
        data->AssignInventory(std::move(inv));
        return data;
    }();
    return *record;
}

void ReportTemplate(const QByteArray &input)
{
    const QString file = Path(QStringLiteral("Templates/Fuzz.htm"));
    fuzz::WriteFile(file, input);
    QString text;
    InventoryReportsUnit::BuildComputerReport(ReportRecord(), file, text);
    // The list reports cut their templates into blocks.
    ReportTemplateUnit::TTemplateParts parts;
    ReportTemplateUnit::ParseTemplate(file, parts);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = fuzz::Init();
    QDir(g_folder).mkpath(QStringLiteral("Templates"));
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("fuzz-host"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    StoreFile(input);
    ReceivedText(input);
    ReportTemplate(input);
    return 0;
}
