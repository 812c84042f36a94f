/*
 * Turns mouse positions into selections and segment cuts, and checks the answers against tables of
 * small sketches. World positions go through Px into view pixels, then to HitTest for points,
 * handles and roll markers, to PickAt for grabbing a segment by a handle, or to NearestSegment for
 * the place where a new point would split a segment. The sketch, camera, edit mode, history and
 * fake platform are shared by the rows of a table, so a loop that alters points sets them up
 * afresh before the next row. The last test has its own reference, NearestSegmentSampledInFull,
 * and compares both answers bit for bit or within a pixel.
 */
#include "tests/sketch/PickFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the point by value, so the caller's point stays as it is and the changed copy can be used
// directly in an initializer list. PtH takes the position, the in-handle and the out-handle, in
// that order, and has no argument for the roll.
WSketchPoint WithRoll(WSketchPoint p, MPoint3 roll)
{
    p.Roll = roll;
    return p;
}

// Every sample of the segment that ends at point i, as the drawing takes them.
std::vector<MPoint3> Samples(const WSketch& s, int32_t i)
{
    // The segment belongs to its end point i and takes its out-handle from the point before, so i
    // must be at least 1.
    const WSketchPoint& a = s.Points[i - 1];
    const WSketchPoint& b = s.Points[i];
    // Using the same estimate and sample count as the drawing keeps checks on these samples tied
    // to what is seen. The count also divides k below, so it has to be positive.
    int32_t n = CubicSampleCount(CubicLengthEstimate(a.Position, a.HandleOut, b.HandleIn, b.Position));
    std::vector<MPoint3> out;
    // Runs through k == n, so n chords give n + 1 samples and both end points are among them.
    for (int32_t k = 0; k <= n; ++k)
        out.push_back(CubicPoint(a.Position, a.HandleOut, b.HandleIn, b.Position, float(k) / float(n)));
    return out;
}

TEST_F(PickTest, HitTestCases)
{
    // The case table stores pointers to these vectors, so they are declared before it and have to
    // live as long as it does.
    const std::vector<WSketchPoint> twoPoints = {Pt(Move, 0, 0), Pt(Line, 30, 0)};
    // With the mouse at (2, 0), point 0 is 2 pixels away and point 1 only 1 pixel. Both are within
    // reach, so taking the first hit instead of the nearest would give 0 rather than the expected
    // 1.
    const std::vector<WSketchPoint> nearTogether = {Pt(Move, 0, 0), Pt(Line, 3, 0), Pt(Line, 30, 10)};
    // The first and last points lie on the same spot, which makes a true tie: only preferLater
    // decides between 0 and 3.
    const std::vector<WSketchPoint> closedSquare = {Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Line, 30, 30),
                                                    Pt(Line, 0, 0)};
    // Point 0's roll marker lies at (20, 0): its tangent is +y, its roll +x.
    const std::vector<WSketchPoint> handles = {
        WithRoll(PtH(Move, {0, 0, 0}, {0, -20, 0}, {0, 20, 0}), {1, 0, 0}),
        PtH(Curve, {40, 0, 0}, {40, 20, 0}, {40, -20, 0}),
        PtH(Line, {80, 0, 0}, {80, 20, 0}, {80, -20, 0}),
    };
    // A closed curve whose closing segment is a Bezier segment.
    const std::vector<WSketchPoint> bezierClosed = {
        PtH(Move, {0, 0, 0}, {0, -20, 0}, {0, 20, 0}),
        PtH(Line, {40, 0, 0}, {40, 0, 0}, {40, 0, 0}),
        PtH(Curve, {0, 0, 0}, {0, -20, 0}, {0, 20, 0}),
    };

    struct Case
    {
        const char* what;
        const std::vector<WSketchPoint>* points;
        // Handles and roll markers can be hit only on the point that was already selected, so the
        // earlier selection is an input of HitTest as well as something it overwrites.
        int32_t before; // the selection before the click
        EditMode mode;
        MPoint2 mouse; // world x, y
        bool preferLater;
        // World units per pixel, so a smaller value magnifies: at 0.5 a mouse 4 units away is 8
        // pixels away and still hits, while 5 units make 10 pixels and miss.
        float zoom;
        // -1 stands for a miss, and the same column then also gives the expected return value,
        // false.
        int32_t selected;
        // Compared on a hit only. The PickPoint in the rows that miss is a filler and says nothing
        // about what SelectedPart holds afterwards.
        int32_t part;
    };
    const Case cases[] = {
        {"inside PointSize", &twoPoints, -1, EditSketch, {6, 0}, false, 1, 0, PickPoint},
        {"exactly PointSize away", &twoPoints, -1, EditSketch, {8, 0}, false, 1, 0, PickPoint},
        {"just outside", &twoPoints, -1, EditSketch, {8.5f, 0}, false, 1, -1, PickPoint},
        {"pixels, not world units", &twoPoints, -1, EditSketch, {4, 0}, false, 0.5f, 0, PickPoint},
        {"pixels, not world units, outside", &twoPoints, -1, EditSketch, {5, 0}, false, 0.5f, -1, PickPoint},
        {"the nearest wins", &nearTogether, -1, EditSketch, {2, 0}, false, 1, 1, PickPoint},
        {"tie: the first", &closedSquare, -1, EditSketch, {1, 1}, false, 1, 0, PickPoint},
        {"tie with Shift: the last", &closedSquare, -1, EditSketch, {1, 1}, true, 1, 3, PickPoint},
        {"handle of an unselected point", &handles, -1, EditSketch, {0, 20}, false, 1, -1, PickPoint},
        {"out-handle before a Bezier segment", &handles, 0, EditSketch, {0, 20}, false, 1, 0, PickHandleOut},
        {"in-handle of a Bezier point", &handles, 1, EditSketch, {40, 20}, false, 1, 1, PickHandleIn},
        {"handles of another point", &handles, 1, EditSketch, {0, 20}, false, 1, -1, PickPoint},
        {"handles in EditRoll", &handles, 0, EditRoll, {0, 20}, false, 1, -1, PickPoint},
        {"roll marker in EditRoll", &handles, 0, EditRoll, {20, 0}, false, 1, 0, PickRoll},
        {"roll marker in EditSketch", &handles, 0, EditSketch, {20, 0}, false, 1, -1, PickPoint},
        {"roll marker of an unselected point", &handles, -1, EditRoll, {20, 0}, false, 1, -1, PickPoint},
        // Only the handles the drawing shows can be grabbed.
        {"hidden in-handle of a curve's start", &handles, 0, EditSketch, {0, -20}, false, 1, -1, PickPoint},
        {"hidden out-handle before a line", &handles, 1, EditSketch, {40, -20}, false, 1, -1, PickPoint},
        {"hidden in-handle of a line point", &handles, 2, EditSketch, {80, 20}, false, 1, -1, PickPoint},
        {"in-handle of a closed start, Bezier twin", &bezierClosed, 0, EditSketch, {0, -20}, false, 1, 0,
         PickHandleIn},
        {"hidden out-handle of a closed start", &bezierClosed, 0, EditSketch, {0, 20}, false, 1, -1, PickPoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sketch.PointCount = 0;
        // The loop below writes straight into the Points array, so room for the whole row is
        // secured first; a failure ends the test before anything is written out of bounds.
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.points->size())));
        for (const WSketchPoint& p : *c.points)
            sketch.Points[sketch.PointCount++] = p;
        CurrentEditMode = c.mode;
        SetView(c.zoom);
        // On a miss this has to become -1, so the rows that miss with a point selected also check
        // that the old selection is dropped.
        sketch.Selected = c.before;
        // A stale value that differs from most expected parts, so a hit that forgets to set the
        // part shows up.
        sketch.SelectedPart = PickRoll;
        MPoint2 m = Px(c.mouse.x, c.mouse.y);
        EXPECT_EQ(sketch.HitTest(m.x, m.y, c.preferLater), c.selected >= 0);
        EXPECT_EQ(sketch.Selected, c.selected);
        if (c.selected >= 0) {
            EXPECT_EQ(sketch.SelectedPart, c.part);
        }
    }
}

