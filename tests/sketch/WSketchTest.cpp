/*
 * Checks WSketch as a data structure: finding curves and their closing twins, writing and
 * appending points, joining curves, computing frames, bounds and lengths, and recording undo
 * steps. Points lie in one array in which a Move point begins a curve; PointCount says how many
 * are in use, while the array itself may be longer. Editing methods report through the undo
 * levels, the Modified flag and the refreshes text, so the tests read or reset these around a
 * call. Some tests copy points straight into the array to avoid going through the editing code,
 * and must then reserve capacity and set PointCount themselves.
 */
#include "tests/sketch/SketchFixture.h"

#include "common/MGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Points closer than this count as coinciding. As a power of two it is exact in a float, so the
// cases that lie exactly this far apart really test the limit and not a rounded neighbour.
constexpr float Tol = 0.00006103515625f; // 2^-14

// The global pointer keeps the first sketch through both the construction and the destruction of a
// second one.
TEST_F(SketchTest, SecondSketchIsRefusedAndTheFirstStays)
{
    EXPECT_EQ(Sketch, &sketch);
    {
        // The inner scope ends this object before the last check, so its destructor is tested too.
        WSketch second;
        EXPECT_EQ(Sketch, &sketch);
        // Stops the test unless there is exactly one message, since the next lines index into the
        // list.
        ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
        EXPECT_EQ(FakePlatform::Get().messages[0].text, u"There can only be 1 WSketch object");
        EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Error);
    }
    EXPECT_EQ(Sketch, &sketch); // the refused one's end leaves the first published
}

// The empty sketch is itself a snapshot, so the history starts at level 1 and not 0.
TEST_F(SketchTest, StartLeavesOneSnapshotOfTheEmptySketch)
{
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(history.Current, 1);
    EXPECT_EQ(sketch.Selected, -1);
    EXPECT_EQ(sketch.Modified, 0);
}

// A curve runs from a Move point up to the point before the next Move, or to the last point. A
// Move point is its own start, so CurveStart(3) is 3, and an index outside the points gives -1
// from CurveEnd.
TEST_F(SketchTest, CurveSearches)
{
    Load({Pt(Move, 0, 0), Pt(Line, 1, 0), Pt(Line, 2, 0), Pt(Move, 5, 5), Pt(Curve, 6, 6)});
    EXPECT_EQ(sketch.CurveStart(2), 0);
    EXPECT_EQ(sketch.CurveStart(3), 3);
    EXPECT_EQ(sketch.CurveStart(4), 3);
    EXPECT_EQ(sketch.CurveEnd(0), 2);
    EXPECT_EQ(sketch.CurveEnd(3), 4);
    EXPECT_EQ(sketch.CurveEnd(5), -1);
    EXPECT_EQ(sketch.CurveEnd(-1), -1);
}

// The twin of a curve's first point is its last, and the reverse, when both coincide. In the first
// row points 0 and 1 share a spot but belong to different curves, so they are no twins. In "second
// curve" the result 2 is an index into the whole sketch, not into the curve.
TEST_F(SketchTest, ClosingTwinCases)
{
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t index;
        int32_t twin;
    };
    // The limit itself is excluded: 0.99 of Tol still closes the curve, while exactly Tol leaves
    // it open, seen from either end.
    const Case cases[] = {
        {"one-point curve", {Pt(Move, 0, 0), Pt(Move, 0, 0), Pt(Line, 1, 0)}, 0, -1},
        {"Move at the end", {Pt(Move, 0, 0), Pt(Line, 1, 0), Pt(Move, 0, 0)}, 2, -1},
        {"coinciding ends, first", {Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, 0)}, 0, 2},
        {"coinciding ends, last", {Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, 0)}, 2, 0},
        {"middle point", {Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, 0)}, 1, -1},
        {"two-point closed curve", {Pt(Move, 3, 3), Pt(Line, 3, 3)}, 0, 1},
        {"below 2^-14 coincides", {Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, Tol * 0.99f)}, 0, 2},
        {"2^-14 apart does not", {Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, Tol)}, 0, -1},
        {"2^-14 apart, from the end", {Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, 0, Tol)}, 2, -1},
        {"second curve", {Pt(Move, 9, 9), Pt(Line, 1, 0), Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Line, 0, 0)}, 4, 2},
        {"outside", {Pt(Move, 0, 0), Pt(Line, 0, 0)}, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sketch.PointCount = 0;
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.points.size())));
        for (const WSketchPoint& p : c.points)
            sketch.Points[sketch.PointCount++] = p;
        EXPECT_EQ(sketch.ClosingTwin(c.index), c.twin);
    }
}

