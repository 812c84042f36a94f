#pragma once
// The system's one container: a contiguous array whose count is its
// allocated size. Users keep their own used count and grow ahead of need.
// An allocation failure empties the vector, writes one debugger line and
// returns false; nothing is thrown to the caller.

#include "common/MString.h"

#include <algorithm>
#include <concepts>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace MMemory {
// Throws std::bad_alloc when an injected failure is due (tests only).
void CheckInjectedFailure();
// The next n allocations through MVector/MGetMemory succeed, the one after
// fails; a negative n switches injection off.
void FailAfter(int n);
// Reports the failure line on the debugger output.
void ReportFailure(const char16_t* line);
// Asks for large pages under a fresh, untouched block, so that filling a
// big array costs a few page faults instead of one per 4 KB.
void AdviseLargePages(void* p, size_t bytes);
// Has the system back the whole pages of a block with memory now (zero, as
// they would be on first touch), so that a thread filling the block later
// does not stop for page faults. Leaves the contents alone; safe while
// other threads use the block. Does nothing where it is not supported.
void Prefault(void* p, size_t bytes);
// Runs work(block, from, to) over [0, count) in ranges of at least minRange
// on a few threads (ForEachRange, common/MParallel.h), joined on return.
void InRanges(int64_t count, int64_t minRange, void* block, void (*work)(void* block, int64_t from, int64_t to));
} // namespace MMemory

// The capacity an array of capacity items grows to when it must hold needed
// items: by the shortfall, half the capacity or 1000 items, whichever is
// most, up to the largest count. Arrays that gain their items one at a time
// are then copied a few times over in all, not once for every thousand.
inline int32_t GrownCapacity(int32_t capacity, int32_t needed)
{
    const int64_t shortfall = int64_t(needed) - capacity;
    const int64_t grown = int64_t(capacity) + std::max<int64_t>({1000, shortfall, capacity / 2});
    return int32_t(std::min<int64_t>(grown, INT32_MAX));
}

// A type whose default value is all zero bytes may say so. Its arrays then
// come from zeroed memory, which for large arrays the system hands out
// untouched: capacity reserved ahead of need costs nothing until it is used.
template <typename T>
inline constexpr bool MZeroDefault = false;

template <typename T>
class MVector
{
public:
    MVector() = default;
    ~MVector() { Release(data_); }

    MVector(const MVector& other) { *this = other; }
    MVector(MVector&& other) noexcept : count_(other.count_), data_(other.data_)
    {
        other.count_ = 0;
        other.data_ = nullptr;
    }
    // Copies count and elements; on failure the target stays empty.
    MVector& operator=(const MVector& other)
    {
        if (&other == this || (!data_ && !other.data_))
            return *this;
        if (SetSize(other.count_, false))
            std::copy(other.data_, other.data_ + other.count_, data_);
        return *this;
    }
    MVector& operator=(MVector&& other) noexcept
    {
        if (&other != this) {
            Release(data_);
            count_ = other.count_;
            data_ = other.data_;
            other.count_ = 0;
            other.data_ = nullptr;
        }
        return *this;
    }

    // Resizes to exactly n elements, keeping the first ones.
    bool SetSize(int n) { return SetSize(n, true); }
    bool SetSize(int n, bool keep)
    {
        if (n == count_)
            return true;
        if (n <= 0) {
            Free();
            return true;
        }
        try {
            if (keep && count_ > 0) {
                T* fresh = Allocate(n);
                int m = std::min(count_, n);
                for (int i = 0; i < m; ++i)
                    fresh[i] = std::move(data_[i]);
                Release(data_);
                data_ = fresh;
                count_ = n;
            } else {
                Free();
                data_ = Allocate(n);
                count_ = n;
            }
        } catch (const std::bad_alloc&) {
            MMemory::ReportFailure(u"MVector: out of memory exception\n");
            Free();
            return false;
        }
        return true;
    }

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Exchanges two elements; nothing for equal or outside indexes.
    void Swap(int i, int j)
        requires std::same_as<T, MString>
    {
        if (i == j || i < 0 || j < 0 || i >= count_ || j >= count_)
            return;
        MString t = data_[i];
        data_[i] = data_[j];
        data_[j] = t;
    }

    // Ordinal ascending sort of the inclusive range lo..hi, empty texts first.
    void Sort(int lo, int hi)
        requires std::same_as<T, MString>
    {
        while (lo < hi) {
            Swap((lo + hi) / 2, hi);
            const MString& pivot = data_[hi];
            int s = lo;
            if (!pivot.IsEmpty()) {
                for (int i = lo; i < hi; ++i)
                    if (data_[i].IsEmpty() || data_[i].View() < pivot.View()) {
                        Swap(i, s);
                        ++s;
                    }
            }
            Swap(hi, s);
            Sort(lo, s - 1);
            lo = s + 1;
        }
    }

private:
    static T* Allocate(int n)
    {
        MMemory::CheckInjectedFailure();
        if constexpr (MZeroDefault<T>) {
            static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
            void* p = std::calloc(size_t(n), sizeof(T));
            if (!p)
                throw std::bad_alloc();
            MMemory::AdviseLargePages(p, size_t(n) * sizeof(T));
            return static_cast<T*>(p);
        } else if constexpr (std::is_trivially_destructible_v<T>) {
            // Class types get their own default construction (WSketchPoint's
            // Align 1, MColour's opaque black); plain numbers stay uninitialised,
            // as new T[n] leaves them. The block is advised for large pages
            // before anything touches it: a large sketch's array then costs a
            // few dozen page faults instead of one per 4 KB.
            static_assert(alignof(T) <= alignof(std::max_align_t));
            void* p = std::malloc(size_t(n) * sizeof(T));
            if (!p)
                throw std::bad_alloc();
            T* items = static_cast<T*>(p);
            const size_t bytes = size_t(n) * sizeof(T);
            MMemory::AdviseLargePages(p, bytes);
            constexpr int64_t ItemsPerRange = int64_t((4 << 20) / sizeof(T)) + 1;
            if constexpr (std::is_trivially_default_constructible_v<T>) {
                std::uninitialized_default_construct_n(items, size_t(n));
            } else if (n < 2 * ItemsPerRange) {
                std::uninitialized_default_construct_n(items, size_t(n));
            } else {
                // Constructing touches every page for the first time, which
                // for a large array costs more than the writes themselves:
                // it is done in ranges on a few threads.
                MMemory::InRanges(n, ItemsPerRange, items, [](void* block, int64_t from, int64_t to) {
                    T* first = static_cast<T*>(block);
                    std::uninitialized_default_construct(first + from, first + to);
                });
            }
            return items;
        } else {
            return new T[size_t(n)];
        }
    }
    static void Release(T* p)
    {
        if constexpr (MZeroDefault<T> || std::is_trivially_destructible_v<T>)
            std::free(p);
        else
            delete[] p;
    }
    void Free()
    {
        Release(data_);
        data_ = nullptr;
        count_ = 0;
    }

    int32_t count_ = 0;
    T* data_ = nullptr;
};

// A raw block for picture buffers: null for 0 bytes or on failure (with the
// line "MGetMemory: out of memory exception\n"). Release with delete[].
unsigned char* MGetMemory(uint64_t bytes);
