// The Spaghetti generator on shape pictures drawn here: where the curves lie
// against the outline, the hop rules, the taken samples against a plain scan,
// the limits of a run and stopping.

#include "tools/WSpaghettiGenerator.h"

#include "common/MRandom.h"
#include "common/QtText.h"
#include "tools/WPathBitmap.h"
#include "tests/support/FakePlatform.h"
#include "tests/tools/ToolTestPictures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {


// The checks are EXPECT and not ASSERT because a fatal assertion can only be used in a function
// returning void. After a failed load the shape is still returned, and the calling test goes on
// with it.
std::unique_ptr<WPathBitmap> LoadShape(const std::string& name, const std::function<bool(int, int)>& opaque)
{
    auto shape = std::make_unique<WPathBitmap>();
    const MString path = WritePicture(name, 200, 200, opaque);
    EXPECT_TRUE(shape->Load(path, MRect{0, 0, 200, 200}, 1.0f));
    EXPECT_GT(shape->sampleCount, 0);
    return shape;
}

// A disc of radius 70 in the middle of a 200 x 200 picture.
std::unique_ptr<WPathBitmap> DiscPicture()
{
    return LoadShape("disc", [](int x, int y) {
        // Measures from the pixel's centre, so pixels 99 and 100 lie at -0.5 and +0.5 and the disc
        // is symmetric about (100, 100).
        const float dx = float(x) + 0.5f - 100.0f, dy = float(y) + 0.5f - 100.0f;
        return dx * dx + dy * dy <= 70.0f * 70.0f;
    });
}

// Two squares side by side with a gap of 40 pixels between them.
bool InLeftSquare(float x, float y) { return x >= 10 && x < 80 && y >= 60 && y < 140; }
// The left edges count as inside and the right edges don't, so the squares fill x 10 to 79 and 120
// to 189. No part of either touches x = 100, which lets a test tell the squares apart by that
// line.
bool InRightSquare(float x, float y) { return x >= 120 && x < 190 && y >= 60 && y < 140; }
std::unique_ptr<WPathBitmap> TwoSquaresPicture()
{
    return LoadShape("squares", [](int x, int y) { return InLeftSquare(float(x), float(y)) || InRightSquare(float(x), float(y)); });
}

// What one run left behind. The two vectors grow together, one entry per progress call, so equal
// indices describe the same paint.
struct RunResult
{
    bool generated = false;
    MVector<WSpaghettiCurve> curves;
    int32_t count = 0;
    std::vector<float> progress;
    std::vector<int32_t> countAtProgress;
};

// The parameters come by value, so the limits a run applies to them stay in here; a test that
// wants to see them calls GenerateSpaghetti itself. The stop function is given the result while it
// is still being filled, so it can decide by the curves made so far.
RunResult Generate(WSpaghettiParameters p, const WPathBitmap* picture, uint32_t seed,
                   std::function<bool(const RunResult&)> stop = nullptr)
{
    RunResult run;
    WSpaghettiRunHooks hooks;
    // An empty stop function tests as false, so a run without one is never asked to end.
    hooks.stopRequested = [&] { return stop && stop(run); };
    hooks.progress = [&](float f, const MVector<WSpaghettiCurve>&, int32_t n) {
        run.progress.push_back(f);
        run.countAtProgress.push_back(n);
    };
    // The run writes straight into the result that both hooks refer to, which is why a stop
    // function can read a current count.
    run.generated = GenerateSpaghetti(p, picture, seed, hooks, run.curves, run.count);
    return run;
}

// The sample exactly under a point (margin 0 puts the curves' ends on the
// samples themselves); -1 when there is none.
int32_t SampleAt(const WPathBitmap& shape, const MPoint3& p)
{
    // Compares floats exactly. That works only because a zero margin leaves an end at its sample's
    // own coordinates; with any other margin the search would find nothing.
    for (int32_t k = 0; k < shape.sampleCount; ++k)
        if (shape.samples[k].x == p.x && shape.samples[k].y == p.y)
            return k;
    return -1;
}