// The first point of the sketch is forced to Move, and a Move written to the last point becomes a
// Line, because no curve can start there. A Curve at the end is kept.
TEST_F(SketchTest, SetPointForcesKindsAtTheEnds)
{
    Load({Pt(Move, 0, 0), Pt(Line, 1, 0), Pt(Line, 2, 0)});
    struct Case
    {
        int32_t index;
        PointKind written;
        PointKind stored;
    };
    const Case cases[] = {
        {0, Move, Move}, {0, Curve, Move}, {0, Line, Move}, {2, Move, Line}, {2, Curve, Curve}, {1, Curve, Curve},
    };
    for (const Case& c : cases) {
        WSketchPoint p = sketch.Points[c.index];
        p.Kind = c.written;
        sketch.SetPoint(c.index, p);
        EXPECT_EQ(sketch.Points[c.index].Kind, c.stored) << "index " << c.index << " kind " << int(c.written);
        // SetPoint takes its argument by reference and corrects it, so a caller that goes on using
        // the point holds what was stored.
        EXPECT_EQ(p.Kind, c.stored); // the caller's point is changed too
    }
    WSketchPoint p = Pt(Line, 7, 7);
    // Indices just past the end and below 0 must be ignored, not clamped to the nearest point.
    sketch.SetPoint(3, p); // outside: nothing
    sketch.SetPoint(-1, p);
    EXPECT_EQ(sketch.PointCount, 3);
    EXPECT_EQ(sketch.Points[2].Position.x, 2.0f);
}

// Points 0 and 3 are twins. Writing one moves both, which keeps the curve closed at its new place
// (1, 2, 3), but each keeps its own kind: Move at the start, Curve at the end.
TEST_F(SketchTest, SetPointOnATwinCopiesEverythingButKind)
{
    Load({Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Line, 10, 10), Pt(Curve, 0, 0)});
    WSketchPoint p = Pt(Move, 1, 2, 3);
    p.HandleIn = {4, 5, 6};
    p.HandleOut = {7, 8, 9};
    p.Roll = {0, 1, 0};
    // Switched off here, so that the handles, which do not lie opposite each other, are stored as
    // written.
    p.Align = 0;
    sketch.SetPoint(0, p);
    const WSketchPoint& last = sketch.Points[3];
    EXPECT_EQ(last.Kind, Curve);
    EXPECT_TRUE(last.Position == p.Position);
    EXPECT_TRUE(last.HandleIn == p.HandleIn);
    EXPECT_TRUE(last.HandleOut == p.HandleOut);
    EXPECT_TRUE(last.Roll == p.Roll);
    EXPECT_EQ(last.Align, 0);
    EXPECT_EQ(sketch.Points[0].Kind, Move);
}

// Opening turns the order round so that the chosen point comes first, and stores the shared end
// once. The square's five points opened at index 2 become (10, 10), (0, 10), (0, 0), (10, 0).
// Opened at its closing point a curve needs no turning: that point is dropped and the curve behind
// it moves down by one.
TEST_F(SketchTest, PointOfAClosedCurveBecomingMoveOpensIt)
{
    // Wherever the loop is opened, one open curve results that starts at the
    // point, with the merged ends inside it; nothing of the loop is left over.
    const std::vector<WSketchPoint> square = {Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Line, 10, 10), Pt(Line, 0, 10),
                                              Pt(Line, 0, 0)};
    std::vector<WSketchPoint> followed = {Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Line, 10, 10), Pt(Line, 0, 0),
                                          Pt(Move, 50, 50), Pt(Line, 60, 60)};
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t index;
        std::string kinds;
        std::vector<MPoint3> positions;
    };
    const Case cases[] = {
        {"third point", square, 2, "MLLL", {{10, 10, 0}, {0, 10, 0}, {0, 0, 0}, {10, 0, 0}}},
        {"second point", square, 1, "MLLL", {{10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}},
        {"last but one point", square, 3, "MLLL", {{0, 10, 0}, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}}},
        {"closing point before another curve", followed, 3, "MLLML",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {50, 50, 0}, {60, 60, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sketch.PointCount = 0;
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.points.size())));
        for (const WSketchPoint& p : c.points)
            sketch.Points[sketch.PointCount++] = p;
        sketch.Selected = c.index;
        // Turning and dropping points must together make a single undo step.
        const int32_t levels = history.UndoLevels;
        WSketchPoint p = sketch.Points[c.index];
        p.Kind = Move;
        sketch.SetPoint(c.index, p);
        EXPECT_EQ(Kinds(), c.kinds);
        // Stops on a wrong count, so that the loop below compares live points only.
        ASSERT_EQ(size_t(sketch.PointCount), c.positions.size());
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_POINT3(sketch.Points[int32_t(i)].Position, c.positions[i].x, c.positions[i].y, c.positions[i].z);
        // The indices have shifted, so the old selection would name a different point; it is
        // cleared.
        EXPECT_EQ(sketch.Selected, -1);
        EXPECT_EQ(history.UndoLevels, levels + 1);
    }
}