// Checks the way back from the screen to a segment in space: the result lies on the segment from A
// to B, with its depth, although the mouse has only two coordinates. When A and B fall on one
// pixel the mouse cannot tell them apart and A is the answer: at (3, 4) it is 5 pixels from both,
// yet z is 0, not the 5 halfway between them.
TEST_F(PickTest, ScreenToSegmentPoint)
{
    const MPoint3 a{0, 0, 5}, b{10, 0, 5};
    struct Case
    {
        const char* what;
        MPoint3 a, b;
        MPoint2 mouse; // world x, y
        MPoint3 expected;
    };
    const Case cases[] = {
        {"mouse on A", a, b, {0, 0}, a},
        {"mouse on B", a, b, {10, 0}, b},
        {"on the chord", a, b, {4, 0}, {4, 0, 5}},
        {"equally far from both ends", a, b, {5, 3}, {5, 0, 5}},
        {"A and B on one pixel", {0, 0, 0}, {0, 0, 10}, {3, 4}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MPoint3 x = ScreenToSegmentPoint(c.a, c.b, Px(c.mouse.x, c.mouse.y));
        EXPECT_POINT3(x, c.expected.x, c.expected.y, c.expected.z);
    }
    // A coordinate both ends share is copied, not interpolated.
    MPoint3 x = ScreenToSegmentPoint({0, 0, 0.1f}, {10, 0, 0.1f}, Px(3.3f, 1));
    // Compared exactly on purpose. A weighted sum such as 0.1 * (1 - t) + 0.1 * t may be off in
    // its last bit, which a tolerance would hide.
    EXPECT_EQ(x.z, 0.1f);
}

// Grabbing a straight segment makes its end point a Curve and selects the handle at the nearer
// end. At (6, 2) the mouse is only about 6.3 pixels from point 0, yet the expected part is the
// out-handle, not the point itself.
TEST_F(PickTest, PickSegmentTurnsALineIntoABezierSegment)
{
    struct Case
    {
        const char* what;
        MPoint2 mouse;
        int32_t selected;
        int32_t part;
    };
    const Case cases[] = {
        {"near the first third", {6, 2}, 0, PickHandleOut},
        {"near the last third", {22, -2}, 1, PickHandleIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row converts the line, so the next one needs a fresh straight segment to start
        // from.
        Load({Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Line, 30, 30)});
        // Read after Load, so that only levels added by the pick count in the check at the end.
        const int32_t levels = history.UndoLevels;
        // Point 2 is no part of the picked segment, so neither expected selection can be left over
        // from before the click.
        sketch.Selected = 2;
        EXPECT_FALSE(PickAt(c.mouse.x, c.mouse.y)); // no cursor jump
        EXPECT_EQ(Kinds(), "MCL");
        EXPECT_EQ(sketch.Selected, c.selected);
        EXPECT_EQ(sketch.SelectedPart, c.part);
        // Both ends of the converted segment must have Align cleared, not only the end whose
        // handle was grabbed.
        EXPECT_EQ(sketch.Points[0].Align, 0);
        EXPECT_EQ(sketch.Points[1].Align, 0);
        const WSketchPoint& grabbed = sketch.Points[c.selected];
        // A segment is shaped by the out-handle of its start and the in-handle of its end, so the
        // part tells which of the two to measure.
        MPoint3 handle = c.part == PickHandleOut ? grabbed.HandleOut : grabbed.HandleIn;
        MPoint2 h = ToViewPixels(camera.Transform, handle);
        MPoint2 m = Px(c.mouse.x, c.mouse.y);
        // The handle has to land under the mouse by itself, because this pick reports no cursor
        // jump that could bring the two together.
        EXPECT_LT(Length2(h - m), float(settings.PointSize));
        // Both handles lie on the chord: the shape has not changed.
        for (const MPoint3& s : Samples(sketch, 1))
            EXPECT_NEAR(s.y, 0.0f, 1e-5f);
        // The two handles are equally far from their own ends: an out-handle at x = 10 goes with
        // an in-handle at x = 20 on this 30-unit line.
        EXPECT_NEAR(sketch.Points[0].HandleOut.x, 30.0f - sketch.Points[1].HandleIn.x, 1e-4f);
        // Changing the kind, the handles and Align together costs a single undo level.
        EXPECT_EQ(history.UndoLevels, levels + 1);
        EXPECT_EQ(sketch.Modified, 1);
    }
}

// A miss clears the selection but leaves the points and the undo history alone. The mouse at (-40,
// 0) lies on the endless line through the segment, at distance 0 from it, so the case fails if the
// distance is not limited to the part between the ends.
TEST_F(PickTest, PickSegmentMissesAndChangesNothing)
{
    struct Case
    {
        const char* what;
        MPoint2 mouse;
    };
    const Case cases[] = {
        {"farther than PointSize from the chord", {6, 9}},
        {"beyond both ends", {-40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Pt(Move, 0, 0), Pt(Line, 30, 0)});
        const std::vector<WSketchPoint> before = Current();
        sketch.Selected = 1;
        EXPECT_FALSE(PickAt(c.mouse.x, c.mouse.y));
        EXPECT_EQ(sketch.Selected, -1);
        // Checked with ASSERT because the next line reads point 1.
        ASSERT_EQ(sketch.PointCount, 2);
        EXPECT_TRUE(SamePoint(sketch.Points[1], before[1]));
        EXPECT_EQ(history.UndoLevels, 1);
    }
}

// In a closed curve the first and last points are twins on one spot, so handles set on one must be
// set on the other too. Both directions are tried: a grab on the first segment changes point 0, a
// grab on the closing segment changes point 3. The mouse at (9, 9) lies on the diagonal closing
// line and 9 pixels from the first segment.
TEST_F(PickTest, PickSegmentOnAClosingLineWritesBothTwins)
{
    struct Case
    {
        const char* what;
        MPoint2 mouse;
        int32_t selected;
        int32_t part;
    };
    const Case cases[] = {
        {"first segment, at the start", {6, 1}, 0, PickHandleOut},
        {"closing segment, at the end", {9, 9}, 3, PickHandleIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({Pt(Move, 0, 0), Pt(Line, 30, 0), Pt(Line, 30, 30), Pt(Line, 0, 0)});
        PickAt(c.mouse.x, c.mouse.y);
        ASSERT_EQ(sketch.Selected, c.selected);
        EXPECT_EQ(sketch.SelectedPart, c.part);
        const WSketchPoint& first = sketch.Points[0];
        const WSketchPoint& last = sketch.Points[3];
        EXPECT_TRUE(first.HandleIn == last.HandleIn);
        EXPECT_TRUE(first.HandleOut == last.HandleOut);
        EXPECT_EQ(first.Align, 0);
        EXPECT_EQ(last.Align, 0);
        // The twins share handles and Align, but not the kind: the start has to stay a Move, or
        // the curve would lose its beginning.
        EXPECT_EQ(first.Kind, Move);
    }
}

// A symmetric arch from (0, 0) to (40, 0) through (20, 15).
class PickBezierTest : public PickTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since Load works on the sketch and history that the fixture
        // provides.
        PickTest::SetUp();
        // At t = 0.5 the weights are 1, 3, 3, 1 over 8: x = (0 + 30 + 90 + 40) / 8 = 20 and y = (0
        // + 60 + 60 + 0) / 8 = 15. The tests below aim at this top.
        Load({PtH(Move, {0, 0, 0}, {0, 0, 0}, {10, 20, 0}), PtH(Curve, {40, 0, 0}, {30, 20, 0}, {40, 0, 0})});
    }
};

