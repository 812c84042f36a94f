#include "sketch/WUndoHistory.h"

#include "sketch/WNotify.h"
#include "sketch/WSketch.h"

#include <algorithm>

#include <unistd.h>

namespace {

uint64_t SlotBytes(const WUndoSnapshot& slot)
{
    return uint64_t(slot.Points.Count()) * sizeof(WSketchPoint);
}

// The capacity a slot of capacity points has once it stores n points
// (StoreInto grows it by this rule, MakeRoom counts by it).
int64_t StoredCapacity(int32_t capacity, int32_t n)
{
    return capacity >= n ? capacity : capacity + std::max(1000, n - capacity);
}

} // namespace

uint64_t WUndoHistory::DefaultMemoryBound()
{
    constexpr uint64_t GiB = uint64_t(1) << 30;
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page > 0)
        return std::min(GiB, uint64_t(pages) * uint64_t(page) / 8);
#endif
    return GiB;
}

WUndoHistory::WUndoHistory(uint64_t memoryBound) : MemoryBound(memoryBound)
{
    Slots.SetSize(SlotCount);
}

uint64_t WUndoHistory::HeldBytes() const
{
    uint64_t held = 0;
    for (const WUndoSnapshot& slot : Slots)
        held += SlotBytes(slot);
    return held;
}

void WUndoHistory::MakeRoom(int32_t target, int32_t n)
{
    WUndoSnapshot& into = Slots[target];
    const uint64_t needed = uint64_t(StoredCapacity(into.Points.Count(), n)) * sizeof(WSketchPoint);
    uint64_t others = HeldBytes() - SlotBytes(into);
    auto fits = [&] { return others + needed <= MemoryBound; };
    if (fits())
        return;
    auto release = [&others](WUndoSnapshot& slot) {
        others -= SlotBytes(slot);
        slot.Points.SetSize(0);
        slot.PointCount = 0;
    };
    // Amend stores into the current snapshot; Record into the slot after it,
    // which in a full ring holds the oldest step, replaced by the record.
    const bool amend = target == Current;
    if (!amend && UndoLevels == SlotCount)
        --UndoLevels;
    // The slots that hold a step: the undo levels back from Current, the
    // redo levels forward from it.
    auto offset = [this](int32_t slot) { return (slot - Current + SlotCount) % SlotCount; };
    auto holdsStep = [&](int32_t slot) {
        const int32_t k = offset(slot);
        return (SlotCount - k) % SlotCount < UndoLevels || (k >= 1 && k <= RedoLevels);
    };
    // Arrays kept for reuse that hold no step.
    for (int32_t s = 0; s < SlotCount && !fits(); ++s)
        if (s != target && !holdsStep(s) && SlotBytes(Slots[s]) > 0)
            release(Slots[s]);
    // Redo steps from the far end: storing discards them all.
    while (!fits() && RedoLevels > 0 && (Current + RedoLevels) % SlotCount != target) {
        release(Slots[(Current + RedoLevels) % SlotCount]);
        --RedoLevels;
    }
    // The oldest undo steps; Amend keeps the snapshot it replaces.
    while (!fits() && UndoLevels > (amend ? 1 : 0)) {
        release(Slots[(Current - UndoLevels + 1 + SlotCount) % SlotCount]);
        --UndoLevels;
    }
    // A slot that holds far more than the new snapshot needs is had again at
    // its size; the current snapshot keeps its points until it is replaced.
    if (!fits() && !amend && into.Points.Count() > n) {
        RedoLevels = 0;
        into.Points.SetSize(0);
        into.PointCount = 0;
    }
}

bool WUndoHistory::Record(const WSketch& sketch)
{
    RecordFailed = false;
    if (Slots.Count() != SlotCount) {
        // No ring to write into: the change cannot be kept.
        RecordFailed = true;
        return false;
    }
    const int32_t n = sketch.PointCount;
    if (UndoLevels > 0) {
        const WUndoSnapshot& current = Slots[Current];
        if (current.PointCount == n) {
            if (n < 1)
                return false;
            if (current.Points.Count() >= n &&
                std::equal(sketch.Points.begin(), sketch.Points.begin() + n, current.Points.begin(), SamePoint))
                return false;
        }
    }

    const int32_t next = (Current + 1) % SlotCount;
    MakeRoom(next, n);
    if (!StoreInto(Slots[next], sketch))
        return false;
    UndoLevels = std::min(UndoLevels + 1, SlotCount);
    RedoLevels = 0;
    Current = next;
    ++Version;
    return true;
}

bool WUndoHistory::StoreInto(WUndoSnapshot& slot, const WSketch& sketch)
{
    const int32_t n = sketch.PointCount;
    const int32_t capacity = slot.Points.Count();
    if (capacity < n && !GrowPointArray(slot.Points, StoredCapacity(capacity, n))) {
        // The slot keeps what it held and the counters stay: the ring never
        // holds a count without its points.
        RecordFailed = true;
        return false;
    }
    if (n > 0)
        CopyPoints(sketch.Points.Data(), n, slot.Points.Data());
    slot.PointCount = n;
    return true;
}

bool WUndoHistory::Amend(const WSketch& sketch)
{
    RecordFailed = false;
    // Only a snapshot with one below it: the step back must stay.
    if (Slots.Count() != SlotCount || UndoLevels < 2)
        return Record(sketch);
    WUndoSnapshot& current = Slots[Current];
    const int32_t n = sketch.PointCount;
    if (current.PointCount == n && current.Points.Count() >= n &&
        std::equal(sketch.Points.begin(), sketch.Points.begin() + n, current.Points.begin(), SamePoint))
        return false;
    MakeRoom(Current, n);
    if (!StoreInto(current, sketch)) {
        RecordFailed = true;
        return false;
    }
    RedoLevels = 0;
    return true;
}

void WUndoHistory::Step(WSketch& sketch, int32_t direction)
{
    const bool can = direction < 0 ? UndoLevels > 1 : RedoLevels > 0;
    if (can && Slots.Count() == SlotCount) {
        const int32_t target = (Current + direction + SlotCount) % SlotCount;
        const WUndoSnapshot& snapshot = Slots[target];
        if (sketch.EnsureCapacity(snapshot.PointCount)) {
            UndoLevels += direction;
            RedoLevels -= direction;
            Current = target;
            const bool same = sketch.PointCount == snapshot.PointCount &&
                              std::equal(snapshot.Points.begin(), snapshot.Points.begin() + snapshot.PointCount,
                                         sketch.Points.begin(), SamePoint);
            std::copy(snapshot.Points.begin(), snapshot.Points.begin() + snapshot.PointCount, sketch.Points.begin());
            sketch.PointCount = snapshot.PointCount;
            sketch.Selected = -1;
            // Points brought back are a change like any other: the sketch is
            // no longer what was saved, and closing must ask.
            if (!same)
                sketch.Modified = 1;
            ++Version;
        }
    }
    WNotify::UpdateMenus();
    WNotify::UpdateTitle();
    // The selection is gone and the points may differ: the Point window
    // must not keep showing the old point.
    WNotify::RefreshPointWindow();
}

void WUndoHistory::Undo(WSketch& sketch) { Step(sketch, -1); }
void WUndoHistory::Redo(WSketch& sketch) { Step(sketch, +1); }

void WUndoHistory::Reset()
{
    ++Version;
    UndoLevels = 0;
    RedoLevels = 0;
    Current = 0;
}