// The step from Align 0 to 1 triggers the turn, not the value 1 as such. The in-handle keeps its
// length of 3 and goes opposite the out-handle, which runs along +x: 10 - 3 = 7.
TEST_F(SketchTest, SwitchingAlignOnTurnsTheInHandleOpposite)
{
    WSketchPoint corner = Pt(Line, 10, 0);
    corner.Align = 0;
    corner.HandleIn = {10, 3, 0};   // length 3
    corner.HandleOut = {14, 0, 0};  // along +x
    Load({Pt(Move, 0, 0), corner, Pt(Line, 20, 0)});

    WSketchPoint p = sketch.Points[1];
    p.Align = 1;
    sketch.SetPoint(1, p);
    EXPECT_POINT3(sketch.Points[1].HandleIn, 7, 0, 0);
    EXPECT_POINT3(sketch.Points[1].HandleOut, 14, 0, 0);

    // Off again moves nothing; on while already on moves nothing either.
    p = sketch.Points[1];
    p.HandleIn = {10, -2, 0};
    p.Align = 0;
    sketch.SetPoint(1, p);
    EXPECT_POINT3(sketch.Points[1].HandleIn, 10, -2, 0);
    p.Align = 1;
    sketch.SetPoint(1, p);
    // Read back with Align already stored as 1, so the next write is no switch and its in-handle
    // stays at (10, 5).
    p = sketch.Points[1];
    p.HandleIn = {10, 5, 0};
    sketch.SetPoint(1, p);
    EXPECT_POINT3(sketch.Points[1].HandleIn, 10, 5, 0);
}

// Mode 1 turns the in-handle opposite the out-handle, mode 2 the reverse, and each keeps the
// length of the handle it turns. Mode 0 moves both onto the direction from out to in, each at half
// the distance between them: ((0, 2) - (3, 0)) / 2 = (-1.5, 1) for the in-handle and its negative
// for the out-handle.
TEST(WSketchPointTest, AlignHandles)
{
    WSketchPoint p = Pt(Line, 0, 0);
    p.Align = 0;
    p.HandleIn = {0, 2, 0};
    p.HandleOut = {3, 0, 0};
    WSketchPoint in = p, out = p, both = p, onPoint = p;
    in.AlignHandles(1);
    EXPECT_POINT3(in.HandleIn, -2, 0, 0);
    EXPECT_EQ(in.Align, 1);
    out.AlignHandles(2);
    EXPECT_POINT3(out.HandleOut, 0, -3, 0);
    both.AlignHandles(0);
    EXPECT_POINT3(both.HandleIn, -1.5f, 1, 0);
    EXPECT_POINT3(both.HandleOut, 1.5f, -1, 0);
    onPoint.HandleOut = onPoint.Position; // the other handle lies on the point: H stays
    onPoint.AlignHandles(1);
    EXPECT_POINT3(onPoint.HandleIn, 0, 2, 0);
    // Align is switched on even when there is no direction to turn the handle to.
    EXPECT_EQ(onPoint.Align, 1);
}

