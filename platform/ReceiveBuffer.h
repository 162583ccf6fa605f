#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>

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
    TReceiveBuffer(const TReceiveBuffer &) = delete;
    TReceiveBuffer &operator=(const TReceiveBuffer &) = delete;

    // Adds the bytes; false when the system has no memory for them (the
    // buffer is then as it was).
    bool Append(const char *data, qsizetype n);
    qsizetype Size() const { return qsizetype(size_); }
    // The bytes, without a copy: valid while this buffer lives and is not
    // appended to.
    QByteArray Bytes() const;

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
