#pragma once
// Work on every item of a large array in contiguous ranges on a few threads,
// all joined before returning. Only for work whose items are independent of
// one another (each reads and writes its own item, or only items that no
// other range writes): the result is then the same as one pass in order.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace MParallel {
// The most ranges ForEachRange makes (at most 8, one a core). Set to 1, all
// work runs in one pass on the calling thread, which the tests compare
// with the ranges.
inline std::atomic<int> MaxRanges{8};
} // namespace MParallel

// Runs work(from, to) over [0, count) in pieces of at least minRange items
// each, one a core up to MParallel::MaxRanges, the first on the calling
// thread. Where a thread cannot be started, its range runs on the calling
// thread afterwards.
template <typename Work>
void ForEachRange(int64_t count, int64_t minRange, Work&& work)
{
    if (count <= 0)
        return;
    // One range: no thread, nor the question how many cores there are.
    if (minRange <= 0 || count < 2 * minRange) {
        work(int64_t(0), count);
        return;
    }
    const int most = std::clamp(std::min(int(std::thread::hardware_concurrency()), MParallel::MaxRanges.load()), 1, 8);
    const int64_t byCount = count / minRange;
    const int ranges = int(std::clamp<int64_t>(byCount, 1, most));
    if (ranges == 1) {
        work(int64_t(0), count);
        return;
    }
    auto range = [&](int r) { work(count * r / ranges, count * (r + 1) / ranges); };
    std::vector<std::thread> threads;
    try {
        threads.reserve(size_t(ranges - 1));
        for (int r = 1; r < ranges; ++r)
            threads.emplace_back(range, r);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    range(0);
    for (std::thread& t : threads)
        t.join();
    for (int r = 1 + int(threads.size()); r < ranges; ++r)
        range(r);
}
