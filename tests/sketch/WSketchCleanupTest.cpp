/*
 * Runs a sketch's clean-up, scaling, circle and arc operations on small hand-built point lists and
 * compares the points, return values, report text and undo counts with worked-out results. The
 * helpers build single points, which go into the fixture's sketch either through Load or straight
 * into its buffer after EnsureCapacity. One parameterised test drives the table of clean-up cases,
 * and separate tests cover the rolls and the geometry operations. Circle and arc tests must set
 * Selected after filling the sketch and before the call. Undo counts start from a level of 1, so
 * an operation that records once leaves 2.
 */
#include "tests/sketch/SketchFixture.h"
#include "common/MMatrix.h"

#include <cmath>
#include <cstring>

namespace {

// A point with handles one unit along x on either side, so its frame has a
// tangent and its roll survives the clean-up's frame step.
WSketchPoint Along(PointKind kind, float x, float y, MPoint3 roll = {0, 0, 1})
{
    WSketchPoint p = Pt(kind, x, y);
    p.HandleIn = {x - 1, y, 0};
    p.HandleOut = {x + 1, y, 0};
    p.Roll = roll;
    return p;
}

// Sets just the incoming handle, because a curve segment is shaped by the previous point's
// HandleOut and this point's HandleIn. Wrap the previous point in WithOut to set the other end.
WSketchPoint Bezier(float x, float y, MPoint3 in)
{
    WSketchPoint p = Pt(Curve, x, y);
    p.HandleIn = in;
    return p;
}

// Takes the point by value and returns the changed copy, so it can be nested around Pt or Bezier
// inside an initialiser list.
WSketchPoint WithOut(WSketchPoint p, MPoint3 out)
{
    p.HandleOut = out;
    return p;
}

// One row of the clean-up table: the input points and everything that must hold afterwards. When a
// clean-up fails, result is false and the remaining fields describe an empty sketch.
struct CleanupCase
{
    const char* what;
    std::vector<WSketchPoint> in;
    bool result;
    // One letter for each remaining point, M for Move, L for Line and C for Curve, in the order of
    // positions.
    std::string kinds;
    std::vector<MPoint3> positions;
    // The whole debug output, line breaks included. An empty string therefore demands that nothing
    // was reported.
    std::string debug;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing case; otherwise
// it would dump the struct's raw bytes. It has to stay in the same namespace as CleanupCase.
void PrintTo(const CleanupCase& c, std::ostream* os) { *os << c.what; }

class CleanupTest : public SketchTest, public ::testing::WithParamInterface<CleanupCase>
{
};

TEST_P(CleanupTest, GivesTheExpectedPointsAndLines)
{
    const CleanupCase& c = GetParam();
    // The loop below writes through the index without checking it, so the room has to exist first;
    // ASSERT ends the test if it does not.
    ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.in.size())));
    sketch.PointCount = 0;
    for (const WSketchPoint& p : c.in)
        sketch.Points[sketch.PointCount++] = p;

    EXPECT_EQ(sketch.Cleanup(), c.result);
    EXPECT_EQ(Kinds(), c.kinds);
    // The counts must agree before the loop starts, since it uses one index for both the sketch
    // and the expected positions.
    ASSERT_EQ(size_t(sketch.PointCount), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i)
        EXPECT_EQ(std::memcmp(&sketch.Points[int32_t(i)].Position, &c.positions[i], sizeof(MPoint3)), 0)
            << "point " << i; // bit for bit, so a NaN can be expected too
    EXPECT_EQ(FakePlatform::Get().DebugText(), c.debug);
    // A cleaned sketch records nothing and holds no one-point curve.
    EXPECT_EQ(history.UndoLevels, 1);
    EXPECT_EQ(sketch.Modified, 0);
    // A Move needs a following point that is not itself a Move. The test on i + 1 comes first, so
    // a Move in last place fails without reading past the end.
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        if (sketch.Points[i].Kind == Move) {
            EXPECT_TRUE(i + 1 < sketch.PointCount && sketch.Points[i + 1].Kind != Move) << "lone Move at " << i;
        }
    }
}

// Perpendicular to the x tangent that Along gives, like the default roll (0, 0, 1). Both survive
// the frame step and still differ, so collinear lines carrying them must not be merged.
const MPoint3 Up{0, 1, 0};

