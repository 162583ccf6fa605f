// A received text held in a mapping of its own: what was appended reads back
// byte for byte however it grew, and a mapping taken over from a buffer let
// go shows none of that buffer's bytes.
#include "ReceiveBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i % 251);
    return bytes;
}

} // namespace

TEST(ReceiveBuffer, ReadsBackWhatWasAppendedAcrossEveryGrowth)
{
    // Pieces as a socket gives them, across the first mapping and several
    // doublings; empty pieces change nothing.
    const QByteArray text = pattern(5 * 1024 * 1024 + 17, 'a');
    TReceiveBuffer buffer;
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_TRUE(buffer.Bytes().isEmpty());
    EXPECT_FALSE(buffer.Bytes().isNull());
    const std::vector<qsizetype> pieces{1, 0, 4095, 65536, 1, 100000, 65535};
    qsizetype at = 0;
    for (size_t i = 0; at < text.size(); ++i) {
        const qsizetype n = std::min(pieces[i % pieces.size()], text.size() - at);
        ASSERT_TRUE(buffer.Append(text.constData() + at, n));
        at += n;
        ASSERT_EQ(buffer.Size(), at);
    }
    EXPECT_EQ(buffer.Bytes(), text);
}

TEST(ReceiveBuffer, AMappingTakenOverShowsOnlyTheNewBytes)
{
    // Buffers let go in any order; the next ones take their mappings over.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<TReceiveBuffer>> gone;
        for (int i = 0; i < 4; ++i) {
            gone.push_back(std::make_unique<TReceiveBuffer>());
            const QByteArray old = pattern(300000 * (i + 1), 'x');
            ASSERT_TRUE(gone.back()->Append(old.constData(), old.size()));
        }
        gone.clear();
        const QByteArray small = pattern(10, char('0' + round));
        TReceiveBuffer next;
        ASSERT_TRUE(next.Append(small.constData(), small.size()));
        EXPECT_EQ(next.Bytes(), small);
        const QByteArray more = pattern(3 * 1024 * 1024, 'k');
        ASSERT_TRUE(next.Append(more.constData(), more.size()));
        EXPECT_EQ(next.Bytes(), small + more);
    }
}

// A few bytes that took over a mapping a large text grew to hold only the
// pages they need once they are whole and fitted, and what the buffer holds
// is what it says it holds.
TEST(ReceiveBuffer, AFittedTextHoldsOnlyItsPages)
{
    const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
    for (const qsizetype size : {qsizetype(1), qsizetype(25), page, page + 1, qsizetype(3 * 1024 * 1024 + 5)}) {
        SCOPED_TRACE(size);
        {
            TReceiveBuffer large;
            const QByteArray old = pattern(20 * 1024 * 1024, 'x');
            ASSERT_TRUE(large.Append(old.constData(), old.size()));
            EXPECT_GE(large.Held(), old.size());
        }
        const QByteArray text = pattern(size, 'z');
        TReceiveBuffer buffer;
        ASSERT_TRUE(buffer.Append(text.constData(), text.size()));
        EXPECT_EQ(buffer.HeldAfter(0), buffer.Held());
        buffer.Fit();
        EXPECT_EQ(buffer.Held(), (size + page - 1) / page * page);
        EXPECT_EQ(buffer.Bytes(), text);
        // Still grows as before.
        ASSERT_TRUE(buffer.Append(text.constData(), text.size()));
        EXPECT_EQ(buffer.Bytes(), text + text);
    }
}
