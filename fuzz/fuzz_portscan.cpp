// "PortScan.ini", the ports of the port scan: read from the input as the
// program reads the file, written, and read again; the second text must
// equal the first.
#include "FuzzCommon.h"

#include "MyIniFileUnit.h"
#include "ScanUnit.h"
#include "TextCodecUnit.h"

namespace {

QString PortScanText(const QByteArray &bytes)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    TPortInfos ports;
    bool scanAll = false;
    ScanUnit::LoadFrom(ini, ports, scanAll);
    TMyIniFile out{QString()};
    ScanUnit::SaveTo(out, ports, scanAll);
    return out.SaveToText();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExpectRoundTrip("PortScan.ini", PortScanText, fuzz::Bytes(data, size));
    return 0;
}