// Expected reports depend on the order of the passes. Flat curves become lines before repeats are
// removed, so a repeated Curve point still counts as a changed curve. In the collinear run 0, 10,
// 20, 35, dropping 10 leaves 0, 20, 35, which drops 20 as well: two points. Duplicates compare
// kinds and positions but not handles, so the curve drawn twice with other handles loses its
// second copy. A NaN position coincides with nothing, so both of those curves stay.
INSTANTIATE_TEST_SUITE_P(
    Sketches, CleanupTest,
    ::testing::Values(
        CleanupCase{"empty sketch", {}, false, "", {}, ""},
        CleanupCase{"one Move point", {Pt(Move, 1, 2)}, false, "", {}, ""},
        CleanupCase{"two coinciding points", {Pt(Move, 1, 2), Pt(Line, 1, 2)}, false, "", {}, ""},
        CleanupCase{"first point becomes Move, last Move becomes Line",
                    {Pt(Line, 0, 0), Pt(Line, 10, 0), Pt(Move, 20, 5)}, true, "MLL",
                    {{0, 0, 0}, {10, 0, 0}, {20, 5, 0}}, ""},
        CleanupCase{"two Move points in a row lose the first",
                    {Pt(Move, 0, 0), Pt(Move, 5, 5), Pt(Line, 10, 5)}, true, "ML", {{5, 5, 0}, {10, 5, 0}},
                    "Curve deleted with no points\n"},
        CleanupCase{"flat Bezier becomes a Line",
                    {WithOut(Pt(Move, 0, 0), {3, 0, 0}), Bezier(10, 0, {7, 0, 0}), Pt(Line, 10, 10)}, true,
                    "MLL", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, "1 unnecessary curves changed into lines\n"},
        CleanupCase{"handle 0.001 off the chord stays a Curve",
                    {WithOut(Pt(Move, 0, 0), {3, 0.001f, 0}), Bezier(10, 0, {7, 0, 0})}, true, "MC",
                    {{0, 0, 0}, {10, 0, 0}}, ""},
        CleanupCase{"repeated points go without a report",
                    {Pt(Move, 0, 0), Pt(Line, 0, 0), Pt(Line, 5, 5), Pt(Curve, 5, 5), Pt(Line, 9, 1)}, true,
                    "MLL", {{0, 0, 0}, {5, 5, 0}, {9, 1, 0}},
                    "1 unnecessary curves changed into lines\n"}, // the repeat was a flat Bezier first
        CleanupCase{"collinear lines with one roll lose the middle points",
                    {Along(Move, 0, 0), Along(Line, 10, 0), Along(Line, 20, 0), Along(Line, 35, 0),
                     Along(Line, 35, 9)},
                    true, "MLL", {{0, 0, 0}, {35, 0, 0}, {35, 9, 0}}, "2 unnecessary points deleted!\n"},
        CleanupCase{"collinear lines with different rolls stay",
                    {Along(Move, 0, 0), Along(Line, 10, 0), Along(Line, 20, 0, Up)}, true, "MLL",
                    {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, ""},
        CleanupCase{"both reports, points first",
                    {Along(Move, 0, 0), Along(Line, 10, 0), Along(Line, 20, 0),
                     WithOut(Pt(Move, 0, 50), {1, 50, 0}), Bezier(10, 50, {9, 50, 0})},
                    true, "MLML", {{0, 0, 0}, {20, 0, 0}, {0, 50, 0}, {10, 50, 0}},
                    "1 unnecessary points deleted!\n1 unnecessary curves changed into lines\n"},
        CleanupCase{"a curve drawn twice over keeps one copy",
                    {WithOut(Pt(Move, 0, 0), {0, 3, 0}), WithOut(Bezier(5, 5, {2, 6, 0}), {7, 4, 0}),
                     Bezier(9, 0, {9, 4, 0}), WithOut(Pt(Move, 0, 0), {1, 4, 0}),
                     WithOut(Bezier(5, 5, {3, 6, 0}), {6, 4, 0}), Bezier(9, 0, {8, 4, 0})},
                    true, "MCC", {{0, 0, 0}, {5, 5, 0}, {9, 0, 0}}, "Duplicate curve with 3 points deleted\n"},
        CleanupCase{"every copy goes, reported in the order of the first curves",
                    {Pt(Move, 0, 0), Pt(Line, 1, 1), Pt(Move, 7, 7), Pt(Line, 8, 8), Pt(Line, 9, 7),
                     Pt(Move, 7, 7), Pt(Line, 8, 8), Pt(Line, 9, 7), Pt(Move, 0, 0), Pt(Line, 1, 1),
                     Pt(Move, 0, 0), Pt(Line, 1, 1)},
                    true, "MLMLL", {{0, 0, 0}, {1, 1, 0}, {7, 7, 0}, {8, 8, 0}, {9, 7, 0}},
                    "Duplicate curve with 2 points deleted\nDuplicate curve with 2 points deleted\n"
                    "Duplicate curve with 3 points deleted\n"},
        CleanupCase{"copies within the tolerance are duplicates, from a neighbouring cell too",
                    {Pt(Move, 0.5f - 0.00001f, 0), Pt(Line, 4, 4), Pt(Move, 0.5f, 0), Pt(Line, 4, 4.00001f),
                     Pt(Move, 0.5f, -0.5f), Pt(Line, 4, 3), Pt(Move, 0.5f + 0.00001f, -0.5f - 0.00001f),
                     Pt(Line, 4, 3)},
                    true, "MLML", {{0.5f - 0.00001f, 0, 0}, {4, 4, 0}, {0.5f, -0.5f, 0}, {4, 3, 0}},
                    "Duplicate curve with 2 points deleted\nDuplicate curve with 2 points deleted\n"},
        CleanupCase{"copies far out and copies of points that are not numbers",
                    {Pt(Move, 3e38f, -3e38f), Pt(Line, 3e38f, 0), Pt(Move, 3e38f, -3e38f), Pt(Line, 3e38f, 0),
                     Pt(Move, 0, NAN), Pt(Line, 1, 1), Pt(Move, 0, NAN), Pt(Line, 1, 1)},
                    true, "MLMLML", {{3e38f, -3e38f, 0}, {3e38f, 0, 0}, {0, NAN, 0}, {1, 1, 0}, {0, NAN, 0}, {1, 1, 0}},
                    "Duplicate curve with 2 points deleted\n"},
        CleanupCase{"a curve that only begins like an earlier one stays",
                    {Pt(Move, 0, 0), Pt(Line, 1, 1), Pt(Move, 0, 0), Pt(Line, 1, 1), Pt(Line, 2, 0)}, true,
                    "MLMLL", {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, ""},
        CleanupCase{"a shorter curve that matches the start of a longer one stays",
                    {Pt(Move, 0, 0), Pt(Line, 1, 1), Pt(Line, 2, 0), Pt(Move, 0, 0), Pt(Line, 1, 1)}, true,
                    "MLLML", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {0, 0, 0}, {1, 1, 0}}, ""},
        CleanupCase{"a curve emptied by repeated points goes",
                    {Pt(Move, 0, 0), Pt(Line, 0, 0), Pt(Move, 5, 5), Pt(Line, 9, 9)}, true, "ML",
                    {{5, 5, 0}, {9, 9, 0}}, "Curve deleted with no points\n"},
        CleanupCase{"an emptied last curve leaves no lone Move at the end",
                    {Pt(Move, 0, 0), Pt(Line, 10, 0), Pt(Move, 5, 5), Pt(Line, 5, 5)}, true, "ML",
                    {{0, 0, 0}, {10, 0, 0}}, ""}));

// The first and last points share a position, which makes them closing twins, while their handles
// and rolls differ so that a copy from one to the other shows.
TEST_F(SketchTest, CleanupSetsRollsAndClosingTwins)
{
    WSketchPoint first = Along(Move, 0, 0, {0, 0, 5}); // long roll: made unit
    WSketchPoint last = Along(Line, 0, 0, {0, 1, 0});
    last.HandleIn = {-3, -3, 0};
    // The second roll, (0, 0.5, 0.5), is already perpendicular to x but about 0.707 long, so the
    // clean-up has to lengthen it. No three neighbours lie on one line, so all four points remain.
    Load({first, Along(Line, 10, 0, {0, 0.5f, 0.5f}), Along(Line, 10, 10), last});
    ASSERT_TRUE(sketch.Cleanup());
    ASSERT_EQ(sketch.PointCount, 4);
    EXPECT_POINT3(sketch.Points[0].Roll, 0, 0, 1);
    // Made perpendicular to the tangent (along x) and unit length.
    const MPoint3 r = sketch.Points[1].Roll;
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(Length3(r), 1.0f, 1e-6f);
    // The first point's data wins; the last keeps its kind.
    EXPECT_EQ(sketch.Points[3].Kind, Line);
    EXPECT_TRUE(sketch.Points[3].HandleIn == sketch.Points[0].HandleIn);
    EXPECT_TRUE(sketch.Points[3].Roll == sketch.Points[0].Roll);
}

// A roll vector is the side axis of the point's frame exactly, also where
// the frame lies within the tolerance of the identity (then (1, 0, 0)
// itself) or just beyond it, off the origin, or with no roll to go by.
TEST_F(SketchTest, CleanupRollsAreTheFramesSideAxisBitForBit)
{
    struct Case
    {
        MPoint3 at, handle, roll;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0.00001f, 0, 1}, {1, 0.00003f, 0}},
        {{0.00002f, 0, -0.00003f}, {0, 0.00001f, 1}, {1, -0.00002f, 0.00001f}},
        {{0, 0, 0}, {0.0002f, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0.01f, 0, 1}, {1, 0.01f, 0}},
        {{0.5f, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}},
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
        {{3, -2, 1}, {1, 2, 3}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, -1}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handle.x << " " << c.handle.y << " " << c.roll.x << " " << c.roll.y);
        WSketchPoint first = Pt(Move, c.at.x, c.at.y, c.at.z);
        first.HandleIn = c.at - c.handle;
        first.HandleOut = c.at + c.handle;
        first.Roll = c.roll;
        // Ten handle lengths along the tangent, so the points are far enough apart not to be
        // removed as a repeat. For the case at (3, -2, 1) with handle (1, 2, 3) this gives (13,
        // 18, 31).
        WSketchPoint second = Pt(Line, c.at.x + c.handle.x * 10, c.at.y + c.handle.y * 10, c.at.z + c.handle.z * 10);
        second.HandleIn = second.Position - c.handle;
        second.HandleOut = second.Position + c.handle;
        second.Roll = c.roll;
        MPoint3 expected[2];
        // The expected rolls are worked out from these local copies, because Cleanup overwrites
        // the rolls held in the sketch.
        const WSketchPoint points[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            MMatrix f = points[i].GetFrame(false, false);
            // Elements 12 to 14 hold the translation. Without clearing them, Transform would add
            // the point's position to the axis, which matters for the cases off the origin.
            f.m[12] = f.m[13] = f.m[14] = 0.0f;
            expected[i] = f.Transform({1, 0, 0});
        }
        Load({first, second});
        ASSERT_TRUE(sketch.Cleanup());
        ASSERT_EQ(sketch.PointCount, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(std::memcmp(&sketch.Points[i].Roll, &expected[i], sizeof(MPoint3)), 0)
                << i << ": " << sketch.Points[i].Roll.x << " " << sketch.Points[i].Roll.y << " "
                << sketch.Points[i].Roll.z << " for " << expected[i].x << " " << expected[i].y << " "
                << expected[i].z;
    }
}

