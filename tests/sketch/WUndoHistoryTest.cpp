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

} // namespace
