// Distribution kits, as the installer stub reads them from its own file:
// a kit that checks out holds only records within its bytes, one after
// the other, each naming a file inside the install folder. Each input is
// read as given and, since a fuzzer would seldom hit the checksum, with its
// checksum appended, both alone and after the kit's signature.
#include "FuzzCommon.h"
#include "KitReader.h"

namespace {

void Expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "\n== %s ==\n", what);
        std::abort();
    }
}

void Read(const QByteArray &kit)
{
    QList<KitReader::TRecord> records;
    if (!KitReader::ReadKit(kit, records).isEmpty())
        return;
    const qsizetype end = kit.size() - 4;
    qsizetype next = kit.indexOf(KitReader::KitHeader()) + KitReader::KitHeader().size();
    for (const KitReader::TRecord &r : records) {
        Expect(r.Size >= 0 && r.At > next && r.At + r.Size <= end, "a record lies outside the kit");
        next = r.At + r.Size;
        Expect(!r.Parts.isEmpty(), "a record names no file");
        for (const QByteArray &part : r.Parts) {
            Expect(!part.isEmpty() && part != "." && part != "..", "a record names a file outside the folder");
            Expect(!part.contains('/') && !part.contains('\\') && !part.contains('\0'),
                   "a part of a record's name holds a separator");
        }
        Expect(r.Parts.first().size() < 2 || r.Parts.first()[1] != ':', "a record names a drive");
    }
    Expect(next == end, "the records do not end at the checksum");
}

QByteArray WithChecksum(QByteArray kit)
{
    const quint32 sum = KitReader::Checksum(kit, kit.size());
    for (int i = 0; i < 4; ++i)
        kit += char(quint8(sum >> (8 * i)));
    return kit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Bytes(data, size);
    Read(input);
    Read(WithChecksum(input));
    Read(WithChecksum(KitReader::KitHeader() + input));
    return 0;
}
