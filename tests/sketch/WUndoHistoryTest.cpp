#include "tests/sketch/SketchFixture.h"

#include <cmath>

namespace {

// Each call changes the sketch, so each record pushes.
void Edit(WSketch& sketch, float x)
{
    WSketchPoint p[] = {Pt(Move, x, 0), Pt(Line, x, 1)};
    sketch.PointCount = 0;
    sketch.AppendPoints(p, 2);
}

TEST_F(SketchTest, UnchangedAndEmptySketchesPushNothing)
{
    // Start-up recorded the empty sketch; another empty sketch is the same.
    EXPECT_FALSE(history.Record(sketch));
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(history.Current, 1);

    Edit(sketch, 1);
    EXPECT_EQ(history.UndoLevels, 2);
    EXPECT_EQ(history.Current, 2);
    EXPECT_FALSE(history.Record(sketch));
    EXPECT_EQ(history.UndoLevels, 2);

    sketch.PointCount = 0; // an empty sketch after a non-empty one pushes
    EXPECT_TRUE(history.Record(sketch));
    EXPECT_EQ(history.UndoLevels, 3);
}

TEST_F(SketchTest, SnapshotsCompareFloatsByValue)
{
    Edit(sketch, 0);
    sketch.Points[0].Position.x = -0.0f;
    EXPECT_FALSE(history.Record(sketch)); // -0 equals 0
    sketch.Points[0].Roll.z = NAN;
    EXPECT_TRUE(history.Record(sketch));
    EXPECT_TRUE(history.Record(sketch)); // a NaN never equals, not even itself
    sketch.Points[1].Kind = Curve;
    EXPECT_TRUE(history.Record(sketch));
}

TEST_F(SketchTest, RingKeepsAHundredLevelsAndWraps)
{
    for (int i = 0; i < 150; ++i)
        Edit(sketch, float(i + 1));
    EXPECT_EQ(history.UndoLevels, 100);
    EXPECT_EQ(history.RedoLevels, 0);
    EXPECT_EQ(history.Current, 151 % 100);

    int undos = 0;
    while (history.CanUndo()) {
        history.Undo(sketch);
        ++undos;
    }
    EXPECT_EQ(undos, 99);
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(history.RedoLevels, 99);
    // The oldest reachable snapshot is the 51st edit.
    EXPECT_EQ(sketch.Points[0].Position.x, 51.0f);

    refreshes.clear();
    const int32_t current = history.Current;
    history.Undo(sketch); // the 100th does nothing but refresh
    EXPECT_EQ(history.Current, current);
    EXPECT_EQ(sketch.Points[0].Position.x, 51.0f);
    EXPECT_EQ(refreshes, "MTP");
}

TEST_F(SketchTest, CurrentWrapsFrom99To0AndBack)
{
    while (history.Current != 99)
        Edit(sketch, float(history.Current));
    Edit(sketch, 1000);
    EXPECT_EQ(history.Current, 0);
    EXPECT_EQ(sketch.Points[0].Position.x, 1000.0f);
    history.Undo(sketch);
    EXPECT_EQ(history.Current, 99);
    EXPECT_EQ(sketch.Points[0].Position.x, 98.0f);
    history.Redo(sketch);
    EXPECT_EQ(history.Current, 0);
    EXPECT_EQ(sketch.Points[0].Position.x, 1000.0f);
}

TEST_F(SketchTest, UndoRedoRestoreAndARecordClearsRedo)
{
    Edit(sketch, 1);
    WSketchPoint p[] = {Pt(Move, 7, 7), Pt(Curve, 8, 8), Pt(Curve, 9, 9)};
    sketch.AppendPoints(p, 3);
    sketch.Modified = 0;
    sketch.Selected = 2;

    refreshes.clear();
    history.Undo(sketch);
    EXPECT_EQ(sketch.PointCount, 2);
    EXPECT_EQ(sketch.Selected, -1);
    // Points brought back are a change: the sketch is no longer the one saved.
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_TRUE(history.CanRedo());
    // Menus, title, and the Point window (its point is no longer selected).
    EXPECT_EQ(refreshes, "MTP");

    sketch.Selected = 1;
    sketch.Modified = 0;
    history.Redo(sketch);
    EXPECT_EQ(sketch.PointCount, 5);
    EXPECT_EQ(sketch.Points[4].Position.x, 9.0f);
    EXPECT_EQ(sketch.Selected, -1);
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_FALSE(history.CanRedo());

    history.Undo(sketch);
    Edit(sketch, 2);
    EXPECT_EQ(history.RedoLevels, 0);
    refreshes.clear();
    sketch.Modified = 0;
    history.Redo(sketch); // nothing to redo: only the refresh
    EXPECT_EQ(sketch.Points[0].Position.x, 2.0f);
    EXPECT_EQ(sketch.Modified, 0);
    EXPECT_EQ(refreshes, "MTP");
}

TEST_F(SketchTest, AmendJoinsTheLastStepAndKeepsTheOneBelow)
{
    Edit(sketch, 1);
    Edit(sketch, 2);
    const uint64_t version = history.Version;
    const int32_t levels = history.UndoLevels;

    // Two more changes amend the step that made x = 2.
    sketch.Points[0].Position.x = 3;
    EXPECT_TRUE(history.Amend(sketch));
    sketch.Points[0].Position.x = 4;
    EXPECT_TRUE(history.Amend(sketch));
    EXPECT_FALSE(history.Amend(sketch)); // nothing new
    EXPECT_EQ(history.UndoLevels, levels);
    EXPECT_EQ(history.Version, version);

    history.Undo(sketch);
    EXPECT_EQ(sketch.Points[0].Position.x, 1.0f);
    EXPECT_NE(history.Version, version);
    history.Redo(sketch);
    EXPECT_EQ(sketch.Points[0].Position.x, 4.0f);

    // With no step below, amending would lose the way back: it records.
    history.Reset();
    history.Record(sketch);
    sketch.Points[0].Position.x = 5;
    EXPECT_TRUE(history.Amend(sketch));
    EXPECT_EQ(history.UndoLevels, 2);
    history.Undo(sketch);
    EXPECT_EQ(sketch.Points[0].Position.x, 4.0f);
}

TEST_F(SketchTest, ResetLeavesTheNextRecordAsTheOnlySnapshot)
{
    Edit(sketch, 1);
    Edit(sketch, 2);
    history.Reset();
    EXPECT_TRUE(history.Record(sketch)); // even an unchanged sketch
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(SketchTest, SnapshotThatCannotGrowLeavesTheRingAsItWas)
{
    Edit(sketch, 1);
    sketch.Modified = 0;
    refreshes.clear();
    const int32_t levels = history.UndoLevels, current = history.Current;

    // Far more points than the next slot holds, so the record must grow it.
    ASSERT_TRUE(sketch.EnsureCapacity(5000));
    sketch.PointCount = 5000;
    MMemory::FailAfter(0);
    EXPECT_FALSE(history.Record(sketch));
    EXPECT_TRUE(history.RecordFailed);
    EXPECT_EQ(history.UndoLevels, levels);
    EXPECT_EQ(history.Current, current);
    EXPECT_EQ(history.Slots[current].PointCount, 2);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");

    // Through RecordEdit the change still counts: the sketch is modified.
    MMemory::FailAfter(0);
    sketch.RecordEdit();
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_EQ(refreshes, "MTP");

    // Undo still reaches the earlier snapshots intact.
    history.Undo(sketch);
    EXPECT_EQ(sketch.PointCount, 0);
    history.Redo(sketch);
    EXPECT_EQ(sketch.PointCount, 2);
    EXPECT_EQ(sketch.Points[1].Position.y, 1.0f);
}

TEST(WUndoHistoryTest, RingThatCouldNotBeMadeRecordsNothing)
{
    MMemory::FailAfter(0);
    WUndoHistory history;
    EXPECT_EQ(history.Slots.Count(), 0);
    WSketch sketch;
    sketch.StartUndoHistory(&history);
    EXPECT_EQ(history.UndoLevels, 0);
    WSketchPoint p[] = {Pt(Move, 0, 0), Pt(Line, 1, 0)};
    sketch.AppendPoints(p, 2);
    EXPECT_EQ(sketch.Modified, 1); // not stored, but not lost without a question either
    history.Undo(sketch);
    EXPECT_EQ(sketch.PointCount, 2);
}

// A sketch of n points whose first point's x tells the edits apart.
void EditOf(WSketch& sketch, int32_t n, float x)
{
    ASSERT_TRUE(sketch.EnsureCapacity(n));
    sketch.PointCount = n;
    for (int32_t i = 0; i < n; ++i)
        sketch.Points[i] = Pt(i == 0 ? Move : Line, i == 0 ? x : float(i), float(i % 7));
    sketch.RecordEdit();
}

// A snapshot of 1000 points holds exactly 1000 points (52,000 bytes): the
// bound of ten of them keeps ten steps of such a sketch.
TEST(WUndoHistoryTest, RingStaysWithinItsMemoryBoundOldestStepsFirst)
{
    const uint64_t snapshot = 1000 * sizeof(WSketchPoint);
    WUndoHistory history(10 * snapshot);
    WSketch sketch;
    sketch.StartUndoHistory(&history);
    for (int i = 1; i <= 40; ++i) {
        EditOf(sketch, 1000, float(i));
        ASSERT_LE(history.HeldBytes(), history.MemoryBound) << "edit " << i;
    }
    EXPECT_EQ(history.UndoLevels, 10);
    // The ten newest remain, newest first; the eleventh step back is gone.
    for (int i = 39; i >= 31; --i) {
        ASSERT_TRUE(history.CanUndo());
        history.Undo(sketch);
        EXPECT_EQ(sketch.Points[0].Position.x, float(i));
    }
    EXPECT_FALSE(history.CanUndo());
    history.Redo(sketch);
    EXPECT_EQ(sketch.Points[0].Position.x, 32.0f);

    // A record with redo steps ahead lets them go before any undo step.
    EditOf(sketch, 1000, 100.0f);
    EXPECT_EQ(history.RedoLevels, 0);
    EXPECT_LE(history.HeldBytes(), history.MemoryBound);
    history.Undo(sketch);
    EXPECT_EQ(sketch.Points[0].Position.x, 32.0f);
    history.Redo(sketch);

    // Larger snapshots leave fewer steps; the newest is kept even alone
    // past the bound.
    EditOf(sketch, 3000, 200.0f);
    EditOf(sketch, 3000, 201.0f);
    EXPECT_LE(history.HeldBytes(), history.MemoryBound);
    EXPECT_LT(history.UndoLevels, 10);
    history.Undo(sketch);
    EXPECT_EQ(sketch.Points[0].Position.x, 200.0f);
    history.Redo(sketch);
    EditOf(sketch, 12000, 300.0f);
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(history.Slots[history.Current].PointCount, 12000);
    EXPECT_LE(history.HeldBytes(), uint64_t(13000) * sizeof(WSketchPoint));
    // And shrinking again, the steps come back.
    for (int i = 0; i < 20; ++i)
        EditOf(sketch, 1000, float(400 + i));
    EXPECT_EQ(history.UndoLevels, 10);
    EXPECT_LE(history.HeldBytes(), history.MemoryBound);
}

TEST(WUndoHistoryTest, AmendStaysWithinTheBound)
{
    const uint64_t snapshot = 1000 * sizeof(WSketchPoint);
    WUndoHistory history(4 * snapshot);
    WSketch sketch;
    sketch.StartUndoHistory(&history);
    for (int i = 1; i <= 4; ++i)
        EditOf(sketch, 1000, float(i));
    // A run of edits growing the current snapshot joins one step; older
    // steps go as it grows.
    for (int n = 1500; n <= 3500; n += 500) {
        ASSERT_TRUE(sketch.EnsureCapacity(n));
        sketch.PointCount = n;
        for (int32_t i = 1000; i < n; ++i)
            sketch.Points[i] = Pt(Line, float(i), 1.0f);
        sketch.RecordEdit(true);
        EXPECT_LE(history.HeldBytes(), history.MemoryBound) << n << " points";
    }
    EXPECT_EQ(history.Slots[history.Current].PointCount, 3500);
    EXPECT_LT(history.UndoLevels, 5);
    // What is left below is the newest steps, in order.
    int x = 3;
    while (history.CanUndo()) {
        history.Undo(sketch);
        EXPECT_EQ(sketch.PointCount, 1000);
        EXPECT_EQ(sketch.Points[0].Position.x, float(x--));
    }
}

TEST(WUndoHistoryTest, DefaultBoundIsAGibibyteOrAnEighthOfTheMemory)
{
    const uint64_t bound = WUndoHistory::DefaultMemoryBound();
    EXPECT_LE(bound, uint64_t(1) << 30);
    EXPECT_GE(bound, uint64_t(64) << 20); // any machine this runs on has 512 MB
    EXPECT_EQ(WUndoHistory().MemoryBound, bound);
}

} // namespace