// The rows of the matrix hold side, up and forward. Up is forward cross side, here (1, 0, 0) x (0,
// 0, -1) = (0, 1, 0), so reversing the roll turns up over as well.
TEST(WSketchPointTest, FrameOfAPoint)
{
    WSketchPoint p = Pt(Line, 0, 0);
    p.HandleIn = {-10, 0, 0};
    p.HandleOut = {10, 0, 0};
    p.Roll = {0, 0, -1};
    MMatrix f = p.GetFrame(false, false);
    EXPECT_POINT3((MPoint3{f.m[0], f.m[1], f.m[2]}), 0, 0, -1); // side
    EXPECT_POINT3((MPoint3{f.m[4], f.m[5], f.m[6]}), 0, 1, 0);  // up
    EXPECT_POINT3((MPoint3{f.m[8], f.m[9], f.m[10]}), 1, 0, 0); // forward

    p.Position = {5, 6, 7};
    // The in-handle now lies on the point, so the out-handle alone gives the direction, +z. Roll
    // runs along the same axis, which is why just the forward row and the position are checked: 2
    // units along local z lead from z = 7 to 9.
    p.HandleIn = {5, 6, 7};
    p.HandleOut = {5, 6, 8};
    f = p.GetFrame(false, false);
    EXPECT_POINT3(f.Transform({0, 0, 2}), 5, 6, 9); // local z runs along the path
    EXPECT_FLOAT_EQ(f.m[15], 1.0f);
}

// Without a usable roll, the side is a world axis along which the tangent is exactly 0. For (1, 0,
// 0) both y and z qualify and z wins. With no zero coordinate the side is (-T.y, T.x, 0) made unit
// length, so (1, 1, 1) gives (-0.707, 0.707, 0).
TEST(WSketchPointTest, DefaultSideAxisWhenRollIsNotSet)
{
    struct Case
    {
        MPoint3 tangent;
        MPoint3 side;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 0, 1}}, // z exactly 0
        {{1, 1, 0}, {0, 0, 1}},
        {{1, 0, 1}, {0, 1, 0}}, // y exactly 0
        {{0, 1, 1}, {1, 0, 0}}, // x exactly 0
        {{1, 1, 1}, {-0.70710678f, 0.70710678f, 0}}, // (-T.y, T.x, 0)
    };
    for (const Case& c : cases) {
        WSketchPoint p = Pt(Line, 0, 0);
        // Handles placed evenly on both sides of the point make the path run along the tangent of
        // the row.
        p.HandleIn = p.Position - c.tangent;
        p.HandleOut = p.Position + c.tangent;
        // Not exactly zero, so a plain comparison with 0 would take this for a real roll along y.
        p.Roll = {0, Tol * 0.5f, 0}; // near zero counts as not set
        MMatrix f = p.GetFrame(false, false);
        SCOPED_TRACE(testing::Message() << c.tangent.x << "," << c.tangent.y << "," << c.tangent.z);
        EXPECT_NEAR(f.m[0], c.side.x, 1e-6f);
        EXPECT_NEAR(f.m[1], c.side.y, 1e-6f);
        EXPECT_NEAR(f.m[2], c.side.z, 1e-6f);
    }
}

// With the last argument true, the height is taken out of the forward direction: (10, 10, 0)
// becomes (1, 0, 0). Up then follows as (1, 0, 0) x (0, 0, 1) = (0, -1, 0). With false, forward
// keeps its climb of sin 45 degrees.
TEST(WSketchPointTest, LevelFrameRemovesThePitch)
{
    WSketchPoint p = Pt(Line, 0, 0);
    p.HandleOut = {10, 10, 0}; // climbing at 45 degrees
    p.HandleIn = {-10, -10, 0};
    p.Roll = {0, 0, 1};
    MMatrix level = p.GetFrame(true, true);
    EXPECT_POINT3((MPoint3{level.m[8], level.m[9], level.m[10]}), 1, 0, 0); // forward is flat
    EXPECT_POINT3((MPoint3{level.m[4], level.m[5], level.m[6]}), 0, -1, 0) ;
    MMatrix pitched = p.GetFrame(true, false);
    EXPECT_NEAR(pitched.m[9], 0.70710678f, 1e-6f);
}

TEST_F(SketchTest, BoundsOfLinesAndOfABulgingBezier)
{
    // Without points the box is zeroed, not left at extreme starting values.
    EXPECT_EQ(sketch.GetBounds().MaxX, 0.0f);
    Load({Pt(Move, -1, 2, 3), Pt(Line, 4, -5, 6)});
    BoundingBox b = sketch.GetBounds();
    EXPECT_EQ(b.MinX, -1.0f);
    EXPECT_EQ(b.MaxX, 4.0f);
    EXPECT_EQ(b.MinY, -5.0f);
    EXPECT_EQ(b.MaxY, 2.0f);
    EXPECT_EQ(b.MinZ, 3.0f);
    EXPECT_EQ(b.MaxZ, 6.0f);

    // Handles at y = 40 pull the curve up to y = 30 (3/4 of the way), not to 40.
    WSketchPoint a = Pt(Move, 0, 0);
    a.HandleOut = {0, 40, 0};
    WSketchPoint c = Pt(Curve, 100, 0);
    c.HandleIn = {100, 40, 0};
    Load({a, c});
    b = sketch.GetBounds();
    EXPECT_NEAR(b.MaxY, 30.0f, 0.01f);
    EXPECT_EQ(b.MinY, 0.0f);
    // The end points are on the curve, so the box reaches them exactly, while the top is only as
    // close as the nearest sample.
    EXPECT_EQ(b.MaxX, 100.0f);
}

