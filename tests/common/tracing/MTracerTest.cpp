#include "common/tracing/MTracer.h"

#include "common/MGeometry.h"
#include "common/pictures/MImage.h"
#include "tests/common/tracing/PlainTracer.h"
#include "tests/common/tracing/TracePictures.h"
#include "tests/support/FakePlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace tracetest;
using ::testing::UnorderedElementsAre;

constexpr double Pi = 3.14159265358979;

// Reads only the first pointCount entries, since the array behind a polygon can be larger than the
// number of points in use.
std::vector<std::pair<int, int>> Points(const MTracePolygon& p)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < p.pointCount; ++i)
        v.push_back({p.points[i].x, p.points[i].y});
    return v;
}

// Traces a picture made in code as the Trace bitmap command does.
void TracePicture(MTracer& t, MImage picture, uint32_t quality = 2)
{
    // A failed ASSERT in here leaves only this helper, not the test that called it. Callers
    // therefore still check the polygon count or pointer before they use a result.
    t.quality = quality;
    ASSERT_TRUE(picture.IsValid());
    ASSERT_TRUE(t.LoadImage(picture));
    ASSERT_TRUE(t.Trace());
}

// Returns null both when there is no polygon and when there is more than one, so a single null
// check in the caller covers both. Null slots in the list are not counted.
const MTracePolygon* OnlyPolygon(const MTracer& t)
{
    const MTracePolygon* found = nullptr;
    for (int k = 0; k < t.polygonCount; ++k)
        if (t.polygons[k]) {
            if (found)
                return nullptr;
            found = t.polygons[k].get();
        }
    return found;
}

// --- Polygons ------------------------------------------------------------------