// Leaves z out on purpose: chord lengths and spacing are rules in the picture plane, whatever side
// of it the ends stand on.
float Distance2D(const MPoint3& a, const MPoint3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

WSpaghettiParameters OnTheOutline()
{
    WSpaghettiParameters p;
    p.MarginMin = 0.0f;
    p.MarginMax = 0.0f;
    return p;
}

} // namespace

// Both refusals, a null picture and one with nothing loaded, must leave the caller's earlier
// curves, count and parameters as they were.
TEST(SpaghettiGeneratorTest, WithoutAPictureNothingChanges)
{
    RunResult run;
    WSpaghettiParameters p;
    p.Strings = 500;
    run.count = 3;
    run.curves.SetSize(3);
    WSpaghettiRunHooks hooks;
    EXPECT_FALSE(GenerateSpaghetti(p, nullptr, 1, hooks, run.curves, run.count));
    EXPECT_EQ(run.count, 3);
    EXPECT_EQ(run.curves.Count(), 3);
    // The limits apply only to a run that takes place.
    EXPECT_EQ(p.Strings, 500);

    WPathBitmap empty; // a failed load
    EXPECT_FALSE(GenerateSpaghetti(p, &empty, 1, hooks, run.curves, run.count));
    EXPECT_EQ(run.count, 3);
}