// The box as sampling every segment in full gives it.
BoundingBox FullySampledBounds(const WSketch& sketch)
{
    BoundingBox box;
    if (sketch.PointCount <= 0)
        return box;
    // The argument order of min and max matters for the bitwise comparison. When the values are
    // equal, as 0 and -0 are, or when p is NaN, the comparison fails and the box keeps its old
    // value. A NaN taken from the first point therefore stays as well.
    auto extend = [&box](const MPoint3& p) {
        box.MinX = std::min(box.MinX, p.x);
        box.MaxX = std::max(box.MaxX, p.x);
        box.MinY = std::min(box.MinY, p.y);
        box.MaxY = std::max(box.MaxY, p.y);
        box.MinZ = std::min(box.MinZ, p.z);
        box.MaxZ = std::max(box.MaxZ, p.z);
    };
    const MPoint3& first = sketch.Points[0].Position;
    // Seeds the box from point 0 whatever its kind, so even an unknown kind there counts.
    box = {first.x, first.x, first.y, first.y, first.z, first.z};
    for (int32_t k = 0; k < sketch.PointCount; ++k) {
        const WSketchPoint& p = sketch.Points[k];
        // A Curve at index 0 has no point before it to start a segment, so its position alone is
        // taken. Points of unknown kinds match neither branch and add nothing.
        if (p.Kind == Move || p.Kind == Line || (p.Kind == Curve && k == 0)) {
            extend(p.Position);
        } else if (p.Kind == Curve) {
            const WSketchPoint& q = sketch.Points[k - 1];
            int32_t n = CubicSampleCount(CubicLengthEstimate(q.Position, q.HandleOut, p.HandleIn, p.Position));
            // Starts at 1 because the start of the segment is the previous point, which has had
            // its own turn in the loop.
            for (int32_t s = 1; s <= n; ++s)
                extend(CubicPoint(q.Position, q.HandleOut, p.HandleIn, p.Position, float(s) / float(n)));
        }
    }
    return box;
}

TEST_F(SketchTest, BoundsAreThoseOfSamplingEverySegment)
{
    // Sketches where most segments lie inside the box and some touch or
    // cross it: collinear handles on the box's edges, curves flat in one
    // coordinate, flat drawings in z = 0, zeros of both signs, tiny and huge
    // values, NaNs and points of unknown kinds. The box must match bit for bit.
    uint32_t seed = 3;
    auto next = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps on overflow, which is defined behaviour, and the result is
        // taken from the upper half of the state.
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % n;
    };
    auto value = [&next](int style) -> float {
        switch (style) {
        case 0:
            return float(int(next(201)) - 100);
        case 1:
            return float(int(next(3)) - 1) * 100.0f; // on the edges of the box or its middle
        case 2:
            return next(2) ? 0.0f : -0.0f;
        case 3:
            // The exponent runs from -140 to -121, which puts values on both sides of the smallest
            // normal float, 2^-126.
            return std::ldexp(float(int(next(2001)) - 1000), -140 + int(next(20)));
        case 4:
            // Up to 1e38, which still fits a float although its square overflows to infinity.
            return float(int(next(2001)) - 1000) * 1e35f;
        default:
            // About one value in 50 is NaN; the others lie between -100 and 100 in steps of 0.01.
            return next(50) ? float(int(next(20001)) - 10000) * 0.01f : NAN;
        }
    };
    for (int round = 0; round < 400; ++round) {
        // Styles repeat every 6 rounds and the flat drawings every 5, so within 30 rounds each
        // style meets each of the flat and non-flat settings.
        const int style = round % 6;
        std::vector<WSketchPoint> points;
        const int n = 2 + int(next(300));
        for (int i = 0; i < n; ++i) {
            // The first point may be of any of the three kinds, a Curve included; later ones have
            // a 1 in 40 chance of the unknown kind 7.
            WSketchPoint p = Pt(PointKind(i == 0 ? next(3) : next(40) == 0 ? 7 : next(3)), value(style),
                                value(style), value(style));
            p.HandleIn = {value(style), value(style), value(style)};
            p.HandleOut = {value(style), value(style), value(style)};
            if (next(4) == 0) // a flat coordinate shared by the whole segment
                p.HandleIn.y = p.HandleOut.y = p.Position.y;
            if (round % 5 < 2) { // a flat drawing: z zero throughout, of either sign
                // In rounds divisible by 5 every z is +0; in the rounds just after them about one
                // point in eight gets -0, so both signs meet in one drawing.
                const float zero = round % 5 == 0 || next(8) ? 0.0f : -0.0f;
                p.Position.z = p.HandleIn.z = p.HandleOut.z = zero;
            }
            points.push_back(p);
        }
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
        std::copy(points.begin(), points.end(), sketch.Points.begin());
        // The array may still be longer from an earlier round, so PointCount must be set for the
        // leftovers to be ignored.
        sketch.PointCount = int32_t(points.size());
        const BoundingBox got = sketch.GetBounds(), want = FullySampledBounds(sketch);
        // Compares bytes, since == would take 0 and -0 as equal and would reject two boxes that
        // hold the same NaN.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << round;
    }
}