TEST_F(SketchTest, ScaleAndCentreAndNormalize)
{
    Load({Along(Move, 10, -5), Along(Line, 30, 5)});
    // The positions span x 10 to 30 and y -5 to 5, so the centre is (20, 0) and x drops by 20.
    // Handles move along: 31 becomes 11.
    sketch.CentreAndNormalize(true, false);
    EXPECT_POINT3(sketch.Points[0].Position, -10, -5, 0);
    EXPECT_POINT3(sketch.Points[1].Position, 10, 5, 0);
    EXPECT_POINT3(sketch.Points[1].HandleOut, 11, 5, 0);
    EXPECT_EQ(history.UndoLevels, 2);

    // Largest extent 50: scaled by 4 about the origin, not about the centre.
    Load({Along(Move, 10, 0), Along(Line, 60, 20)});
    // The extent is measured on positions alone: x runs from 10 to 60, and 4 * 50 gives a size of
    // 200. With the handles counted it would run from 9 to 61 and the factor would be smaller.
    sketch.CentreAndNormalize(false, true);
    EXPECT_POINT3(sketch.Points[0].Position, 40, 0, 0);
    EXPECT_POINT3(sketch.Points[1].Position, 240, 80, 0);
    EXPECT_POINT3(sketch.Points[0].Roll, 0, 0, 1); // rolls stay

    const int32_t levels = history.UndoLevels;
    // With both flags off there is nothing to do, and no undo level may be added.
    sketch.CentreAndNormalize(false, false);
    EXPECT_EQ(history.UndoLevels, levels);

    // The handle started at x = 59, went to 236 with the factor 4 and is now halved to 118.
    sketch.Scale(0.5f);
    EXPECT_POINT3(sketch.Points[1].Position, 120, 40, 0);
    EXPECT_POINT3(sketch.Points[1].HandleIn, 118, 40, 0);
    EXPECT_POINT3(sketch.Points[1].Roll, 0, 0, 1);
    EXPECT_EQ(history.UndoLevels, levels + 1);
}

