// "Inventory.ini", the inventory's settings: read from the input as the
// access server and the inventory store read the file, written as the
// program saves it, and read again; the second text must equal the first.
#include "FuzzCommon.h"

#include "DeviceClassUnit.h"
#include "InventoryConfigUnit.h"
#include "MyIniFileUnit.h"
#include "TextCodecUnit.h"

namespace {

QString InventoryText(const QByteArray &bytes)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    InventoryConfigUnit::ReadConfigKeys(ini);
    InventoryConfigUnit::InitFrom(ini, QStringLiteral("fuzz-host"));
    TMyIniFile out{QString()};
    InventoryConfigUnit::FillIni(out);
    const QString text = out.SaveToText();
    InventoryConfigUnit::Destroy();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    DeviceClassUnit::RegisterDeviceClasses(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExpectRoundTrip("Inventory.ini", InventoryText, fuzz::Bytes(data, size));
    return 0;
}
