/*
 * Holds the parts of allocation that do not depend on an element type. MVector and MGetMemory both
 * pass through one shared countdown before allocating, so a failure can be injected into either,
 * and both report through the same debugger line. The paging hints only advise the system.
 */
#include "common/MVector.h"

#include "common/MParallel.h"
#include "common/Platform.h"

#include <atomic>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// -1: no injection; otherwise the number of allocations still allowed.
std::atomic<int> allowedAllocations{-1};
} // namespace

void MMemory::CheckInjectedFailure()
{
    int n = allowedAllocations.load(std::memory_order_relaxed);
    if (n < 0)
        return;
    if (n == 0) {
        // Switching off before the throw makes the failure happen once: after FailAfter(2) two
        // allocations pass, the third throws and later ones succeed.
        allowedAllocations.store(-1);
        throw std::bad_alloc();
    }
    allowedAllocations.store(n - 1);
}

void MMemory::FailAfter(int n)
{
    allowedAllocations.store(n < 0 ? -1 : n);
}

void MMemory::ReportFailure(const char16_t* line)
{
    DebugOutput(MString(line));
}

namespace {
// The advice for the whole pages of the given size inside the block.
[[maybe_unused]] void AdviseWholePages(void* p, size_t bytes, uintptr_t page, int advice)
{
#if defined(__linux__)
    // Start rounds up and end rounds down, so neighbouring memory is not advised: address 5000
    // with 10000 bytes and 4096-byte pages gives 8192 to 12288.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    // Without a whole page inside, the unsigned length could wrap to a huge value.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, advice);
#endif
}
} // namespace

void MMemory::AdviseLargePages(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole large pages inside the block; a smaller block gains nothing.
    AdviseWholePages(p, bytes, uintptr_t(2) << 20, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void MMemory::Prefault(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    AdviseWholePages(p, bytes, 4096, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

void MMemory::InRanges(int64_t count, int64_t minRange, void* block, void (*work)(void*, int64_t, int64_t))
{
    // The untyped block and plain function pointer let the templates in MVector.h use threads
    // without including MParallel.h.
    ForEachRange(count, minRange, [block, work](int64_t from, int64_t to) { work(block, from, to); });
}

unsigned char* MGetMemory(uint64_t bytes)
{
    if (bytes == 0)
        return nullptr;
    try {
        MMemory::CheckInjectedFailure();
        // Where size_t is 32 bits, the cast below would otherwise cut the size and return too
        // small a block.
        if (bytes > uint64_t(SIZE_MAX))
            throw std::bad_alloc();
        return new unsigned char[size_t(bytes)];
    } catch (const std::bad_alloc&) {
        MMemory::ReportFailure(u"MGetMemory: out of memory exception\n");
        return nullptr;
    }
}