// Checks each curve on its own first, then against the one before it in the same string. Zero
// margins are needed so that each end can be traced back to its outline sample.
TEST(SpaghettiGeneratorTest, CurvesHopAcrossTheShapeByTheRules)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p = OnTheOutline();
    p.Strings = 8;
    p.CurvesPerString = 12;
    const RunResult run = Generate(p, shape.get(), 7);
    ASSERT_TRUE(run.generated);
    // More than eight curves from at most eight strings means at least one string has a second
    // hop, so the checks between neighbouring hops really run.
    ASSERT_GT(run.count, 8);
    EXPECT_LE(run.count, 8 * 12);

    // Curve lengths are shares of the picture's diagonal, about 282.8 here, so the default limits
    // 0.05 and 0.5 allow chords between about 14.1 and 141.4.
    const float diagonal = std::hypot(200.0f, 200.0f);
    // Depth is given in scene units while the points are in pixels, hence the division.
    const float zd = p.Depth / shape->unitsPerPixel;
    int strings = 0, inString = 0;
    for (int32_t i = 0; i < run.count; ++i) {
        SCOPED_TRACE(i);
        const WSpaghettiCurve& c = run.curves[i];
        ASSERT_EQ(c.points.Count(), 4);
        // The side goes by the curve's index in the whole run and does not start afresh with a
        // string, so a string whose first curve has an odd index begins on the negative side.
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        // The ends on the outline, on alternate sides of the picture plane,
        // the handles straight above them.
        EXPECT_FLOAT_EQ(c.points[0].z, side * zd);
        EXPECT_FLOAT_EQ(c.points[3].z, side * zd);
        EXPECT_EQ(c.points[1].x, c.points[0].x);
        EXPECT_EQ(c.points[1].y, c.points[0].y);
        EXPECT_EQ(c.points[2].x, c.points[3].x);
        EXPECT_EQ(c.points[2].y, c.points[3].y);
        EXPECT_EQ(c.points[1].z, c.points[2].z);
        const float chord = Distance2D(c.points[0], c.points[3]);
        // Multiplying by the side makes the handle's height positive on both sides. It is a share
        // of the chord, 0.2 to 0.3 by default, so a chord of 100 gives 20 to 30.
        const float handle = (c.points[1].z - c.points[0].z) * side;
        EXPECT_GE(handle, chord * 0.2f - 1e-3f);
        EXPECT_LT(handle, chord * 0.3f + 1e-3f);
        EXPECT_GT(chord, diagonal * 0.05f);
        EXPECT_LT(chord, diagonal * 0.5f);
        const int32_t a = SampleAt(*shape, c.points[0]), b = SampleAt(*shape, c.points[3]);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Facing away, roughly parallel, the tangent carried in the string's sense.
        const WPathSample& sa = shape->samples[a];
        const WPathSample& sb = shape->samples[b];
        // A product of the normals at or below zero means they are at least 90 degrees apart. The
        // tangents may differ by up to 60 degrees, and their sign is ignored because the outline's
        // own direction doesn't matter here.
        EXPECT_LE(sa.normalX * sb.normalX + sa.normalY * sb.normalY, 1e-4f);
        EXPECT_GE(std::fabs(sa.tangentX * sb.tangentX + sa.tangentY * sb.tangentY), 0.5f);
        // Only the sizes are compared, since the run may have reversed the sample's tangent to
        // keep the string's direction.
        EXPECT_FLOAT_EQ(std::fabs(c.endTangent.x), std::fabs(sb.tangentX));
        EXPECT_FLOAT_EQ(std::fabs(c.endTangent.y), std::fabs(sb.tangentY));
        EXPECT_EQ(c.endTangent.z, 0.0f);
        // A string's first curve has no hop before it to be compared with, so the remaining checks
        // are left out.
        if (c.startsString) {
            ++strings;
            inString = 1;
            continue;
        }
        ++inString;
        EXPECT_LE(inString, p.CurvesPerString);
        const WSpaghettiCurve& prev = run.curves[i - 1];
        // The string goes on from where the last hop ended.
        EXPECT_EQ(c.points[0].x, prev.points[3].x);
        EXPECT_EQ(c.points[0].y, prev.points[3].y);
        // Here the sign does count: the tangents at two successive ends must point the same way to
        // within 60 degrees, or the string would flip its direction.
        EXPECT_GE(prev.endTangent.x * c.endTangent.x + prev.endTangent.y * c.endTangent.y, 0.5f - 1e-4f);
        // Turning back against the previous hop.
        const float px = prev.points[3].x - prev.points[0].x, py = prev.points[3].y - prev.points[0].y;
        const float qx = c.points[3].x - c.points[0].x, qy = c.points[3].y - c.points[0].y;
        // The cosine of the angle between the two hops. At or below zero, each hop turns at least
        // 90 degrees from the last, which sends the string back across the shape.
        EXPECT_LE((px * qx + py * qy) / (std::hypot(px, py) * std::hypot(qx, qy)), 1e-4f);
    }
    EXPECT_TRUE(run.curves[0].startsString);
    // A string that finds no place to start leaves no curve, so there may be fewer than eight.
    EXPECT_LE(strings, 8);
    EXPECT_GT(strings, 1);
    // One paint per string, then the closing one.
    ASSERT_EQ(run.progress.size(), 9u);
    for (int s = 0; s < 8; ++s)
        EXPECT_FLOAT_EQ(run.progress[size_t(s)], float(s + 1) / 8.0f);
    EXPECT_EQ(run.progress.back(), 1.0f);
    EXPECT_EQ(run.countAtProgress.back(), run.count);
}