// CubicPoint takes four separate points where BezierPoint takes an array and a range; both must
// agree, also for t outside 0 to 1, where the curve is extended past its ends.
TEST(WSketchPointTest, CubicPointMatchesBezierPoint)
{
    MVector<MPoint3> control;
    ASSERT_TRUE(control.SetSize(4, false));
    control[0] = {0, 0, 0};
    control[1] = {0.3f, 1.7f, -2};
    control[2] = {1.1f, 1, 5};
    control[3] = {1, 0, 0.25f};
    for (float t : {-0.5f, 0.0f, 0.1f, 0.333f, 0.5f, 0.77f, 1.0f, 2.0f}) {
        MPoint3 a = CubicPoint(control[0], control[1], control[2], control[3], t);
        MPoint3 b = BezierPoint(control, 0, 3, t);
        EXPECT_TRUE(a == b) << t;
    }
    // The sample count stays between 2 and 1000. The lower limit keeps divisions by it defined,
    // and NaN falls back to it as well.
    EXPECT_EQ(CubicSampleCount(0.0f), 2);
    EXPECT_EQ(CubicSampleCount(10.0f), 24);
    EXPECT_EQ(CubicSampleCount(1e30f), 1000);
    EXPECT_EQ(CubicSampleCount(NAN), 2);
}

// Appending also changes the point before: its out-handle goes to 0.3 of the new segment. From (0,
// 0) to (10, 0) that gives 3 there, and 7 and 13 for the handles of the new point. An empty sketch
// or a repeated position adds nothing.
TEST_F(SketchTest, AppendLinePoint)
{
    sketch.AppendLinePoint({1, 1, 1}, {0, 0, 1}); // nothing to follow
    EXPECT_EQ(sketch.PointCount, 0);

    Load({Pt(Move, 0, 0)});
    sketch.AppendLinePoint({Tol * 0.5f, 0, 0}, {0, 0, 1}); // a repeat of the last point
    EXPECT_EQ(sketch.PointCount, 1);
    sketch.AppendLinePoint({10, 0, 0}, {0, 1, 0});
    ASSERT_EQ(sketch.PointCount, 2);
    const WSketchPoint& p = sketch.Points[1];
    EXPECT_EQ(p.Kind, Line);
    EXPECT_POINT3(p.HandleIn, 7, 0, 0);
    EXPECT_POINT3(p.HandleOut, 13, 0, 0);
    EXPECT_POINT3(p.Roll, 0, 1, 0);
    EXPECT_POINT3(sketch.Points[0].HandleOut, 3, 0, 0);
    EXPECT_EQ(history.UndoLevels, 1); // no record
}

