// A large sketch's passes run in ranges on a few threads, and its point array
// grows by half at a time. Each pass must give, bit for bit, what one pass in
// order gives: here the ranges are compared with MParallel::MaxRanges 1 and
// with a plain transcription of the rule.

#include "common/MParallel.h"
#include "tests/sketch/SketchFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

bool SameBits(const WSketchPoint& a, const WSketchPoint& b)
{
    const MPoint3* const fa[] = {&a.Position, &a.HandleIn, &a.HandleOut, &a.Roll};
    const MPoint3* const fb[] = {&b.Position, &b.HandleIn, &b.HandleOut, &b.Roll};
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(fa[i], fb[i], sizeof(MPoint3)) != 0)
            return false;
    return a.Align == b.Align && a.Kind == b.Kind;
}

bool SameBits(const BoundingBox& a, const BoundingBox& b)
{
    const float fa[] = {a.MinX, a.MaxX, a.MinY, a.MaxY, a.MinZ, a.MaxZ};
    const float fb[] = {b.MinX, b.MaxX, b.MinY, b.MaxY, b.MinZ, b.MaxZ};
    return std::memcmp(fa, fb, sizeof fa) == 0;
}

// Runs with at most `ranges` ranges and puts the limit back afterwards.
class RangeLimit
{
public:
    explicit RangeLimit(int ranges) : before_(MParallel::MaxRanges.exchange(ranges)) {}
    ~RangeLimit() { MParallel::MaxRanges = before_; }

private:
    int before_;
};

void Put(WSketch& sketch, const std::vector<WSketchPoint>& points)
{
    ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
    std::copy(points.begin(), points.end(), sketch.Points.begin());
    sketch.PointCount = int32_t(points.size());
}

// The rule itself: every point, and every sample of every Bezier segment,
// in order, each coordinate replacing the one held only when strictly beyond.
BoundingBox SampledBounds(const std::vector<WSketchPoint>& p)
{
    BoundingBox box{p[0].Position.x, p[0].Position.x, p[0].Position.y, p[0].Position.y, p[0].Position.z,
                    p[0].Position.z};
    auto extend = [&box](const MPoint3& q) {
        box.MinX = std::min(box.MinX, q.x);
        box.MaxX = std::max(box.MaxX, q.x);
        box.MinY = std::min(box.MinY, q.y);
        box.MaxY = std::max(box.MaxY, q.y);
        box.MinZ = std::min(box.MinZ, q.z);
        box.MaxZ = std::max(box.MaxZ, q.z);
    };
    for (size_t k = 0; k < p.size(); ++k) {
        if (p[k].Kind == Move || p[k].Kind == Line || (p[k].Kind == Curve && k == 0)) {
            extend(p[k].Position);
        } else if (p[k].Kind == Curve) {
            const WSketchPoint& q = p[k - 1];
            const int32_t n = CubicSampleCount(CubicLengthEstimate(q.Position, q.HandleOut, p[k].HandleIn, p[k].Position));
            for (int32_t s = 1; s <= n; ++s)
                extend(CubicPoint(q.Position, q.HandleOut, p[k].HandleIn, p[k].Position, float(s) / float(n)));
        }
    }
    return box;
}

// 400,000 points whose extremes are met many times over, in every range:
// +0 and -0 at the least x (the first met must stay), NaNs at the starts of
// ranges, and far handles whose samples alone reach the greatest y.
std::vector<WSketchPoint> TrickySketch(uint32_t seed)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<WSketchPoint> p;
    p.push_back(Pt(Move, 50.0f, 0.0f, 0.0f));
    p.push_back(Pt(Line, -0.0f, 0.0f, 0.0f)); // the least x, met first as -0
    while (p.size() < 400000) {
        const int k = pick(10);
        WSketchPoint q = Pt(k < 2 ? Move : k < 5 ? Line : Curve, float(pick(100)), float(pick(100)) * 0.5f,
                            pick(4) == 0 ? -0.0f : 0.0f);
        if (pick(50) == 0)
            q.Position.x = pick(2) ? -0.0f : 0.0f;
        if (pick(5000) == 0)
            q.Position.y = nan;
        q.HandleIn = q.Position + MPoint3{float(pick(3)), float(pick(3)) * 30.0f, 0.0f};
        q.HandleOut = q.Position + MPoint3{float(pick(3)), float(pick(3)) * 30.0f, 0.0f};
        if (pick(20000) == 0)
            q.HandleOut.y = 1e6f; // one far sample decides the top
        p.push_back(q);
        // Points at the places where ranges begin.
        for (int64_t r = 1; r < 8; ++r)
            if (int64_t(p.size()) == 400000 * r / 8 || int64_t(p.size()) == 400000 * r / 7 ||
                int64_t(p.size()) == 400000 * r / 4 || int64_t(p.size()) == 400000 * r / 2)
                p.back().Position = {nan, -0.0f, nan};
    }
    return p;
}

TEST_F(SketchTest, BoundsInRangesAreThoseOfSamplingEverySegmentInOrder)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::vector<WSketchPoint> points = TrickySketch(seed);
        Put(sketch, points);
        const BoundingBox expected = SampledBounds(points);
        BoundingBox inOnePass;
        {
            RangeLimit one(1);
            inOnePass = sketch.GetBounds();
        }
        for (int ranges : {2, 3, 7, 8}) {
            RangeLimit limit(ranges);
            const BoundingBox b = sketch.GetBounds();
            EXPECT_TRUE(SameBits(b, expected)) << "seed " << seed << ", " << ranges << " ranges";
        }
        EXPECT_TRUE(SameBits(inOnePass, expected)) << "seed " << seed;
        // The cases the sketch was built for: the -0 met first, not a later
        // +0, and a top that only a sample reaches.
        EXPECT_EQ(expected.MinX, 0.0f);
        EXPECT_TRUE(std::signbit(expected.MinX));
        float top = 0.0f;
        for (const WSketchPoint& q : points)
            if (q.Position.y > top)
                top = q.Position.y;
        EXPECT_GT(expected.MaxY, top * 2.0f);
    }
}

