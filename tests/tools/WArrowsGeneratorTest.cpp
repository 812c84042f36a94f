// The Arrows generator on shape pictures drawn here: where the arrows start
// and how they leave the outline, their lengths and distances, the limits of
// a run, stopping, and the distance tests against a plain reading of their
// rules.

#include "tools/WArrowsGenerator.h"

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


// A 200 x 200 picture holding a disc of radius 60 in its middle: 1.25 units
// per pixel, a diagonal of 282.8 pixels.
std::unique_ptr<WPathBitmap> DiscPicture()
{
    auto shape = std::make_unique<WPathBitmap>();
    const MString path = WritePicture("disc", 200, 200, [](int x, int y) {
        const float dx = float(x) + 0.5f - 100.0f, dy = float(y) + 0.5f - 100.0f;
        return dx * dx + dy * dy <= 60.0f * 60.0f;
    });
    EXPECT_TRUE(shape->Load(path, MRect{0, 0, 400, 400}, 0.6f));
    return shape;
}

float Distance2(const MPoint3& a, const MPoint3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float Length(const MPoint3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// The distance rules read plainly, every pair tested: the reference for the
// generator's indexed tests.
bool PlainCollides(const WArrow& arrow, const std::vector<WArrow>& placed, const WPathBitmap* picture, float r)
{
    const float b = r + r, bb = b * b;
    std::vector<MPoint3> a;
    for (int n = 0; n < 100; ++n)
        a.push_back(arrow.PointAt(float(n) / 99.0f));
    const MPoint3 p0 = arrow.points[0];
    for (int n = 0; n < 100; ++n)
        for (int m = 0; m < 100; ++m)
            if (std::abs(n - m) > 20 && Distance2(a[size_t(n)], a[size_t(m)]) < bb)
                return true;
    if (picture) {
        for (const MPoint3& p : a) {
            if (!(Distance2(p, p0) > bb))
                continue;
            for (int k = 0; k < picture->sampleCount; ++k) {
                const WPathSample& s = picture->samples[k];
                if ((p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y) + p.z * p.z < bb)
                    return true;
            }
        }
        for (const MPoint3& p : a)
            if (std::fabs(p.z) * picture->unitsPerPixel <= 12.0f && Distance2(p, p0) > bb
                && !picture->IsOutside(p.x, p.y))
                return true;
    }
    for (const MPoint3& p : a)
        for (const WArrow& q : placed)
            for (int m = 0; m < 100; ++m)
                if (Distance2(p, q.PointAt(float(m) / 99.0f)) < bb)
                    return true;
    return false;
}

struct RunResult
{
    bool generated = false;
    MVector<WArrow> arrows;
    int32_t count = 0;
    std::vector<float> progress;
    std::vector<int32_t> countAtProgress;
};

RunResult Generate(const WArrowsParameters& p, const WPathBitmap* picture, uint32_t seed,
             std::function<bool(const RunResult&)> stop = nullptr)
{
    RunResult run;
    WArrowsRunHooks hooks;
    hooks.stopRequested = [&] { return stop && stop(run); };
    hooks.progress = [&](float f, const MVector<WArrow>&, int32_t n) {
        run.progress.push_back(f);
        run.countAtProgress.push_back(n);
    };
    run.generated = GenerateArrows(p, picture, seed, hooks, run.arrows, run.count);
    return run;
}

std::vector<WArrow> Placed(const RunResult& run)
{
    std::vector<WArrow> v;
    for (int i = 0; i < run.count; ++i)
        v.push_back(run.arrows[i]);
    return v;
}

// One step of the program's generator from state s.
uint32_t Step(uint32_t s)
{
    return s * 214013u + 2531011u;
}

} // namespace

TEST(WArrowsGeneratorTest, ArrowsLeaveTheOutlineAlongItsNormal)
{
    const auto shape = DiscPicture();
    WArrowsParameters p;
    p.Strings = 12;
    const RunResult run = Generate(p, shape.get(), 7);
    ASSERT_TRUE(run.generated);
    ASSERT_GT(run.count, 0);
    ASSERT_LE(run.count, 12);

    const float r = p.Radius / shape->unitsPerPixel; // 8 pixels
    const float d = std::sqrt(200.0f * 200.0f * 2.0f);
    for (int i = 0; i < run.count; ++i) {
        SCOPED_TRACE(i);
        const MVector<MPoint3>& q = run.arrows[i].points;
        ASSERT_EQ(q.Count(), 5);
        // P0 is an outline sample; P1 lies out along its normal.
        const WPathSample* sample = nullptr;
        for (int k = 0; k < shape->sampleCount; ++k)
            if (shape->samples[k].x == q[0].x && shape->samples[k].y == q[0].y)
                sample = &shape->samples[k];
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(q[0].z, 0.0f);
        EXPECT_EQ(q[1].z, 0.0f);
        const MPoint3 out = q[1] - q[0];
        const float e = Length(q[3] - q[0]); // V is a unit vector: P3 is E from P0
        EXPECT_NEAR(out.x, sample->normalX * e * 0.5f, 1e-3f);
        EXPECT_NEAR(out.y, sample->normalY * e * 0.5f, 1e-3f);
        EXPECT_GE(e, p.MinLength * d - 1e-3f);
        EXPECT_LT(e, p.MaxLength * d);
        // The head is twice the radius long, straight on from the shaft.
        EXPECT_NEAR(Length(q[4] - q[3]), 2.0f * r, 1e-3f);
        // The arrow keeps its distances from itself, the outline, the
        // picture and the arrows placed before it.
        const std::vector<WArrow> all = Placed(run);
        const std::vector<WArrow> before(all.begin(), all.begin() + i);
        EXPECT_FALSE(PlainCollides(run.arrows[i], before, shape.get(), r));
    }
    // The list grows in chunks; only the first count arrows are valid.
    EXPECT_GE(run.arrows.Count(), 1000);
}

TEST(WArrowsGeneratorTest, WithoutRollOrPitchArrowsAreStraight)
{
    const auto shape = DiscPicture();
    WArrowsParameters p;
    p.MaxRoll = 0;
    p.MaxPitch = 0;
    const RunResult run = Generate(p, shape.get(), 3);
    ASSERT_GT(run.count, 0);
    for (int i = 0; i < run.count; ++i) {
        const MVector<MPoint3>& q = run.arrows[i].points;
        const MPoint3 n = q[1] - q[0];
        for (int k = 1; k < 5; ++k) {
            const MPoint3 v = q[k] - q[0];
            EXPECT_EQ(q[k].z, 0.0f) << i << " point " << k;
            // On the normal's line: no part across it.
            EXPECT_NEAR(v.x * n.y - v.y * n.x, 0.0f, 1e-2f) << i << " point " << k;
            EXPECT_GT(v.x * n.x + v.y * n.y, 0.0f) << i << " point " << k;
        }
    }
}

TEST(WArrowsGeneratorTest, EqualLengthBoundsGiveOneLength)
{
    const auto shape = DiscPicture();
    WArrowsParameters p;
    p.MinLength = p.MaxLength = 0.3f;
    const RunResult run = Generate(p, shape.get(), 11);
    ASSERT_GT(run.count, 0);
    const float e = 0.3f * std::sqrt(200.0f * 200.0f * 2.0f);
    for (int i = 0; i < run.count; ++i)
        EXPECT_NEAR(Length(run.arrows[i].points[3] - run.arrows[i].points[0]), e, 1e-3f) << i;
}

TEST(WArrowsGeneratorTest, SameSeedSameArrows)
{
    const auto shape = DiscPicture();
    const WArrowsParameters p;
    const RunResult a = Generate(p, shape.get(), 99);
    const RunResult b = Generate(p, shape.get(), 99);
    const RunResult c = Generate(p, shape.get(), 100);
    ASSERT_EQ(a.count, b.count);
    bool differs = a.count != c.count;
    for (int i = 0; i < a.count; ++i)
        for (int k = 0; k < 5; ++k) {
            EXPECT_TRUE(a.arrows[i].points[k] == b.arrows[i].points[k]);
            if (i < c.count && !(a.arrows[i].points[k] == c.arrows[i].points[k]))
                differs = true;
        }
    EXPECT_TRUE(differs);
    // A run's seed: the clock plus one draw of the run time's generator.
    FakePlatform::Get().timeMs = 5000;
    FakePlatform::Get().runTimeRand = 17;
    EXPECT_EQ(ArrowsRunSeed(), 5017u);
}

TEST(WArrowsGeneratorTest, ProgressAfterEveryArrowAndAtTheEnd)
{
    const auto shape = DiscPicture();
    WArrowsParameters p;
    p.Strings = 4;
    const RunResult run = Generate(p, shape.get(), 5);
    EXPECT_EQ(run.progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
    // The counts shown never fall and end at the run's count.
    for (size_t i = 1; i < run.countAtProgress.size(); ++i)
        EXPECT_GE(run.countAtProgress[i], run.countAtProgress[i - 1]);
    EXPECT_EQ(run.countAtProgress.back(), run.count);
}

TEST(WArrowsGeneratorTest, StopKeepsWhatWasPlaced)
{
    const auto shape = DiscPicture();
    WArrowsParameters p;
    p.Strings = 50;

    // Stopped after the first arrow: nothing more is tried.
    const RunResult early = Generate(p, shape.get(), 5, [](const RunResult& r) { return !r.progress.empty(); });
    EXPECT_TRUE(early.generated);
    EXPECT_LE(early.count, 1);
    EXPECT_EQ(early.progress, (std::vector<float>{0.02f, 1.0f}));

    // Stopped before the run begins: no arrow, the final paint all the same.
    const RunResult none = Generate(p, shape.get(), 5, [](const RunResult&) { return true; });
    EXPECT_TRUE(none.generated);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.progress, (std::vector<float>{1.0f}));

    // Stopped after three arrows: those three stay.
    const RunResult three = Generate(p, shape.get(), 5, [](const RunResult& r) { return r.progress.size() >= 3; });
    EXPECT_EQ(three.progress.size(), 4u);
    const RunResult full = Generate(p, shape.get(), 5);
    EXPECT_EQ(three.count, full.countAtProgress[2]);
    for (int i = 0; i < three.count; ++i)
        EXPECT_TRUE(three.arrows[i].points[4] == full.arrows[i].points[4]);
}

TEST(WArrowsGeneratorTest, AbortFlagFailsEveryAttempt)
{
    const auto shape = DiscPicture();
    shape->abort = true;
    WArrowsParameters p;
    p.Strings = 3;
    const RunResult run = Generate(p, shape.get(), 5);
    EXPECT_TRUE(run.generated);
    EXPECT_EQ(run.count, 0);
    EXPECT_EQ(run.progress.size(), 4u);
}

TEST(WArrowsGeneratorTest, NoPictureChangesNothing)
{
    WArrowsParameters p;
    RunResult run;
    run.arrows.SetSize(3);
    run.count = 3;
    WArrowsRunHooks hooks;
    int paints = 0;
    hooks.progress = [&](float, const MVector<WArrow>&, int32_t) { ++paints; };
    EXPECT_FALSE(GenerateArrows(p, nullptr, 1, hooks, run.arrows, run.count));
    // A shape picture whose load failed counts as none.
    WPathBitmap failed;
    EXPECT_FALSE(failed.Load(MString::FromUtf8(TestTempFolder() + "/missing.png"), MRect{0, 0, 100, 100}, 0.6f));
    EXPECT_FALSE(GenerateArrows(p, &failed, 1, hooks, run.arrows, run.count));
    EXPECT_EQ(run.count, 3);
    EXPECT_EQ(run.arrows.Count(), 3);
    EXPECT_EQ(paints, 0);
}

TEST(WArrowsGeneratorTest, ArrowsThatCannotFitAreLeftOut)
{
    // Short arrows with a thick tube always come back to themselves: every
    // attempt fails and the run still ends, with fewer arrows than asked.
    auto shape = std::make_unique<WPathBitmap>();
    ASSERT_TRUE(shape->Load(WritePicture("small", 40, 40, [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30; }),
                            MRect{0, 0, 100, 100}, 0.6f));
    WArrowsParameters p;
    p.Strings = 5;
    p.Radius = 15;
    p.MinLength = p.MaxLength = 0.05f;
    const RunResult run = Generate(p, shape.get(), 5);
    EXPECT_TRUE(run.generated);
    EXPECT_EQ(run.count, 0);
    EXPECT_EQ(run.progress.size(), 6u);
}

TEST(WArrowsGeneratorTest, IndexedDistanceTestsMatchThePlainRules)
{
    const auto shape = DiscPicture();
    RandomSeed = 12345;
    for (float radius : {1.0f, 4.0f, 8.0f}) {
        SCOPED_TRACE(radius);
        WArrowCollision collision(shape.get(), radius);
        std::vector<WArrow> placed;
        int hits = 0, misses = 0;
        for (int i = 0; i < 400; ++i) {
            WArrow a;
            const WPathSample& s = shape->samples[RandomInt(shape->sampleCount)];
            a.points[0] = {s.x, s.y, 0};
            // Half wander anywhere, half leave the outline roughly outwards
            // (those pass the picture's tests and crowd each other).
            const bool outwards = i % 2 == 0;
            for (int k = 1; k < 5; ++k) {
                const float out = outwards ? 12.0f * float(k) : 0.0f;
                const float spread = outwards ? 6.0f : 80.0f;
                a.points[k] = {s.x + s.normalX * out + RandomFloat(-spread, spread),
                               s.y + s.normalY * out + RandomFloat(-spread, spread), RandomFloat(-spread, spread)};
            }
            const bool want = PlainCollides(a, placed, shape.get(), radius);
            ASSERT_EQ(collision.Collides(a), want) << "candidate " << i;
            (want ? hits : misses)++;
            if (!want && placed.size() < 40) {
                placed.push_back(a);
                collision.Add(a);
            }
        }
        EXPECT_GT(hits, 0);
        EXPECT_GT(misses, 0);
    }
}

TEST(WArrowsGeneratorTest, ArrowsFarFromThePictureAreTestedOnlyAgainstEachOther)
{
    // Off the picture, away from its plane, only the arrows' own distances
    // count: a candidate crossing a placed one collides, a parallel one a
    // little farther than the diameter away does not.
    const auto shape = DiscPicture();
    WArrowCollision collision(shape.get(), 2.0f);
    auto straight = [](float x0, float y0, float z) {
        WArrow a;
        for (int k = 0; k < 5; ++k)
            a.points[k] = {x0 + 20.0f * float(k), y0, z};
        return a;
    };
    const WArrow placed = straight(-500, -500, 300);
    ASSERT_FALSE(collision.Collides(placed));
    collision.Add(placed);
    EXPECT_FALSE(collision.Collides(straight(-500, -495.9f, 300)));
    EXPECT_TRUE(collision.Collides(straight(-500, -496.1f, 300)));
    WArrow crossing;
    for (int k = 0; k < 5; ++k)
        crossing.points[k] = {-450, -540.0f + 20.0f * float(k), 300};
    EXPECT_TRUE(collision.Collides(crossing));
}

TEST(WArrowsGeneratorTest, RandomTurnDrawsRollThenPitch)
{
    struct Case
    {
        MPoint3 v;
        bool first;
        float roll, pitch;
    };
    const Case cases[] = {
        {{0, -1, 0}, true, 0, 0},
        {{0.6f, 0.8f, 5}, true, 90, 20}, // the first turn ignores z
        {{0.6f, 0.8f, 0}, true, 360, 360},
        {{0.36f, 0.48f, 0.8f}, false, 90, 20},
        {{0, 0, 1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll << " " << c.pitch << " " << c.first);
        RandomSeed = 77;
        const MPoint3 t = RandomTurn(c.v, c.first, c.roll, c.pitch);
        // Two draws, whatever the bounds.
        EXPECT_EQ(RandomSeed.load(), Step(Step(77)));
        EXPECT_NEAR(Length(t), 1.0f, 1e-5f);
        if (c.roll == 0 && c.pitch == 0) {
            EXPECT_FLOAT_EQ(t.x, c.v.x);
            EXPECT_FLOAT_EQ(t.y, c.v.y);
            EXPECT_FLOAT_EQ(t.z, c.first ? 0.0f : c.v.z);
        }
    }
    // Roll alone turns in the picture plane by the drawn angle.
    RandomSeed = 77;
    const float roll = RandomFloat(-90, 90) * 0.0174532924f;
    RandomSeed = 77;
    const MPoint3 t = RandomTurn({1, 0, 0}, true, 90, 0);
    EXPECT_NEAR(t.x, std::cos(roll), 1e-6f);
    EXPECT_NEAR(t.y, std::sin(roll), 1e-6f);
    EXPECT_EQ(t.z, 0.0f);
}

TEST(WArrowsSnapshotTest, HoldsThePlacedArrowsOnly)
{
    MVector<WArrow> list;
    list.SetSize(1000);
    list[1].points[4] = {1, 2, 3};
    const WArrowsSnapshot snapshot(0.5f, list, 2);
    EXPECT_EQ(snapshot.progress, 0.5f);
    EXPECT_EQ(snapshot.count, 2);
    ASSERT_EQ(snapshot.arrows.Count(), 2);
    EXPECT_TRUE(snapshot.arrows[1].points[4] == (MPoint3{1, 2, 3}));
    const WArrowsSnapshot none(1.0f, list, 0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.arrows.Count(), 0);
}
