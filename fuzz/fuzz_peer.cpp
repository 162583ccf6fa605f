// Replies of a mail server, cut into replies as the mail client reads
// them: every byte either taken into a whole reply or left for the next,
// every reply within the caps. The same bytes are read as the version page
// of the web site, whose newer-version line must stay one line.
#include "FuzzCommon.h"

#include "SmtpUnit.h"
#include "VersionCheck.h"

namespace {

void Expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "\n== %s ==\n", what);
        std::abort();
    }
}

void SmtpReplies(QByteArray pending)
{
    using SmtpUnit::TReplyReader;
    for (;;) {
        const qsizetype before = pending.size();
        TReplyReader reader;
        const TReplyReader::TStatus status = reader.Take(pending);
        if (status != TReplyReader::Accepted && status != TReplyReader::Refused)
            return;
        Expect(reader.Lines.size() <= TReplyReader::MaxLines && reader.Bytes <= TReplyReader::MaxBytes,
               "a reply beyond the caps was taken");
        Expect(before - pending.size() == reader.Bytes, "the bytes taken are not those of the reply");
        Expect(!reader.Lines.isEmpty(), "a whole reply without a line");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::AsReceived(data, size, [](const QByteArray &input) {
        SmtpReplies(input);
        Expect(!VersionCheck::NewerLine(input).contains(QLatin1Char('\n')),
               "the newer-version line holds a line break");
    });
    return 0;
}
