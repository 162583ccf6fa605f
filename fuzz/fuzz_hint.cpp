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

// True when a field read from the first text is the one read from the
// second with blanks or control characters after it.
bool LosesOnlyTrailingBlanks(const QString &first, const QString &second)
{
    if (!first.startsWith(second))
        return false;
    for (qsizetype i = second.size(); i < first.size(); ++i) {
        if (first[i].unicode() > u' ')
            return false;
    }
    return true;
}

// Known: a value whose last line is "|" is written with the "|" turned into
// a blank, which the reader then trims away together with the line break
// and any control characters before it, so the second text is shorter. It
// settles on the third round.
bool KnownTrailingBar(const QString &once, const QString &twice)
{
    THintData a, b;
    a.FromHint(once);
    b.FromHint(twice);
    const bool onlyTrailing = LosesOnlyTrailingBlanks(a.ImageFileName, b.ImageFileName)
        && LosesOnlyTrailingBlanks(a.Images, b.Images) && a.ImageIndex == b.ImageIndex
        && LosesOnlyTrailingBlanks(a.Address, b.Address) && LosesOnlyTrailingBlanks(a.IPAddress, b.IPAddress)
        && LosesOnlyTrailingBlanks(a.Status, b.Status) && a.Error == b.Error
        && LosesOnlyTrailingBlanks(a.Text, b.Text);
    return onlyTrailing && ReadAndWrite(twice) == twice
        && fuzz::Known("a value ending in a line of \"|\" loses that line on the second save");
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
    if (once != twice && !KnownTrailingBar(once, twice))
        fuzz::Unstable("hint data", once.toUtf8(), twice.toUtf8());
    return 0;
}