// Many small random sketches one after another, built to hit every pass of
// the clean-up: repeats, straight runs, flat curves, closed curves, copies.
std::vector<WSketchPoint> RandomSketches(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const float coordinates[] = {0.0f, 1.0f, 2.0f, 0.5f, 0.5f + 0.00003f, 0.5f - 0.00003f};
    const MPoint3 rolls[] = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}};
    std::vector<WSketchPoint> in;
    while (in.size() < size) {
        const size_t first = in.size();
        const int n = 1 + pick(24);
        for (int i = 0; i < n; ++i) {
            const int k = pick(10);
            WSketchPoint p = Pt(i == 0 || k < 2 ? Move : k < 7 ? Line : Curve, coordinates[pick(6)] + float(pick(3)),
                                coordinates[pick(3)]);
            if (pick(3) == 0 && in.size() > first)
                p = in[first + size_t(pick(int(in.size() - first)))];
            if (pick(2) == 0) {
                p.HandleIn = p.Position + MPoint3{0.3f, float(pick(3)) * 0.2f, 0};
                p.HandleOut = p.Position + MPoint3{-0.3f, float(pick(3)) * -0.2f, 0};
            }
            p.Roll = rolls[pick(4)];
            in.push_back(p);
        }
        if (pick(3) == 0) {
            // Closed onto its start, with handles of its own that the
            // start's data replaces.
            WSketchPoint end = in[first];
            end.Kind = Line;
            end.HandleIn = end.Position + MPoint3{0.25f, 0.75f, 0.0f};
            end.Roll = rolls[pick(4)];
            in.push_back(end);
        }
        in[first].Kind = Move;
    }
    return in;
}

TEST_F(SketchTest, CleanupInRangesIsCleanupInOnePass)
{
    const std::vector<WSketchPoint> in = RandomSketches(20270103, 300000);
    std::vector<WSketchPoint> expected;
    std::vector<std::u16string> expectedLines;
    bool expectedOk = false;
    {
        RangeLimit one(1);
        Put(sketch, in);
        FakePlatform::Get().debugLines.clear();
        expectedOk = sketch.Cleanup();
        expected = Current();
        expectedLines = FakePlatform::Get().debugLines;
    }
    ASSERT_TRUE(expectedOk);
    ASSERT_LT(expected.size(), in.size()); // something was removed
    for (int ranges : {2, 5, 8}) {
        RangeLimit limit(ranges);
        Put(sketch, in);
        FakePlatform::Get().debugLines.clear();
        EXPECT_TRUE(sketch.Cleanup());
        ASSERT_EQ(size_t(sketch.PointCount), expected.size()) << ranges << " ranges";
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(SameBits(sketch.Points[int32_t(i)], expected[i])) << ranges << " ranges, point " << i;
        EXPECT_EQ(FakePlatform::Get().debugLines, expectedLines) << ranges << " ranges";
    }
}

TEST_F(SketchTest, CentringInRangesIsCentringInOnePass)
{
    const std::vector<WSketchPoint> in = RandomSketches(7, 300000);
    std::vector<WSketchPoint> expected;
    {
        RangeLimit one(1);
        Put(sketch, in);
        sketch.CentreAndNormalize(true, true);
        expected = Current();
    }
    RangeLimit limit(8);
    Put(sketch, in);
    sketch.CentreAndNormalize(true, true);
    ASSERT_EQ(size_t(sketch.PointCount), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(SameBits(sketch.Points[int32_t(i)], expected[i])) << "point " << i;
}

// Points added one at a time (an EPS file's lines, a stroke, an insertion)
// grow the array by half at least, so a million points are copied a few
// times over, not once for every thousand.
TEST_F(SketchTest, AddingPointsOneAtATimeGrowsTheArrayByHalves)
{
    sketch.StartUndoHistory(nullptr);
    Load({Pt(Move, 0, 0)});
    int growths = 0;
    int32_t capacity = sketch.Points.Count();
    for (int i = 1; i < 300000; ++i) {
        if (i % 2)
            sketch.AppendLinePoint({float(i), float(i % 3), 0.0f}, {});
        else
            ASSERT_TRUE(sketch.EnsureCapacity(sketch.PointCount + 1));
        if (sketch.Points.Count() != capacity) {
            EXPECT_GE(int64_t(sketch.Points.Count()), int64_t(capacity) + capacity / 2) << "at point " << i;
            capacity = sketch.Points.Count();
            ++growths;
        }
    }
    EXPECT_EQ(sketch.PointCount, 150001);
    EXPECT_LE(growths, 12);
}

TEST(GrownCapacity, ByTheShortfallHalfTheArrayOrAThousandUpToTheLargestCount)
{
    struct Case
    {
        int32_t capacity, needed, grown;
    };
    const Case cases[] = {
        {0, 1, 1000},
        {0, 5000, 5000},
        {1000, 1001, 2000},
        {100000, 100001, 150000},
        {100000, 400000, 400000},
        {INT32_MAX - 10, INT32_MAX, INT32_MAX},
        {2000000000, 2000000001, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrownCapacity(c.capacity, c.needed), c.grown) << c.capacity << " for " << c.needed;
}

} // namespace
