// The arrow's curve and the tool's parameter record with its limits.

#include "tools/WArrow.h"
#include "tools/WArrowsParameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Points 0 to 3 are the control points of the shaft's cubic and point 4 is the tip. The head is
// the straight piece from point 3 to point 4, here along x alone.
WArrow SampleArrow()
{
    WArrow a;
    a.points[0] = {0, 0, 0};
    a.points[1] = {0, 10, 2};
    a.points[2] = {10, 10, 2};
    a.points[3] = {10, 0, 4};
    a.points[4] = {14, 0, 4};
    return a;
}

void ExpectPoint(const MPoint3& got, const MPoint3& want)
{
    // The tolerance leaves room for float rounding in the cubic; the tests that need exact values
    // compare with == or EXPECT_EQ instead.
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

} // namespace

TEST(WArrowTest, MadeWithFiveZeroPoints)
{
    WArrow a;
    ASSERT_EQ(a.points.Count(), 5);
    for (const MPoint3& p : a.points)
        ExpectPoint(p, {0, 0, 0});
}

TEST(WArrowTest, PointAtRunsAlongShaftThenHead)
{
    const WArrow a = SampleArrow();
    struct Case
    {
        float t;
        MPoint3 want;
    };
    // The shaft takes t from 0 to 0.9 and the head the rest. At 0.45 the cubic is at its middle,
    // where the points weigh 1, 3, 3 and 1 eighths: x = (30 + 10) / 8 = 5, y = (30 + 30) / 8 =
    // 7.5, z = (6 + 6 + 4) / 8 = 2. At 0.95 the head is half done, so x = 10 + 4 / 2 = 12.
    const Case cases[] = {
        {-0.5f, {0, 0, 0}},        // clamped to the start
        {0.0f, {0, 0, 0}},         // P0
        {0.45f, {5, 7.5f, 2}},     // the cubic at its middle
        {0.9f, {10, 0, 4}},        // P3: the end of the shaft
        {0.95f, {12, 0, 4}},       // halfway along the head
        {1.0f, {14, 0, 4}},        // P4
        {3.0f, {14, 0, 4}},        // clamped to the tip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ExpectPoint(a.PointAt(c.t), c.want);
    }
}

TEST(WArrowTest, PointAtGivesTheEndPointsExactly)
{
    const WArrow a = SampleArrow();
    // Compared without tolerance: the curve has to meet its end points bit for bit, also at 0.9,
    // where shaft and head join.
    EXPECT_TRUE(a.PointAt(0.0f) == a.points[0]);
    EXPECT_TRUE(a.PointAt(0.9f) == a.points[3]);
    EXPECT_TRUE(a.PointAt(1.0f) == a.points[4]);
}

TEST(WArrowTest, HeadKeepsCoordinatesThatDoNotChange)
{
    // A coordinate equal at P3 and P4 comes from P3 unchanged, whatever the
    // rounding of the blend would give.
    WArrow a;
    // Floats near 1e8 lie 8 apart, so a blend of two equal values could easily land on a
    // neighbour. x and y are the same at both points.
    a.points[3] = {0.1f, 1e8f, -0.3f};
    a.points[4] = {0.1f, 1e8f, 7.0f};
    for (float t : {0.91f, 0.93f, 0.97f, 0.99f}) {
        const MPoint3 p = a.PointAt(t);
        EXPECT_EQ(p.x, 0.1f);
        EXPECT_EQ(p.y, 1e8f);
        // z does differ between the points, so it must lie strictly between them, which shows that
        // the blend still runs for it.
        EXPECT_GT(p.z, -0.3f);
        EXPECT_LT(p.z, 7.0f);
    }
}

// DefaultMarkerLines in the EPS test spells out the same defaults as text, for example 0xff99ff66
// as 153 255 102, so a changed default has to be changed in both places.
TEST(WArrowsParametersTest, DefaultsAndMarker)
{
    const WArrowsParameters p;
    EXPECT_EQ(p.Strings, 10);
    EXPECT_EQ(p.Radius, 10.0f);
    EXPECT_EQ(p.MinLength, 0.1f);
    EXPECT_EQ(p.MaxLength, 0.5f);
    EXPECT_EQ(p.MaxRoll, 90.0f);
    EXPECT_EQ(p.MaxPitch, 20.0f);
    EXPECT_EQ(p.Colour[0].Value(), 0xff99ff66u);
    EXPECT_EQ(p.Colour[1].Value(), 0xff3e9adeu);
    EXPECT_EQ(p.Colour[2].Value(), 0xffdeffffu);
    EXPECT_EQ(p.Shape, 1);
    EXPECT_EQ(p.Animation, 2);
    EXPECT_TRUE(ArrowsMarker == u"%%QuandorexisArrowsTool");
}

TEST(WArrowsParametersTest, LimitsInTheirOrder)
{
    struct Case
    {
        const char* what;
        WArrowsParameters in, want;
    };
    // Starts from the defaults and changes just what the case names, so the comparison below also
    // catches a limit that disturbs another field.
    auto with = [](auto change) {
        WArrowsParameters p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"defaults stay", {}, {}},
        {"300 arrows", with([](auto& p) { p.Strings = 300; }), with([](auto& p) { p.Strings = 250; })},
        {"0 arrows", with([](auto& p) { p.Strings = 0; }), with([](auto& p) { p.Strings = 1; })},
        {"-7 arrows", with([](auto& p) { p.Strings = -7; }), with([](auto& p) { p.Strings = 1; })},
        {"radius 100", with([](auto& p) { p.Radius = 100; }), with([](auto& p) { p.Radius = 15; })},
        {"radius 0", with([](auto& p) { p.Radius = 0; }), with([](auto& p) { p.Radius = 0.5f; })},
        {"radius infinite", with([](auto& p) { p.Radius = std::numeric_limits<float>::infinity(); }), with([](auto& p) { p.Radius = 15; })},
        {"roll -5", with([](auto& p) { p.MaxRoll = -5; }), with([](auto& p) { p.MaxRoll = 0; })},
        {"pitch 400", with([](auto& p) { p.MaxPitch = 400; }), with([](auto& p) { p.MaxPitch = 360; })},
        {"range put in order",
         with([](auto& p) { p.MinLength = 0.7f; p.MaxLength = 0.2f; }),
         with([](auto& p) { p.MinLength = 0.2f; p.MaxLength = 0.7f; })},
        // Exchanged first, then each limited: 9 and 0 become 0.05 and 5.
        {"range exchanged then limited",
         with([](auto& p) { p.MinLength = 9; p.MaxLength = 0; }),
         with([](auto& p) { p.MinLength = 0.05f; p.MaxLength = 5; })},
        {"shape and animation not limited",
         with([](auto& p) { p.Shape = 7; p.Animation = -1; }),
         with([](auto& p) { p.Shape = 7; p.Animation = -1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ApplyLimits changes the record in place, so it works on a copy of the const table entry.
        WArrowsParameters p = c.in;
        p.ApplyLimits();
        EXPECT_EQ(p.Strings, c.want.Strings);
        EXPECT_EQ(p.Radius, c.want.Radius);
        EXPECT_EQ(p.MinLength, c.want.MinLength);
        EXPECT_EQ(p.MaxLength, c.want.MaxLength);
        EXPECT_EQ(p.MaxRoll, c.want.MaxRoll);
        EXPECT_EQ(p.MaxPitch, c.want.MaxPitch);
        EXPECT_EQ(p.Shape, c.want.Shape);
        EXPECT_EQ(p.Animation, c.want.Animation);
    }
}
