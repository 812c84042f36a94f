/*
 * Checks the vector, line, segment and curve helpers with inputs whose results can be worked out
 * by hand. Most tests run a table of cases that mixes plain inputs with degenerate ones, such as
 * coinciding points or parallel lines, because those are where a division by zero would arise.
 * IsNearZero sets the tolerance that the tests of coincidence and dot products rely on. Exact
 * comparison is used where small whole numbers make the float results exact, and a tolerance
 * elsewhere.
 */
#include "common/MGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(MGeometryTest, IsNearZeroByExponent)
{
    // The limit is 2 to the power -14, about 0.000061, and is itself not near zero; the next float
    // below it is. That is why 1e-4 counts as a real value.
    const float limit = std::ldexp(1.0f, -14);
    const float justBelow = std::nextafter(limit, 0.0f);
    const float denormal = std::numeric_limits<float>::denorm_min();
    // Infinity and NaN carry the largest exponent, so a test of the exponent puts them with the
    // large values.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float x;
        bool nearZero;
    } cases[] = {
        {0.0f, true},       {-0.0f, true},      {justBelow, true},   {-justBelow, true},
        {denormal, true},   {-denormal, true},  {std::numeric_limits<float>::min(), true},
        {limit, false},     {-limit, false},    {1e-4f, false},      {1.0f, false},
        {inf, false},       {-inf, false},      {nan, false},        {-nan, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNearZero(c.x), c.nearZero) << c.x;
}

TEST(MGeometryTest, CoincideNeedsEveryDifferenceNearZero)
{
    // This is half the limit, and adding it to 1 or taking it from 3 is exact in a float, so the
    // differences stay below the limit without rounding trouble.
    const float tiny = std::ldexp(1.0f, -15);
    EXPECT_TRUE(Coincide3({1, 2, 3}, {1 + tiny, 2, 3 - tiny}));
    EXPECT_FALSE(Coincide3({1, 2, 3}, {1, 2, 3.01f}));
    EXPECT_TRUE(Coincide2({5, 5}, {5, 5}));
    EXPECT_FALSE(Coincide2({5, 5}, {5.01f, 5}));
}

TEST(MGeometryTest, VectorArithmetic)
{
    const MPoint3 a{1, 2, 3}, b{4, -5, 6};
    EXPECT_EQ(a + b, (MPoint3{5, -3, 9}));
    EXPECT_EQ(a - b, (MPoint3{-3, 7, -3}));
    EXPECT_EQ(a * 2.0f, (MPoint3{2, 4, 6}));
    EXPECT_EQ(Cross3({1, 0, 0}, {0, 1, 0}), (MPoint3{0, 0, 1}));
    // Worked out: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13. Swapped operands would
    // flip every sign.
    EXPECT_EQ(Cross3(a, b), (MPoint3{27, 6, -13}));
    EXPECT_EQ(Length3({3, 4, 12}), 13.0f);
    EXPECT_EQ((MPoint2{1, 2} - MPoint2{3, 5}), (MPoint2{-2, -3}));
}

TEST(MGeometryTest, Normalise)
{
    // A vector whose squared length is zero comes back as it was, so no NaN arises from dividing
    // by zero. The value 1e-30 gets there by underflow, as 1e-60 is below the smallest float.
    struct Case
    {
        MPoint3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, 0, 0}, {1, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1e-30f, 0, 0}, {1e-30f, 0, 0}}, // its square is 0: left alone
    };
    for (const Case& c : cases) {
        MPoint3 p = c.in;
        Normalise3(p);
        EXPECT_FLOAT_EQ(p.x, c.out.x);
        EXPECT_FLOAT_EQ(p.y, c.out.y);
        EXPECT_FLOAT_EQ(p.z, c.out.z);
    }
    MPoint2 q{-6, 8};
    Normalise2(q);
    EXPECT_FLOAT_EQ(q.x, -0.6f);
    EXPECT_FLOAT_EQ(q.y, 0.8f);
    MPoint2 zero;
    Normalise2(zero);
    EXPECT_EQ(zero, (MPoint2{0, 0}));
}

TEST(MGeometryTest, SnapToGrid3)
{
    MPoint3 p{14, 15, -15};
    SnapToGrid3(p, 10);
    // Halves round away from zero: 15 goes to 20 and -15 to -20, while 14 goes down to 10.
    EXPECT_EQ(p, (MPoint3{10, 20, -20}));
    p = {2.4f, -2.6f, 7.5f};
    SnapToGrid3(p, 5);
    EXPECT_EQ(p, (MPoint3{0, -5, 10}));
    // A step of zero or less means no grid, and the point is left as it is.
    for (int step : {0, -10}) {
        MPoint3 q{14, 15, -15};
        SnapToGrid3(q, step);
        EXPECT_EQ(q, (MPoint3{14, 15, -15}));
    }
}

