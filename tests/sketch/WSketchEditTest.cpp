/*
 * Exercises point editing on a sketch: inserting, deleting, breaking, dragging, and closing or
 * joining curves. Tests load a point list into the fixture's shared sketch, set the selection
 * fields that the editing calls read, make the call, and then compare point kinds, positions,
 * selection and undo count. A curve starts at a Move point and runs to the next Move. A closed
 * curve stores its meeting point twice, first and last, and much of the checking is that these two
 * twins stay equal. Loading replaces only the points, so selection, history and refresh records
 * carry over between cases within a test.
 */
#include "tests/sketch/PickFixture.h"

#include <string>
#include <vector>

namespace {

// A straight point whose handles lie 0.3 of the way to its neighbours, as
// the EPS import leaves them.
WSketchPoint Straight(PointKind kind, MPoint3 at, MPoint3 previous, MPoint3 next)
{
    // The factor applies to the offset from the point, so each handle sits on the straight line to
    // its neighbour. For (0,0) with previous (0,30) and next (30,0), the handles are (0,9) and
    // (9,0).
    return PtH(kind, at, at + (previous - at) * 0.3f, at + (next - at) * 0.3f);
}

// The closed square (0,0) (30,0) (30,30) (0,30) back to (0,0), with handles.
std::vector<WSketchPoint> ClosedSquare()
{
    const MPoint3 c[4] = {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}};
    // Five points for four corners: the last repeats c[0] with the same neighbours c[3] and c[1],
    // so its handles equal those of the first and only the Kind differs. The twin of index 0 is
    // therefore index 4.
    return {Straight(Move, c[0], c[3], c[1]), Straight(Line, c[1], c[0], c[2]), Straight(Line, c[2], c[1], c[3]),
            Straight(Line, c[3], c[2], c[0]), Straight(Line, c[0], c[3], c[1])};
}

class EditTest : public PickTest
{
protected:
    void LoadPoints(const std::vector<WSketchPoint>& points)
    {
        // Capacity must be there before the loop writes to Points directly. A failed ASSERT in a
        // helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
        sketch.PointCount = 0;
        for (const WSketchPoint& p : points)
            sketch.Points[sketch.PointCount++] = p;
    }
    std::vector<MPoint3> Positions() const
    {
        std::vector<MPoint3> out;
        // Runs to PointCount, not to the size of Points, because the storage may hold more entries
        // than are in use.
        for (int32_t i = 0; i < sketch.PointCount; ++i)
            out.push_back(sketch.Points[i].Position);
        return out;
    }
    void InsertAt(float x, float y)
    {
        // Tests give sketch coordinates, while InsertPointAt takes a mouse position in pixels, so
        // Px converts first.
        MPoint2 m = Px(x, y);
        sketch.InsertPointAt(m.x, m.y);
    }
    void Drag(int32_t selected, int32_t part, MPoint3 delta)
    {
        // DragSelection gets only the index and the movement. Whether the point, a handle or the
        // roll marker moves is read from SelectedPart, so that has to be set before the call.
        sketch.Selected = selected;
        sketch.SelectedPart = part;
        sketch.DragSelection(selected, delta);
    }
    // Closing twins carry the same data but their Kind.
    void ExpectTwinsAgree(int32_t a, int32_t b)
    {
        const WSketchPoint& p = sketch.Points[a];
        const WSketchPoint& q = sketch.Points[b];
        // Exact equality on purpose: twins must hold copies of the same values, not results that
        // merely come out close.
        EXPECT_TRUE(p.Position == q.Position);
        EXPECT_TRUE(p.HandleIn == q.HandleIn);
        EXPECT_TRUE(p.HandleOut == q.HandleOut);
        EXPECT_TRUE(p.Roll == q.Roll);
        EXPECT_EQ(p.Align, q.Align);
    }
};

// A macro rather than a helper, so that a size mismatch returns from the test itself and the loop
// never indexes past the shorter list. The argument is evaluated once, and a braced list with
// commas cannot be passed directly.
#define EXPECT_POSITIONS(expected)                                                                                     \
    do {                                                                                                               \
        std::vector<MPoint3> want = expected;                                                                          \
        std::vector<MPoint3> got = Positions();                                                                        \
        ASSERT_EQ(got.size(), want.size());                                                                            \
        for (size_t k = 0; k < want.size(); ++k) {                                                                     \
            SCOPED_TRACE(k);                                                                                           \
            EXPECT_POINT3(got[k], want[k].x, want[k].y, want[k].z);                                                    \
        }                                                                                                              \
    } while (0)

