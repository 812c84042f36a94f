#pragma once
// The ring of up to 100 full copies of the sketch's points. Every edit ends in
// WSketch::RecordEdit, which asks the history to record; a snapshot is pushed
// only when the points differ from the current one.
//
// The snapshots' point arrays together stay within MemoryBound: before a
// snapshot is stored, arrays that hold no step are let go, then redo steps
// that the record discards anyway, then the oldest undo steps, until the new
// one fits. A small sketch keeps its 100 steps, a huge one fewer; the newest
// snapshot is always kept, even when it alone is larger than the bound.
//
// The history and WSketch are one unit: the sketch records into its history
// after every edit, and the history copies its snapshots straight back into
// the sketch's point array (growing it through EnsureCapacity). Keeping them
// apart would only add an interface both sides already share.

#include "common/MVector.h"
#include "sketch/WSketchPoint.h"

#include <cstddef>
#include <cstdint>

class WSketch;

struct WUndoSnapshot
{
    MVector<WSketchPoint> Points; // capacity may exceed the count
    int32_t PointCount = 0;
};

class WUndoHistory
{
public:
    static constexpr int32_t SlotCount = 100;

    // 1 GiB, or an eighth of the machine's memory where that is less.
    static uint64_t DefaultMemoryBound();

    // Sizes the ring; when that fails the history stays without slots and
    // records nothing.
    explicit WUndoHistory(uint64_t memoryBound = DefaultMemoryBound());

    // Pushes a snapshot of the sketch unless it equals the current one; true
    // when it pushed. A snapshot that cannot get memory for the points is not
    // pushed: the counters stay, false comes back and RecordFailed tells why.
    bool Record(const WSketch& sketch);
    // Replaces the current snapshot with the sketch, so that a run of edits
    // makes one step (a number typed into a field); records as Record does
    // while there is no snapshot below the current one. True when the
    // points differed from it.
    bool Amend(const WSketch& sketch);
    // Steps back or forward and copies the snapshot into the sketch;
    // Selected becomes -1. Both refresh the menus and the title in any case.
    void Undo(WSketch& sketch);
    void Redo(WSketch& sketch);
    // Forgets every snapshot (the import records its sketch right after).
    void Reset();

    bool CanUndo() const { return UndoLevels >= 2; }
    bool CanRedo() const { return RedoLevels > 0; }

    int32_t UndoLevels = 0;
    int32_t RedoLevels = 0;
    int32_t Current = 0;
    MVector<WUndoSnapshot> Slots;
    // The last Record found a change it could not store.
    bool RecordFailed = false;
    // Counts the snapshots pushed, the steps and the resets (not Amend):
    // unchanged, the current snapshot is still the one last pushed.
    uint64_t Version = 0;
    // The most bytes the snapshots' point arrays may hold together.
    uint64_t MemoryBound;

    // The bytes the snapshots' point arrays hold now.
    uint64_t HeldBytes() const;

private:
    // Lets arrays go, as the class comment says, until slot target can hold
    // n points within the bound (or nothing else is left to let go).
    void MakeRoom(int32_t target, int32_t n);
    void Step(WSketch& sketch, int32_t direction);
    // Copies the sketch's points into slot; false when it cannot grow (the
    // slot keeps what it held).
    bool StoreInto(WUndoSnapshot& slot, const WSketch& sketch);
};
