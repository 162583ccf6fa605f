/*
 * Exercises a named shared-memory block that one process creates and sizes and another opens. Text
 * is checked both ways against a helper tool run as a separate process, and alongside a message
 * handled by a MsgTransportServer. Other tests check that opening refuses objects that are
 * missing, of the wrong size or owned by another user. They also check that a creator takes over a
 * leftover name with zeroed contents, and that text is cut on UTF-8 character boundaries with room
 * kept for a terminating zero. Raw objects are made with shm_open under the name
 * SharedBlock::ObjectName gives, so they sit exactly where SharedBlock looks.
 */
#include "MsgTestUtil.h"
#include "MsgTransportServer.h"
#include "SharedBlock.h"
#include "TestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace msgtest;

namespace {

// Block names unique to this test process, so parallel runs never meet.
QString Name(const char *tag)
{
    // The tag keeps the names of different tests within one run apart.
    return QStringLiteral("QvTest%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(tag));
}

// A raw object of the given size, as another program might leave it.
int RawObject(const QString &name, off_t size)
{
    const QByteArray obj = SharedBlock::ObjectName(name);
    const int fd = ::shm_open(obj.constData(), O_CREAT | O_RDWR, 0600);
    // A size of 0 skips ftruncate and leaves a new object empty. A failed resize closes the
    // descriptor and returns -1, so the caller's ASSERT_GE stops the test.
    if (fd >= 0 && size > 0 && ::ftruncate(fd, size) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller must close the descriptor and unlink the name itself.
    return fd;
}

TEST(SharedBlock, WrittenByOneProcessReadByAnother)
{
    const QString name = Name("xfer");
    const QByteArray text = QStringLiteral("/home/ä/Maps/Büro.map").toUtf8();
    SharedBlock block;
    // The size is the text length plus one, so the terminating zero fills the last byte exactly.
    ASSERT_TRUE(block.create(name, text.size() + 1)) << block.errorString().toStdString();
    ASSERT_TRUE(block.writeText(text));

    // The tool prints the block's text followed by a newline and exits with 0.
    ToolResult r = RunTool({QStringLiteral("--read-block"), name});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, text + '\n');

    // The other way: the other process answers into our block.
    r = RunTool({QStringLiteral("--write-block"), name + QStringLiteral("=ok")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // value_or("?") makes a missing text fail the comparison with a visible value instead of
    // comparing an empty text.
    EXPECT_EQ(block.readText().value_or("?"), QByteArray("ok"));

    // The creator removes the name when done.
    block.close();
    // close() removed the name: a fresh opener gets NotFound, and the tool exits with 1.
    SharedBlock gone;
    EXPECT_EQ(gone.open(name), SharedBlock::OpenResult::NotFound);
    EXPECT_EQ(RunTool({QStringLiteral("--read-block"), name}).exitCode, 1);
}

TEST(SharedBlock, ExchangeAlongsideAMessage)
{
    // The asking program makes the block and sends; the running copy opens
    // it, reads the request and writes its answer before replying.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = Name("info");
    MsgTransportServer server;
    QByteArray request;
    // The handler opens the block demanding at least 10000 bytes. It returns 0 when that fails,
    // and 1 or 0 depending on writeText. The tool's output begins with that value.
    server.setMessageHandler([&](quint32, quint64, qint64) -> qint64 {
        SharedBlock b;
        if (b.open(name, 10000) != SharedBlock::OpenResult::Ok)
            return 0;
        request = b.readText().value_or("<no text>");
        return b.writeText("Images/router.png\r\nCore router") ? 1 : 0;
    });
    ASSERT_TRUE(server.listen(QStringLiteral("TQuorvelMainForm"), dir.path()));

    // --block-size 10000 makes the block large enough for the handler's minimum. --block gives the
    // block's name and its first text.
    ToolResult r = RunTool({"--run-folder", dir.path(), "--block", name + "=127.0.0.1", "--block-size", "10000", "1911"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(request, "127.0.0.1");
    EXPECT_EQ(r.out, "1\nImages/router.png\r\nCore router\n");

    // A block too small for the exchange is not touched.
    r = RunTool({"--run-folder", dir.path(), "--block", name + "=127.0.0.1", "1911"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without --block-size, opening with a minimum of 10000 fails. The handler returns 0 and the
    // block still holds the request.
    EXPECT_EQ(r.out, "0\n127.0.0.1\n");
}

TEST(SharedBlock, BlocksOfTheWrongSizeOrKindAreRefused)
{
    struct Case {
        const char *tag;
        off_t size;
        qint64 minSize;
        SharedBlock::OpenResult expect;
    };
    // A 100-byte object is refused against a minimum of 10000. An empty object is refused even for
    // a minimum of 1. One byte over kMaxSize is refused whatever the minimum.
    const Case cases[] = {
        {"fits", 10000, 10000, SharedBlock::OpenResult::Ok},
        {"small", 100, 10000, SharedBlock::OpenResult::Refused},
        {"empty", 0, 1, SharedBlock::OpenResult::Refused},
        {"huge", SharedBlock::kMaxSize + 1, 1, SharedBlock::OpenResult::Refused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        const QString name = Name(c.tag);
        const int fd = RawObject(name, c.size);
        ASSERT_GE(fd, 0);
        SharedBlock b;
        EXPECT_EQ(b.open(name, c.minSize), c.expect) << b.errorString().toStdString();
        // A refused open leaves size() at 0.
        EXPECT_EQ(b.size(), c.expect == SharedBlock::OpenResult::Ok ? qint64(c.size) : 0);
        ::close(fd);
        ::shm_unlink(SharedBlock::ObjectName(name).constData());
    }
    SharedBlock b;
    EXPECT_EQ(b.open(Name("missing")), SharedBlock::OpenResult::NotFound);
    // An empty name, one with a slash and one with a tab all give an empty object name.
    for (const char *bad : {"", "a/b", "tab\there"})
        EXPECT_TRUE(SharedBlock::ObjectName(QString::fromLatin1(bad)).isEmpty()) << bad;
    // The effective uid is part of the object name, so the same block name gives different objects
    // for different users.
    EXPECT_EQ(SharedBlock::ObjectName(QStringLiteral("QuorvelFileName")),
              "/quorvel." + QByteArray::number(::geteuid()) + ".QuorvelFileName");
    // create refuses the same bounds as open: a zero size, or anything over kMaxSize.
    EXPECT_FALSE(b.create(QStringLiteral("x"), SharedBlock::kMaxSize + 1));
    EXPECT_FALSE(b.create(QStringLiteral("x"), 0));

    // Without a terminating zero there is no text to take.
    const QString full = Name("nonul");
    SharedBlock filled;
    ASSERT_TRUE(filled.create(full, 4));
    // Four non-zero bytes fill the 4-byte block and leave no room for a terminator.
    ASSERT_TRUE(filled.write(0, "abcd"));
    SharedBlock reader;
    ASSERT_EQ(reader.open(full), SharedBlock::OpenResult::Ok);
    EXPECT_FALSE(reader.readText().has_value());
    EXPECT_EQ(RunTool({QStringLiteral("--read-block"), full}).exitCode, 1);
}

TEST(SharedBlock, BlockOfAnotherUserIsRefused)
{
    const QString name = Name("foreign");
    const int fd = RawObject(name, 100);
    ASSERT_GE(fd, 0);
    // fchown may fail without privilege. The result is kept, and the object is closed and unlinked
    // before the skip is decided, so nothing is left behind in either case.
    const bool chowned = ::fchown(fd, 65534, 65534) == 0;
    SharedBlock b;
    const auto result = b.open(name);
    ::close(fd);
    ::shm_unlink(SharedBlock::ObjectName(name).constData());
    if (!chowned)
        SKIP_OR_FAIL_IN_CI("cannot give an object to another user here (a user namespace maps only our own uid)");
    EXPECT_EQ(result, SharedBlock::OpenResult::Refused);
}

TEST(SharedBlock, LeftoverNameIsTakenOver)
{
    // A block that its creator never removed: after a short wait the new
    // creator takes the name, with its own size and zeroed contents.
    const QString name = Name("left");
    const int fd = RawObject(name, 50);
    ASSERT_GE(fd, 0);
    // The leftover is 50 bytes and begins with "old", so both the size and the contents show
    // whether create took it over.
    ASSERT_EQ(::pwrite(fd, "old", 3, 0), 3);
    ::close(fd);
    SharedBlock b;
    ASSERT_TRUE(b.create(name, 8)) << b.errorString().toStdString();
    // create resized the object to 8 bytes and zeroed it.
    EXPECT_EQ(b.read(), QByteArray(8, '\0'));
    SharedBlock other;
    ASSERT_EQ(other.open(name), SharedBlock::OpenResult::Ok);
    EXPECT_EQ(other.size(), 8);
}

TEST(SharedBlock, TextIsCutOnCharacterBoundaries)
{
    const QByteArray e = QStringLiteral("é").toUtf8();    // 2 bytes
    const QByteArray euro = QStringLiteral("€").toUtf8(); // 3 bytes
    struct Case {
        QByteArray text;
        qint64 max;
        QByteArray expect;
    };
    // CutUtf8 keeps the longest prefix of at most max bytes that ends on a character boundary. For
    // example, "a" plus the 3-byte euro sign gives just "a" at a limit of 3, and both characters
    // at 4.
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"a" + e, 2, "a"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {euro, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SharedBlock::CutUtf8(c.text, c.max), c.expect) << c.text.toHex().toStdString() << " " << c.max;

    // A long multi-byte text in a 10000-byte block keeps at most 9999 bytes,
    // valid UTF-8, and its zero.
    QString longText;
    // Each repetition is 2+3+1 = 6 bytes, so the whole text is 24000 bytes, far beyond the block.
    for (int i = 0; i < 4000; ++i)
        longText += QStringLiteral("ä€x");
    SharedBlock b;
    ASSERT_TRUE(b.create(Name("long"), 10000));
    ASSERT_TRUE(b.writeText(longText.toUtf8()));
    const QByteArray got = b.readText().value_or(QByteArray());
    // One of the 10000 bytes holds the zero, which leaves at most 9999 bytes of text.
    EXPECT_LE(got.size(), 9999);
    EXPECT_GE(got.size(), 9994);
    EXPECT_TRUE(longText.toUtf8().startsWith(got));
    // The text survives a decode and re-encode unchanged, so no character was split.
    EXPECT_EQ(QString::fromUtf8(got).toUtf8(), got);
    // The second argument caps the written text at 3 bytes.
    EXPECT_TRUE(b.writeText("short", 3));
    EXPECT_EQ(b.readText().value_or("?"), QByteArray("sho"));
}

} // namespace