TEST_F(EditTest, InsertIntoAStraightSegment)
{
    WSketchPoint end = PtH(Line, {10, 0, 0}, {7, 0, 0}, {13, 0, 0});
    end.Roll = {0, 0, 1};
    LoadPoints({PtH(Move, {0, 0, 0}, {0, 0, 0}, {3, 0, 0}), end, Pt(Line, 10, 30)});
    sketch.Selected = 2;
    InsertAt(4, 0);

    // The new point becomes a Curve point although both segments it splits were lines; the old end
    // keeps its Line kind.
    EXPECT_EQ(Kinds(), "MCLL");
    const WSketchPoint& x = sketch.Points[1];
    EXPECT_POINT3(x.Position, 4, 0, 0);
    EXPECT_POINT3(x.HandleIn, 2.8f, 0, 0); // 0.3 of the way to each neighbour
    EXPECT_POINT3(x.HandleOut, 5.8f, 0, 0);
    EXPECT_EQ(x.Align, 1);
    EXPECT_POINT3(x.Roll, 0, 0, 1); // the next point's roll
    // The neighbours' handles shrink in proportion.
    EXPECT_POINT3(sketch.Points[0].HandleOut, 1.2f, 0, 0);
    // The split at 4 of 10 leaves 6/10 of the second handle's length: 10 - 3 * 0.6 = 8.2. The
    // first handle keeps 4/10: 3 * 0.4 = 1.2.
    EXPECT_POINT3(sketch.Points[2].HandleIn, 8.2f, 0, 0);
    EXPECT_POINT3(sketch.Points[2].Position, 10, 0, 0);
    // The index stays 2 although the points after the insertion moved up by one, so it now names
    // the former point 1.
    EXPECT_EQ(sketch.Selected, 2); // the selection is left alone
    // The history stands at 1 before any edit, as the tests of refused edits show, so 2 means
    // exactly one recorded step.
    EXPECT_EQ(history.UndoLevels, 2);
    EXPECT_EQ(sketch.Modified, 1);
}

