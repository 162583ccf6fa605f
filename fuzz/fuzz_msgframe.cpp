// Message frames as the listening side takes them from a connection: the
// stream cut into request frames, each decoded until one is not ours; and
// the first bytes as the reply a sender reads. A frame that decodes must
// encode back to the very same bytes.
#include "GuardedBytes.h"
#include "MsgTransport.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace {

void Expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "message frame: %s\n", what);
        std::abort();
    }
}

void Read(const QByteArray &stream)
{
    using namespace MsgTransport;

    MsgTransport::Request whole;
    Expect(!DecodeRequest(stream, &whole) || stream.size() == kRequestSize, "a frame of the wrong size decoded");

    for (qsizetype at = 0; at + kRequestSize <= stream.size(); at += kRequestSize) {
        const QByteArray frame = stream.mid(at, kRequestSize);
        Request req;
        if (!DecodeRequest(frame, &req))
            break; // the server closes the connection here
        Expect(EncodeRequest(req) == frame, "a decoded request does not encode to its frame");
        Request again;
        Expect(DecodeRequest(EncodeRequest(req), &again) && again.msg == req.msg && again.wParam == req.wParam
                   && again.lParam == req.lParam,
               "an encoded request does not decode to itself");
    }

    const QByteArray reply = stream.left(kReplySize);
    const qint64 result = DecodeReply(reply);
    if (reply.size() == kReplySize)
        Expect(EncodeReply(result) == reply, "a decoded reply does not encode to its frame");
    else
        Expect(result == 0, "a short reply decoded to a value");
}

} // namespace

// The frames as a peer's bytes are held: nothing readable before or after.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    testutil::TGuardedBytes::AtBothEdges(reinterpret_cast<const char *>(data), qsizetype(size), Read);
    return 0;
}
