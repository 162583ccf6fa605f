/*
 * Raises glibc's mmap threshold and top pad, makes the heap grow once by the pad, and asks for
 * huge pages on the grown part; End puts glibc's defaults back, once.
 */
#include "StartupHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxPad = size_t(512) << 20;
constexpr int kMmapThreshold = 32 << 20;
constexpr size_t kProbe = size_t(1) << 20;
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
// glibc's own defaults.
constexpr int kDefaultPad = 128 * 1024;
constexpr int kDefaultMmapThreshold = 128 * 1024;

} // namespace

TStartupHeap::TStartupHeap()
{
    // Example: 16 GiB of memory gives a quarter of 4 GiB, so the pad is capped at 512 MiB.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return;
    // Address space only: pages are backed when touched.
    const size_t pad = std::min<size_t>(kMaxPad, size_t(pages) * size_t(pageSize) / 4);
    // The break before and after the probe bounds the growth; the 1 MiB probe lies under the 32
    // MiB threshold, so it comes from the heap, not a mapping.
    char *const before = static_cast<char *>(sbrk(0));
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TOP_PAD, int(pad));
    // A block the heap cannot hold yet makes it grow by the pad now.
    void *volatile probe = malloc(kProbe);
    free(probe);
    char *const after = static_cast<char *>(sbrk(0));
    active_ = true;
    const uintptr_t huge = kHugePage;
    // Rounds the old break up to a 2 MiB boundary, e.g. 0x601000 to 0x800000, since huge pages
    // cover only whole aligned 2 MiB spans.
    char *const from = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(before) + huge - 1) & ~(huge - 1));
    if (before != reinterpret_cast<char *>(-1) && after > from)
        madvise(from, size_t(after - from), MADV_HUGEPAGE);
}

TStartupHeap::~TStartupHeap()
{
    End();
}

void TStartupHeap::End()
{
    if (!active_)
        return;
    active_ = false;
    mallopt(M_TOP_PAD, kDefaultPad);
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
}