// Points.Count() is the room in the array and PointCount the part in use. Each successful append
// adds one undo level, so two of them bring the starting level of 1 to 3.
TEST_F(SketchTest, AppendPointsGrowsOnlyWhenShortAndRecords)
{
    WSketchPoint stroke[] = {Pt(Move, 0, 0), Pt(Curve, 5, 5)};
    ASSERT_TRUE(sketch.AppendPoints(stroke, 2));
    EXPECT_EQ(sketch.Points.Count(), 2);
    ASSERT_TRUE(sketch.AppendPoints(stroke, 2));
    EXPECT_EQ(sketch.PointCount, 4);
    EXPECT_EQ(history.UndoLevels, 3);
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_FALSE(sketch.AppendPoints(stroke, 0));
    EXPECT_FALSE(sketch.AppendPoints(nullptr, 2));
    EXPECT_EQ(sketch.PointCount, 4);

    // With room to spare the array stays as it is.
    ASSERT_TRUE(sketch.EnsureCapacity(2000));
    const int32_t capacity = sketch.Points.Count();
    ASSERT_TRUE(sketch.AppendPoints(stroke, 2));
    EXPECT_EQ(sketch.Points.Count(), capacity);
    EXPECT_POINT3(sketch.Points[5].Position, 5, 5, 0);
}

// Growing by at least half keeps the number of copies small. Following that minimum from 1 (1, 2,
// 3, 4, 6, 9, 13 and so on) passes 20000 at the 26th growth, just inside the limit of 30; growing
// by one at a time would take 20000.
TEST_F(SketchTest, AppendingManyTimesGrowsTheArrayByHalvesNotByEachAppend)
{
    // Passes no history, so that the loop exercises the growth of the array and not a snapshot for
    // each append.
    sketch.StartUndoHistory(nullptr);
    WSketchPoint one[] = {Pt(Move, 0, 0)};
    int growths = 0;
    int32_t capacity = 0;
    for (int i = 0; i < 20000; ++i) {
        one[0].Position.x = float(i);
        ASSERT_TRUE(sketch.AppendPoints(one, 1));
        if (sketch.Points.Count() != capacity) {
            EXPECT_GE(sketch.Points.Count(), capacity + capacity / 2);
            capacity = sketch.Points.Count();
            ++growths;
        }
    }
    EXPECT_EQ(sketch.PointCount, 20000);
    EXPECT_LT(growths, 30);
    EXPECT_EQ(sketch.Points[19999].Position.x, 19999.0f);
}

// An append that runs out of memory must look as if it had never been called: same points, no undo
// level, Modified and the refreshes untouched.
TEST_F(SketchTest, FailedGrowthKeepsThePointsAndRecordsNothing)
{
    WSketchPoint stroke[] = {Pt(Move, 0, 0), Pt(Curve, 5, 5), Pt(Curve, 9, 1)};
    ASSERT_TRUE(sketch.AppendPoints(stroke, 3));
    // Cleared after the successful append, so that any mark found later comes from the failed one.
    sketch.Modified = 0;
    refreshes.clear();
    const int32_t levels = history.UndoLevels;

    MMemory::FailAfter(0);
    EXPECT_FALSE(sketch.AppendPoints(stroke, 3));
    EXPECT_EQ(sketch.PointCount, 3);
    ASSERT_GE(sketch.Points.Count(), 3);
    EXPECT_POINT3(sketch.Points[2].Position, 9, 1, 0);
    EXPECT_EQ(history.UndoLevels, levels);
    EXPECT_EQ(sketch.Modified, 0);
    EXPECT_EQ(refreshes, "");
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");

    // The new position is far from the last point, so it is not skipped as a repeat, and a full
    // array forces the allocation that fails.
    sketch.Points.SetSize(3); // full again, so the next line point must grow
    MMemory::FailAfter(0);
    sketch.AppendLinePoint({50, 50, 0}, {});
    EXPECT_EQ(sketch.PointCount, 3);
    EXPECT_POINT3(sketch.Points[0].Position, 0, 0, 0);
}

// The end and start points merge into one at their midpoint, so the sketch loses a point: (10, 0)
// and (12, 0) become (11, 0).
TEST_F(SketchTest, JoinCurves)
{
    // Start curve after end.
    Load({Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Move, 12, 0), Pt(Line, 20, 0), Pt(Line, 30, 0)});
    sketch.JoinCurves(1, 2);
    ASSERT_EQ(sketch.PointCount, 4);
    EXPECT_EQ(Kinds(), "MLLL");
    EXPECT_POINT3(sketch.Points[1].Position, 11, 0, 0);
    EXPECT_POINT3(sketch.Points[3].Position, 30, 0, 0);

    // Start curve before end: the end's curve comes first afterwards.
    Load({Pt(Move, 100, 0), Pt(Line, 110, 0), Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Line, 20, 0), Pt(Line, 100, 2)});
    // The curve that starts at index 0 has to move behind the other one, or the joined points
    // would not be in path order. (100, 2) and (100, 0) meet at (100, 1), and (110, 0) ends up
    // last.
    sketch.JoinCurves(5, 0);
    ASSERT_EQ(sketch.PointCount, 5);
    EXPECT_EQ(Kinds(), "MLLLL");
    EXPECT_POINT3(sketch.Points[0].Position, 0, 0, 0);
    EXPECT_POINT3(sketch.Points[3].Position, 100, 1, 0);
    EXPECT_POINT3(sketch.Points[4].Position, 110, 0, 0);
}