// For a Bezier segment the squared pixel distance is held against PointSize, which is 8 here. An
// offset of 2.5 gives 6.25 and hits, while 2.9 gives 8.41 and misses. This reach is much shorter
// than that of points, which are still hit at 8 pixels.
TEST_F(PickBezierTest, PickedOnlyWithinTheSquareRootOfPointSize)
{
    struct Case
    {
        float above; // world units (pixels) above the arch's top
        bool picked;
    };
    const Case cases[] = {{0, true}, {2, true}, {2.5f, true}, {2.9f, false}, {3, false}, {-2.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above);
        // Neither outcome is 1: a hit at the top selects 0 and a miss leaves -1, so an untouched
        // selection fails in every row.
        sketch.Selected = 1;
        EXPECT_EQ(PickAt(20, 15 + c.above), c.picked);
        EXPECT_EQ(sketch.Selected, c.picked ? 0 : -1);
        EXPECT_EQ(Kinds(), "MC");
    }
    EXPECT_EQ(history.UndoLevels, 1); // a Bezier pick changes nothing
}

// The four control points decide which end is meant, but what is grabbed is that end's handle. At
// t = 0.1 the curve is at about (3.3, 5.4), some 6 pixels from the start point and 16 from its
// out-handle; the start point is nearest, and the out-handle is selected. At the top both handles
// are about 11.2 pixels away and the first one wins.
TEST_F(PickBezierTest, TheNearestControlPointDecides)
{
    struct Case
    {
        const char* what;
        float t;
        int32_t selected;
        int32_t part;
    };
    const Case cases[] = {
        {"near the start", 0.1f, 0, PickHandleOut},
        {"the top, equally near both handles: the first", 0.5f, 0, PickHandleOut},
        {"near the end", 0.9f, 1, PickHandleIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The points are not loaded again for each row, because picking a Bezier segment changes
        // only the selection.
        const WSketchPoint& a = sketch.Points[0];
        const WSketchPoint& b = sketch.Points[1];
        MPoint3 on = CubicPoint(a.Position, a.HandleOut, b.HandleIn, b.Position, c.t);
        EXPECT_TRUE(PickAt(on.x, on.y));
        EXPECT_EQ(sketch.Selected, c.selected);
        EXPECT_EQ(sketch.SelectedPart, c.part);
    }
}

TEST_F(PickBezierTest, TheCursorJumpsOntoTheGrabbedHandle)
{
    // A view whose centre lies off the pixel grid, so the jump target shows
    // its truncation.
    SetView(1.0f, 201.5f);
    FakePlatform& platform = FakePlatform::Get();
    // Stands in for the window's place on the screen. The unequal offsets, 1000 and 500, would
    // reveal swapped axes.
    SetClientToScreen([](int& x, int& y) {
        x += 1000;
        y += 500;
        return true;
    });
    std::vector<bool> liveDuringWarp;
    // Records the flag at the very moment of the warp. It has to be false then, so that a mouse
    // move caused by the warp is not treated as one made by the user, and true again once PickAt
    // returns.
    platform.onSetCursorPos = [&](int, int) { liveDuringWarp.push_back(MouseMovesLive); };

    float jx = 0, jy = 0;
    EXPECT_TRUE(PickAt(20, 15, &jx, &jy));
    // The target handed back is in client pixels, cut down to whole numbers: 110.75 becomes 110,
    // where rounding would give 111.
    EXPECT_EQ(jx, 110.0f); // out-handle (10, 20) at pixel (110.75, 80.75)
    EXPECT_EQ(jy, 80.0f);
    // The screen position is built from the truncated client position: 110 + 1000 and 80 + 500.
    EXPECT_EQ(platform.cursorX, 1110);
    EXPECT_EQ(platform.cursorY, 580);
    EXPECT_EQ(liveDuringWarp, std::vector<bool>{false});
    EXPECT_TRUE(MouseMovesLive);

    // Where the platform cannot warp, the caller still gets the target.
    platform.cursorWarps = false;
    // 7 is a mark that no warp in this test would produce, so finding it afterwards proves that
    // the cursor was left alone.
    platform.cursorX = platform.cursorY = 7;
    jx = jy = 0;
    EXPECT_TRUE(PickAt(20, 15, &jx, &jy));
    EXPECT_EQ(jx, 110.0f);
    EXPECT_EQ(jy, 80.0f);
    EXPECT_EQ(platform.cursorX, 7);
    EXPECT_TRUE(MouseMovesLive);

    // Nor is the cursor moved when the position cannot be converted.
    platform.cursorWarps = true;
    SetClientToScreen([](int&, int&) { return false; });
    liveDuringWarp.clear();
    EXPECT_TRUE(PickAt(20, 15, &jx, &jy));
    EXPECT_TRUE(liveDuringWarp.empty());
    EXPECT_EQ(platform.cursorX, 7);
}

// -1 means that there is nothing to cut. Real results are squared distances and so never negative,
// which keeps the two apart. Two Moves have no segment between them, and lines of nearly zero
// length are passed over, since a position along them would need a division by their length.
TEST_F(PickTest, NearestSegmentWithoutSegments)
{
    WSegmentSplit split;
    EXPECT_EQ(sketch.NearestSegment(100, 100, split), -1.0f);
    Load({Pt(Move, 0, 0), Pt(Move, 5, 5)});
    EXPECT_EQ(sketch.NearestSegment(100, 100, split), -1.0f);
    Load({Pt(Move, 0, 0), Pt(Line, 0, 0), Pt(Line, 0, 0, 0.00001f)}); // no length
    EXPECT_EQ(sketch.NearestSegment(100, 100, split), -1.0f);
}

// The cut at x = 4 is 0.4 of the way along a 10-unit line. The outer handles shrink with their
// share of it: 3 * 0.4 = 1.2 for the previous one and 10 - 3 * 0.6 = 8.2 for the next. The new
// point's handles reach 0.3 of the way to each neighbour: 4 - 4 * 0.3 = 2.8 and 4 + 6 * 0.3 = 5.8.
TEST_F(PickTest, NearestSegmentOnAStraightSegment)
{
    Load({PtH(Move, {0, 0, 0}, {0, 0, 0}, {3, 0, 0}), PtH(Line, {10, 0, 0}, {7, 0, 0}, {13, 0, 0}),
          PtH(Line, {10, 30, 0}, {10, 20, 0}, {10, 30, 0})});
    WSegmentSplit split;
    MPoint2 m = Px(4, 0);
    EXPECT_FLOAT_EQ(sketch.NearestSegment(m.x, m.y, split), 0.0f);
    EXPECT_EQ(split.Index, 1);
    EXPECT_POINT3(split.Position, 4, 0, 0);
    EXPECT_POINT3(split.HandleIn, 2.8f, 0, 0);  // 0.3 of the way to the previous point
    EXPECT_POINT3(split.HandleOut, 5.8f, 0, 0); // 0.3 of the way to the next
    EXPECT_POINT3(split.PreviousHandleOut, 1.2f, 0, 0);
    EXPECT_POINT3(split.NextHandleIn, 8.2f, 0, 0);

    m = Px(12, 20); // 2 pixels from the second segment, 20 from the first
    // The result is the square of the distance: 2 pixels give 4.
    EXPECT_FLOAT_EQ(sketch.NearestSegment(m.x, m.y, split), 4.0f);
    EXPECT_EQ(split.Index, 2);
    EXPECT_NEAR(split.Position.y, 20.0f, 0.1f);
    // Both ends have x = 10, and a shared coordinate is passed on unchanged, so this can be exact
    // while y needs a tolerance.
    EXPECT_EQ(split.Position.x, 10.0f);
}

TEST_F(PickTest, NearestSegmentOnABezierSegment)
{
    Load({PtH(Move, {0, 0, 0}, {0, 0, 0}, {10, 20, 0}), PtH(Curve, {40, 0, 0}, {30, 20, 0}, {40, 0, 0})});
    WSegmentSplit split;
    MPoint2 m = Px(20, 16); // a pixel above the top
    EXPECT_NEAR(sketch.NearestSegment(m.x, m.y, split), 1.0f, 0.05f);
    EXPECT_EQ(split.Index, 1);
    EXPECT_NEAR(split.Position.x, 20.0f, 0.5f);
    EXPECT_NEAR(split.Position.y, 15.0f, 0.05f);
    // Halfway along: both neighbours' handles about halved, the new point's
    // handles level and about equally long.
    EXPECT_NEAR(split.PreviousHandleOut.x, 5.0f, 0.2f);
    EXPECT_NEAR(split.PreviousHandleOut.y, 10.0f, 0.4f);
    EXPECT_NEAR(split.NextHandleIn.x, 35.0f, 0.2f);
    EXPECT_NEAR(split.NextHandleIn.y, 10.0f, 0.4f);
    EXPECT_LT(split.HandleIn.x, split.Position.x);
    EXPECT_GT(split.HandleOut.x, split.Position.x);
    EXPECT_NEAR(split.HandleIn.y, split.Position.y, 0.1f);
    EXPECT_NEAR(split.HandleOut.y, split.Position.y, 0.1f);
    EXPECT_NEAR(Length3(split.HandleIn - split.Position), Length3(split.HandleOut - split.Position), 0.3f);
}

// The share of the curve before the cut is the walked chord length divided by a coarser estimate
// of the whole, so at the end of a tight curve it can exceed 1. Unless it is held at 1, the
// remaining share turns negative and NextHandleIn ends up on the far side of its point.
TEST_F(PickTest, NearestSegmentAtTheEndOfATightBezierNeverFlipsHandles)
{
    // A tight loop: the fine chords add up to clearly more than the
    // four-chord estimate.
    const MPoint3 c0{0, 0, 0}, c1{0, 40, 0}, c2{40, 40, 0}, c3{40, 0, 0};
    Load({PtH(Move, c0, c0, c1), PtH(Curve, c3, c2, c3)});
    const float estimate = CubicLengthEstimate(c0, c1, c2, c3);
    float fine = 0.0f;
    std::vector<MPoint3> samples = Samples(sketch, 1);
    for (size_t k = 1; k < samples.size(); ++k)
        fine += Length3(samples[k] - samples[k - 1]);
    // Makes sure that the curve really produces the overshoot; without it the checks below would
    // pass even if the share were not limited.
    ASSERT_GT(fine, estimate * 1.001f);

    WSegmentSplit split;
    MPoint2 m = Px(40, 0);
    EXPECT_FLOAT_EQ(sketch.NearestSegment(m.x, m.y, split), 0.0f);
    EXPECT_POINT3(split.Position, 40, 0, 0);
    // At the very end: the previous handle whole, the next one shrunk to its
    // point, and never past it.
    EXPECT_POINT3(split.PreviousHandleOut, 0, 40, 0);
    EXPECT_POINT3(split.NextHandleIn, 40, 0, 0);
    EXPECT_POINT3(split.HandleOut, 40, 0, 0);
    // With the share held at 1, the in-handle gets 0.3 of the estimated length, not of the longer
    // sum of fine chords.
    EXPECT_NEAR(Length3(split.HandleIn - split.Position), estimate * 0.3f, 1e-3f);
}

// The nearest segment as the rules first had it: every segment sampled by its
// length in world units, however few pixels it covers, none left out.
float NearestSegmentSampledInFull(const WSketch& sketch, float x, float y, WSegmentSplit& split)
{
    float result = -1.0f;
    const MMatrix& view = View->Transform;
    const MPoint2 mouse{x, y};
    // Measures in pixels, after both chord ends are projected, so that a chord running into the
    // depth counts as near when it looks near.
    auto chordDistance = [&](const MPoint3& s, const MPoint3& c) {
        MPoint2 nearest;
        ClosestPointOnSegment2(nearest, ToViewPixels(view, s), ToViewPixels(view, c), mouse);
        const MPoint2 d = nearest - mouse;
        return d.x * d.x + d.y * d.y;
    };
    // Gives an offset a new length and keeps its direction. A zero offset has no direction and is
    // returned as it is, which avoids a division by zero.
    auto scaledTo = [](const MPoint3& offset, float length) {
        const float l = Length3(offset);
        return l > 0.0f && l != length ? offset * (length / l) : offset;
    };
    MPoint3 last = sketch.Points[0].Position;
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        const WSketchPoint& p = sketch.Points[i];
        if (p.Kind == Move || i == 0) {
            // A Move starts a new curve, so nothing is measured between it and the point before.
            last = p.Position;
            continue;
        }
        const WSketchPoint& before = sketch.Points[i - 1];
        if (p.Kind == Line) {
            const float length = Length3(p.Position - last);
            if (!IsNearZero(length)) {
                const float d = chordDistance(last, p.Position);
                // The strict comparison keeps the earlier segment on a tie, and a negative result
                // means that nothing has been found yet.
                if (result < 0.0f || d < result) {
                    result = d;
                    // The distance is judged on the screen, but the cut is placed in space, so it
                    // is worked out separately from d.
                    const MPoint3 xp = ScreenToSegmentPoint(last, p.Position, mouse);
                    const float u = Length3(xp - last) / length;
                    split.Index = i;
                    split.Position = xp;
                    split.PreviousHandleOut = last + (before.HandleOut - last) * u;
                    split.NextHandleIn = p.Position + (p.HandleIn - p.Position) * (1.0f - u);
                    split.HandleIn = xp + (last - xp) * 0.3f;
                    split.HandleOut = xp + (p.Position - xp) * 0.3f;
                }
            }
            last = p.Position;
            continue;
        }
        if (p.Kind != Curve)
            continue;
        const MPoint3 c0 = last, c1 = before.HandleOut, c2 = p.HandleIn, c3 = p.Position;
        const float length = CubicLengthEstimate(c0, c1, c2, c3);
        if (!IsNearZero(length)) {
            const int32_t n = CubicSampleCount(length);
            MPoint3 s = c0;
            float walked = 0.0f;
            for (int32_t k = 1; k <= n; ++k) {
                const MPoint3 c = CubicPoint(c0, c1, c2, c3, float(k) / float(n));
                const float d = chordDistance(s, c);
                if (result < 0.0f || d < result) {
                    result = d;
                    const MPoint3 xp = ScreenToSegmentPoint(s, c, mouse);
                    // The share of the curve up to the cut: with 30 units walked, a cut 5 units
                    // into this chord and an estimate of 100, it is 0.35. The clamp is needed
                    // because the chords can add up to more than the estimate.
                    const float f = std::clamp((Length3(xp - s) + walked) / length, 0.0f, 1.0f);
                    split.Index = i;
                    split.Position = xp;
                    split.PreviousHandleOut = c0 + (c1 - c0) * f;
                    // The current chord serves as the tangent, and its two ends give the
                    // directions of the new handles. If the cut falls exactly on a sample, one
                    // offset is zero and that handle collapses onto the point.
                    split.HandleIn = xp + scaledTo(s - xp, f * length * 0.3f);
                    split.HandleOut = xp + scaledTo(c - xp, (1.0f - f) * length * 0.3f);
                    split.NextHandleIn = c3 + (c2 - c3) * (1.0f - f);
                }
                // Added only after the chord has been examined, so that walked holds the length up
                // to the chord's start when the share is computed.
                walked += Length3(c - s);
                s = c;
            }
        }
        last = p.Position;
    }
    return result;
}