TEST(MGeometryTest, Dot3FlushesNearZero)
{
    EXPECT_EQ(Dot3({1, 2, 3}, {4, -5, 6}), 12.0f);
    // Neither factor is near zero, but their product of 1e-5 is below 2 to the power -14, so the
    // result is exactly 0 and can be compared with 0.
    EXPECT_EQ(Dot3({1e-3f, 0, 0}, {1e-2f, 0, 0}), 0.0f);
    EXPECT_EQ(Dot3({1, 1, 0}, {1, -1, 0}), 0.0f);
}

TEST(MGeometryTest, IntersectLines2)
{
    MPoint2 out{-1, -1};
    ASSERT_TRUE(IntersectLines2({0, 0}, {2, 2}, {0, 2}, {2, 0}, out));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    // The lines, not the segments: the crossing may lie beyond the points.
    ASSERT_TRUE(IntersectLines2({0, 0}, {1, 0}, {5, 1}, {5, 3}, out));
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);

    // Known values are put back first, to show that a failed call does not write to the result.
    out = {-1, -1};
    EXPECT_FALSE(IntersectLines2({0, 0}, {1, 1}, {0, 1}, {2, 3}, out));
    EXPECT_FALSE(IntersectLines2({0, 0}, {1, 0}, {3, 0}, {7, 0}, out)); // the same line
    EXPECT_EQ(out, (MPoint2{-1, -1}));
}