// Which sample an end came from isn't recorded, so the test looks for any sample that explains it.
TEST(SpaghettiGeneratorTest, MarginsStandTheEndsOffTheOutlineAlongItsNormal)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p;
    p.Radius = 2.0f;
    p.MarginMin = 1.0f;
    p.MarginMax = 3.0f;
    p.Strings = 4;
    const RunResult run = Generate(p, shape.get(), 11);
    ASSERT_GT(run.count, 0);
    // The margin is a multiple of the radius in pixels, and that radius never counts as less than
    // one pixel.
    const float r = std::max(1.0f, p.Radius / shape->unitsPerPixel);
    for (int32_t i = 0; i < run.count; ++i) {
        const MPoint3& end = run.curves[i].points[3];
        bool found = false;
        for (int32_t k = 0; k < shape->sampleCount && !found; ++k) {
            const WPathSample& s = shape->samples[k];
            // Splits the offset from a sample into a part along its normal and a part along its
            // tangent. The end fits when the tangent part is nearly nothing and the normal part
            // lies between 1 and 3 radii: with r = 2, from 2 to 6 pixels.
            const float m = (end.x - s.x) * s.normalX + (end.y - s.y) * s.normalY;
            const float across = std::fabs((end.x - s.x) * s.tangentX + (end.y - s.y) * s.tangentY);
            found = across < 1e-3f && m >= r * 1.0f - 1e-3f && m < r * 3.0f + 1e-3f;
        }
        EXPECT_TRUE(found) << i;
    }
}

TEST(SpaghettiGeneratorTest, HopsLeaveTheShapeOnlyByShapeJumps)
{
    const auto shape = TwoSquaresPicture();
    auto crossings = [&](int32_t jumps) {
        WSpaghettiParameters p = OnTheOutline();
        p.Strings = 30;
        p.CurvesPerString = 30;
        p.ShapeJumps = jumps;
        // The longest hop is raised to the full diagonal so that length alone doesn't rule out
        // hops from one square to the other.
        p.CurveLengthMax = 1.0f;
        const RunResult run = Generate(p, shape.get(), 3);
        int n = 0;
        // A hop counts as a crossing when its two ends lie on different sides of x = 100, the
        // middle of the gap. Strings that merely start on different squares add nothing.
        for (int32_t i = 0; i < run.count; ++i)
            n += (run.curves[i].points[0].x < 100.0f) != (run.curves[i].points[3].x < 100.0f);
        return std::pair(n, run.count);
    };
    const auto [none, curvesWithout] = crossings(0);
    // More curves than strings shows that strings did go on hopping, so the zero below isn't just
    // for want of curves.
    EXPECT_GT(curvesWithout, 30);
    EXPECT_EQ(none, 0);
    const auto [always, curvesWith] = crossings(100);
    EXPECT_GT(always, 0);
    (void)curvesWith;
}

