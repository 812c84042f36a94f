#include "common/MVector.h"

#include "common/Platform.h"

#include <atomic>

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

unsigned char* MGetMemory(uint64_t bytes)
{
    if (bytes == 0)
        return nullptr;
    try {
        MMemory::CheckInjectedFailure();
        if (bytes > uint64_t(SIZE_MAX))
            throw std::bad_alloc();
        return new unsigned char[size_t(bytes)];
    } catch (const std::bad_alloc&) {
        MMemory::ReportFailure(u"MGetMemory: out of memory exception\n");
        return nullptr;
    }
}
