// Language files, both ways the program reads them: loaded over the table
// (whose message block is then written out, read and loaded again), and
// brought up to date against the built-in catalogue as "/updatelng" does
// (decoded, upgraded, encoded), twice. Each second result must equal the
// first.
//
// The table is built over a catalogue of a dozen of the program's messages,
// defined here in place of the built-in one (the linker then leaves that
// out): every input is taken through the table and the catalogue several
// times, and the whole catalogue of some three hundred messages made each
// input cost tens of thousands of allocations, each filled and quarantined
// by AddressSanitizer, so that fewer than 25 inputs a second were tried.
// The readers do the same for any catalogue; these messages hold what
// theirs do: line breaks, quotes, "%" placeholders, "&" marks, a blank in a
// key and one text longer than any key.
#include "FuzzCommon.h"
#include "LanguageUnit.h"
#include "MessagesUnit.h"

#include <array>
#include <vector>

namespace MessagesUnit {

std::span<const TMessage> BuiltInMessages()
{
    static constexpr std::array<TMessage, 12> kMessages{{
        {"Help", "&Help"},
        {"OK", "OK"},
        {"UnknownAddress", "Unknown address: \"%s\""},
        {"UpdateComplete", "Update complete. Old keys: %d, new: %d.\r\nThe new keys are added to the end of file, "
                           "old keys are deleted"},
        {"LanguageExist", "Language %s already exists. Rewrite?"},
        {"UnableToOpenTemplate", "Unable to open template file: \r\n\"%s\"."},
        {"UnableToParse", "Unable to parse template file:\r\n\"%s\".\r\nParameter \"%s\" not found."},
        {"Encoding", "<META HTTP-EQUIV=\"Content-type\" CONTENT=\"text/html; charset=UTF-8\">"},
        {"Gb", "Gb"},
        {"InvSubject", "Inventory of %s"},
        {"Hardware name", "Hardware name"},
        {"Days", "days"},
    }};
    return kMessages;
}

} // namespace MessagesUnit

// Each input makes a few thousand small allocations. AddressSanitizer keeps
// freed memory in a quarantine of 256 MB, so that allocations always land on
// pages not touched for a while, which libFuzzer's periodic purge has given
// back to the system: a page fault on nearly every one. A quarantine of
// 16 MB still holds the memory of hundreds of inputs.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=16";
}

namespace {

// The catalogue registered once: each input's table is a copy of it.
const TStrHolder &BuiltIn()
{
    static const TStrHolder table;
    return table;
}

// Loads the lines over a fresh table and gives its message block as written.
QStringList LoadAndFill(const QStringList &lines)
{
    TStrHolder table(BuiltIn());
    table.LoadLines(lines);
    QStringList written;
    table.Fill(written);
    return written;
}

QStringList &Fresh()
{
    static QStringList lines = [] {
        QStringList l;
        BuiltIn().Fill(l);
        return l;
    }();
    return lines;
}

} // namespace

// Inputs of at most 4 KB. Every line of a language file is read on its own,
// so that 4 KB hold each kind of line dozens of times over, while the work
// of an input grows with its lines: with the general limit of 64 KB the
// corpus drifted towards the 20 KB language file among the seeds, at some
// 13 ms of processor time per input. libFuzzer reads its flags after this
// call, the last of a name counting, so the limit is added at the end.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<char *> args;
    static char maxLen[] = "-max_len=4096";
    args.assign(*argv, *argv + *argc);
    args.push_back(maxLen);
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    fuzz::Init();
    Fresh();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both readers take the bytes as the program does a file's, through the
    // same decoder and encoder, in memory: the file around them is read and
    // replaced whole, whatever it holds, and the atomic save of it on every
    // input had cost a fifth of the time. The message block is loaded again
    // as lines: the upgrade already takes every line through the encoder and
    // decoder.
    // The input itself, not a copy: a read past its end meets the
    // sanitizer's red zone at once.
    const QStringList lines =
        LanguageUnit::DecodeLines(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Each second round only for a result not checked before.
    static fuzz::TCheckedSaves checkedBlocks, checkedUpgrades;
    const QStringList once = LoadAndFill(lines);
    const QByteArray block = fuzz::JoinLines(once);
    if (checkedBlocks.IsNew(block)) {
        const QStringList twice = LoadAndFill(once);
        if (twice != once)
            fuzz::Unstable("language table", block, fuzz::JoinLines(twice));
    }

    int removed = 0, added = 0;
    const QByteArray upgraded = LanguageUnit::UpgradeText(lines, Fresh(), removed, added);
    if (checkedUpgrades.IsNew(upgraded))
        fuzz::ExpectStable("language file upgrade", upgraded,
                           LanguageUnit::UpgradeText(LanguageUnit::DecodeLines(upgraded), Fresh(), removed, added));
    return 0;
}