TEST(SpaghettiGeneratorTest, GapTestLooksAtTheShapeBetweenTheOutlinePoints)
{
    const auto shape = TwoSquaresPicture();
    WSpaghettiParameters p;
    WSpaghettiRunHooks hooks;
    // Builds the run directly, without generating anything, so that the gap test can be asked
    // about chosen pairs of samples.
    WSpaghettiRun run(p, *shape, hooks);
    // Samples on the two squares' outer left and right edges, and on the left
    // square's right edge.
    auto find = [&](float x, float y) {
        // Takes the nearest sample, since the outline's samples need not fall exactly on the given
        // point.
        int32_t best = -1;
        float bestD = 1e9f;
        for (int32_t k = 0; k < shape->sampleCount; ++k) {
            const float d = std::hypot(shape->samples[k].x - x, shape->samples[k].y - y);
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        return best;
    };
    const int32_t leftOuter = find(10, 100), leftInner = find(80, 100), rightOuter = find(190, 100);
    // Left edge to right edge of one square stays on the shape. Both other lines cross the empty
    // stretch between x = 80 and 120, and it makes no difference that the last one starts right at
    // its border.
    EXPECT_TRUE(run.GapStaysInside(leftOuter, leftInner));
    EXPECT_FALSE(run.GapStaysInside(leftOuter, rightOuter));
    EXPECT_FALSE(run.GapStaysInside(leftInner, rightOuter));
    // Neighbours a pixel or two apart need no test at all, even across the gap.
    EXPECT_TRUE(run.GapStaysInside(leftOuter, leftOuter));
}

// The same seed and parameters are run twice, with only the detection switched, so the difference
// in spacing comes from that alone.
TEST(SpaghettiGeneratorTest, CollisionDetectionNeverTakesASampleNearATakenOne)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p = OnTheOutline();
    p.Strings = 20;
    p.CurvesPerString = 50;
    p.Radius = 3.0f;
    const float r = p.Radius / shape->unitsPerPixel;

    // Collects each used sample once. Within a string a curve starts where the last one ended, so
    // taking every start as well would add pairs at distance zero and fail the spacing check.
    auto ends = [&](const RunResult& run) {
        std::vector<MPoint3> points;
        for (int32_t i = 0; i < run.count; ++i) {
            if (run.curves[i].startsString)
                points.push_back(run.curves[i].points[0]);
            points.push_back(run.curves[i].points[3]);
        }
        return points;
    };
    p.CollisionDetection = true;
    const std::vector<MPoint3> apart = ends(Generate(p, shape.get(), 5));
    ASSERT_GT(apart.size(), 10u);
    for (size_t i = 0; i < apart.size(); ++i)
        for (size_t j = i + 1; j < apart.size(); ++j)
            EXPECT_GT(Distance2D(apart[i], apart[j]), r) << i << " " << j;

    // Without it samples serve again and again.
    p.CollisionDetection = false;
    // Close pairs must appear here, which proves that the shape is crowded enough for the first
    // half to mean something.
    const std::vector<MPoint3> free = ends(Generate(p, shape.get(), 5));
    int close = 0;
    for (size_t i = 0; i < free.size(); ++i)
        for (size_t j = i + 1; j < free.size(); ++j)
            close += Distance2D(free[i], free[j]) <= r;
    EXPECT_GT(close, 0);
}

// Checks the sample grid against a scan of every sample. The radii run from less than a pixel to
// 400, which is more than the picture's diagonal, so there a single draw takes every sample.
TEST(SpaghettiGeneratorTest, TakenSamplesMatchThePlainScan)
{
    const auto shape = DiscPicture();
    for (const float radius : {0.5f, 3.0f, 17.0f, 400.0f}) {
        SCOPED_TRACE(radius);
        WSpaghettiUsedSamples grid(shape.get(), radius, true);
        std::vector<bool> plain(size_t(shape->sampleCount), false);
        // Setting the seed inside the loop gives each radius the same 25 draws. The taken samples
        // add up over these draws in both versions, and they are compared only at the end.
        RandomSeed = 99;
        for (int n = 0; n < 25; ++n) {
            const int32_t k = RandomInt(shape->sampleCount);
            grid.ExcludeNearbySamples(k);
            const WPathSample& c = shape->samples[k];
            plain[size_t(k)] = true;
            for (int32_t j = 0; j < shape->sampleCount; ++j) {
                const float dx = shape->samples[j].x - c.x, dy = shape->samples[j].y - c.y;
                // A sample at exactly the radius is taken too, which agrees with the strict
                // "greater than" in the spacing test above.
                if (dx * dx + dy * dy <= radius * radius)
                    plain[size_t(j)] = true;
            }
        }
        for (int32_t j = 0; j < shape->sampleCount; ++j)
            ASSERT_EQ(grid.IsUsed(j), plain[size_t(j)]) << j;
    }
    // Without collision detection nothing is ever taken.
    WSpaghettiUsedSamples off(shape.get(), 50.0f, false);
    off.ExcludeNearbySamples(0);
    for (int32_t j = 0; j < shape->sampleCount; ++j)
        EXPECT_FALSE(off.IsUsed(j));
}