TEST(MTracePolygonTest, AddPointFoldsStraightRunsAndClosesOnTheFirstPoint)
{
    struct Case
    {
        const char* name;
        // In "midpoint", (1,1) lies halfway between (0,0) and (2,2), so (2,2) replaces it. For
        // (3,3) the last kept point (2,2) is not halfway from (0,0), so it stays, although all the
        // points are on one line.
        std::vector<MTracePoint> added;
        std::vector<std::pair<int, int>> kept;
        bool closed;
    } cases[] = {
        {"same row", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {3, 0}}, false},
        {"same column", {{0, 0}, {0, 1}, {0, 5}, {1, 5}}, {{0, 0}, {0, 5}, {1, 5}}, false},
        {"midpoint", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {2, 2}, {3, 3}}, false},
        {"not a midpoint", {{0, 0}, {1, 1}, {3, 2}}, {{0, 0}, {1, 1}, {3, 2}}, false},
        {"closing", {{0, 0}, {2, 0}, {2, 2}, {0, 0}}, {{0, 0}, {2, 0}, {2, 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MTracePolygon p;
        for (MTracePoint q : c.added)
            ASSERT_TRUE(p.AddPoint(q));
        // The point that closes the outline is not stored a second time: the last case adds four
        // points and keeps three.
        EXPECT_EQ(Points(p), c.kept);
        EXPECT_EQ(p.closed, c.closed);
    }
}

TEST(MTracePolygonTest, BoundingBoxAreaCountsCorners)
{
    MTracePolygon p;
    // The box counts grid points, both ends included. One point gives 1 rather than 0, and x from
    // 5 to 7 with y from 5 to 8 gives 3 * 4 = 12. Only a polygon without points has area 0.
    EXPECT_EQ(p.BoundingBoxArea(), 0);
    p.AddPoint({5, 5});
    EXPECT_EQ(p.BoundingBoxArea(), 1);
    p.AddPoint({7, 5});
    p.AddPoint({7, 8});
    EXPECT_EQ(p.BoundingBoxArea(), 3 * 4);
}

// Fills the array directly instead of calling AddPoint, so nothing is folded on the way in and the
// test controls exactly which points Simplify sees. Count and closed flag must then be set by
// hand.
MTracePolygon Polygon(const std::vector<MTracePoint>& points)
{
    MTracePolygon p;
    p.points.SetSize(int(points.size()));
    for (size_t k = 0; k < points.size(); ++k)
        p.points[int(k)] = points[k];
    p.pointCount = int(points.size());
    p.closed = true;
    return p;
}

TEST(MTracePolygonTest, SimplifyRemovesWindowsCloseToTheirChord)
{
    // (2, 1) is 1 away from the chord (0,0)-(4,0): too far for tolerance 1
    // (the sum must stay below 1), close enough for tolerance 2.
    MTracePolygon strict = Polygon({{0, 0}, {2, 1}, {4, 0}, {4, 4}, {0, 4}});
    // The return value tells whether a point was removed, so a refused window has to leave both
    // the result false and the count unchanged.
    EXPECT_FALSE(strict.Simplify(2, 1.0f));
    EXPECT_EQ(strict.pointCount, 5);

    MTracePolygon loose = Polygon({{0, 0}, {2, 1}, {4, 0}, {4, 4}, {0, 4}});
    EXPECT_TRUE(loose.Simplify(2, 2.0f));
    EXPECT_EQ(Points(loose), (std::vector<std::pair<int, int>>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    // A second pass finds nothing: in the remaining square a corner is 4 / sqrt(2), about 2.83,
    // away from the chord between its neighbours, which is beyond the tolerance of 2.
    EXPECT_FALSE(loose.Simplify(2, 2.0f));

    // The only window that passes would take point 0: it stays.
    MTracePolygon first = Polygon({{2, 1}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
    // The same shape as before, rotated by one place: the window now runs from (0,0) at index 4
    // across the end of the array to (4,0) at index 1, with the removable point at index 0.
    EXPECT_FALSE(first.Simplify(2, 2.0f));
    EXPECT_EQ(first.pointCount, 5);

    MTracePolygon tiny = Polygon({{0, 0}, {1, 0}});
    // With two points there is no point between the ends of a window that could go, however large
    // the tolerance.
    EXPECT_FALSE(tiny.Simplify(2, 4.0f));
}

// The simplification of SimplifyAll and of the plain rule, side by side.
void ExpectSameSimplification(const std::vector<MTracePoint>& pts, float t)
{
    MTracePolygon fast = Polygon(pts);
    // Windows reach at most a quarter of the outline: 60 points give 15, while 4188 points would
    // give 1047 and are held at 500. Both versions must get the same limit, or their results could
    // differ for that reason alone.
    const int widest = std::min(int(pts.size()) / 4, 500);
    fast.SimplifyAll(widest, t);
    std::vector<MTracePoint> plain = pts;
    PlainSimplifyAll(plain, widest, t);
    // Without this, two versions that both removed nothing would agree and the comparison would
    // prove little.
    ASSERT_LT(fast.pointCount, int(pts.size()));
    std::vector<std::pair<int, int>> expected;
    for (const MTracePoint& q : plain)
        expected.push_back({q.x, q.y});
    EXPECT_EQ(Points(fast), expected);
}

// Points along the outline through the corners, about a step apart, moved
// off the line by up to `jitter` (a fixed sequence).
std::vector<MTracePoint> Outline(const std::vector<std::pair<double, double>>& corners, double step, double jitter,
                                 unsigned seed)
{
    std::vector<MTracePoint> pts;
    unsigned state = seed;
    for (size_t c = 0; c < corners.size(); ++c) {
        auto [x0, y0] = corners[c];
        auto [x1, y1] = corners[(c + 1) % corners.size()];
        const double length = std::hypot(x1 - x0, y1 - y0);
        // A side shorter than the step still contributes its starting corner. A side of length 3
        // with step 1.4 gives 2 points, at fractions 0 and 0.5; its far corner is left to the next
        // side, which begins there.
        const int steps = std::max(1, int(length / step));
        for (int k = 0; k < steps; ++k) {
            // The unsigned product wraps around by definition, so the sequence is the same on
            // every run. The upper bits are used because the low ones of such a generator repeat
            // quickly.
            state = state * 214013u + 2531011u;
            // Maps 0..1000 onto -jitter..jitter: 0 gives -jitter, 500 gives 0 and 1000 gives
            // +jitter.
            const double off = (double((state >> 16) % 1001) / 1000.0 * 2.0 - 1.0) * jitter;
            const double f = double(k) / steps;
            // The unit normal of the side, so the jitter moves a point straight off the line and
            // not along it.
            const double nx = -(y1 - y0) / length, ny = (x1 - x0) / length;
            MTracePoint p{int(std::lround(x0 + (x1 - x0) * f + nx * off)), int(std::lround(y0 + (y1 - y0) * f + ny * off))};
            // After rounding, two neighbouring steps can land on the same grid point; the repeat
            // is dropped so that no zero-length step enters the outline.
            if (pts.empty() || !(pts.back() == p))
                pts.push_back(p);
        }
    }
    return pts;
}

TEST(MTracePolygonTest, SimplifyAllRemovesWhatThePlainRuleRemoves)
{
    // Wobbly circles up to the far corner of a 2048 picture, where the float
    // distance is at its least exact, small ones (short chords) and large
    // ones, with windows falling on both sides of the limits.
    const double radii[] = {12, 40, 150, 300, 600, 1000};
    for (int seed = 1; seed <= 6; ++seed)
        for (float t : {1.0f, 2.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << "circle " << seed << " tolerance " << t);
            std::vector<MTracePoint> pts;
            unsigned state = unsigned(seed);
            const double r0 = radii[seed - 1];
            // About one point per 1.5 units of circumference. The smallest circle, radius 12,
            // would get only 50, so it is raised to 60.
            const int count = std::max(60, int(2 * Pi * r0 / 1.5));
            for (int k = 0; k < count; ++k) {
                state = state * 214013u + 2531011u;
                double a = 2 * Pi * k / count;
                // Adds 0 to 3 to the radius in steps of one half. The centre below is placed at
                // 2047 - r0 - 3, so the widest wobble just reaches 2047 and never passes it.
                double r = r0 + ((state >> 16) % 7) * 0.5;
                pts.push_back({int(std::lround(2047 - r0 - 3 + r * std::cos(a))),
                               int(std::lround(2047 - r0 - 3 + r * std::sin(a)))});
            }
            ExpectSameSimplification(pts, t);
        }
    // Long straight sides, where wide windows pass; a thin spike and a hairpin,
    // where windows go out and come back to a short chord.
    const std::vector<std::vector<std::pair<double, double>>> shapes = {
        {{1300, 1300}, {2040, 1300}, {2040, 2040}, {1300, 2040}},
        {{1500, 1500}, {2040, 1500}, {2040, 1503}, {1600, 1503}, {1600, 2000}, {1500, 2000}},
        {{1000, 1800}, {1900, 1800}, {1900, 1830}, {1010, 1806}, {1900, 1812}, {1900, 1840}, {1000, 1840}},
    };
    for (size_t k = 0; k < shapes.size(); ++k)
        for (float t : {1.0f, 2.0f, 4.0f})
            for (double jitter : {0.6, 1.5}) {
                SCOPED_TRACE(testing::Message() << "shape " << k << " tolerance " << t << " jitter " << jitter);
                // The seed depends on the shape alone, so for one jitter the three tolerances are
                // tried on identical points.
                ExpectSameSimplification(Outline(shapes[k], 1.4, jitter, unsigned(k + 3)), t);
            }
}

// --- Whole pictures --------------------------------------------------------------

TEST(MTracerTest, OpaqueAndTransparentPictures)
{
    {
        SCOPED_TRACE("no alpha");
        MImage p(300, 200, MPixelType::Bgr8);
        MTracer t;
        TracePicture(t, std::move(p));
        ASSERT_EQ(t.polygonCount, 1);
        EXPECT_TRUE(t.polygons[0]->closed);
        // Corners lie on pixel edges, so the frame reaches 300 and 200, not 299 and 199. It runs
        // down the left side first, the direction that makes the signed area negative.
        EXPECT_EQ(Points(*t.polygons[0]), (std::vector<std::pair<int, int>>{{0, 0}, {0, 200}, {300, 200}, {300, 0}}));
    }
    struct Case
    {
        uint8_t alpha;
        bool traced;
    } cases[] = {{0, false}, {127, false}, {128, true}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        MTracer t;
        // Trace must succeed for a fully transparent picture too; TracePicture asserts it. Such a
        // picture differs from a failure only by its flag and its empty polygon list.
        TracePicture(t, MaskPicture(60, 40, [](int, int) { return true; }, c.alpha, c.alpha));
        EXPECT_EQ(t.allTransparent, !c.traced);
        EXPECT_EQ(t.allOpaque, c.traced);
        if (c.traced) {
            ASSERT_EQ(t.polygonCount, 1);
            EXPECT_EQ(Points(*t.polygons[0]), (std::vector<std::pair<int, int>>{{0, 0}, {0, 40}, {60, 40}, {60, 0}}));
        } else
            EXPECT_EQ(t.polygonCount, 0);
    }
}

TEST(MTracerTest, AlphaThresholdInsideAPicture)
{
    // 128 and more is opaque: the square of alpha 128 on a ground of 127.
    MTracer t;
    TracePicture(t, MaskPicture(40, 40, [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30; }, 128,
                                127));
    const MTracePolygon* p = OnlyPolygon(t);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->closed);
    // The square is 20 x 20, so twice its area is 800. The box below counts corner positions 10 to
    // 30, which is 21 each way.
    EXPECT_EQ(SignedArea2(*p), -2 * 400);
    EXPECT_EQ(p->BoundingBoxArea(), 21 * 21);
}

TEST(MTracerTest, LargePicturesAreReducedTo2048)
{
    {
        SCOPED_TRACE("opaque");
        MTracer t;
        TracePicture(t, MImage(3000, 1500, MPixelType::Bgr8));
        // The mask has a border of one cell on each side: 3000 becomes 2048 plus 2, and 1500
        // becomes 1024 plus 2. Polygon coordinates leave the border out, as the corners below
        // show.
        EXPECT_EQ(t.maskWidth, 2050);
        EXPECT_EQ(t.maskHeight, 1026);
        ASSERT_EQ(t.polygonCount, 1);
        EXPECT_EQ(Points(*t.polygons[0]),
                  (std::vector<std::pair<int, int>>{{0, 0}, {0, 1024}, {2048, 1024}, {2048, 0}}));
    }
    {
        SCOPED_TRACE("disc");
        MTracer t;
        TracePicture(t, MaskPicture(3000, 1500, [](int x, int y) { return InDisc(x, y, 1500, 750, 600); }));
        const MTracePolygon* p = OnlyPolygon(t);
        ASSERT_NE(p, nullptr);
        // Only the right and lower extremes are checked. The scale is 2048 / 3000, so the centre
        // (1500, 750) goes to (1024, 512) and the radius 600 to 409.6.
        int maxX = 0, maxY = 0;
        for (int i = 0; i < p->pointCount; ++i) {
            maxX = std::max(maxX, p->points[i].x);
            maxY = std::max(maxY, p->points[i].y);
        }
        // The disc, 1200 across, is 819 across after the reduction.
        EXPECT_NEAR(maxX, 1024 + 410, 3);
        EXPECT_NEAR(maxY, 512 + 410, 3);
        EXPECT_NEAR(-SignedArea2(*p) / 2.0, Pi * 409.6 * 409.6, Pi * 409.6 * 409.6 * 0.01);
    }
}

TEST(MTracerTest, OnePixelIsTracedThroughOutlines)
{
    // A lone pixel survives here because the picture is small; the same pixel in a 100 x 100
    // picture is dropped, as TinyPolygonsAreDropped expects. The corners are compared in any order
    // because the starting corner does not matter.
    MTracer t;
    TracePicture(t, MaskPicture(10, 10, [](int x, int y) { return x == 4 && y == 4; }));
    ASSERT_EQ(t.polygonCount, 1);
    ASSERT_TRUE(t.polygons[0]);
    EXPECT_TRUE(t.polygons[0]->closed);
    EXPECT_THAT(Points(*t.polygons[0]), UnorderedElementsAre(std::pair{4, 4}, std::pair{5, 4}, std::pair{5, 5},
                                                             std::pair{4, 5}));
}

TEST(MTracerTest, SmallMaskKeepsHolesAndAllParts)
{
    // At most 32 x 32 pixels: exact, unfiltered, with the hole of a ring.
    MTracer t;
    TracePicture(t, MaskPicture(32, 32, [](int x, int y) {
        bool ring = x >= 2 && x < 9 && y >= 2 && y < 9 && !(x >= 4 && x < 7 && y >= 4 && y < 7);
        return ring || (x == 20 && y == 20);
    }));
    // The outer square, its hole and the separate pixel make three polygons. The filled area is 49
    // - 9 + 1 = 41, which holds only if the hole is cut out and the single pixel is kept.
    EXPECT_EQ(PresentPolygons(t), 3);
    EXPECT_EQ(EvenOddPixels(Rings(t), 32, 32), 7 * 7 - 3 * 3 + 1);
}

TEST(MTracerTest, TinyPolygonsAreDropped)
{
    struct Case
    {
        int w, h;
        bool kept;
    } cases[] = {{2, 2, false}, {2, 3, true}, {3, 2, true}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        MTracer t;
        // The sizes sit on both sides of the limit: a 2 x 2 block has a bounding box area of 3 * 3
        // = 9 in corner counts and goes, a 2 x 3 block has 3 * 4 = 12 and stays. Both orientations
        // are tried.
        TracePicture(t, MaskPicture(100, 100, [&](int x, int y) { return x >= 50 && x < 50 + c.w && y >= 50 && y < 50 + c.h; }));
        EXPECT_EQ(PresentPolygons(t), c.kept ? 1 : 0);
    }
}

TEST(MTracerTest, RingGivesTwoPolygonsWithTheTracedAreaOnTheLeft)
{
    MTracer t;
    TracePicture(t, MaskPicture(300, 300, [](int x, int y) {
        return InDisc(x, y, 150, 150, 120) && !InDisc(x, y, 150, 150, 60);
    }));
    ASSERT_EQ(PresentPolygons(t), 2);
    std::vector<long> areas;
    for (int k = 0; k < t.polygonCount; ++k)
        if (t.polygons[k]) {
            EXPECT_TRUE(t.polygons[k]->closed);
            areas.push_back(SignedArea2(*t.polygons[k]));
        }
    // All areas are negative, so ascending order puts the larger outline first. Checking that the
    // last one is below zero then covers both.
    std::sort(areas.begin(), areas.end());
    // Both run the same way round (negative with y down): boundary and hole
    // are each traced with their own area on the left.
    EXPECT_LT(areas[1], 0);
    EXPECT_NEAR(-areas[0] / 2.0, Pi * 120 * 120, Pi * 120 * 120 * 0.01);
    EXPECT_NEAR(-areas[1] / 2.0, Pi * 60 * 60, Pi * 60 * 60 * 0.02);
    // Tracing uses up the mask. A cell still set at the end would be part of a region that was
    // never traced or not fully erased.
    EXPECT_EQ(SetCells(t), 0);
}

TEST(MTracerTest, IslandInAHoleIsTracedAfterTheHole)
{
    // An outer ring from radius 90 to 140 and a separate disc of radius 40 in its hole: boundary,
    // hole and island are the three polygons expected below.
    auto opaque = [](int x, int y) {
        return (InDisc(x, y, 150, 150, 140) && !InDisc(x, y, 150, 150, 90)) || InDisc(x, y, 150, 150, 40);
    };
    MTracer t;
    TracePicture(t, MaskPicture(300, 300, opaque));
    EXPECT_EQ(PresentPolygons(t), 3);
    long pixels = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            pixels += opaque(x, y);
    EXPECT_NEAR(double(EvenOddPixels(Rings(t), 300, 300)), double(pixels), pixels * 0.01);
    EXPECT_EQ(SetCells(t), 0);
}

TEST(MTracerTest, CleanMaskChangesCellsInPlaceInRowOrder)
{
    // Noise with solid patches: the rule reads cells it has already changed.
    unsigned state = 7;
    // The patches are 40 pixels wide and cycle through solid, empty and noise with about four
    // cells in five set, so both rules of the cleaning find cells to change.
    MImage p = MaskPicture(300, 200, [&](int x, int y) {
        state = state * 214013u + 2531011u;
        if ((x / 40 + y / 40) % 3 == 0)
            return true;
        if ((x / 40 + y / 40) % 3 == 1)
            return false;
        return ((state >> 16) % 5) != 0;
    });
    MTracer t;
    ASSERT_TRUE(t.LoadImage(p));
    // The copy is taken after loading and before cleaning, so both versions start from the same
    // cells whatever the noise turned out to be.
    std::vector<unsigned char> plain(t.mask.begin(), t.mask.end());
    const int W = t.maskWidth;
    // The outermost cells are left alone because they lack a full set of eight neighbours. Going
    // row by row in one array means the cells above and to the left may already be changed while
    // those to the right and below are not; a second array would give another result.
    for (int y = 1; y <= t.maskHeight - 2; ++y)
        for (int x = 1; x <= W - 2; ++x) {
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        n += plain[size_t((y + dy) * W + x + dx)];
            // With eight set neighbours the cell is filled, with none it is cleared, and with 1 to
            // 7 it keeps its value.
            if (n == 8)
                plain[size_t(y * W + x)] = 1;
            else if (n == 0)
                plain[size_t(y * W + x)] = 0;
        }
    t.CleanMask();
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), t.mask.begin()));
}

TEST(MTracerTest, CleanMaskClearsSpecksAndFillsPinholes)
{
    MTracer t;
    MImage p = MaskPicture(100, 100, [](int x, int y) {
        bool square = x >= 40 && x < 60 && y >= 40 && y < 60 && !(x == 50 && y == 50);
        return square || (x == 10 && y == 10) || (x == 80 && (y == 80 || y == 81));
    });
    ASSERT_TRUE(t.LoadImage(p));
    // Picture coordinates are shifted by one in both directions to step over the border of the
    // mask.
    auto cell = [&](int px, int py) { return t.mask[(py + 1) * t.maskWidth + px + 1]; };
    // Both cells are checked beforehand, so the changes seen later are the work of CleanMask and
    // not of loading.
    ASSERT_EQ(cell(10, 10), 1);
    ASSERT_EQ(cell(50, 50), 0);
    t.CleanMask();
    EXPECT_EQ(cell(10, 10), 0);
    EXPECT_EQ(cell(50, 50), 1);
    // A pair has a neighbour each: kept.
    EXPECT_EQ(cell(80, 80), 1);
    EXPECT_EQ(cell(80, 81), 1);
}

// Two squares joined by a neck one pixel wide: the walk reaches the second
// square only after more than 2000 steps, so its interior is seeded by steps
// beyond that. It must be filled with the first contour, not traced again.
TEST(MTracerTest, DumbbellWithAHairlineNeckIsTracedOnce)
{
    auto opaque = [](int x, int y) {
        bool left = x >= 10 && x < 1010 && y >= 10 && y < 1010;
        bool neck = x >= 1010 && x < 1030 && y == 510;
        bool right = x >= 1030 && x < 1330 && y >= 360 && y < 660;
        return left || neck || right;
    };
    MTracer t;
    TracePicture(t, MaskPicture(1340, 1020, opaque));
    // Makes sure the picture really drives the walk past 2000 seeds; with fewer, the case
    // described above would not be tested at all.
    EXPECT_GT(t.seedCount, 2000);
    const MTracePolygon* p = OnlyPolygon(t);
    ASSERT_NE(p, nullptr);
    // Simplification may cut a corner by a pixel or two along a side.
    EXPECT_NEAR(-SignedArea2(*p) / 2.0, 1000 * 1000 + 20 + 300 * 300, 2000);
    EXPECT_EQ(SetCells(t), 0);
}

// Where two parts of a region touch at a corner the walk passes that corner
// twice. When it is the walk's first corner, passing it the first time must
// not end the outline.
TEST(MTracerTest, OutlinePassingItsFirstCornerGoesOn)
{
    // (5, 5) is the top-left pixel; the block below right touches it at a corner.
    auto opaque = [](int x, int y) { return (x == 5 && y == 5) || (x >= 6 && x < 10 && y >= 6 && y < 10); };
    MTracer t;
    TracePicture(t, MaskPicture(40, 40, opaque));
    const MTracePolygon* p = OnlyPolygon(t);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->closed);
    // One pixel plus the 4 x 4 block gives 17. An outline that stopped at its first corner would
    // lose one of the two parts.
    EXPECT_EQ(EvenOddPixels(Rings(t), 40, 40), 17);
    EXPECT_EQ(SetCells(t), 0);
}