TEST_F(SketchTest, JoinCurvesRefusesWhatCannotBeJoined)
{
    // Three curves: points 0 to 2, the single point 3, and points 4 and 5.
    const std::initializer_list<WSketchPoint> open = {Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Line, 20, 0),
                                                      Pt(Move, 50, 0), Pt(Move, 60, 0), Pt(Line, 70, 0)};
    struct Case
    {
        const char* what;
        int32_t end, start;
    };
    const Case cases[] = {
        {"end and start of one curve", 2, 0},
        {"end is not the last point of its curve", 1, 4},
        {"start is not a Move point", 2, 5},
        {"one-point start curve", 2, 3},
        {"outside", 6, 0},
    };
    for (const Case& c : cases) {
        // Reloaded for each row, so a join that wrongly went through could not disturb the next
        // one.
        Load(open);
        sketch.JoinCurves(c.end, c.start);
        EXPECT_EQ(sketch.PointCount, 6) << c.what;
        EXPECT_EQ(Kinds(), "MLLMML") << c.what;
        EXPECT_POINT3(sketch.Points[2].Position, 20, 0, 0);
    }
}

// An edit is recorded when the points differ from the latest snapshot. Load puts its points in
// without a snapshot, so the first call has something to record.
TEST_F(SketchTest, RecordEditOnlyWhenThePointsChanged)
{
    Load({Pt(Move, 0, 0), Pt(Line, 1, 0)});
    sketch.RecordEdit();
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_EQ(refreshes, "MTP");

    sketch.Modified = 0;
    refreshes.clear();
    sketch.RecordEdit(); // bit-for-bit the same
    EXPECT_EQ(sketch.Modified, 0);
    EXPECT_EQ(refreshes, "");

    sketch.Points[1].Position.x = -0.0f + 1.0f;
    // Coordinates are compared as numbers, not as bytes, so a zero that changes its sign makes no
    // undo step.
    sketch.Points[0].Position.x = -0.0f; // 0 equals -0
    sketch.RecordEdit();
    EXPECT_EQ(refreshes, "");
    // A change in a point's flag alone is enough to count as an edit.
    sketch.Points[1].Align = 0;
    sketch.RecordEdit();
    EXPECT_EQ(refreshes, "MTP");
}

// The first call copies the current points into the ghost, the second takes the ghost away again
// by setting its count to 0.
TEST_F(SketchTest, ToggleGhost)
{
    Load({Pt(Move, 0, 0), Pt(Line, 1, 0)});
    sketch.ToggleGhost();
    ASSERT_EQ(sketch.GhostCount, 2);
    EXPECT_EQ(sketch.Ghost.Count(), 2);
    EXPECT_POINT3(sketch.Ghost[1].Position, 1, 0, 0);
    sketch.ToggleGhost();
    EXPECT_EQ(sketch.GhostCount, 0);
}

// A Move point adds no length, so the gap between (3, 4) and (100, 100) is left out. What counts
// is the 3-4-5 line, a line of 10 and a curve of 20.
TEST(PathLengthTest, LinesAndCurves)
{
    WSketchPoint points[] = {Pt(Move, 0, 0), Pt(Line, 3, 4), Pt(Move, 100, 100), Pt(Line, 100, 110),
                             Pt(Curve, 120, 110)};
    // A Bezier whose handles lie on its chord measures its chord.
    points[3].HandleOut = {105, 110, 0};
    points[4].HandleIn = {115, 110, 0};
    EXPECT_FLOAT_EQ(PathLength(points, 5), 5.0f + 10.0f + 20.0f);
    EXPECT_FLOAT_EQ(PathLength(points, 2), 5.0f);
    EXPECT_EQ(PathLength(points, 0), 0.0f);
    // A null array counts as empty even when the count given with it is not 0.
    EXPECT_EQ(PathLength(nullptr, 3), 0.0f);
}

} // namespace
