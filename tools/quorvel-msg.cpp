// quorvel-msg: sends one window message to a running program of this user and
// prints the answer, and reads or writes a named shared block. Scripts, tests
// and other programs use it to talk to a running copy.
#include "MsgTransport.h"
#include "SharedBlock.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <unistd.h>

namespace {

// The external control interface's window message and block size.
constexpr quint32 kApiMessage = 1025;
// In --api mode this is the size of the block QuorvelAPI_<pid>, so the joined fields may take at
// most 9999 bytes: the check before the block is created needs one byte more than the text for its
// terminating zero.
constexpr qint64 kApiBlockSize = 10000;

// Printed to stdout for --help and to stderr by Usage for every usage error.
const char kUsage[] =
    "usage: quorvel-msg [options] MSG [WPARAM [LPARAM]]\n"
    "       quorvel-msg [options] --read-block NAME\n"
    "       quorvel-msg [options] --write-block NAME=TEXT\n"
    "       quorvel-msg [options] --api CODE [FIELD...]\n"
    "\n"
    "Sends message MSG to the first running window of the class and prints its\n"
    "answer. Numbers are decimal or 0x hexadecimal; LPARAM may be negative.\n"
    "\n"
    "  --class CLASS        window class (default TQuorvelMainForm)\n"
    "  --pid PID            the copy with this process id, not the first one\n"
    "  --run-folder DIR     folder of the sockets (default $XDG_RUNTIME_DIR/quorvel,\n"
    "                       else $RUNTIME_DIRECTORY, else for root /run/quorvel-root)\n"
    "  --timeout MS         longest wait for the answer (default 5000)\n"
    "  --block NAME[=TEXT]  create block NAME holding TEXT for the exchange and\n"
    "                       print the block's text after the answer\n"
    "  --block-size N       size of that block (default: TEXT's length + 1)\n"
    "  --read-block NAME    print the text of an existing block\n"
    "  --write-block NAME=TEXT  write TEXT into an existing block\n"
    "  --api CODE [FIELD...]    one request of the external control interface:\n"
    "                       the FIELDs joined by line feeds go into the block\n"
    "                       QuorvelAPI_<our pid> (10000 bytes), message 1025 is\n"
    "                       sent with our pid and CODE; prints the result, then\n"
    "                       the block (the answer; a request that answers\n"
    "                       nothing leaves its own text there)\n"
    "\n"
    "Exit status: 0 answered or done, 1 no answer or block error, 2 bad usage,\n"
    "3 with --api: the request was refused (result 0).\n";

// Returns exit status 2 so callers can write "return Usage(...)". A null problem prints only the
// usage, for cases where the value lambda has already said what was missing.
int Usage(const char *problem)
{
    if (problem)
        std::fprintf(stderr, "quorvel-msg: %s\n", problem);
    std::fputs(kUsage, stderr);
    return 2;
}

// Decimal or 0x hexadecimal, optionally negative, within [lo, hi].
template <typename T>
std::optional<T> ParseNumber(const char *text, T lo, T hi)
{
    QByteArray s(text);
    bool negative = false;
    // The sign is taken off before the 0x prefix, so "-0x10" parses as -16, while "0x-10" is
    // refused by the check below.
    if (s.startsWith('-')) {
        negative = true;
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith("0x") || s.startsWith("0X")) {
        base = 16;
        s.remove(0, 2);
    }
    // Refuses an empty number and a second sign or a space left inside the text, which toULongLong
    // might otherwise accept.
    if (s.isEmpty() || s.startsWith('+') || s.startsWith('-') || s.contains(' '))
        return std::nullopt;
    bool ok = false;
    const quint64 magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (negative) {
        // Any negative number is refused when lo is not negative, so pid, timeout, message and
        // WPARAM cannot be negative. The magnitude may reach 2^63, the size of qint64's minimum.
        if (lo >= 0 || magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
        // 2^63 is mapped straight to the minimum because negating qint64(2^63) would overflow; for
        // example "-1" gives magnitude 1 and v = -1.
        const qint64 v = magnitude == quint64(std::numeric_limits<qint64>::max()) + 1
                             ? std::numeric_limits<qint64>::min()
                             : -qint64(magnitude);
        if (v < qint64(lo))
            return std::nullopt;
        return T(v);
    }
    // Positive values are compared as quint64, so a quint64 hi such as WPARAM's accepts the full
    // unsigned range.
    if (magnitude > quint64(hi))
        return std::nullopt;
    return T(magnitude);
}

// Splits at the first '=', so "A=b=c" gives name "A" and text "b=c". "A=" gives hasText with empty
// text, "A" gives no text, and "=x" fails because the name is empty. The name is read as UTF-8;
// the text stays raw bytes.
bool SplitNameText(const char *arg, QString *name, QByteArray *text, bool *hasText)
{
    const QByteArray a(arg);
    const qsizetype eq = a.indexOf('=');
    *hasText = eq >= 0;
    *name = QString::fromUtf8(eq >= 0 ? a.left(eq) : a);
    *text = eq >= 0 ? a.mid(eq + 1) : QByteArray();
    return !name->isEmpty();
}

} // namespace

// One pass over the arguments fills the settings. Then block reading or writing runs on its own,
// --api is turned into an ordinary three-number message with a block, and the common path creates
// any block, sends the message and prints the answer.
int main(int argc, char **argv)
{
    QString windowClass = QString::fromLatin1(MsgTransport::kMainFormClass);
    QString runFolder;
    qint64 pid = 0;
    int timeoutMs = MsgTransport::kDefaultTimeoutMs;
    QString blockName, readBlock, writeBlock;
    QByteArray blockText, writeText;
    bool haveBlock = false;
    qint64 blockSize = 0;
    // Points into argv, or after --api into apiNumbers, which must live as long as these pointers
    // are read.
    const char *numbers[3] = {};
    int numberCount = 0;
    bool api = false;
    QByteArrayList apiFields;
    QByteArray apiNumbers[3];

    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Moves i past the value so the loop does not read it again as an argument. At the end of
        // the list it prints which option lacked a value and returns null.
        auto value = [&](const char *opt) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quorvel-msg: %s needs a value\n", opt);
                return nullptr;
            }
            return argv[++i];
        };
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--class")) {
            const char *v = value(a);
            if (!v)
                return Usage(nullptr);
            windowClass = QString::fromUtf8(v);
            if (!MsgTransport::IsValidClassName(windowClass))
                return Usage("a window class holds letters, digits and \"_\" only");
        } else if (!std::strcmp(a, "--pid")) {
            const char *v = value(a);
            // Process ids are limited to 1 through qint32's maximum.
            const auto n = v ? ParseNumber<qint64>(v, 1, std::numeric_limits<qint32>::max()) : std::nullopt;
            if (!n)
                return Usage("bad --pid");
            pid = *n;
        } else if (!std::strcmp(a, "--run-folder")) {
            const char *v = value(a);
            if (!v)
                return Usage(nullptr);
            runFolder = QString::fromLocal8Bit(v);
        } else if (!std::strcmp(a, "--timeout")) {
            const char *v = value(a);
            // From 1 ms up to one hour.
            const auto n = v ? ParseNumber<int>(v, 1, 3600 * 1000) : std::nullopt;
            if (!n)
                return Usage("bad --timeout");
            timeoutMs = *n;
        } else if (!std::strcmp(a, "--block")) {
            const char *v = value(a);
            bool hasText = false;
            if (!v || !SplitNameText(v, &blockName, &blockText, &hasText))
                return Usage("bad --block");
            haveBlock = true;
        } else if (!std::strcmp(a, "--block-size")) {
            const char *v = value(a);
            const auto n = v ? ParseNumber<qint64>(v, 1, SharedBlock::kMaxSize) : std::nullopt;
            if (!n)
                return Usage("bad --block-size");
            blockSize = *n;
        } else if (!std::strcmp(a, "--read-block")) {
            const char *v = value(a);
            if (!v)
                return Usage(nullptr);
            readBlock = QString::fromUtf8(v);
        } else if (!std::strcmp(a, "--write-block")) {
            const char *v = value(a);
            bool hasText = false;
            if (!v || !SplitNameText(v, &writeBlock, &writeText, &hasText) || !hasText)
                return Usage("--write-block needs NAME=TEXT");
        } else if (!std::strcmp(a, "--api")) {
            // The next plain word becomes the request code as the first number. After that, any
            // word that is not a known option, even one starting with "--", goes into apiFields
            // because that branch is tested before the unknown-option check.
            api = true;
        } else if (api && numberCount == 1) {
            // After the code, every word is a field of the request text.
            apiFields << QByteArray(a);
        } else if (a[0] == '-' && a[1] == '-') {
            return Usage("unknown option");
        } else if (numberCount < 3) {
            numbers[numberCount++] = a;
        } else {
            return Usage("too many numbers");
        }
    }

    // Block reading or writing sends nothing: it works on a block that must already exist, and
    // stops here.
    if (!readBlock.isEmpty() || !writeBlock.isEmpty()) {
        if (numberCount || haveBlock || (!readBlock.isEmpty() && !writeBlock.isEmpty()))
            return Usage("--read-block and --write-block stand alone");
        SharedBlock block;
        const bool reading = !readBlock.isEmpty();
        if (block.open(reading ? readBlock : writeBlock) != SharedBlock::OpenResult::Ok) {
            std::fprintf(stderr, "quorvel-msg: %s\n", qPrintable(block.errorString()));
            return 1;
        }
        if (!reading) {
            if (!block.writeText(writeText)) {
                std::fprintf(stderr, "quorvel-msg: cannot write the block\n");
                return 1;
            }
            return 0;
        }
        const auto text = block.readText();
        if (!text) {
            std::fprintf(stderr, "quorvel-msg: the block holds no terminating zero\n");
            return 1;
        }
        // Written with its length so the text goes out byte for byte, followed by a line feed.
        std::fwrite(text->constData(), 1, size_t(text->size()), stdout);
        std::fputc('\n', stdout);
        return 0;
    }

    if (api) {
        // The external control interface: fixed message and block size, our
        // pid as the client number, so parallel scripts never share a block.
        if (numberCount != 1 || haveBlock)
            return Usage("--api takes one request code and the fields, without --block");
        // Codes from 0 to qint32's maximum; the code travels as LPARAM.
        const auto code = ParseNumber<qint64>(numbers[0], 0, std::numeric_limits<qint32>::max());
        if (!code)
            return Usage("bad request code");
        // The request is written as three decimal strings so the common path below parses it like
        // numbers typed by the user: MSG 1025, WPARAM our pid, LPARAM the code.
        apiNumbers[0] = QByteArray::number(kApiMessage);
        apiNumbers[1] = QByteArray::number(qint64(::getpid()));
        apiNumbers[2] = QByteArray::number(*code);
        for (int i = 0; i < 3; ++i)
            numbers[i] = apiNumbers[i].constData();
        numberCount = 3;
        // With pid 4321, for example, the block is "QuorvelAPI_4321".
        blockName = QStringLiteral("QuorvelAPI_") + QString::fromLatin1(apiNumbers[1]);
        // Fields "a" and "b" become "a\nb". With no fields the block starts out holding only its
        // terminating zero.
        blockText = apiFields.join('\n');
        blockSize = kApiBlockSize;
        haveBlock = true;
    }
    if (numberCount == 0)
        return Usage("no message number");
    MsgTransport::Request req;
    // Numbers not given default to 0, so "quorvel-msg 5" sends WPARAM 0 and LPARAM 0.
    const auto msg = ParseNumber<quint32>(numbers[0], 0, std::numeric_limits<quint32>::max());
    const auto w = numberCount > 1 ? ParseNumber<quint64>(numbers[1], 0, std::numeric_limits<quint64>::max())
                                   : std::optional<quint64>(0);
    const auto l = numberCount > 2 ? ParseNumber<qint64>(numbers[2], std::numeric_limits<qint64>::min(),
                                                         std::numeric_limits<qint64>::max())
                                   : std::optional<qint64>(0);
    if (!msg || !w || !l)
        return Usage("bad number");
    req.msg = *msg;
    req.wParam = *w;
    req.lParam = *l;

    SharedBlock block;
    if (haveBlock) {
        // Without --block-size the block holds exactly the text and its zero: "abc" gives 4. With
        // an explicit size of 3 the check below refuses "abc".
        const qint64 size = blockSize ? blockSize : blockText.size() + 1;
        if (size <= blockText.size()) {
            std::fprintf(stderr, "quorvel-msg: the text does not fit the block size\n");
            return 1;
        }
        // The block is created and filled before the send so the running program can use it while
        // it answers. The same object is read afterwards for the reply.
        if (!block.create(blockName, size) || !block.writeText(blockText)) {
            std::fprintf(stderr, "quorvel-msg: %s\n", qPrintable(block.errorString()));
            return 1;
        }
    }

    // A folder that is not there holds no copy: the send says so.
    QString error;
    // A --run-folder value is used as given. Otherwise RunFolderPath supplies the folder or sets
    // error.
    QString folder = runFolder.isEmpty() ? MsgTransport::RunFolderPath(&error) : runFolder;
    // An existing folder that fails CheckRunFolder is dropped with its error text, which ends the
    // run with status 1.
    if (!folder.isEmpty() && QFileInfo::exists(folder) && !MsgTransport::CheckRunFolder(folder, &error))
        folder.clear();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "quorvel-msg: %s\n", qPrintable(error));
        return 1;
    }
    qint64 result = 0;
    // With --pid the request goes straight to that copy's socket path. Otherwise SendMessageTo
    // picks the first running window of the class in the folder.
    const MsgTransport::SendStatus status =
        pid > 0 ? MsgTransport::SendToSocket(MsgTransport::SocketPath(folder, windowClass, pid), req, timeoutMs,
                                             &result)
                : MsgTransport::SendMessageTo(windowClass, req.msg, req.wParam, req.lParam, timeoutMs, &result,
                                              folder);
    if (status != MsgTransport::SendStatus::Ok) {
        std::fprintf(stderr, "quorvel-msg: %s: %s\n", qPrintable(windowClass), MsgTransport::SendStatusText(status));
        return 1;
    }
    // The numeric result comes first and any block text after it, so scripts can read the first
    // line alone.
    std::printf("%lld\n", static_cast<long long>(result));
    if (haveBlock) {
        const auto text = block.readText();
        if (!text) {
            std::fprintf(stderr, "quorvel-msg: the block holds no terminating zero after the answer\n");
            return 1;
        }
        std::fwrite(text->constData(), 1, size_t(text->size()), stdout);
        std::fputc('\n', stdout);
    }
    // Only --api turns a zero result into status 3; a plain message answered with 0 exits with 0.
    return api && result == 0 ? 3 : 0;
}
