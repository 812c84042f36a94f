#include "sketch/WUndoHistory.h"

#include "sketch/WNotify.h"
#include "sketch/WSketch.h"

#include <algorithm>

WUndoHistory::WUndoHistory()
{
    Slots.SetSize(SlotCount);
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
    if (capacity < n && !GrowPointArray(slot.Points, capacity + std::max(1000, n - capacity))) {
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