// A region along the picture's left edge whose first column borders a hole:
// it must be entered on its outer boundary, not on the rim of the hole.
TEST(MTracerTest, RegionAlongTheLeftEdgeStaysInItsPlace)
{
    const char* rows[] = {"##...", "...#.", "###.#", "#...#", ".#.#.", "..#.."};
    MTracer t;
    // The row range is tested before rows is indexed, so y - 6 stays within 0 to 5. Everything
    // opaque lies in columns 0 to 4 and rows 6 to 11.
    TracePicture(t, MaskPicture(40, 40, [&](int x, int y) { return y >= 6 && y < 12 && x < 5 && rows[y - 6][x] == '#'; }));
    EXPECT_GE(PresentPolygons(t), 1);
    EXPECT_EQ(SetCells(t), 0);
    // The limits are pixel edges, hence 5 and 12 and not 4 and 11. A point outside them would mean
    // that the walk had left the region.
    for (int k = 0; k < t.polygonCount; ++k)
        if (const MTracePolygon* p = t.polygons[k].get())
            for (int i = 0; i < p->pointCount; ++i) {
                EXPECT_LE(p->points[i].x, 5);
                EXPECT_GE(p->points[i].y, 6);
                EXPECT_LE(p->points[i].y, 12);
            }
}

TEST(MTracerTest, NoisePicturesAreConsumedWithoutEscaping)
{
    // The state carries on from one trial to the next, so the trials get different noise even
    // where size and density repeat.
    unsigned state = 11;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        // Widths run from 40 to 62 and heights from 36 to 64, above the 32 x 32 limit under which
        // small masks are traced exactly.
        const int w = 40 + trial % 23, h = 36 + (trial * 7) % 29;
        const unsigned density = 2 + trial % 6;  // in tenths
        MTracer t;
        TracePicture(t, MaskPicture(w, h, [&](int, int) {
            state = state * 214013u + 2531011u;
            return ((state >> 16) % 10) < density;
        }), uint32_t(trial % 4));
        // Holds for all four quality settings, since the trial number cycles through 0 to 3.
        EXPECT_EQ(SetCells(t), 0);
        for (int k = 0; k < t.polygonCount; ++k)
            if (const MTracePolygon* p = t.polygons[k].get()) {
                EXPECT_TRUE(p->closed);
                for (int i = 0; i < p->pointCount; ++i) {
                    ASSERT_GE(p->points[i].x, 0);
                    ASSERT_LE(p->points[i].x, w);
                    ASSERT_GE(p->points[i].y, 0);
                    ASSERT_LE(p->points[i].y, h);
                }
            }
    }
}

