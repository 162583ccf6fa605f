#pragma once
// Bytes held as the program holds a peer's text: in a mapping of their own,
// with an unreadable page right before the first byte or right after the
// last. A reader that looks one byte outside them faults here as it would in
// the program; in a QByteArray of the heap the array's own header before the
// bytes and its terminator after them hide such a read, from the sanitizers
// too.
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace testutil {

class TGuardedBytes {
public:
    // Which end of the bytes touches an unreadable page. Both at once only
    // for a size that is a whole number of pages, so a reader is run once
    // with each.
    enum class TEdge { Start, End };

    TGuardedBytes(const char *data, qsizetype size, TEdge edge)
    {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t inside = (std::size_t(size) + page - 1) / page * page;
        length_ = inside + 2 * page;
        void *mapped = ::mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            std::fprintf(stderr, "guarded bytes: no mapping of %zu bytes\n", length_);
            std::abort();
        }
        base_ = static_cast<char *>(mapped);
        char *first = base_ + page;
        at_ = edge == TEdge::Start ? first : first + inside - std::size_t(size);
        if (inside > 0) {
            ::mprotect(first, inside, PROT_READ | PROT_WRITE);
            std::memcpy(at_, data, std::size_t(size));
            // Read only, as a reader of received bytes must treat them.
            ::mprotect(first, inside, PROT_READ);
        }
        size_ = size;
    }
    TGuardedBytes(const QByteArray &bytes, TEdge edge) : TGuardedBytes(bytes.constData(), bytes.size(), edge) {}
    ~TGuardedBytes() { ::munmap(base_, length_); }
    TGuardedBytes(const TGuardedBytes &) = delete;
    TGuardedBytes &operator=(const TGuardedBytes &) = delete;

    // The bytes without a copy, valid while this lives: like a receive
    // buffer's, not followed by a terminating zero.
    QByteArray Bytes() const { return QByteArray::fromRawData(at_, size_); }

    // Runs reader on the bytes placed at each edge in turn.
    template <class Reader>
    static void AtBothEdges(const char *data, qsizetype size, Reader reader)
    {
        for (TEdge edge : {TEdge::Start, TEdge::End}) {
            const TGuardedBytes guarded(data, size, edge);
            reader(guarded.Bytes());
        }
    }

private:
    char *base_ = nullptr;
    std::size_t length_ = 0;
    char *at_ = nullptr;
    qsizetype size_ = 0;
};

} // namespace testutil
