// The settings text: bytes decoded as every settings file is, parsed, and
// written again; the typed readers then read every value. The text written
// from what was read must read back to the same text.
#include "FuzzCommon.h"
#include "MyIniFileUnit.h"
#include "TextCodecUnit.h"

#include <algorithm>

namespace {

QByteArray LoadAndSave(const QByteArray &bytes, bool readValues)
{
    TMyIniFile ini{QString()};
    ini.LoadFromText(TextCodecUnit::DecodeText(bytes));
    if (readValues) {
        // Lookups are linear per key: a bounded number per section keeps a
        // large input from spending its time here.
        for (const auto &section : ini.Sections()) {
            ini.Current = section.get();
            const size_t keys = std::min<size_t>(section->Entries.size(), 32);
            for (size_t i = 0; i < keys; ++i) {
                const QString &key = section->Entries[i].Key;
                ini.ReadInteger(key, 0);
                ini.ReadBool(key, false);
                ini.ReadColor(key, 0);
                FontSpec font;
                ini.ReadFont(key, font);
                QPoint point;
                ini.ReadPoint(key, point);
            }
            const size_t subs = std::min<size_t>(section->SubSections.size(), 8);
            for (size_t i = 0; i < subs; ++i) {
                const QString name = section->SubSections[i]->Name;
                QStringList list;
                ini.ReadStrings(name, list);
                ini.ReadText(name, QString());
            }
        }
    }
    return ini.SaveToText().toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray once = LoadAndSave(fuzz::Bytes(data, size), true);
    static fuzz::TCheckedSaves checked;
    if (checked.IsNew(once))
        fuzz::ExpectStable("settings text", once, LoadAndSave(once, false));
    return 0;
}