// The input is a diamond around (0, 0) at z = 3 with radius 10. The circle keeps centre, radius
// and height but starts at the top and runs clockwise, although the input starts on the right. A
// quarter circle needs handles of radius * 4/3 * tan(22.5 degrees), here 10 * 0.5523 = 5.523.
TEST_F(SketchTest, MakeCircleFromAClosedFourSegmentCurve)
{
    Load({Pt(Move, 10, 0, 3), Pt(Line, 0, -10, 3), Pt(Line, -10, 0, 3), Pt(Line, 0, 10, 3), Pt(Line, 10, 0, 3)});
    // An inner point of the curve is enough to pick the whole curve.
    sketch.Selected = 2;
    ASSERT_TRUE(sketch.MakeCircle());
    EXPECT_EQ(Kinds(), "MCCCC");
    const WSketchPoint* p = sketch.Points.Data();
    EXPECT_POINT3(p[0].Position, 0, 10, 3);
    EXPECT_POINT3(p[1].Position, 10, 0, 3);
    EXPECT_POINT3(p[2].Position, 0, -10, 3);
    EXPECT_POINT3(p[3].Position, -10, 0, 3);
    EXPECT_NEAR(p[0].HandleOut.x, 5.523f, 0.001f);
    EXPECT_NEAR(p[0].HandleIn.x, -5.523f, 0.001f);
    EXPECT_NEAR(p[1].HandleOut.y, -5.523f, 0.001f);
    EXPECT_NEAR(p[2].HandleOut.x, -5.523f, 0.001f);
    EXPECT_NEAR(p[3].HandleOut.y, 5.523f, 0.001f);
    // Compared exactly, not within a tolerance: the closing point has to repeat the first one's
    // position and incoming handle.
    EXPECT_TRUE(p[4].Position == p[0].Position);
    EXPECT_TRUE(p[4].HandleIn == p[0].HandleIn);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p[i].Align, 1);
    EXPECT_EQ(history.UndoLevels, 2);
}

