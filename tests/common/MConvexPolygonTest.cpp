#include "common/MConvexPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace {

MConvexPolygon Polygon(std::initializer_list<MPoint2> points)
{
    MConvexPolygon poly;
    for (const MPoint2& p : points)
        poly.points[poly.count++] = p;
    return poly;
}

std::vector<MPoint2> PointsOf(const MConvexPolygon& poly)
{
    return std::vector<MPoint2>(poly.points, poly.points + poly.count);
}

void ExpectPoints(const MConvexPolygon& poly, const std::vector<MPoint2>& want)
{
    ASSERT_EQ(poly.count, int(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(poly.points[i].x, want[i].x, 1e-5f) << i;
        EXPECT_NEAR(poly.points[i].y, want[i].y, 1e-5f) << i;
    }
}

const MConvexPolygon Square = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});

TEST(ClipPolygonTest, CutsTheSquare)
{
    struct Case
    {
        MHalfPlane h;
        std::vector<MPoint2> want;
    } cases[] = {
        {{1, 0, 0, 1}, {{1, 0}, {2, 0}, {2, 2}, {1, 2}}},        // keep x >= 1
        {{-1, 0, 0, -1}, {{0, 0}, {1, 0}, {1, 2}, {0, 2}}},      // keep x <= 1
        {{0, 1, 0, 1}, {{2, 1}, {2, 2}, {0, 2}, {0, 1}}},        // keep y >= 1
        {{1, 1, 0, 3}, {{2, 1}, {2, 2}, {1, 2}}},                // a corner
        {{-1, -1, 0, -1}, {{0, 0}, {1, 0}, {0, 1}}},             // the other corner, from point 0
    };
    for (const Case& c : cases) {
        MConvexPolygon poly = Square;
        EXPECT_TRUE(ClipPolygon(poly, c.h));
        ExpectPoints(poly, c.want);
    }
}

TEST(ClipPolygonTest, AllInsideOrAllOutside)
{
    MConvexPolygon poly = Square;
    EXPECT_TRUE(ClipPolygon(poly, {1, 0, 0, 0})); // x >= 0: edge points count as inside
    ExpectPoints(poly, PointsOf(Square));
    EXPECT_FALSE(ClipPolygon(poly, {1, 0, 0, 5}));
    EXPECT_EQ(poly.count, 0);
}

TEST(ClipPolygonTest, DegenerateResultsAreEmpty)
{
    // Only an edge on the boundary remains: its doubled points merge to two.
    MConvexPolygon poly = Square;
    EXPECT_FALSE(ClipPolygon(poly, {1, 0, 0, 2}));
    EXPECT_EQ(poly.count, 0);

    for (int n : {0, 1, 2, -1}) {
        MConvexPolygon few = Square;
        few.count = n;
        EXPECT_FALSE(ClipPolygon(few, {1, 0, 0, 1}));
        EXPECT_EQ(few.count, 0);
    }
}

TEST(ClipPolygonTest, CoincidingPointsMerge)
{
    // A point within the tolerance of its neighbour is dropped; the later
    // one of each pair goes.
    const float tiny = std::ldexp(1.0f, -16);
    MConvexPolygon poly = Polygon({{0, 0}, {2, 0}, {2 + tiny, tiny}, {2, 2}, {0, 2}});
    EXPECT_TRUE(ClipPolygon(poly, {1, 0, 0, 1}));
    ExpectPoints(poly, {{1, 0}, {2, 0}, {2, 2}, {1, 2}});
    EXPECT_EQ(poly.points[1].x, 2.0f);
}

TEST(ClipPolygonTest, KeepsAtMostFifteenPoints)
{
    // A regular 15-gon with one corner cut off would need 16 points: the
    // points past the 15th (here the last corner) are dropped.
    MConvexPolygon poly;
    for (int i = 0; i < 15; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(i) / 15.0f;
        poly.points[poly.count++] = {10.0f * std::cos(a), 10.0f * std::sin(a)};
    }
    const MConvexPolygon before = poly;
    const MPoint2 corner = before.points[5];
    // Keep everything on the origin's side of a line just inside corner 5.
    const MHalfPlane h{-corner.x, -corner.y, 0, -0.98f * (corner.x * corner.x + corner.y * corner.y)};
    EXPECT_TRUE(ClipPolygon(poly, h));
    ASSERT_EQ(poly.count, 15);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(poly.points[i], before.points[i]) << i;
    for (int i = 5; i <= 6; ++i) { // the two cuts lie on the line
        const float v = h.nx * poly.points[i].x + h.ny * poly.points[i].y - h.d;
        EXPECT_NEAR(v, 0.0f, 1e-3f) << i;
    }
    for (int i = 7; i < 15; ++i)
        EXPECT_EQ(poly.points[i], before.points[i - 1]) << i;
}

} // namespace