// With depth 0 the ends lie in the plane and a handle's z is its whole height. Equal limits leave
// only one possible share, so a chord of 100 must give exactly 70 or -70.
TEST(SpaghettiGeneratorTest, DepthAndHandleSharesAsAsked)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p = OnTheOutline();
    p.Depth = 0.0f;
    p.BezierMin = 0.7f;
    p.BezierMax = 0.7f;
    p.Strings = 3;
    const RunResult run = Generate(p, shape.get(), 21);
    // Two curves are needed because the last lines look at the first curve on each side.
    ASSERT_GE(run.count, 2);
    for (int32_t i = 0; i < run.count; ++i) {
        const WSpaghettiCurve& c = run.curves[i];
        EXPECT_EQ(c.points[0].z, 0.0f);
        EXPECT_EQ(c.points[3].z, 0.0f);
        // Uses Length3 and multiplies in this order because the comparison below is exact, and
        // another way of computing the length could round differently.
        const float chord = Length3({c.points[0].x - c.points[3].x, c.points[0].y - c.points[3].y, 0.0f});
        EXPECT_EQ(c.points[1].z, (i % 2 == 0 ? 1.0f : -1.0f) * chord * 0.7f) << i;
    }
    EXPECT_GT(run.curves[0].points[1].z, 0.0f);
    EXPECT_LT(run.curves[1].points[1].z, 0.0f);
}

// Asks for 100 * 1000 = 100000 curves, ten times what a run may hold, so the limit is met long
// before the strings are used up.
TEST(SpaghettiGeneratorTest, ARunStopsAtTenThousandCurves)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p;
    p.Strings = 100;
    p.CurvesPerString = 1000;
    const RunResult run = Generate(p, shape.get(), 1);
    ASSERT_TRUE(run.generated);
    EXPECT_EQ(run.count, SpaghettiMaxCurves);
    // The array may be longer than the count; only the first count entries are curves of this run.
    EXPECT_GE(run.curves.Count(), run.count);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_EQ(run.progress.back(), 1.0f);
    // The last string's paint is the closing one: no paint after it.
    EXPECT_LT(run.progress.size(), 100u);
    // The paint before the closing one comes from a string that ended normally, and its share is
    // still below 1.
    EXPECT_LT(run.progress[run.progress.size() - 2], 1.0f);
}

// Calls GenerateSpaghetti directly because the limits are written back into the caller's
// parameters. Zero strings become one, and margins in the wrong order change places. Neither hook
// is set, so the run has to manage without them.
TEST(SpaghettiGeneratorTest, LimitsApplyAtTheRunsStart)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p;
    p.Strings = 0;
    p.CurvesPerString = 2;
    p.MarginMin = 5.0f;
    p.MarginMax = 2.0f;
    RunResult run;
    WSpaghettiRunHooks hooks;
    ASSERT_TRUE(GenerateSpaghetti(p, shape.get(), 4, hooks, run.curves, run.count));
    EXPECT_EQ(p.Strings, 1);
    EXPECT_EQ(p.MarginMin, 2.0f);
    EXPECT_EQ(p.MarginMax, 5.0f);
    // One string of at most two curves after the limits.
    EXPECT_LE(run.count, 2);
    EXPECT_GT(run.count, 0);
}

// A stop ends the run at once, while an abort lets it go through its strings with nothing to draw.
// Both count as a generated run and both finish with the closing paint.
TEST(SpaghettiGeneratorTest, StopAndAbortEndTheRunKeepingItsCurves)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p;
    p.Strings = 10;
    p.CurvesPerString = 100;
    // Polled before every curve: the run ends at the count it was asked at.
    const RunResult stopped = Generate(p, shape.get(), 8, [](const RunResult& r) { return r.count >= 5; });
    EXPECT_TRUE(stopped.generated);
    EXPECT_EQ(stopped.count, 5);
    ASSERT_FALSE(stopped.progress.empty());
    EXPECT_EQ(stopped.progress.back(), 1.0f);

    // A stop before the first string: no curves, one closing paint.
    const RunResult early = Generate(p, shape.get(), 8, [](const RunResult&) { return true; });
    EXPECT_TRUE(early.generated);
    EXPECT_EQ(early.count, 0);
    // The run ends before the first string is painted, so only the closing entry is there.
    EXPECT_EQ(early.progress, std::vector<float>{1.0f});

    // The abort flag keeps every sample draw from happening.
    shape->abort = true;
    const RunResult aborted = Generate(p, shape.get(), 8);
    shape->abort = false;
    EXPECT_TRUE(aborted.generated);
    EXPECT_EQ(aborted.count, 0);
    // Each of the ten strings still reports its paint although it has no curve, and the closing
    // one makes eleven.
    EXPECT_EQ(aborted.progress.size(), 11u);
}