// Each case breaks one requirement: a selection, a closed curve, four segments, a single z and a
// radius above zero. The open curve misses its start by one unit in y.
TEST_F(SketchTest, MakeCircleRefusals)
{
    struct Case
    {
        const char* what;
        std::vector<WSketchPoint> points;
        int32_t selected;
    };
    const Case cases[] = {
        {"no selection", {Pt(Move, 10, 0), Pt(Line, 0, -10), Pt(Line, -10, 0), Pt(Line, 0, 10), Pt(Line, 10, 0)}, -1},
        {"open curve", {Pt(Move, 10, 0), Pt(Line, 0, -10), Pt(Line, -10, 0), Pt(Line, 0, 10), Pt(Line, 10, 1)}, 1},
        {"three segments", {Pt(Move, 10, 0), Pt(Line, 0, -10), Pt(Line, -10, 0), Pt(Line, 10, 0)}, 1},
        {"not flat", {Pt(Move, 10, 0), Pt(Line, 0, -10), Pt(Line, -10, 0, 1), Pt(Line, 0, 10), Pt(Line, 10, 0)}, 1},
        {"no radius", {Pt(Move, 0, 0), Pt(Line, 0, 0), Pt(Line, 0, 0), Pt(Line, 0, 0), Pt(Line, 0, 0)}, 1},
    };
    for (const Case& c : cases) {
        sketch.PointCount = 0;
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(c.points.size())));
        for (const WSketchPoint& p : c.points)
            sketch.Points[sketch.PointCount++] = p;
        sketch.Selected = c.selected;
        EXPECT_FALSE(sketch.MakeCircle()) << c.what;
        // Success would turn this point into a Curve, so a Line here shows that the refusal came
        // before the points were rewritten.
        EXPECT_EQ(sketch.Points[1].Kind, Line) << c.what;
    }
}

