// The Spaghetti tool's records: the curve's copying and the parameters'
// defaults and limits.

#include "tools/WSpaghettiCurve.h"
#include "tools/WSpaghettiParameters.h"

#include "common/MString.h"

#include <gtest/gtest.h>

#include <functional>

// Takes the curve record through every way it gets copied: construction, assignment to a curve
// with a different number of points, and growth of an array of curves. Each path must carry the
// flag, the points and the tangent, and must leave source and target independent.
TEST(SpaghettiCurveTest, StartsAsFourZeroPointsAndCopiesWhole)
{
    WSpaghettiCurve a;
    EXPECT_FALSE(a.startsString);
    ASSERT_EQ(a.points.Count(), 4);
    for (const MPoint3& p : a.points) {
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    a.startsString = true;
    // Point i becomes (i, 2i, -i), so point 3 is (3, 6, -3) and a checked component shows which
    // point it was copied from.
    for (int i = 0; i < 4; ++i)
        a.points[i] = {float(i), float(i) * 2.0f, -float(i)};
    a.endTangent = {0.6f, -0.8f, 0.0f};

    WSpaghettiCurve b(a);
    a.points[2].x = 99.0f; // the copy owns its points
    EXPECT_TRUE(b.startsString);
    ASSERT_EQ(b.points.Count(), 4);
    // Still 2, the value from before the source's point was set to 99; shared storage would give
    // 99 here.
    EXPECT_EQ(b.points[2].x, 2.0f);
    EXPECT_EQ(b.points[3].y, 6.0f);
    EXPECT_EQ(b.endTangent.y, -0.8f);

    // A target without points takes the source's count.
    WSpaghettiCurve c;
    c.points.SetSize(0);
    c = b;
    EXPECT_EQ(c.points.Count(), 4);
    // The z of point 1 shows that the values arrived too; a target that was merely resized would
    // hold 0 here.
    EXPECT_EQ(c.points[1].z, -1.0f);
    // A source without points leaves none.
    WSpaghettiCurve empty;
    empty.points.SetSize(0);
    // The target goes in with four points and its flag set, and both have to be replaced. Copying
    // only when the source has points would leave the old ones behind.
    c = empty;
    EXPECT_EQ(c.points.Count(), 0);
    EXPECT_FALSE(c.startsString);

    // In the tool's array, grown keeping its curves.
    MVector<WSpaghettiCurve> curves;
    ASSERT_TRUE(curves.SetSize(2));
    curves[1] = b;
    // The second argument asks for the existing elements to be kept while the array grows from 2
    // to 1000. Curve 1 must keep its points through that, and the added curve 999 must already
    // have its four.
    ASSERT_TRUE(curves.SetSize(1000, true));
    EXPECT_EQ(curves[1].points[3].x, 3.0f);
    EXPECT_EQ(curves[999].points.Count(), 4);
}

TEST(SpaghettiParametersTest, DefaultsAndMarker)
{
    // Nothing but construction has run, so these values come from the record itself and not from
    // ApplyLimits.
    const WSpaghettiParameters p;
    EXPECT_EQ(p.Strings, 10);
    EXPECT_EQ(p.CurvesPerString, 20);
    EXPECT_EQ(p.Radius, 1.0f);
    EXPECT_EQ(p.MarginMin, 1.0f);
    EXPECT_EQ(p.MarginMax, 2.0f);
    EXPECT_EQ(p.CurveLengthMin, 0.05f);
    EXPECT_EQ(p.CurveLengthMax, 0.5f);
    EXPECT_EQ(p.ShapeJumps, 0);
    EXPECT_EQ(p.Depth, 6.0f);
    EXPECT_EQ(p.BezierMin, 0.2f);
    EXPECT_EQ(p.BezierMax, 0.3f);
    EXPECT_FALSE(p.CollisionDetection);
    EXPECT_EQ(p.Shape, 2);
    EXPECT_EQ(p.Texture, 3);
    EXPECT_EQ(p.Particle, 0);
    EXPECT_EQ(p.Animation, 1);
    EXPECT_EQ(SpaghettiMarker, MString(u"%%QuandorexisSpaghettiTool"));
}

// Every case changes a few fields of a default record, applies the limits and tests the result. A
// minimum above its maximum is exchanged, not rejected: lengths 3 and 0.001 become 0.001 and 3,
// then are held to 0.01 and 1. Margins 12 and 11 both end at 10, so a pair may end up equal.
TEST(SpaghettiParametersTest, LimitsOrderThePairsThenClampEachValue)
{
    struct Case
    {
        const char* name;
        std::function<void(WSpaghettiParameters&)> set;
        std::function<bool(const WSpaghettiParameters&)> expected;
    };
    // The last case fixes that the list choices pass through unlimited, even 7 or -3. Code that
    // uses Shape, Texture, Particle or Animation therefore has to deal with values outside its
    // list itself.
    const Case cases[] = {
        {"margins swapped", [](auto& p) { p.MarginMin = 5; p.MarginMax = 2; },
         [](auto& p) { return p.MarginMin == 2.0f && p.MarginMax == 5.0f; }},
        {"lengths swapped, then limited", [](auto& p) { p.CurveLengthMin = 3; p.CurveLengthMax = 0.001f; },
         [](auto& p) { return p.CurveLengthMin == 0.01f && p.CurveLengthMax == 1.0f; }},
        {"Bezier to its limits", [](auto& p) { p.BezierMin = 0; p.BezierMax = 20; },
         [](auto& p) { return p.BezierMin == 0.1f && p.BezierMax == 10.0f; }},
        {"Bezier swapped", [](auto& p) { p.BezierMin = 0.5f; p.BezierMax = 0.25f; },
         [](auto& p) { return p.BezierMin == 0.25f && p.BezierMax == 0.5f; }},
        {"strings low", [](auto& p) { p.Strings = 0; }, [](auto& p) { return p.Strings == 1; }},
        {"strings high", [](auto& p) { p.Strings = 500; }, [](auto& p) { return p.Strings == 100; }},
        {"curves per string", [](auto& p) { p.CurvesPerString = 5000; },
         [](auto& p) { return p.CurvesPerString == 1000; }},
        {"shape jumps", [](auto& p) { p.ShapeJumps = -5; }, [](auto& p) { return p.ShapeJumps == 0; }},
        {"shape jumps high", [](auto& p) { p.ShapeJumps = 101; }, [](auto& p) { return p.ShapeJumps == 100; }},
        {"depth", [](auto& p) { p.Depth = 250; }, [](auto& p) { return p.Depth == 100.0f; }},
        {"radius low", [](auto& p) { p.Radius = 0; }, [](auto& p) { return p.Radius == 0.5f; }},
        {"radius high", [](auto& p) { p.Radius = 7; }, [](auto& p) { return p.Radius == 5.0f; }},
        {"margins high", [](auto& p) { p.MarginMin = 12; p.MarginMax = 11; },
         [](auto& p) { return p.MarginMin == 10.0f && p.MarginMax == 10.0f; }},
        {"combos untouched", [](auto& p) { p.Shape = 7; p.Texture = -3; p.Particle = 9; p.Animation = 12; },
         [](auto& p) { return p.Shape == 7 && p.Texture == -3 && p.Particle == 9 && p.Animation == 12; }},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so the untouched fields hold defaults and no case depends
        // on the one before.
        WSpaghettiParameters p;
        c.set(p);
        p.ApplyLimits();
        EXPECT_TRUE(c.expected(p)) << c.name;
    }
    // The defaults lie within every limit.
    WSpaghettiParameters d;
    d.ApplyLimits();
    EXPECT_EQ(d.Radius, 1.0f);
    EXPECT_EQ(d.CurveLengthMin, 0.05f);
    EXPECT_EQ(d.Depth, 6.0f);
}
