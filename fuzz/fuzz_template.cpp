// A report template of the inventory: a computer's report built from it,
// and the template cut into blocks as the list reports cut theirs.
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "InventoryDataUnit.h"
#include "InventoryReportsUnit.h"
#include "ReportTemplateUnit.h"

namespace {

QString g_file;

// One record, built on first use and kept for every run: a host, a user, an address, one memory
// device and one software entry, so the template's fields have values to fill. It is allocated
// once and never freed, so it lasts as long as the process.
TInventoryData &ReportRecord()
{
    static TInventoryData *record = [] {
        auto inv = std::make_unique<TInventory>();
        inv->HostName = QStringLiteral("WS-17");
        inv->UserName = QStringLiteral("Kim");
        inv->IPAddresses = QStringLiteral("192.168.10.17");
        // Relies on the "Memory" class being registered, which initialisation does before its
        // first call here.
        inv->GetDevicesOfClass(DeviceClassUnit::FindDeviceClass(QStringLiteral("Memory")), true)
            ->Devices.append(QStringLiteral("8192 Mb"));
        inv->Software.push_back({QStringLiteral("bash"), QStringLiteral("5.2"), QStringLiteral("GNU"), {}});
        auto *data = new TInventoryData;
        data->AssignInventory(std::move(inv));
        return data;
    }();
    return *record;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString folder = fuzz::Init();
    QDir(folder).mkpath(QStringLiteral("Templates"));
    g_file = folder + QStringLiteral("/Templates/Fuzz.htm");
    DeviceClassUnit::RegisterDeviceClasses(false);
    InventoryConfigUnit::Init(QStringLiteral("fuzz-host"));
    // Building the record here puts its construction before any input rather than inside the first
    // run.
    ReportRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both passes below read the template from this file, so the input must be written there
    // first.
    fuzz::WriteFile(g_file, fuzz::Bytes(data, size));
    QString text;
    // The built text is dropped. The run only checks that building a report and cutting the
    // template into parts get through any template.
    InventoryReportsUnit::BuildComputerReport(ReportRecord(), g_file, text);
    ReportTemplateUnit::TTemplateParts parts;
    ReportTemplateUnit::ParseTemplate(g_file, parts);
    return 0;
}
