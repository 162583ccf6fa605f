// "Sharewick.ini", the share watcher's options: read from the input as the
// program reads the file, written, and read again; the second text must
// equal the first.
#include "FuzzCommon.h"

#include "SharewickOptionsUnit.h"
#include "TextCodecUnit.h"

namespace {

QString SharewickText(const QByteArray &bytes)
{
    SharewickOptionsUnit::LoadFromText(TextCodecUnit::DecodeText(bytes));
    return SharewickOptionsUnit::SaveToText();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString folder = fuzz::Init();
    // A name that exists is taken as it is, where a missing one is looked
    // for in every case by listing the folder.
    fuzz::WriteFile(folder + QStringLiteral("/Sharewick.ini"), QByteArray());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExpectRoundTrip("Sharewick.ini", SharewickText, fuzz::Bytes(data, size));
    return 0;
}