TEST(MTracerTest, QualityChoosesTheTolerance)
{
    auto disc = [](int x, int y) { return InDisc(x, y, 200, 200, 170); };
    int counts[4];
    for (uint32_t q = 0; q < 4; ++q) {
        MTracer t;
        TracePicture(t, MaskPicture(400, 400, disc), q);
        const MTracePolygon* p = OnlyPolygon(t);
        ASSERT_NE(p, nullptr);
        counts[q] = p->pointCount;
        EXPECT_EQ(p->points.Count(), p->pointCount);  // shrunk to fit
        // Chords lie inside the disc: the coarser, the smaller.
        EXPECT_NEAR(-SignedArea2(*p) / 2.0, Pi * 170 * 170, Pi * 170 * 170 * 0.02) << q;
    }
    // Quality 0 is the coarsest and keeps the fewest points, and 2 is the finest. A value of 3 has
    // to give the same count as 2.
    EXPECT_LT(counts[0], counts[1]);
    EXPECT_LT(counts[1], counts[2]);
    EXPECT_EQ(counts[2], counts[3]);
}

TEST(MTracerTest, ManyBlobsLeaveAnEmptyMaskAndMatchThePixels)
{
    // Smooth random-looking blobs with holes and islands.
    auto opaque = [](int x, int y) {
        double v = std::sin(x * 0.031) * std::cos(y * 0.027) + 0.6 * std::sin((x + 2 * y) * 0.019 + 1.3) +
                   0.4 * std::cos((3 * x - y) * 0.023);
        return v > 0.15;
    };
    const int w = 600, h = 500;
    MTracer t;
    TracePicture(t, MaskPicture(w, h, opaque));
    // Guards the checks below: a picture with only a few polygons would hardly exercise holes and
    // islands.
    EXPECT_GT(PresentPolygons(t), 5);
    EXPECT_EQ(SetCells(t), 0);
    long pixels = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels += opaque(x, y);
    EXPECT_NEAR(double(EvenOddPixels(Rings(t), w, h)), double(pixels), pixels * 0.01);
}

