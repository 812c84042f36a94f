#include "common/tracing/MOutline.h"

#include "tests/support/FakePlatform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The start points of one outline, following successors from its first segment.
std::vector<MPoint2> OutlinePoints(const MOutline& o, int outline)
{
    std::vector<MPoint2> points;
    int first = o.Outline(outline).firstSegment;
    int i = first;
    do {
        points.push_back(o.Segment(i).start);
        i = o.Segment(i).successor;
    } while (i != first && i >= 0 && int(points.size()) <= o.SegmentCount());
    return points;
}

// Twice the signed area (y down: positive runs clockwise on the screen).
float SignedArea2(const std::vector<MPoint2>& p)
{
    float a = 0.0f;
    for (size_t k = 0; k < p.size(); ++k) {
        const MPoint2& u = p[k];
        const MPoint2& v = p[(k + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a;
}

std::set<std::pair<float, float>> Corners(const std::vector<MPoint2>& p)
{
    std::set<std::pair<float, float>> s;
    for (const MPoint2& q : p)
        s.insert({q.x, q.y});
    return s;
}

TEST(MOutlineTest, TwoAdjacentPixelsCancelTheSharedSideAndMergeToFourSegments)
{
    MOutline o;
    ASSERT_TRUE(o.AddPixel(0, 1, 0, 1));
    ASSERT_TRUE(o.AddPixel(1, 2, 0, 1));
    EXPECT_EQ(o.SegmentCount(), 6);

    ASSERT_TRUE(o.Build(0.0f));
    ASSERT_EQ(o.OutlineCount(), 1);
    EXPECT_EQ(o.SegmentCount(), 4);
    std::vector<MPoint2> p = OutlinePoints(o, 0);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(Corners(p), (std::set<std::pair<float, float>>{{0, 0}, {2, 0}, {2, 1}, {0, 1}}));
    EXPECT_FLOAT_EQ(std::fabs(SignedArea2(p)), 4.0f);
    const MOutlineInfo& info = o.Outline(0);
    EXPECT_EQ(info.minX, 0.0f);
    EXPECT_EQ(info.maxX, 2.0f);
    EXPECT_EQ(info.minY, 0.0f);
    EXPECT_EQ(info.maxY, 1.0f);
    EXPECT_TRUE(FakePlatform::Get().debugLines.empty());
}

TEST(MOutlineTest, SameEdgeTwiceKeepsOneAndTheReverseCancels)
{
    MOutline o;
    ASSERT_TRUE(o.AddSegment({0, 0}, {1, 0}));
    ASSERT_TRUE(o.AddSegment({0, 0}, {1, 0}));
    EXPECT_EQ(o.SegmentCount(), 1);
    // Within the tolerance counts as the same point.
    ASSERT_TRUE(o.AddSegment({1.00001f, 0}, {0, 0}));
    EXPECT_EQ(o.SegmentCount(), 0);

    // Cancelling in the middle of the array keeps the other edges.
    ASSERT_TRUE(o.AddSegment({0, 0}, {1, 0}));
    ASSERT_TRUE(o.AddSegment({1, 0}, {1, 1}));
    ASSERT_TRUE(o.AddSegment({1, 1}, {0, 1}));
    ASSERT_TRUE(o.AddSegment({1, 0}, {0, 0}));
    ASSERT_EQ(o.SegmentCount(), 2);
    std::set<std::pair<float, float>> starts{{o.Segment(0).start.x, o.Segment(0).start.y},
                                             {o.Segment(1).start.x, o.Segment(1).start.y}};
    EXPECT_EQ(starts, (std::set<std::pair<float, float>>{{1, 0}, {1, 1}}));
}

TEST(MOutlineTest, RingGivesBoundaryAndHoleOfOppositeOrientation)
{
    MOutline o;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 1 || y != 1) {
                ASSERT_TRUE(o.AddPixel(float(x), float(x + 1), float(y), float(y + 1)));
            }
    ASSERT_TRUE(o.Build(0.0f));
    ASSERT_EQ(o.OutlineCount(), 2);
    std::vector<float> areas;
    for (int k = 0; k < 2; ++k)
        areas.push_back(SignedArea2(OutlinePoints(o, k)));
    std::sort(areas.begin(), areas.end(), [](float a, float b) { return std::fabs(a) > std::fabs(b); });
    EXPECT_FLOAT_EQ(std::fabs(areas[0]), 18.0f);  // 3 x 3
    EXPECT_FLOAT_EQ(std::fabs(areas[1]), 2.0f);   // 1 x 1
    EXPECT_LT(areas[0] * areas[1], 0.0f);
}

TEST(MOutlineTest, SinglePixelHasFourSegmentsWithSqrt2Offsets)
{
    MOutline o;
    ASSERT_TRUE(o.AddPixel(4, 5, 4, 5));
    ASSERT_TRUE(o.Build(0.0f));
    ASSERT_EQ(o.SegmentCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const MOutlineSegment& s = o.Segment(i);
        EXPECT_NEAR(std::hypot(s.startOffset.x, s.startOffset.y), std::sqrt(2.0f), 1e-5f);
        EXPECT_NEAR(std::hypot(s.normal.x, s.normal.y), 1.0f, 1e-6f);
        // The offset of a shared corner is the same on both sides.
        EXPECT_EQ(s.endOffset.x, o.Segment(s.successor).startOffset.x);
        EXPECT_EQ(s.endOffset.y, o.Segment(s.successor).startOffset.y);
    }
}

TEST(MOutlineTest, MiterOffsetIsClampedAtSharpCorners)
{
    MOutlineSegment a, b;
    a.normal = {0, 1};
    b.normal = {1, 0};
    MPoint2 right = MiterOffset(a, b);
    EXPECT_NEAR(right.x, 1.0f, 1e-6f);
    EXPECT_NEAR(right.y, 1.0f, 1e-6f);
    // Nearly opposite normals would give a very long miter: clamped to 3.
    b.normal = {0.05f, -0.99875f};
    MPoint2 sharp = MiterOffset(a, b);
    EXPECT_NEAR(std::hypot(sharp.x, sharp.y), 3.0f, 1e-4f);
}

// Edges of the square (0,0)-(4,4) in pixel order, the bottom side given by
// the points xs along y = 4.
std::vector<std::pair<MPoint2, MPoint2>> SquareEdges(const std::vector<float>& xs)
{
    std::vector<std::pair<MPoint2, MPoint2>> e;
    for (size_t k = 0; k + 1 < xs.size(); ++k)
        e.push_back({{xs[k], 4}, {xs[k + 1], 4}});
    e.push_back({{4, 4}, {4, 0}});
    e.push_back({{4, 0}, {0, 0}});
    e.push_back({{0, 0}, {0, 4}});
    return e;
}

TEST(MOutlineTest, RepairsAndTheirMessages)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<MPoint2, MPoint2>> edges;
        bool built;
        const char16_t* line;
    };
    std::vector<Case> cases;
    {
        // One gap of 0.6 in the bottom side: joined at its midpoint.
        auto e = SquareEdges({0, 1});
        e.push_back({{1.6f, 4}, {4, 4}});
        cases.push_back({"one gap", e, true, u"WARNING: outline fixed by connecting a hole\n"});
    }
    {
        // Two gaps closer than 1: each joined to its nearest start.
        auto e = SquareEdges({0, 1});
        e.push_back({{1.5f, 4}, {2, 4}});
        e.push_back({{2, 4}, {2.5f, 4}});
        e.push_back({{3, 4}, {4, 4}});
        cases.push_back({"two gaps", e, true, u"WARNING: outline fixed by closing 2 holes\n"});
    }
    {
        // Two gaps, one of them too wide.
        auto e = SquareEdges({0, 1});
        e.push_back({{1.5f, 4}, {2, 4}});
        e.push_back({{2, 4}, {2.5f, 4}});
        e.push_back({{3.6f, 4}, {4, 4}});
        cases.push_back({"wide gap", e, false, u"ERROR: this outline is not OK: could not close holes\n"});
    }
    {
        // One open start, two open ends.
        auto e = SquareEdges({0, 1});
        e.push_back({{2, 4}, {4, 4}});
        e.push_back({{2, 2}, {1, 1}});
        e.push_back({{0, 0}, {5, 5}});
        cases.push_back({"uneven", e, false, u"ERROR: this outline is not OK: could not close holes\n"});
    }
    {
        // A closed square and two stray edges touching nothing.
        auto e = SquareEdges({0, 4});
        e.insert(e.begin(), {{10, 10}, {11, 10}});
        e.push_back({{20, 20}, {20, 21}});
        cases.push_back({"rogue", e, true, u"WARNING: outline fixed by removing 2 rogue lines\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform::Get().debugLines.clear();
        MOutline o;
        for (const auto& [from, to] : c.edges)
            ASSERT_TRUE(o.AddSegment(from, to));
        EXPECT_EQ(o.Build(0.0f), c.built);
        ASSERT_FALSE(FakePlatform::Get().debugLines.empty());
        EXPECT_EQ(FakePlatform::Get().debugLines.front(), c.line);
        if (c.built) {
            ASSERT_EQ(o.OutlineCount(), 1);
            std::vector<MPoint2> p = OutlinePoints(o, 0);
            EXPECT_EQ(int(p.size()), o.SegmentCount());
            EXPECT_NEAR(std::fabs(SignedArea2(p)), 32.0f, 1e-4f);
        }
    }
}

TEST(MOutlineTest, GapIsJoinedAtItsMidpointWhateverItsWidth)
{
    MOutline o;
    for (const auto& [from, to] : SquareEdges({0, 1}))
        ASSERT_TRUE(o.AddSegment(from, to));
    ASSERT_TRUE(o.AddSegment({3, 4}, {4, 4}));  // a gap of 2
    ASSERT_TRUE(o.LinkAndRepair());
    bool found = false;
    for (int i = 0; i < o.SegmentCount(); ++i)
        if (o.Segment(i).end.x == 2.0f && o.Segment(i).end.y == 4.0f) {
            found = true;
            EXPECT_EQ(o.Segment(o.Segment(i).successor).start.x, 2.0f);
        }
    EXPECT_TRUE(found);
}

// Removals that take the last slot of the array together with earlier ones
// must leave every link pointing at the segment it meant.
TEST(MOutlineTest, CompactionKeepsLinksWhenTheLastSegmentIsRemovedToo)
{
    // The square (0,0)-(4,4) with short pieces (0.5 long) on the top and
    // bottom sides; the pieces that merging absorbs sit first and last in
    // the array.
    auto add = [](MOutline& o) {
        ASSERT_TRUE(o.AddSegment({3.5f, 0}, {3, 0}));
        ASSERT_TRUE(o.AddSegment({4, 0}, {3.5f, 0}));
        ASSERT_TRUE(o.AddSegment({3, 0}, {0, 0}));
        ASSERT_TRUE(o.AddSegment({0, 0}, {0, 4}));
        ASSERT_TRUE(o.AddSegment({0, 4}, {0.5f, 4}));
        ASSERT_TRUE(o.AddSegment({1, 4}, {4, 4}));
        ASSERT_TRUE(o.AddSegment({4, 4}, {4, 0}));
        ASSERT_TRUE(o.AddSegment({0.5f, 4}, {1, 4}));
    };
    MOutline o;
    add(o);
    ASSERT_TRUE(o.LinkAndRepair());
    o.MergeShortSegments();
    ASSERT_EQ(o.SegmentCount(), 6);
    for (int i = 0; i < o.SegmentCount(); ++i) {
        const MOutlineSegment& s = o.Segment(i);
        ASSERT_GE(s.successor, 0);
        ASSERT_LT(s.successor, o.SegmentCount());
        EXPECT_EQ(o.Segment(s.successor).predecessor, i);
        EXPECT_EQ(s.end.x, o.Segment(s.successor).start.x);
        EXPECT_EQ(s.end.y, o.Segment(s.successor).start.y);
    }

    MOutline built;
    add(built);
    ASSERT_TRUE(built.Build(0.0f));
    ASSERT_EQ(built.OutlineCount(), 1);
    std::vector<MPoint2> p = OutlinePoints(built, 0);
    EXPECT_EQ(int(p.size()), built.SegmentCount());
    EXPECT_NEAR(std::fabs(SignedArea2(p)), 32.0f, 1e-4f);
}

TEST(MOutlineTest, OutlineListStopsAtAMissingSuccessor)
{
    MOutline o;
    ASSERT_TRUE(o.AddSegment({0, 0}, {1, 0}));
    ASSERT_TRUE(o.AddSegment({5, 5}, {6, 7}));
    ASSERT_TRUE(o.AddSegment({9, 1}, {9, 2}));
    // Nothing is linked: every chain ends at once.
    ASSERT_TRUE(o.BuildOutlineList());
    ASSERT_EQ(o.OutlineCount(), 3);
    EXPECT_EQ(o.Outline(1).firstSegment, 1);
    EXPECT_EQ(o.Outline(1).minX, 5.0f);
    EXPECT_EQ(o.Outline(1).maxY, 5.0f);
    // An unlinked outline does not pass the check.
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(FakePlatform::Get().debugLines.back(), u"ERROR: this outline is not OK, ErrorCode=1\n");
}

TEST(MOutlineTest, BuildFailsWhenTooFewSegmentsRemain)
{
    MOutline empty;
    EXPECT_FALSE(empty.Build(0.0f));
    // A triangle of short edges merges into a two-segment loop, which goes.
    MOutline tiny;
    ASSERT_TRUE(tiny.AddSegment({0, 0}, {0.5f, 0}));
    ASSERT_TRUE(tiny.AddSegment({0.5f, 0}, {0.5f, 0.5f}));
    ASSERT_TRUE(tiny.AddSegment({0.5f, 0.5f}, {0, 0}));
    EXPECT_FALSE(tiny.Build(0.0f));
    EXPECT_EQ(tiny.SegmentCount(), 0);
    // A thin triangle of long edges stays.
    MOutline thin;
    ASSERT_TRUE(thin.AddSegment({0, 0}, {3, 0}));
    ASSERT_TRUE(thin.AddSegment({3, 0}, {0, 1.5f}));
    ASSERT_TRUE(thin.AddSegment({0, 1.5f}, {0, 0}));
    EXPECT_TRUE(thin.Build(0.0f));
    EXPECT_EQ(thin.SegmentCount(), 3);
}

TEST(MOutlineTest, BevelPullsInOffsetsThatWouldFoldOver)
{
    // A strip one unit thick: moved in by 2, its corner offsets cross.
    auto strip = [](MOutline& o) {
        for (int x = 0; x < 10; ++x)
            ASSERT_TRUE(o.AddPixel(float(x), float(x + 1), 0, 1));
    };
    const float depth = 2.0f;
    MOutline plain;
    strip(plain);
    ASSERT_TRUE(plain.Build(0.0f));
    bool collapsedBefore = false;
    for (int i = 0; i < plain.SegmentCount(); ++i)
        collapsedBefore |= plain.Segment(i).OffsetCollapses(depth);
    ASSERT_TRUE(collapsedBefore);

    MOutline bevelled;
    strip(bevelled);
    ASSERT_TRUE(bevelled.Build(depth));
    ASSERT_EQ(bevelled.SegmentCount(), plain.SegmentCount());
    for (int i = 0; i < bevelled.SegmentCount(); ++i) {
        const MOutlineSegment& s = bevelled.Segment(i);
        EXPECT_FALSE(s.OffsetCollapses(depth)) << i;
        EXPECT_LT(std::hypot(s.startOffset.x, s.startOffset.y), std::sqrt(2.0f));
        // Still pointing the same way as the miter it came from.
        const MOutlineSegment& p = plain.Segment(i);
        EXPECT_GT(s.startOffset.x * p.startOffset.x + s.startOffset.y * p.startOffset.y, 0.0f);
    }
}

} // namespace

namespace {

TEST(MOutlineTest, FullArrayReportsOutOfMemory)
{
    MOutline o;
    MMemory::FailAfter(0);
    EXPECT_FALSE(o.AddSegment({0, 0}, {1, 0}));
    MMemory::FailAfter(-1);
    EXPECT_EQ(o.SegmentCount(), 0);
    EXPECT_EQ(FakePlatform::Get().debugLines.back(), u"OUT OF MEMORY: too many outlines\n");
    // The outline is usable again once memory is there.
    EXPECT_TRUE(o.AddPixel(0, 1, 0, 1));
    EXPECT_EQ(o.SegmentCount(), 4);
}

} // namespace