TEST(MGeometryTest, DistanceToLineSquared2)
{
    // The result is the squared distance. For the line through (1,1) and (3,3) and the point (3,1)
    // the cross product is -4, and 16 divided by the squared length 8 gives 2.
    struct Case
    {
        MPoint2 a, b, p;
        float want;
    } cases[] = {
        {{0, 0}, {4, 0}, {1, 3}, 9},
        {{0, 0}, {4, 0}, {10, -2}, 4}, // beyond b: the line, not the segment
        {{1, 1}, {3, 3}, {3, 1}, 2},
        {{2, 2}, {2, 2}, {5, 6}, 25},  // a and b coincide: distance to a
        {{0, 0}, {4, 0}, {2, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DistanceToLineSquared2(c.a, c.b, c.p), c.want);
}

TEST(MGeometryTest, DistanceToLine3)
{
    // Two coinciding line points give 0 here, whereas DistanceToLineSquared2 falls back to the
    // distance to a. Callers cannot swap one rule for the other.
    struct Case
    {
        MPoint3 a, b, c;
        float want;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {3, 0, 4}, 4},
        {{0, 0, 0}, {10, 0, 0}, {-20, 3, 4}, 5}, // beyond a
        {{1, 1, 1}, {1, 5, 1}, {4, -7, 5}, 5},   // off the origin, measured the same
        {{0, 0, 0}, {2, 2, 0}, {5, 5, 0}, 0},    // on the line
        {{1, 2, 3}, {1, 2, 3}, {9, 9, 9}, 0},    // no line at all
        {{1, 2, 3}, {5, 5, 5}, {1, 2, 3}, 0},    // c at a
    };
    for (const Case& c : cases) {
        const float d = DistanceToLine3(c.a, c.b, c.c);
        EXPECT_NEAR(d, c.want, 1e-5f);
        // The tolerance above would accept a tiny negative result, so the sign is checked
        // separately.
        EXPECT_GE(d, 0.0f);
    }
}

TEST(MGeometryTest, ClosestPointOnSegment2)
{
    // In the last case a and b are 5e-5 apart, which is below the near-zero limit, and so is the
    // distance from p to b. Returning a would give 5e-5 instead of 0, and EXPECT_FLOAT_EQ tells
    // these apart.
    struct Case
    {
        MPoint2 a, b, p, want;
    } cases[] = {
        {{0, 0}, {4, 0}, {1, 3}, {1, 0}},
        {{0, 0}, {4, 0}, {9, 1}, {4, 0}},   // beyond b
        {{0, 0}, {4, 0}, {-3, 2}, {0, 0}},  // before a
        {{2, 2}, {2, 2}, {7, 7}, {2, 2}},   // a = b
        {{0, 0}, {4, 4}, {4, 0}, {2, 2}},
        {{0, 0}, {4, 0}, {4, 0}, {4, 0}},
        // Within the tolerance of both ends: p at b wins over a at b.
        {{5e-5f, 0}, {0, 0}, {-5e-5f, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        // The start value lies far from every expected point, so a path that forgets to write the
        // result fails.
        MPoint2 out{-99, -99};
        ClosestPointOnSegment2(out, c.a, c.b, c.p);
        EXPECT_FLOAT_EQ(out.x, c.want.x);
        EXPECT_FLOAT_EQ(out.y, c.want.y);
    }
}

TEST(MGeometryTest, SegmentDistance3)
{
    // Most distances come from 3-4-5 triangles: in the second case the nearest ends are (1,0,0)
    // and (4,4,0), which gives 5.
    struct Case
    {
        const char* what;
        MPoint3 p0, p1, q0, q1;
        float want;
    } cases[] = {
        {"parallel side by side", {0, 0, 0}, {4, 0, 0}, {1, 2, 0}, {3, 2, 0}, 2},
        {"parallel, apart along", {0, 0, 0}, {1, 0, 0}, {4, 4, 0}, {6, 4, 0}, 5},
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0},
        {"skew", {-1, 0, 0}, {1, 0, 0}, {0, -1, 3}, {0, 1, 3}, 3},
        {"skew, ends nearest", {0, 0, 0}, {1, 0, 0}, {4, 4, 0}, {4, 8, 0}, 5},
        {"end to inner point", {0, 0, 0}, {0, 5, 0}, {3, 2, 0}, {9, 2, 0}, 3},
        {"touching at an end", {0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 3, 3}, 0},
        // The second segment a point: the distance to the whole first segment,
        // not to its start.
        {"second a point over the middle", {0, 0, 0}, {10, 0, 0}, {5, 3, 0}, {5, 3, 0}, 3},
        {"second a point beyond the end", {0, 0, 0}, {10, 0, 0}, {13, 4, 0}, {13, 4, 0}, 5},
        {"second a point before the start", {0, 0, 0}, {10, 0, 0}, {-3, 0, 4}, {-3, 0, 4}, 5},
        {"first a point", {5, 3, 0}, {5, 3, 0}, {0, 0, 0}, {10, 0, 0}, 3},
        {"first a point beyond", {13, 4, 0}, {13, 4, 0}, {0, 0, 0}, {10, 0, 0}, 5},
        {"both points", {1, 1, 1}, {1, 1, 1}, {4, 5, 1}, {4, 5, 1}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SegmentDistance3(c.p0, c.p1, c.q0, c.q1), c.want, 1e-5f) << c.what;
        // Distance does not depend on the order, and swapping sends each degenerate segment
        // through the other pair of arguments.
        EXPECT_NEAR(SegmentDistance3(c.q0, c.q1, c.p0, c.p1), c.want, 1e-5f) << c.what << ", swapped";
    }
}

TEST(MGeometryTest, BezierPoint)
{
    MVector<MPoint3> points;
    // With no points to read, the call gives the origin instead of indexing into an empty list.
    EXPECT_EQ(BezierPoint(points, 0, 3, 0.5f), (MPoint3{0, 0, 0}));

    ASSERT_TRUE(points.SetSize(5));
    // This point lies before the start index 1 used below, so a curve that ignored the index would
    // be pulled towards it.
    points[0] = {9, 9, 9};
    points[1] = {0, 0, 0};
    points[2] = {0, 1, 0};
    points[3] = {1, 1, 0};
    points[4] = {1, 0, 0};
    // A cubic at t = 0.5 weighs its points 1, 3, 3, 1 over 8: x is (3 + 1) / 8 = 0.5 and y is (3 +
    // 3) / 8 = 0.75.
    EXPECT_EQ(BezierPoint(points, 1, 3, 0.5f), (MPoint3{0.5f, 0.75f, 0}));
    EXPECT_EQ(BezierPoint(points, 1, 3, 0.0f), points[1]);
    // Values of t outside 0 to 1 are held to the nearer end, so the curve is never extended.
    EXPECT_EQ(BezierPoint(points, 1, 3, -2.0f), points[1]);
    EXPECT_EQ(BezierPoint(points, 1, 3, 1.0f), points[4]);
    EXPECT_EQ(BezierPoint(points, 1, 3, 7.0f), points[4]);
    EXPECT_EQ(BezierPoint(points, 0, 1, 0.25f), (MPoint3{6.75f, 6.75f, 6.75f}));
    // Degree 2 at t = 0.5: (p0 + 2 p1 + p2) / 4.
    EXPECT_EQ(BezierPoint(points, 2, 2, 0.5f), (MPoint3{0.75f, 0.75f, 0}));
    const MPoint3 q = BezierPoint(points, 0, 4, 0.25f);
    // Bernstein weights of degree 4 at t = 1/4: 81, 108, 54, 12, 1 over 256.
    EXPECT_FLOAT_EQ(q.x, (81 * 9 + 12 * 1 + 1 * 1) / 256.0f);
    EXPECT_FLOAT_EQ(q.y, (81 * 9 + 54 * 1 + 12 * 1) / 256.0f);
    EXPECT_FLOAT_EQ(q.z, 81 * 9 / 256.0f);

    // Evenly spaced control points on a line trace it evenly, at any degree.
    for (int degree : {5, 15, 16, 19}) {
        ASSERT_TRUE(points.SetSize(degree + 1, false));
        // Point i lies at (i, 2i), so the curve at t is at (t * degree, 2 * t * degree). For
        // degree 16 and t = 0.25 that is (4, 8).
        for (int i = 0; i <= degree; ++i)
            points[i] = {float(i), 2.0f * float(i), 0};
        const MPoint3 r = BezierPoint(points, 0, degree, 0.25f);
        EXPECT_NEAR(r.x, 0.25f * float(degree), 1e-5f) << degree;
        EXPECT_NEAR(r.y, 0.5f * float(degree), 1e-5f) << degree;
    }
}

} // namespace
