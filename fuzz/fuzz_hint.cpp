// Hint data in its text form, as a map object's hint carries it: read into
// the fields and written again, which must give the same text a second time.
#include "FuzzCommon.h"
#include "HintDataUnit.h"
#include "TextCodecUnit.h"

namespace {

QString ReadAndWrite(const QString &hint)
{
    THintData data;
    data.FromHint(hint);
    return data.ToHint();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString once = ReadAndWrite(TextCodecUnit::DecodeText(fuzz::Bytes(data, size)));
    const QString twice = ReadAndWrite(once);
    if (once != twice)
        fuzz::Unstable("hint data", once.toUtf8(), twice.toUtf8());
    return 0;
}
