#include "ReceiveBuffer.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The first mapping; each further one doubles it. A page multiple.
constexpr std::size_t kFirstCapacity = 64 * 1024;
// Mappings let go are kept for the next texts up to this much in all: their
// pages are already backed, and backing fresh pages is most of the cost of
// reading a large text (on a virtual machine far more than copying it).
constexpr std::size_t kKeptBytes = 64 * 1024 * 1024;

struct TKept {
    std::mutex Lock;
    std::vector<std::pair<char *, std::size_t>> Mappings;
    std::size_t Bytes = 0;
};

TKept &kept()
{
    // Never destroyed: buffers may be let go while the program ends.
    static TKept *const k = new TKept;
    return *k;
}

// Lock held: the mapping a new text takes over.
std::vector<std::pair<char *, std::size_t>>::iterator smallestKept(TKept &k)
{
    return std::min_element(k.Mappings.begin(), k.Mappings.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; });
}

// The mapping a text of `needed` bytes grows to from `capacity`.
std::size_t grownCapacity(std::size_t capacity, std::size_t needed)
{
    if (needed <= capacity)
        return capacity;
    std::size_t grown = std::max(capacity * 2, kFirstCapacity);
    while (grown < needed)
        grown *= 2;
    return grown;
}

} // namespace

std::shared_ptr<const TReceiveBuffer> TReceiveBuffer::View(const char *data, qsizetype size)
{
    auto view = std::make_shared<TReceiveBuffer>();
    view->data_ = const_cast<char *>(data);
    view->size_ = std::size_t(std::max<qsizetype>(size, 0));
    view->capacity_ = view->size_;
    view->owned_ = false;
    return view;
}

TReceiveBuffer::~TReceiveBuffer()
{
    if (!data_ || !owned_)
        return;
    // A few pages cost nothing to map again.
    if (capacity_ >= kFirstCapacity) {
        TKept &k = kept();
        std::lock_guard guard(k.Lock);
        if (k.Bytes + capacity_ <= kKeptBytes) {
            k.Mappings.emplace_back(data_, capacity_);
            k.Bytes += capacity_;
            return;
        }
    }
    ::munmap(data_, capacity_);
}

bool TReceiveBuffer::Append(const char *data, qsizetype n)
{
    if (n <= 0)
        return true;
    if (!owned_)
        return false;
    const std::size_t needed = size_ + std::size_t(n);
    if (!data_) {
        // The smallest mapping kept: every page of it is backed and counts
        // for this text, however few bytes it turns out to have; a large
        // text grows it without a copy.
        TKept &k = kept();
        std::lock_guard guard(k.Lock);
        if (const auto smallest = smallestKept(k); smallest != k.Mappings.end()) {
            data_ = smallest->first;
            capacity_ = smallest->second;
            k.Bytes -= capacity_;
            k.Mappings.erase(smallest);
        }
    }
    if (needed > capacity_) {
        const std::size_t capacity = grownCapacity(capacity_, needed);
        void *grown = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                            : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED)
            return false;
        data_ = static_cast<char *>(grown);
        capacity_ = capacity;
    }
    std::copy_n(data, n, data_ + size_);
    size_ = needed;
    return true;
}

qsizetype TReceiveBuffer::HeldAfter(qsizetype more) const
{
    const std::size_t needed = size_ + std::size_t(std::max<qsizetype>(more, 0));
    return qsizetype(grownCapacity(capacity_, needed));
}

void TReceiveBuffer::Fit()
{
    if (!data_ || !owned_)
        return;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t fitted = std::max(page, (size_ + page - 1) / page * page);
    if (fitted >= capacity_)
        return;
    // Shrinking never moves the mapping: the bytes stay where they are.
    if (::mremap(data_, capacity_, fitted, 0) != MAP_FAILED)
        capacity_ = fitted;
}

QByteArray TReceiveBuffer::Bytes() const
{
    return data_ ? QByteArray::fromRawData(data_, qsizetype(size_)) : QByteArray("");
}
