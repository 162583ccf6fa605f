#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>

// Bytes received from a peer, held in a mapping of their own rather than on
// the heap. The mapping grows in place or is moved by the system without
// copying, so a text of megabytes read piece by piece is never copied on the
// reading thread. When a buffer is let go (on any thread) its mapping is
// kept for the next one, up to a bound in all; beyond it, it goes back to
// the system at once, whatever other allocations came and went meanwhile.
class TReceiveBuffer {
public:
    TReceiveBuffer() = default;
    ~TReceiveBuffer();
    // Bytes that lie elsewhere and stay there while the buffer lives, read
    // as received ones: not owned, never appended to. The fuzz targets put
    // a peer's bytes between unreadable pages so.
    static std::shared_ptr<const TReceiveBuffer> View(const char *data, qsizetype size);
    TReceiveBuffer(const TReceiveBuffer &) = delete;
    TReceiveBuffer &operator=(const TReceiveBuffer &) = delete;

    // Adds the bytes; false when the system has no memory for them (the
    // buffer is then as it was).
    bool Append(const char *data, qsizetype n);
    qsizetype Size() const { return qsizetype(size_); }
    // The memory the buffer holds: its whole mapping, not only the bytes in
    // it, since a mapping taken over from an earlier text is backed through.
    qsizetype Held() const { return qsizetype(capacity_); }
    // Gives the mapping beyond the last page of bytes back to the system: for
    // a text that is whole and waits, so that a few bytes never hold the
    // megabytes a mapping grew to or was taken over with.
    void Fit();
    // What Held would be once `more` bytes were appended. A new buffer is
    // foretold a fresh mapping: one it takes over from an earlier text is
    // memory already backed, which the program holds either way.
    qsizetype HeldAfter(qsizetype more) const;
    // The bytes, without a copy: valid while this buffer lives and is not
    // appended to.
    QByteArray Bytes() const;

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool owned_ = true;
};