// The whole contour follower against its rules as written (PlainTracer):
// the same polygons, point for point and in the same order, and the same
// mask left behind, on pictures that reach every part of the rules: many
// small contours, holes and islands nested several deep, corners where
// regions touch, hairlines, long straight sides, curves, the picture's
// border and its far corner, widths on both sides of a word of cells.
TEST(MTracerTest, TraceGivesThePolygonsOfThePlainRules)
{
    auto noise = [](unsigned seed, unsigned density) {
        // The generator state is captured by value, so each noise picture starts from its own seed
        // and is independent of the order of the cases. Changing that copy is what requires
        // mutable. The density is in tenths: 3 sets about 30% of the pixels.
        return [state = seed, density](int, int) mutable {
            state = state * 214013u + 2531011u;
            return ((state >> 16) % 10) < density;
        };
    };
    auto blobs = [](double scale) {
        // A larger scale squeezes the same waves into fewer pixels, so 3.0 gives more and smaller
        // blobs than 1.0.
        return [scale](int x, int y) {
            const double fx = x * scale, fy = y * scale;
            double v = std::sin(fx * 0.031) * std::cos(fy * 0.027) + 0.6 * std::sin((fx + 2 * fy) * 0.019 + 1.3) +
                       0.4 * std::cos((3 * fx - fy) * 0.023) + 0.15 * std::sin(0.21 * fx - 0.17 * fy);
            return v > 0.15;
        };
    };
    struct Case
    {
        const char* name;
        int w, h;
        std::function<bool(int, int)> opaque;  // empty: `picture`
        uint32_t quality;
        std::function<MImage()> picture;
    };
    const Case cases[] = {
        {"sparse noise", 97, 61, noise(3, 3), 2, {}},
        {"half noise", 130, 200, noise(5, 5), 0, {}},
        {"dense noise", 65, 129, noise(9, 7), 1, {}},
        {"noise, 64 wide", 64, 70, noise(13, 5), 3, {}},
        {"blobs", 600, 500, blobs(1.0), 2, {}},
        {"fine blobs", 333, 257, blobs(3.0), 1, {}},
        {"nested rings",
         420,
         400,
         [](int x, int y) {
             // Measured from pixel centres, in bands 23 wide of which the even ones are filled.
             // Below radius 190 these are bands 0, 2, 4, 6 and 8: a disc and four rings around it,
             // the outermost only 6 wide.
             const double r = std::hypot(x + 0.5 - 210, y + 0.5 - 200);
             return r < 190 && int(r / 23) % 2 == 0;
         },
         2,
         {}},
        {"corner-touching blocks", 200, 150, [](int x, int y) { return (x / 3 + y / 3) % 2 == 0 && x > 5 && y > 5; }, 2, {}},
        {"pixel checkerboard", 80, 80, [](int x, int y) { return (x + y) % 2 == 0; }, 2, {}},
        {"hairlines and a spiral",
         300,
         300,
         [](int x, int y) {
             const double a = std::atan2(y - 150.0, x - 150.0), r = std::hypot(x - 150.0, y - 150.0);
             // The angle runs from -pi to pi and shifts the radius by -12 to 12. A full turn
             // therefore moves the arm by 24, exactly one period, and the arms meet where the
             // angle jumps. Adding 240 keeps the argument of fmod positive, as a negative one
             // would give a negative remainder.
             const double turn = std::fmod(r - a * 12.0 / 3.14159265358979 + 240.0, 24.0);
             return (turn < 2.5 && r < 140) || x == y || x == 299 - y / 2 || (y == 20 && x > 10 && x < 290);
         },
         2,
         {}},
        {"rectangles to the border",
         257,
         190,
         [](int x, int y) {
             return (y < 40) || (x >= 200 && y > 100) || (x > 30 && x < 120 && y > 60 && y < 170 && !(x > 50 && x < 100 && y > 80 && y < 150)) ||
                    (x > 60 && x < 90 && y > 100 && y < 130);
         },
         0,
         {}},
        {"dumbbell",
         700,
         520,
         [](int x, int y) {
             return (x >= 10 && x < 510 && y >= 10 && y < 510) || (x >= 510 && x < 530 && y == 260) ||
                    (x >= 530 && x < 690 && y >= 180 && y < 340);
         },
         2,
         {}},
        {"letters", 0, 0, {}, 2, [] { return Letters(); }},
        {"far corner", 2048, 90, blobs(2.0), 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture is made once per case and shared by both tracers; calling a noise function a
        // second time could continue its sequence and give another picture.
        MImage picture = c.picture ? c.picture() : MaskPicture(c.w, c.h, c.opaque);
        ASSERT_TRUE(picture.IsValid());
        // The plain tracer has to run first, because the picture is moved into TracePicture just
        // below.
        const PlainTracer plain(picture, c.quality);
        MTracer t;
        TracePicture(t, std::move(picture), c.quality);
        std::vector<std::vector<std::pair<int, int>>> ours, theirs;
        // Null slots are left out, so what is compared is the order of the polygons that remain,
        // not their slot numbers.
        for (int k = 0; k < t.polygonCount; ++k)
            if (const MTracePolygon* p = t.polygons[k].get()) {
                EXPECT_TRUE(p->closed);
                ours.push_back(Points(*p));
            }
        for (const PlainPolygon& p : plain.polygons) {
            theirs.emplace_back();
            for (const MTracePoint& q : p.points)
                theirs.back().push_back({q.x, q.y});
        }
        // Two empty results would compare equal, so the reference must have found something.
        EXPECT_GT(theirs.size(), 0u);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
        // This must stop the test on a mismatch: std::equal takes its length from the plain mask
        // and would read past the end of a shorter traced mask.
        ASSERT_EQ(t.mask.Count(), int(plain.mask.size()));
        EXPECT_TRUE(std::equal(plain.mask.begin(), plain.mask.end(), t.mask.begin()));
    }
}

TEST(MTracerTest, UnreadablePictureLoadsNothing)
{
    // Both ways of loading have to report failure through their return value, for a file that does
    // not exist and for an image that was never given a size.
    MTracer t;
    EXPECT_FALSE(t.LoadPicture(MString::FromUtf8(TestTempFolder() + "/missing.png")));
    MImage empty;
    EXPECT_FALSE(t.LoadImage(empty));
}

TEST(MTracerTest, LoadPictureReadsAFile)
{
    QImage drawn(120, 80, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the ground is cleared before anything is drawn on it.
    drawn.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved.
        QPainter painter(&drawn);
        painter.fillRect(20, 10, 60, 50, Qt::black);
    }
    const std::string path = TestTempFolder() + "/square.png";
    ASSERT_TRUE(drawn.save(QString::fromStdString(path)));
    MTracer t;
    t.quality = 2;
    ASSERT_TRUE(t.LoadPicture(MString::FromUtf8(path)));
    t.Trace();
    const MTracePolygon* p = OnlyPolygon(t);
    ASSERT_NE(p, nullptr);
    // An exact match is possible here because the sides are straight and lie on pixel edges: the
    // rectangle is 60 x 50, and the signed area is twice that.
    EXPECT_EQ(-SignedArea2(*p), 2 * 60 * 50);
}

TEST(MTracerTest, LargePictureGivesTheMaskOfItsReducedCopy)
{
    // Above 2048 a side only the reduced picture's alpha is made; the mask
    // and the flags are those of the whole reduced copy, in every kind of
    // alpha and without one, for speckled, wholly transparent and wholly
    // opaque pictures.
    for (MPixelType type : {MPixelType::Bgra8, MPixelType::Rgba16, MPixelType::RgbaHalf, MPixelType::Bgr8}) {
        for (int content : {0, 1, 2}) {
            MImage picture(2300, 2150, type);
            ASSERT_TRUE(picture.IsValid());
            for (int y = 0; y < 2150; ++y)
                for (int x = 0; x < 2300; ++x) {
                    // Discs of alphas around the threshold on a clear ground.
                    const int cx = x % 97 - 48, cy = y % 89 - 44;
                    const bool inside = cx * cx + cy * cy < 30 * 30;
                    MTypedColour c;
                    c.type = MPixelType::Bgra8;
                    const uint8_t a = content == 1 ? 0 : content == 2 ? 255 : inside ? uint8_t(100 + (x + y) % 60) : 0;
                    c.c8 = MColour{uint8_t(x), uint8_t(y), 40, a};
                    picture.SetPixel(x, y, c);
                }
            const float f = std::min(2048.0f / 2300.0f, 2048.0f / 2150.0f);
            MImage reduced(picture, uint32_t(2300.0f * f), uint32_t(2150.0f * f), type);
            MTracer plain;
            ASSERT_TRUE(plain.LoadImage(reduced));
            MTracer t;
            ASSERT_TRUE(t.LoadMask(picture));
            EXPECT_TRUE(picture.IsValid());  // left as it was
            SCOPED_TRACE(testing::Message() << "type " << int(type) << ", content " << content);
            EXPECT_EQ(t.maskWidth, plain.maskWidth);
            EXPECT_EQ(t.maskHeight, plain.maskHeight);
            EXPECT_EQ(t.allTransparent, plain.allTransparent);
            EXPECT_EQ(t.allOpaque, plain.allOpaque);
            ASSERT_EQ(t.mask.Count(), plain.mask.Count());
            EXPECT_EQ(std::memcmp(t.mask.Data(), plain.mask.Data(), size_t(t.mask.Count())), 0);
        }
    }
}

} // namespace