// Compares the raw bytes, which is stricter than ==: 0.0 and -0.0 count as different. sizeof
// applied to a reference gives the size of the MPoint3 it refers to.
bool SameBits(const MPoint3& a, const MPoint3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Holds NearestSegment against the slow reference at zooms from 0.001 to 300 units a pixel.
// Distances must agree in each case; the cut itself is compared bit for bit, within a pixel, or by
// its distance from the mouse alone where two curves tie or the mouse is far off.
TEST_F(PickTest, NearestSegmentAnswersAsTheFullSamplingWithinAPixel)
{
    // Long curves (a thousand samples each in world units), lines between
    // them, a curve bending away in depth, and two arcs mirrored about y = 0
    // (a near tie along the x axis).
    const MPoint3 a0{-300, -150, 0}, a1{-300, 150, 0}, a2{300, 150, 0}, a3{300, -150, 0};
    const std::vector<WSketchPoint> longCurves = {
        PtH(Move, a0, a0, a1), PtH(Curve, a3, a2, {320, -180, 0}),
        PtH(Curve, {500, -400, 0}, {420, -200, 0}, {500, -400, 0}), PtH(Line, {-200, -400, 0}, {0, 0, 0}, {0, 0, 0}),
        PtH(Curve, {-250, 100, 400}, {-600, -300, 200}, {-250, 100, 400}),
    };
    const std::vector<WSketchPoint> mirroredArcs = {
        PtH(Move, {-200, 20, 0}, {0, 0, 0}, {-100, 120, 0}), PtH(Curve, {200, 20, 0}, {100, 120, 0}, {0, 0, 0}),
        PtH(Move, {-200, -20, 0}, {0, 0, 0}, {-100, -120, 0}), PtH(Curve, {200, -20, 0}, {100, -120, 0}, {0, 0, 0}),
    };
    // Many small curves on a spiral, some far from the rest.
    std::vector<WSketchPoint> spiral = {PtH(Move, {0, 0, 0}, {0, 0, 0}, {2, 1, 0})};
    // The radius grows with the square of the angle, from about 0.07 units at k = 1 to 10800 at k
    // = 400, so tiny and huge segments share one sketch. Each ninth point is a Line, and k % 7
    // spreads the points over a few depths.
    for (int k = 1; k <= 400; ++k) {
        const float t = float(k) * 0.15f, r = 3.0f * t * t;
        const MPoint3 q{r * std::cos(t), r * std::sin(t), float(k % 7)};
        const MPoint3 tangent{-std::sin(t) * r * 0.05f, std::cos(t) * r * 0.05f, 0.0f};
        spiral.push_back(PtH(k % 9 == 0 ? Line : Curve, q, q - tangent, q + tangent));
    }

    struct Case
    {
        const char* what;
        const std::vector<WSketchPoint>* points;
        float zoom;
        MPoint3 turn;
        std::vector<MPoint2> mice; // view pixels
        bool tie;
        // Zoomed in so far that a pixel tells more apart than the world-unit
        // samples of every curve: the full sampling's answer, bit for bit.
        bool exact = false;
    };
    const std::vector<MPoint2> around = {{100, 100}, {37.5f, 150.25f}, {180, 20}, {-400, 900}, {101.3f, 99.7f}};
    const Case cases[] = {
        {"long curves, zoomed in all the way", &longCurves, 0.001f, {0, 0, 0}, around, false, true},
        {"long curves, zoomed in", &longCurves, 0.05f, {0, 0, 0}, around, false},
        {"long curves, 1 unit a pixel", &longCurves, 1.0f, {0, 0, 0}, around, false},
        {"long curves, zoomed out", &longCurves, 8.0f, {0, 0, 0}, around, false},
        {"long curves, far out", &longCurves, 300.0f, {0, 0, 0}, around, false},
        {"long curves turned, depth in view", &longCurves, 2.0f, {0.6f, 1.1f, 0.2f}, around, false},
        {"spiral, zoomed in", &spiral, 0.02f, {0, 0, 0}, around, false},
        {"spiral", &spiral, 1.5f, {0, 0, 0}, around, false},
        {"spiral turned, far out", &spiral, 40.0f, {1.2f, 0.3f, 0}, around, false},
        // On the mirror line the two arcs are as near as each other: either
        // may win, at the same distance.
        {"mirrored arcs, the tie", &mirroredArcs, 1.0f, {0, 0, 0}, {{100, 100}, {160, 100}, {40.25f, 100}}, true},
        {"mirrored arcs zoomed in, the tie", &mirroredArcs, 0.001f, {0, 0, 0}, {{100, 100}, {100, 100.5f}}, true, true},
        {"mirrored arcs, off the tie", &mirroredArcs, 1.0f, {0, 0, 0}, {{100, 40}, {100, 165}, {250, 60}}, false},
        {"mirrored arcs far out, the tie", &mirroredArcs, 50.0f, {0, 0, 0}, {{100, 100}, {100.3f, 100}}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.points->size())));
        sketch.PointCount = 0;
        for (const WSketchPoint& p : *c.points)
            sketch.Points[sketch.PointCount++] = p;
        MMatrix turn;
        turn.Rotation(c.turn);
        // Set in each row, including those without a turn, or the rotation of a turned row would
        // carry over to the next.
        camera.SetRotation(turn);
        SetView(c.zoom);
        const float pixelsPerUnit = 1.0f / c.zoom;
        // Besides the case's own, mice a pixel and a half off a few curves.
        std::vector<MPoint2> mice = c.mice;
        // Takes about six segments however long the sketch is: the 401 points of the spiral give a
        // step of 66, hence the indices 1, 67 and so on up to 397. max keeps the step at 1 or
        // more, since 5 / 6 is 0 and the loop would never end.
        for (int32_t i = 1; i < sketch.PointCount; i += std::max(1, sketch.PointCount / 6)) {
            const WSketchPoint &a = sketch.Points[i - 1], &b = sketch.Points[i];
            if (b.Kind == Curve)
                mice.push_back(ToViewPixels(camera.Transform,
                                            CubicPoint(a.Position, a.HandleOut, b.HandleIn, b.Position, 0.37f)) +
                               MPoint2{1.1f, -0.9f});
        }
        for (const MPoint2& m : mice) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(m.x) + ", " + std::to_string(m.y));
            WSegmentSplit fast, full;
            const float d = sketch.NearestSegment(m.x, m.y, fast);
            const float expected = NearestSegmentSampledInFull(sketch, m.x, m.y, full);
            // Guards the square roots below: the -1 for no segment would turn into NaN.
            ASSERT_GE(expected, 0.0f);
            EXPECT_NEAR(std::sqrt(d), std::sqrt(expected), 0.25f) << "the same distance within a pixel";
            if (c.exact) {
                EXPECT_EQ(d, expected);
                EXPECT_EQ(fast.Index, full.Index);
                EXPECT_TRUE(SameBits(fast.Position, full.Position));
                EXPECT_TRUE(SameBits(fast.HandleIn, full.HandleIn));
                EXPECT_TRUE(SameBits(fast.HandleOut, full.HandleOut));
                EXPECT_TRUE(SameBits(fast.PreviousHandleOut, full.PreviousHandleOut));
                EXPECT_TRUE(SameBits(fast.NextHandleIn, full.NextHandleIn));
                // Comes before the look at tie, so a row that is both exact and a tie must also
                // agree on which of the two arcs wins.
                continue;
            }
            // Where Insert point would put a point (farther off it puts none,
            // and the nearest point of a far curve slides along it with the
            // least change).
            if (expected > 4.0f * float(settings.PenSize))
                continue;
            // Holds even for a tie, where the two cuts may lie on different arcs but have to be
            // equally far from the mouse on the screen.
            const float reach = Length2(ToViewPixels(camera.Transform, full.Position) - m);
            EXPECT_NEAR(Length2(ToViewPixels(camera.Transform, fast.Position) - m), reach, 1.0f);
            if (c.tie)
                continue;
            EXPECT_EQ(fast.Index, full.Index);
            // Within a pixel on screen, and within a pixel's worth in depth.
            auto pixelsApart = [&](const MPoint3& p, const MPoint3& q) { return Length3(p - q) * pixelsPerUnit; };
            // World distances times pixels per unit, so the allowance follows the zoom: 8 units at
            // zoom 8, but only 0.05 at zoom 0.05.
            EXPECT_LE(pixelsApart(fast.Position, full.Position), 1.0f);
            EXPECT_LE(pixelsApart(fast.HandleIn, full.HandleIn), 1.0f);
            EXPECT_LE(pixelsApart(fast.HandleOut, full.HandleOut), 1.0f);
            EXPECT_LE(pixelsApart(fast.PreviousHandleOut, full.PreviousHandleOut), 1.0f);
            EXPECT_LE(pixelsApart(fast.NextHandleIn, full.NextHandleIn), 1.0f);
        }
    }
}

} // namespace