TEST_F(EditTest, InsertOnlyWithinTwiceTheRootOfThePenWidth)
{
    struct Case
    {
        float off; // pixels from the segment
        int32_t penSize;
        bool inserted;
    };
    // The squared distance is compared with 4 x PenSize.
    const Case cases[] = {{0, 2, true}, {2.5f, 2, true}, {2.9f, 2, false}, {3.9f, 4, true}, {4.1f, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        settings.PenSize = c.penSize;
        LoadPoints({Pt(Move, 0, 0), Pt(Line, 30, 0)});
        InsertAt(10, c.off);
        EXPECT_EQ(sketch.PointCount, c.inserted ? 3 : 2);
    }
}

TEST_F(EditTest, InsertNextToAClosingPointKeepsTheTwinsEqual)
{
    struct Case
    {
        const char* what;
        MPoint2 mouse;
    };
    // The first case shortens the out-handle of point 0, the second the in-handle of the last
    // point. Either change has to reach the other twin, so both directions of the copy are
    // covered.
    const Case cases[] = {
        {"first segment", {10, 0}},
        {"closing segment", {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadPoints(ClosedSquare());
        InsertAt(c.mouse.x, c.mouse.y);
        ASSERT_EQ(sketch.PointCount, 6);
        EXPECT_EQ(sketch.ClosingTwin(0), 5);
        ExpectTwinsAgree(0, 5);
    }
}

TEST_F(EditTest, InsertThatCannotGrowChangesNothing)
{
    LoadPoints(ClosedSquare());
    sketch.Points.SetSize(sketch.PointCount); // full, so the insertion must grow
    const std::vector<WSketchPoint> before = Current();
    // Set after the snapshot and the resize, so that the failure hits the insertion. The mouse
    // position lies on the first segment, where an insertion would otherwise succeed.
    MMemory::FailAfter(0);
    InsertAt(10, 0);
    ASSERT_EQ(sketch.PointCount, 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(SamePoint(sketch.Points[i], before[i])) << i;
    // A failed insertion must not leave an undo step behind.
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");
}

TEST_F(EditTest, DeleteThePointOrStraightenTheHandlesSegment)
{
    // Two bulging Bezier segments (0,0) - (20,0) - (40,0).
    const std::vector<WSketchPoint> bezier = {PtH(Move, {0, 0, 0}, {0, 0, 0}, {5, 10, 0}),
                                              PtH(Curve, {20, 0, 0}, {15, 10, 0}, {25, -10, 0}),
                                              PtH(Curve, {40, 0, 0}, {35, -10, 0}, {40, 0, 0})};
    const std::vector<WSketchPoint> open = {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Line, 30, 30), Pt(Line, 0, 30)};
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t selected;
        int32_t part;
        std::string kinds;
        std::vector<MPoint3> positions;
    };
    // A point's Kind describes the segment that ends at it. Deleting the in-handle of point 1
    // therefore turns point 1 into a Line, and deleting its out-handle turns point 2 into one.
    // Removing the start of the closed square also removes its twin and closes the curve on
    // (30,0), so five points become four. A two-point sketch empties completely, as no single
    // point is left over.
    const Case cases[] = {
        {"first point of a closed curve",
         ClosedSquare(),
         0,
         PickPoint,
         "MLLL",
         {{30, 0, 0}, {30, 30, 0}, {0, 30, 0}, {30, 0, 0}}},
        {"middle point", open, 2, PickPoint, "MLL", {{0, 0, 0}, {30, 0, 0}, {0, 30, 0}}},
        {"first point of an open curve", open, 0, PickPoint, "MLL", {{30, 0, 0}, {30, 30, 0}, {0, 30, 0}}},
        {"a point of a two-point sketch", {Pt(Move, 0, 0), Pt(Line, 30, 0)}, 1, PickPoint, "", {}},
        {"in-handle", bezier, 1, PickHandleIn, "MLC", {{0, 0, 0}, {20, 0, 0}, {40, 0, 0}}},
        {"out-handle", bezier, 1, PickHandleOut, "MCL", {{0, 0, 0}, {20, 0, 0}, {40, 0, 0}}},
        {"roll marker", bezier, 1, PickRoll, "MCC", {{0, 0, 0}, {20, 0, 0}, {40, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadPoints(c.points);
        sketch.Selected = c.selected;
        sketch.SelectedPart = c.part;
        sketch.DeleteSelection();
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_POSITIONS(c.positions);
        EXPECT_EQ(sketch.Selected, -1);
    }
    // The closed square stays closed through its new first point.
    LoadPoints(ClosedSquare());
    sketch.Selected = 0;
    sketch.SelectedPart = PickPoint;
    sketch.DeleteSelection();
    EXPECT_EQ(sketch.ClosingTwin(0), 3);
    ExpectTwinsAgree(0, 3);
    EXPECT_EQ(sketch.Modified, 1);
}

TEST_F(EditTest, DeleteWithoutASelectionDoesNothing)
{
    LoadPoints({Pt(Move, 0, 0), Pt(Line, 30, 0)});
    // -1 is no selection and 2 is one past the last point; both must be refused before Points is
    // indexed.
    for (int32_t selected : {-1, 2}) {
        sketch.Selected = selected;
        sketch.DeleteSelection();
        sketch.BreakAtSelection();
        EXPECT_EQ(sketch.PointCount, 2);
    }
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(refreshes, "");
}

TEST_F(EditTest, BreakAtSelection)
{
    const std::vector<WSketchPoint> open = {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Line, 30, 30), Pt(Line, 0, 30)};
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t selected;
        std::string kinds;
        std::vector<MPoint3> positions;
    };
    // Breaking removes one segment. Within an open curve the selected point just becomes a Move,
    // so no point is added. A closed curve loses its duplicate point and is rotated to start at
    // the selection: breaking at (30,30) drops the segment from (30,0) and leaves that corner as
    // the new end.
    const Case cases[] = {
        {"last point of an open curve: deleted", open, 3, "MLL", {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}}},
        {"first point of a closed curve: opened there",
         ClosedSquare(),
         0,
         "MLLL",
         {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}},
        {"middle point of an open curve: two curves",
         open,
         2,
         "MLML",
         {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}},
        {"middle point of a closed curve: one open curve from there",
         ClosedSquare(),
         2,
         "MLLL",
         {{30, 30, 0}, {0, 30, 0}, {0, 0, 0}, {30, 0, 0}}},
        {"first point of an open curve: nothing", open, 0, "MLLL", {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadPoints(c.points);
        sketch.Selected = c.selected;
        sketch.BreakAtSelection();
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_POSITIONS(c.positions);
        // -1 means that the curve starting at point 0 has no twin, so it is open.
        EXPECT_EQ(sketch.ClosingTwin(0), -1);
    }
}

TEST_F(EditTest, DeleteCurveEndOnlyTakesTheLastPointOfACurve)
{
    LoadPoints({Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Line, 30, 30), Pt(Move, 50, 0), Pt(Line, 80, 0), Pt(Line, 80, 30)});
    sketch.Selected = 4;
    // Point 1 is followed by another Line point, so it is inside its curve and the call changes
    // nothing, not even the selection. Point 2 is followed by a Move, which makes it an end.
    sketch.DeleteCurveEnd(1);
    EXPECT_EQ(sketch.PointCount, 6);
    EXPECT_EQ(sketch.Selected, 4);
    EXPECT_EQ(history.UndoLevels, 1);
    sketch.DeleteCurveEnd(2);
    EXPECT_EQ(Kinds(), "MLMLL");
    // Removing point 2 shifts the later indices down, so the old selection of 4 would name a
    // different point and is cleared.
    EXPECT_EQ(sketch.Selected, -1);
    EXPECT_EQ(history.UndoLevels, 2);
}

TEST_F(EditTest, DragThePointAHandleOrTheRollMarker)
{
    // The handles have unequal lengths, 5 and 10, so the smooth cases show that each keeps its own
    // length instead of taking over the dragged one's.
    const WSketchPoint corner = PtH(Line, {20, 0, 0}, {15, 0, 0}, {30, 0, 0}, 0);
    WSketchPoint smooth = corner;
    smooth.Align = 1;
    // Scale for the undragged in-handle. The out-handle goes to (30,10), an offset of (10,10) with
    // length sqrt(200), so the in-handle's offset is (-10,-10) times s, about (-3.54,-3.54), which
    // has length 5.
    const float s = 5.0f / std::sqrt(200.0f);
    struct Case
    {
        const char* what;
        WSketchPoint point;
        int32_t part;
        MPoint3 delta;
        WSketchPoint expected;
    };
    const Case cases[] = {
        {"point", corner, PickPoint, {1, 2, 3}, PtH(Line, {21, 2, 3}, {16, 2, 3}, {31, 2, 3}, 0)},
        {"out-handle of a corner", corner, PickHandleOut, {0, 10, 0}, PtH(Line, {20, 0, 0}, {15, 0, 0}, {30, 10, 0}, 0)},
        {"in-handle of a corner", corner, PickHandleIn, {0, 10, 0}, PtH(Line, {20, 0, 0}, {15, 10, 0}, {30, 0, 0}, 0)},
        // The other handle turns opposite and keeps its length of 5.
        {"out-handle of a smooth point",
         smooth,
         PickHandleOut,
         {0, 10, 0},
         PtH(Line, {20, 0, 0}, {20 - 10 * s, -10 * s, 0}, {30, 10, 0}, 1)},
        {"in-handle of a smooth point",
         smooth,
         PickHandleIn,
         {5, 5, 0},
         PtH(Line, {20, 0, 0}, {20, 5, 0}, {20, -10, 0}, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tested point is in the middle of its curve, so moving it cannot set off closing or
        // joining, and the selection survives.
        LoadPoints({Pt(Move, 0, 0), c.point, Pt(Line, 20, 40)});
        Drag(1, c.part, c.delta);
        const WSketchPoint& p = sketch.Points[1];
        EXPECT_POINT3(p.Position, c.expected.Position.x, c.expected.Position.y, c.expected.Position.z);
        EXPECT_POINT3(p.HandleIn, c.expected.HandleIn.x, c.expected.HandleIn.y, c.expected.HandleIn.z);
        EXPECT_POINT3(p.HandleOut, c.expected.HandleOut.x, c.expected.HandleOut.y, c.expected.HandleOut.z);
        EXPECT_EQ(p.Align, c.expected.Align);
        EXPECT_EQ(sketch.Selected, 1);
    }
    // The roll turns towards where the marker was dropped, at unit length.
    // Tangent +x and roll +z: the marker lies at (0, 0, 20).
    WSketchPoint banked = PtH(Line, {0, 0, 0}, {-5, 0, 0}, {10, 0, 0});
    banked.Roll = {0, 0, 1};
    LoadPoints({Pt(Move, -20, 0), banked, Pt(Line, 0, 40)});
    ASSERT_TRUE(RollMarker(sketch.Points[1]) == (MPoint3{0, 0, 20}));
    // The marker moves from (0,0,20) to (0,20,20). That direction at unit length is (0, 0.707,
    // 0.707).
    Drag(1, PickRoll, {0, 20, 0});
    EXPECT_POINT3(sketch.Points[1].Roll, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    EXPECT_POINT3(sketch.Points[1].Position, 0, 0, 0);
    // Dropped onto its own point, the marker gives no direction: the roll stays.
    MPoint3 marker = RollMarker(sketch.Points[1]);
    // The point sits at the origin, so moving the marker by its own negated position drops it
    // exactly on the point. Normalising that zero offset has no result, hence the old roll must
    // remain.
    Drag(1, PickRoll, {-marker.x, -marker.y, -marker.z});
    EXPECT_POINT3(sketch.Points[1].Roll, 0, std::sqrt(0.5f), std::sqrt(0.5f));

    // A drag records nothing (the release does) but refreshes the Point window.
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_NE(refreshes.find('P'), std::string::npos);
}

TEST_F(EditTest, DraggingAClosingPointMovesItsTwin)
{
    LoadPoints(ClosedSquare());
    Drag(0, PickPoint, {2, 3, 0});
    EXPECT_EQ(sketch.Selected, 0);
    EXPECT_POINT3(sketch.Points[4].Position, 2, 3, 0);
    ExpectTwinsAgree(0, 4);
    // The second drag starts from the other twin, to show that changes are copied both ways.
    Drag(4, PickHandleIn, {0, -5, 0});
    ExpectTwinsAgree(0, 4);
    EXPECT_EQ(sketch.Points[0].Kind, Move);
    // Kind must stay out of the copy: a Move at index 4 would begin a new curve and undo the
    // closure.
    EXPECT_EQ(sketch.Points[4].Kind, Line);
}

TEST_F(EditTest, DroppingAnEndOntoItsOtherEndClosesTheCurve)
{
    struct Case
    {
        const char* what;
        int32_t dragged;
        MPoint3 delta;
        MPoint3 meeting;
    };
    // The last point goes from (6,30) to (2,2), whose midpoint with (0,0) is (1,1). The first goes
    // to (4,28), whose midpoint with (6,30) is (5,29).
    const Case cases[] = {
        {"last point onto the first", 3, {-4, -28, 0}, {1, 1, 0}},
        {"first point onto the last", 0, {4, 28, 0}, {5, 29, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadPoints({PtH(Move, {0, 0, 0}, {-1, -1, 0}, {5, 0, 0}), Pt(Line, 30, 0), Pt(Line, 30, 30),
                    PtH(Line, {6, 30, 0}, {9, 30, 0}, {3, 30, 0})});
        Drag(c.dragged, PickPoint, c.delta);
        // The two ends met 2 pixels apart: they close at their midpoint.
        EXPECT_EQ(sketch.Selected, -1);
        // Closing removes no point: both ends stay as twins with shared position and handles. They
        // start with different handles, so the equality below cannot be accidental.
        EXPECT_EQ(sketch.PointCount, 4);
        EXPECT_EQ(sketch.ClosingTwin(0), 3);
        EXPECT_POINT3(sketch.Points[0].Position, c.meeting.x, c.meeting.y, c.meeting.z);
        EXPECT_TRUE(sketch.Points[0].Position == sketch.Points[3].Position);
        EXPECT_TRUE(sketch.Points[0].HandleIn == sketch.Points[3].HandleIn);
        EXPECT_TRUE(sketch.Points[0].HandleOut == sketch.Points[3].HandleOut);
    }
}

TEST_F(EditTest, AOnePointCurveIsNotClosedByADrag)
{
    // The lone Move at index 2 is both start and end of its curve, so its distance to its other
    // end is zero and a plain distance test would close it at once. It is tried with a curve after
    // it and as the last point of the sketch.
    const std::vector<std::vector<WSketchPoint>> sketches = {
        {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Move, 60, 60), Pt(Move, 100, 0), Pt(Line, 130, 0)},
        {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Move, 60, 60)},
    };
    for (const std::vector<WSketchPoint>& points : sketches) {
        SCOPED_TRACE(points.size());
        LoadPoints(points);
        Drag(2, PickPoint, {1, 1, 0});
        EXPECT_EQ(sketch.Selected, 2); // the drag goes on
        EXPECT_EQ(sketch.PointCount, int32_t(points.size()));
        EXPECT_POINT3(sketch.Points[2].Position, 61, 61, 0);
    }
}

TEST_F(EditTest, DroppingAnEndOntoAnotherCurvesEndJoinsThem)
{
    const std::vector<WSketchPoint> two = {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Move, 100, 0), Pt(Line, 130, 0)};
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t dragged;
        MPoint3 delta;
        std::string kinds;
        std::vector<MPoint3> positions;
        int32_t selected;
    };
    // A join merges the two ends into one point at their midpoint, so the count drops by one:
    // (30,0) dragged to (98,1) meets (100,0) at (99,0.5). In the last case the end lands on
    // (31,0), one pixel from (32,0) as well, yet only one start is consumed and the other curve
    // stays separate.
    const Case cases[] = {
        {"end onto a start", two, 1, {68, 1, 0}, "MLL", {{0, 0, 0}, {99, 0.5f, 0}, {130, 0, 0}}, -1},
        {"start onto an end", two, 2, {-68, 1, 0}, "MLL", {{0, 0, 0}, {31, 0.5f, 0}, {130, 0, 0}}, -1},
        {"too far for a join", two, 1, {50, 0, 0}, "MLML", {{0, 0, 0}, {80, 0, 0}, {100, 0, 0}, {130, 0, 0}}, 1},
        {"two starts near the end: only the first joins",
         {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Move, 31, 0), Pt(Line, 31, 30), Pt(Move, 32, 0), Pt(Line, 32, -30)},
         1,
         {1, 0, 0},
         "MLLML",
         {{0, 0, 0}, {31, 0, 0}, {31, 30, 0}, {32, 0, 0}, {32, -30, 0}},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadPoints(c.points);
        Drag(c.dragged, PickPoint, c.delta);
        EXPECT_EQ(Kinds(), c.kinds);
        EXPECT_POSITIONS(c.positions);
        // After a join the selection is cleared, which ends the drag; without one the dragged
        // point stays selected.
        EXPECT_EQ(sketch.Selected, c.selected);
    }
}

TEST_F(EditTest, WithoutAViewNothingIsPickedOrMoved)
{
    LoadPoints({Pt(Move, 0, 0), Pt(Line, 30, 0)});
    // Pixel positions are worked out while the view still exists. Both are places where a pick
    // could succeed, so the refusals below come from the missing view.
    const MPoint2 onPoint = Px(0, 0), onSegment = Px(6, 1);
    WView* saved = View;
    View = nullptr;
    sketch.Selected = 1;
    EXPECT_FALSE(sketch.HitTest(onPoint.x, onPoint.y, false));
    EXPECT_FALSE(sketch.PickSegment(onSegment.x, onSegment.y));
    WSegmentSplit split;
    // -1 stands for no segment found; real results are distances and cannot be negative.
    EXPECT_EQ(sketch.NearestSegment(onSegment.x, onSegment.y, split), -1.0f);
    sketch.InsertPointAt(onSegment.x, onSegment.y);
    sketch.SelectedPart = PickPoint;
    // This movement would bring the end to (1,0), right beside the start, so a drag that went
    // ahead would show in the position check.
    sketch.DragSelection(1, {-29, 0, 0});
    // Restored before the remaining checks. The checks above are EXPECTs, which do not return
    // early, so a failure cannot skip this line and leave later tests without a view.
    View = saved;
    EXPECT_EQ(Kinds(), "ML");
    EXPECT_POINT3(sketch.Points[1].Position, 30, 0, 0);
    EXPECT_EQ(history.UndoLevels, 1);
}

} // namespace