TEST(SpaghettiGeneratorTest, TheSeedDecidesTheRun)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p;
    FakePlatform::Get().timeMs = 1234;
    FakePlatform::Get().runTimeRand = 56;
    // The seed is the time plus the run-time random number, 1234 + 56 = 1290. Both are held fixed
    // by the fake platform, so the next two calls give the same seed.
    EXPECT_EQ(SpaghettiRunSeed(), 1290u);
    const RunResult a = Generate(p, shape.get(), SpaghettiRunSeed());
    const RunResult b = Generate(p, shape.get(), SpaghettiRunSeed());
    const RunResult c = Generate(p, shape.get(), 4321);
    ASSERT_EQ(a.count, b.count);
    // Different counts already prove that the runs differ; only with equal counts do the points
    // have to be compared.
    bool differs = a.count != c.count;
    for (int32_t i = 0; i < a.count; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(a.curves[i].points[j].x, b.curves[i].points[j].x);
            EXPECT_EQ(a.curves[i].points[j].z, b.curves[i].points[j].z);
            // The other run may be shorter, so its curves are read only below its own count.
            if (!differs && i < c.count)
                differs = a.curves[i].points[j].x != c.curves[i].points[j].x;
        }
    EXPECT_TRUE(differs);
}

// Whatever allocation fails, the run must lose no more than the curve concerned and leave its
// strings unbroken.
TEST(SpaghettiGeneratorTest, AnAllocationFailureDropsOneCurveAndTheRunGoesOn)
{
    const auto shape = DiscPicture();
    WSpaghettiParameters p;
    p.Strings = 2;
    p.CurvesPerString = 5;
    // The failure falls on a curve's points, on the growing array, or on the
    // copy into it, as the count of allocations before it says.
    for (int allowed : {0, 1, 2, 3, 4, 7, 12}) {
        SCOPED_TRACE(allowed);
        // The lines pile up over the passes, so they are cleared for the check that this pass
        // wrote exactly one.
        FakePlatform::Get().debugLines.clear();
        // The given number of allocations succeed before one fails. It is set after the shape is
        // loaded and lifted right after the run, so the failure can only fall inside the run.
        MMemory::FailAfter(allowed);
        const RunResult run = Generate(p, shape.get(), 31);
        MMemory::FailAfter(-1);
        ASSERT_TRUE(run.generated);
        EXPECT_EQ(FakePlatform::Get().debugLines.size(), 1u);
        EXPECT_GT(run.count, 0);
        EXPECT_LE(run.count, 10);
        // Even when the very first curve is the one dropped, the first that is kept must be marked
        // as a start.
        ASSERT_TRUE(run.curves[0].startsString);
        for (int32_t i = 0; i < run.count; ++i) {
            ASSERT_EQ(run.curves[i].points.Count(), 4) << i;
            // A string never jumps over a dropped curve.
            if (i > 0 && !run.curves[i].startsString) {
                // If a curve is lost in mid-string, the next one kept either joins the last kept
                // end or begins a new string. A gap without a start mark would later be drawn as
                // one continuous string.
                EXPECT_EQ(run.curves[i].points[0].x, run.curves[i - 1].points[3].x) << i;
                EXPECT_EQ(run.curves[i].points[0].y, run.curves[i - 1].points[3].y) << i;
            }
        }
    }
}