TEST_F(SketchTest, MakeArcOnAQuarterTurn)
{
    // From (10, 0) heading up to (0, 10) heading left: centre at the origin.
    WSketchPoint a = Pt(Move, 10, 0, 2);
    a.HandleOut = {10, 1, 2};
    WSketchPoint b = Pt(Line, 0, 10, 2);
    // Just the direction of this handle counts. Its length of 7 is replaced by the 5.523 that a
    // quarter turn of radius 10 needs.
    b.HandleIn = {3, 10, 2};
    Load({a, b});
    // Selected names the end point of the segment; the arc runs to it from the point before.
    sketch.Selected = 1;
    ASSERT_TRUE(sketch.MakeArc());
    EXPECT_EQ(sketch.Points[1].Kind, Curve);
    EXPECT_NEAR(sketch.Points[0].HandleOut.y, 5.523f, 0.001f);
    EXPECT_FLOAT_EQ(sketch.Points[0].HandleOut.x, 10.0f);
    EXPECT_NEAR(sketch.Points[1].HandleIn.x, 5.523f, 0.001f);
    EXPECT_FLOAT_EQ(sketch.Points[1].HandleIn.z, 2.0f);
    // Two writes, each recorded, then the final record finds nothing new.
    EXPECT_EQ(history.UndoLevels, 3);
}

TEST_F(SketchTest, MakeArcRefusalsAndHalfCircle)
{
    // Parallel tangents on a straight segment: nothing changes.
    WSketchPoint a = Pt(Move, 0, 0);
    a.HandleOut = {3, 0, 0};
    WSketchPoint b = Pt(Line, 10, 0);
    b.HandleIn = {7, 0, 0};
    Load({a, b});
    sketch.Selected = 1;
    EXPECT_FALSE(sketch.MakeArc());
    EXPECT_EQ(sketch.Points[1].Kind, Line);
    // The first point has no point before it, so there is no segment to bend.
    sketch.Selected = 0;
    EXPECT_FALSE(sketch.MakeArc());
    Load({a, Pt(Line, 10, 0, 1)});
    sketch.Selected = 1;
    EXPECT_FALSE(sketch.MakeArc()); // not in one x-y plane
    EXPECT_EQ(history.UndoLevels, 1);

    // Opposite tangents: a half circle over the chord of 20.
    b = Pt(Line, 20, 0);
    a.HandleOut = {0, 5, 0};
    // Position minus HandleIn is (0, -5), heading down, while the start heads up: a turn of 180
    // degrees. The handle length is radius * 4/3 * tan(180 / 4 degrees), and the tangent of 45
    // degrees is 1, leaving 10 * 4/3 = 13.33.
    b.HandleIn = {20, 5, 0};
    Load({a, b});
    sketch.Selected = 1;
    ASSERT_TRUE(sketch.MakeArc());
    EXPECT_NEAR(sketch.Points[0].HandleOut.y, 10.0f * 4.0f / 3.0f, 0.001f);
}

TEST_F(SketchTest, MakeArcNeverGivesNaNHandles)
{
    // Tangents about 1e-4 rad apart: not parallel for the intersection, but
    // after normalising, their dot product comes out one rounding step above 1.
    const float d2x = 8.486056327819824f, d2y = -2.9978082180023193f;
    WSketchPoint a = Pt(Move, 0, 0);
    a.HandleOut = {8.5f, -3.0f, 0};
    WSketchPoint b = Pt(Line, 16, -4);
    // The handle is placed so that position minus handle gives the tangent back. The two
    // assertions below confirm that float rounding in these subtractions returns d2x and d2y
    // exactly, since a change in the last bit could lose the case.
    b.HandleIn = {16.0f - d2x, -4.0f - d2y, 0};
    ASSERT_EQ(b.Position.x - b.HandleIn.x, d2x);
    ASSERT_EQ(b.Position.y - b.HandleIn.y, d2y);
    MPoint2 d1{8.5f, -3.0f}, d2{d2x, d2y};
    Normalise2(d1);
    Normalise2(d2);
    // Makes sure the inputs still produce the rounding this test is about. The arc cosine of a
    // value above 1 is NaN, and without this check the test could pass without meeting such a
    // value.
    ASSERT_GT(d1.x * d2.x + d1.y * d2.y, 1.0f);

    Load({a, b});
    sketch.Selected = 1;
    ASSERT_TRUE(sketch.MakeArc());
    for (const MPoint3& h : {sketch.Points[0].HandleOut, sketch.Points[1].HandleIn}) {
        EXPECT_FALSE(std::isnan(h.x));
        EXPECT_FALSE(std::isnan(h.y));
    }
    // No turn: the handles stay on their points.
    EXPECT_FLOAT_EQ(sketch.Points[0].HandleOut.x, 0.0f);
    EXPECT_FLOAT_EQ(sketch.Points[1].HandleIn.x, 16.0f);
}

} // namespace
