#include "tests/sketch/SketchFixture.h"

#include "common/MGeometry.h"
#include "sketch/EditMode.h"
#include "sketch/WElement.h"
#include "sketch/WElementGeometry.h"
#include "sketch/WElementType.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The element types by their table ids.
enum : int32_t {
    StraightLine = 0, LiftHill, PreDrop, Dive, Hill, Turn, ImmelmannTurn, CircularLoop, ClothoidLoop,
    DiveLoop, TopHat, Corkscrew, CobraRoll, Batwing, HammerheadTurn, RoadStraight, RoadBend,
};

MPoint3 Unit(MPoint3 p)
{
    Normalise3(p);
    return p;
}

float Dot(const MPoint3& a, const MPoint3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Distance(const MPoint3& a, const MPoint3& b)
{
    return Length3(a - b);
}

bool IsFinite(const MPoint3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The direction a point is travelled in, from its out-handle.
MPoint3 Heading(const WSketchPoint& p)
{
    return Unit(p.HandleOut - p.Position);
}

// The rider's up direction at a point: the tangent crossed with the roll.
MPoint3 Up(const WSketchPoint& p)
{
    return Unit(Cross3(Heading(p), p.Roll));
}

// A Move point at the origin heading +z, upright, rolled to +x: its frame is
// the identity, so an element added behind it shows its own local coordinates.
WSketchPoint LocalStart()
{
    WSketchPoint p;
    p.Position = {0, 0, 0};
    p.HandleIn = {0, 0, -10};
    p.HandleOut = {0, 0, 10};
    p.Roll = {1, 0, 0};
    p.Kind = Move;
    return p;
}

// A point somewhere else, pitched up and turned: heading (3, 2, -6) / 7,
// upright, with a level roll across it.
WSketchPoint TiltedStart()
{
    WSketchPoint p;
    p.Position = {5, -3, 7};
    p.HandleIn = p.Position - MPoint3{3, 2, -6};
    p.HandleOut = p.Position + MPoint3{3, 2, -6};
    p.Roll = Unit({-2, 0, -1});
    p.Kind = Move;
    return p;
}

class ElementTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        WNotify::Hooks hooks = WNotify::Install({});
        hooks.FitSketch = [this] { ++fits; };
        hooks.RefreshModeDisplay = [this] { ++modeRefreshes; };
        WNotify::Install(hooks);
        CurrentEditMode = DrawFreehand;
    }
    void TearDown() override
    {
        CurrentEditMode = DrawFreehand;
        SketchTest::TearDown();
    }

    // The points behind index first.
    std::vector<WSketchPoint> From(int32_t first) const
    {
        return {sketch.Points.begin() + first, sketch.Points.begin() + sketch.PointCount};
    }
    // Adds one element behind a single local start point and returns the
    // element's points.
    std::vector<WSketchPoint> AddLocal(int32_t type, float p0, float p1 = 0, float p2 = 0, float p3 = 0)
    {
        Load({LocalStart()});
        element.AddElement(type, p0, p1, p2, p3);
        return From(1);
    }

    WElement element;
    int fits = 0;
    int modeRefreshes = 0;
};

TEST_F(ElementTest, SecondBuilderIsRefusedAndTheFirstStays)
{
    EXPECT_EQ(Element, &element);
    {
        WElement second;
        EXPECT_EQ(Element, &element);
    }
    EXPECT_EQ(Element, &element);
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().messages[0].text, u"ERROR: there can only be 1 WElement object");
    EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Error);
}

TEST_F(ElementTest, StraightLineOnAnEmptySketchStartsAtTheOrigin)
{
    element.AddElement(StraightLine, 30, 0, 0, 0);

    ASSERT_EQ(sketch.PointCount, 2);
    const WSketchPoint& start = sketch.Points[0];
    EXPECT_EQ(start.Position, (MPoint3{0, 0, 0}));
    EXPECT_EQ(start.HandleIn, (MPoint3{-10, 0, 0}));
    EXPECT_POINT3(start.HandleOut, 9, 0, 0);
    EXPECT_EQ(start.Roll, (MPoint3{0, 0, -1}));
    EXPECT_EQ(start.Align, 0);
    EXPECT_EQ(start.Kind, Move);

    const WSketchPoint& end = sketch.Points[1];
    EXPECT_POINT3(end.Position, 30, 0, 0);
    EXPECT_POINT3(end.HandleIn, 21, 0, 0);
    EXPECT_POINT3(end.HandleOut, 39, 0, 0);
    EXPECT_POINT3(end.Roll, 0, 0, -1);
    EXPECT_EQ(end.Align, 1);
    EXPECT_EQ(end.Kind, Curve);

    // The start point, the lead-in and the new point: three snapshots.
    EXPECT_EQ(history.UndoLevels, 4);
    EXPECT_EQ(sketch.Modified, 1);
    EXPECT_EQ(CurrentEditMode, EditSketch);
    EXPECT_EQ(fits, 1);
    EXPECT_EQ(modeRefreshes, 1);

    // A second element continues there and leaves the mode alone.
    element.AddElement(StraightLine, 10, 0, 0, 0);
    ASSERT_EQ(sketch.PointCount, 3);
    EXPECT_POINT3(sketch.Points[1].HandleOut, 33, 0, 0);
    EXPECT_POINT3(sketch.Points[2].Position, 40, 0, 0);
    EXPECT_EQ(history.UndoLevels, 6);
    EXPECT_EQ(fits, 2);
    EXPECT_EQ(modeRefreshes, 1);
}

TEST_F(ElementTest, OtherModesAreKept)
{
    CurrentEditMode = EditRoll;
    element.AddElement(StraightLine, 30, 0, 0, 0);
    EXPECT_EQ(CurrentEditMode, EditRoll);
    EXPECT_EQ(modeRefreshes, 0);
}

TEST_F(ElementTest, RefusedParametersAddNothing)
{
    struct Case
    {
        int32_t type;
        float p[4];
    };
    const Case cases[] = {
        {StraightLine, {0}},           {StraightLine, {-5}},
        {LiftHill, {0, 100}},          {LiftHill, {200, 0}},          {LiftHill, {200, -1}},
        {PreDrop, {20, 0}},            {Dive, {-1, 100}},             {Hill, {0, 50}},
        {Turn, {90, 0, 0, 20}},        {Turn, {0, 30, 0, 20}},        {Turn, {90, -30, 0, 0}},
        {ImmelmannTurn, {0, 10, 0}},   {CircularLoop, {-1, 10, 1}},
        {ClothoidLoop, {0, 20, 10, 0}}, {ClothoidLoop, {40, 0, 10, 0}},
        {DiveLoop, {0, 30, -20}},      {DiveLoop, {-90, 0, -20}},
        {TopHat, {0, 10, 50}},         {TopHat, {40, 0, 50}},         {TopHat, {40, 10, 0}},
        {Corkscrew, {0, 10, 1}},       {Corkscrew, {200, 10, 0}},
        {CobraRoll, {0, 270, 60}},     {CobraRoll, {30, 0, 60}},      {CobraRoll, {30, 270, 0}},
        {Batwing, {0, 20, -20}},       {Batwing, {30, 0, -20}},
        {HammerheadTurn, {100, 0, 20, 45}}, {HammerheadTurn, {100, 30, 0, 45}}, {HammerheadTurn, {0, 30, 20, 45}},
        {RoadStraight, {0, 20}},
        {RoadBend, {90, 0, 20, 20}},   {RoadBend, {0, 30, 20, 20}},
        {-1, {30}},                    {ElementTypeCount, {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " p0 " + std::to_string(c.p[0]));
        Load({TiltedStart()});
        const WSketchPoint before = sketch.Points[0];
        const int32_t levels = history.UndoLevels;
        element.AddElement(c.type, c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_EQ(sketch.PointCount, 1);
        EXPECT_TRUE(SamePoint(sketch.Points[0], before));
        EXPECT_EQ(history.UndoLevels, levels);
    }
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
    EXPECT_TRUE(FakePlatform::Get().debugLines.empty());
}

TEST_F(ElementTest, RefusedElementOnAnEmptySketchLeavesTheStartPoint)
{
    element.AddElement(StraightLine, -5, 0, 0, 0);
    ASSERT_EQ(sketch.PointCount, 1);
    EXPECT_EQ(sketch.Points[0].HandleOut, (MPoint3{10, 0, 0}));
    EXPECT_EQ(history.UndoLevels, 2);
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(CurrentEditMode, DrawFreehand);

    // An unknown type does not even start the sketch.
    sketch.PointCount = 0;
    element.AddElement(ElementTypeCount, 30, 0, 0, 0);
    EXPECT_EQ(sketch.PointCount, 0);
}

// Whatever the element, and wherever the sketch ends: it starts at the last
// point in the last point's direction, makes two snapshots, appends smooth
// Bezier points with unit rolls across the path, and is the same shape.
TEST_F(ElementTest, EveryElementContinuesThePathAsOneRigidPiece)
{
    struct Case
    {
        int32_t type;
        float p[4];
        // Rolls the element stores without normalising (bit i for point i).
        unsigned unnormalisedRolls;
        // Points whose roll is only nearly across the out-handle: the width of
        // a loop and the climb of a hammerhead tilt the handles, and a banked
        // climbing turn banks about its own axis rather than the handle's.
        bool tilted;
    };
    std::vector<Case> cases;
    for (int32_t type = 0; type < ElementTypeCount; ++type) {
        const WElementType& row = ElementTypeTable[type];
        const bool tilted = type == ImmelmannTurn || type == CircularLoop || type == ClothoidLoop ||
                            type == HammerheadTurn || type == RoadBend;
        cases.push_back({type, {row.Default[0], row.Default[1], row.Default[2], row.Default[3]},
                         type == HammerheadTurn ? 0b10u : 0u, tilted});
    }
    const Case others[] = {
        {Hill, {100, -40}, 0, false},
        {Turn, {-270, 30, 0, 20}, 0, false},
        {Turn, {360, 30, 0, 0}, 0, false},
        {Turn, {120, 25, 15, 0}, 0, false},
        {Turn, {-200, 25, 15, 30}, 0, true},
        {ImmelmannTurn, {30, 0, 1}, 0, false},
        {CircularLoop, {30, 0, -1}, 0, false},
        {CircularLoop, {30, 10, 1}, 0, true},
        {ClothoidLoop, {40, 20, 0, 1}, 0, false},
        {ClothoidLoop, {40, 20, -10, -1}, 0, true},
        {DiveLoop, {90, 30, 20}, 0, false},
        {Corkscrew, {200, 10, -1}, 0, false},
        {Corkscrew, {100, 0, 1}, 0, false},
        {CobraRoll, {30, -270, -60}, 0, false},
        {CobraRoll, {20, 600, 40}, 0, false},
        {Batwing, {30, -20, 20}, 0, false},
        {HammerheadTurn, {100, 30, 20, 0}, 0b10u, false},
        {HammerheadTurn, {100, 30, -20, 0}, 0b111u, false},
        {HammerheadTurn, {80, 20, -30, -30}, 0b111u, true},
        {RoadStraight, {30, -20}, 0, false},
        {RoadBend, {-90, 30, 0, 20}, 0, false},
        {RoadBend, {60, 30, -20, 0}, 0, false},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));

    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " (" + std::to_string(c.p[0]) + ", " +
                     std::to_string(c.p[1]) + ", " + std::to_string(c.p[2]) + ", " + std::to_string(c.p[3]) + ")");
        const std::vector<WSketchPoint> local = AddLocal(c.type, c.p[0], c.p[1], c.p[2], c.p[3]);
        ASSERT_FALSE(local.empty());

        const WSketchPoint start = TiltedStart();
        Load({start});
        history.Reset();
        element.AddElement(c.type, c.p[0], c.p[1], c.p[2], c.p[3]);
        ASSERT_EQ(sketch.PointCount, int32_t(local.size()) + 1);
        EXPECT_EQ(history.UndoLevels, 2);

        // The last point keeps its place and in-handle; its new out-handle
        // leaves it in its old direction (the roads keep only the heading
        // over the ground and lay the slope on top).
        const WSketchPoint& previous = sketch.Points[0];
        EXPECT_EQ(previous.Position, start.Position);
        EXPECT_EQ(previous.HandleIn, start.HandleIn);
        const MPoint3 leadIn = previous.HandleOut - previous.Position;
        if (c.type == RoadStraight || c.type == RoadBend) {
            const MPoint3 ground = Unit({leadIn.x, 0, leadIn.z});
            EXPECT_NEAR(Dot(ground, Unit({3, 0, -6})), 1.0f, 1e-5f);
        } else {
            EXPECT_NEAR(Dot(Unit(leadIn), Unit({3, 2, -6})), 1.0f, 1e-5f);
        }

        const std::vector<WSketchPoint> placed = From(1);
        // The start's own axes: its roll across, the tangent crossed with the
        // roll up, its heading forward. A piece placed rigidly but mirrored
        // keeps every distance, so the sides are checked on these axes.
        const MPoint3 axes[3] = {Unit(start.Roll), Up(start), Heading(start)};
        MPoint3 last = start.Position;
        MPoint3 lastLocal = {0, 0, 0};
        for (size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            const WSketchPoint& p = placed[i];
            EXPECT_EQ(p.Kind, Curve);
            EXPECT_EQ(p.Align, 1);
            EXPECT_TRUE(IsFinite(p.Position) && IsFinite(p.HandleIn) && IsFinite(p.HandleOut) && IsFinite(p.Roll));

            // The road straight's roll is the level side of its slope,
            // shorter than 1 on a slope (checked with the road below).
            if (c.type != RoadStraight) {
                EXPECT_NEAR(Length3(p.Roll), (c.unnormalisedRolls >> i) & 1u ? std::sqrt(2.0f) : 1.0f, 1e-5f);
            }
            const float across = std::fabs(Dot(Unit(p.Roll), Heading(p)));
            EXPECT_LT(across, c.tilted ? 0.1f : 1e-5f);

            // The roads are placed in a level frame, which is not the tilted
            // start's: they are compared in shape only further below.
            if (c.type != RoadStraight && c.type != RoadBend) {
                EXPECT_NEAR(Distance(p.Position, last), Distance(local[i].Position, lastLocal), 1e-3f);
                EXPECT_NEAR(Distance(p.HandleIn, p.Position), Distance(local[i].HandleIn, local[i].Position), 1e-3f);
                EXPECT_NEAR(Distance(p.HandleOut, p.Position), Distance(local[i].HandleOut, local[i].Position), 1e-3f);
                const float localPosition[3] = {local[i].Position.x, local[i].Position.y, local[i].Position.z};
                const float localRoll[3] = {local[i].Roll.x, local[i].Roll.y, local[i].Roll.z};
                for (int axis = 0; axis < 3; ++axis) {
                    SCOPED_TRACE("axis " + std::to_string(axis));
                    EXPECT_NEAR(Dot(p.Position - start.Position, axes[axis]), localPosition[axis], 2e-3f);
                    EXPECT_NEAR(Dot(p.Roll, axes[axis]), localRoll[axis], 1e-5f);
                }
            }
            last = p.Position;
            lastLocal = local[i].Position;
        }
    }
}

TEST_F(ElementTest, TurnPointCountsFollowSinglePrecision)
{
    struct Case
    {
        float angle;
        float slant;
        int32_t points;
    };
    const Case cases[] = {
        {90, 0, 1}, {90, 20, 2}, {180, 0, 2}, {180, 20, 2},
        {270, 0, 3}, {270, 20, 4}, {360, 0, 4}, {360, 20, 4},
        {-90, 0, 1}, {-270, 20, 4}, {45, 0, 1}, {45, 20, 2}, {450, 20, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + " slant " + std::to_string(c.slant));
        EXPECT_EQ(AddLocal(Turn, c.angle, 30, 0, c.slant).size(), size_t(c.points));
    }
}

TEST_F(ElementTest, QuarterTurnIsOneArcOfRadius30)
{
    const std::vector<WSketchPoint> turn = AddLocal(Turn, 90, 30, 0, 0);
    ASSERT_EQ(turn.size(), 1u);
    EXPECT_NEAR(turn[0].Position.x, 30, 1e-4f);
    EXPECT_NEAR(turn[0].Position.z, 30, 1e-4f);
    // k(90 degrees) x 30 = 16.57 along the new heading +x, both ways.
    EXPECT_NEAR(turn[0].HandleOut.x - turn[0].Position.x, 16.57f, 0.005f);
    EXPECT_NEAR(turn[0].Position.x - turn[0].HandleIn.x, 16.57f, 0.005f);
    EXPECT_NEAR(sketch.Points[0].HandleOut.z, 16.57f, 0.005f);
    EXPECT_NEAR(turn[0].Roll.z, -1, 1e-6f);
}

TEST_F(ElementTest, TurnClimbsByItsHeightAndBanksInTheMiddle)
{
    const std::vector<WSketchPoint> turn = AddLocal(Turn, 180, 30, 12, 20);
    ASSERT_EQ(turn.size(), 2u);
    EXPECT_NEAR(turn[0].Position.y, 6, 1e-5f);
    EXPECT_NEAR(turn[1].Position.y, 12, 1e-5f);
    // Banked by the slant at the middle, level at the end, whose out-handle
    // runs level.
    EXPECT_NEAR(std::asin(-turn[0].Roll.y), 20 * 0.017453292f, 1e-5f);
    EXPECT_NEAR(turn[1].Roll.y, 0, 1e-6f);
    EXPECT_EQ(turn[1].HandleOut.y, turn[1].Position.y);
    EXPECT_LT(turn[1].HandleIn.y, turn[1].Position.y);
}

// Mirror images: x negated in every position and handle, and the roll (the
// right-hand side, which a mirror turns into the left) becomes (x, -y, -z).
void ExpectMirrored(const std::vector<WSketchPoint>& right, const std::vector<WSketchPoint>& left)
{
    ASSERT_EQ(right.size(), left.size());
    for (size_t i = 0; i < right.size(); ++i) {
        SCOPED_TRACE(i);
        const WSketchPoint& r = right[i];
        const WSketchPoint& l = left[i];
        EXPECT_POINT3(l.Position, -r.Position.x, r.Position.y, r.Position.z);
        EXPECT_POINT3(l.HandleIn, -r.HandleIn.x, r.HandleIn.y, r.HandleIn.z);
        EXPECT_POINT3(l.HandleOut, -r.HandleOut.x, r.HandleOut.y, r.HandleOut.z);
        const MPoint3 rr = Unit(r.Roll);
        const MPoint3 lr = Unit(l.Roll);
        EXPECT_NEAR(lr.x, rr.x, 1e-6f);
        EXPECT_NEAR(lr.y, -rr.y, 1e-6f);
        EXPECT_NEAR(lr.z, -rr.z, 1e-6f);
    }
}

TEST_F(ElementTest, NegativeAnglesAndWidthsMirrorToTheOtherSide)
{
    struct Case
    {
        int32_t type;
        float right[4];
        float left[4];
    };
    const Case cases[] = {
        {Turn, {90, 30, 0, 0}, {-90, 30, 0, 0}},
        {Turn, {270, 30, 10, 20}, {-270, 30, 10, 20}},
        {RoadBend, {90, 30, 20, 20}, {-90, 30, 20, 20}},
        {CobraRoll, {30, 270, 60}, {30, 270, -60}},
        {Batwing, {30, 20, -20}, {30, -20, -20}},
        {HammerheadTurn, {100, 30, 20, 0}, {100, 30, -20, 0}},
        {HammerheadTurn, {100, 30, 20, 45}, {100, 30, -20, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<WSketchPoint> right = AddLocal(c.type, c.right[0], c.right[1], c.right[2], c.right[3]);
        const WSketchPoint rightLeadIn = sketch.Points[0];
        const std::vector<WSketchPoint> left = AddLocal(c.type, c.left[0], c.left[1], c.left[2], c.left[3]);
        ExpectMirrored(right, left);
        EXPECT_EQ(sketch.Points[0].HandleOut, rightLeadIn.HandleOut);
    }
}

TEST_F(ElementTest, CircularLoopTopAndEnd)
{
    const std::vector<WSketchPoint> loop = AddLocal(CircularLoop, 30, 10, 0);
    ASSERT_EQ(loop.size(), 2u);
    const WSketchPoint& top = loop[0];
    EXPECT_POINT3(top.Position, 5, 60, 0);
    EXPECT_FLOAT_EQ(top.HandleIn.z - top.Position.z, 40);
    EXPECT_FLOAT_EQ(top.HandleOut.z - top.Position.z, -40);
    EXPECT_NEAR(top.HandleOut.x - top.Position.x, 2.12f, 0.005f);
    EXPECT_NEAR(top.Position.x - top.HandleIn.x, 2.12f, 0.005f);
    EXPECT_EQ(top.HandleIn.y, top.Position.y);
    EXPECT_EQ(top.Roll, (MPoint3{1, 0, 0})); // upside down at the top

    const WSketchPoint& end = loop[1];
    EXPECT_POINT3(end.Position, 10, 0, 0);
    EXPECT_POINT3(end.HandleIn, 10, 0, -40);
    EXPECT_POINT3(end.HandleOut, 10, 0, 40);
    EXPECT_EQ(end.Roll, (MPoint3{1, 0, 0}));
    EXPECT_POINT3(sketch.Points[0].HandleOut, 0, 0, 40);
}

TEST_F(ElementTest, TwistedCircularLoopRollsThroughTheSides)
{
    for (float twist : {1.0f, -1.0f, 0.25f, -3.0f}) {
        SCOPED_TRACE(twist);
        const std::vector<WSketchPoint> loop = AddLocal(CircularLoop, 30, 10, twist);
        ASSERT_EQ(loop.size(), 4u);
        const float side = twist > 0 ? 1.0f : -1.0f;
        EXPECT_EQ(loop[0].Roll, (MPoint3{0, 0, side}));
        EXPECT_EQ(loop[2].Roll, (MPoint3{0, 0, side}));
        EXPECT_EQ(loop[1].Roll, (MPoint3{-1, 0, 0})); // upright at the top
        EXPECT_NEAR(loop[0].HandleOut.y - loop[0].Position.y, 16.57f, 0.005f);
        EXPECT_NEAR(loop[1].HandleIn.z - loop[1].Position.z, 16.57f, 0.005f);
        EXPECT_NEAR(loop[2].Position.y - loop[2].HandleOut.y, 16.57f, 0.005f);
        EXPECT_NEAR(loop[3].HandleOut.z - loop[3].Position.z, 16.57f, 0.005f);
        EXPECT_POINT3(loop[3].Position, 10, 0, 0);
    }
}

TEST_F(ElementTest, ImmelmannEndsHeadingBackUpsideDownUnlessTwisted)
{
    struct Case
    {
        float twist;
        size_t points;
        float up;
    };
    for (const Case& c : {Case{0, 1, -1}, Case{1, 2, 1}, Case{-1, 2, 1}}) {
        SCOPED_TRACE(c.twist);
        const std::vector<WSketchPoint> turn = AddLocal(ImmelmannTurn, 30, 10, c.twist);
        ASSERT_EQ(turn.size(), c.points);
        const WSketchPoint& end = turn.back();
        EXPECT_POINT3(end.Position, 5, 60, 0);
        EXPECT_LT(Heading(end).z, -0.99f);
        EXPECT_NEAR(Up(end).y, c.up, 0.01f);
    }
}

TEST_F(ElementTest, ClothoidWithEqualRadiiEndsBesideItsStart)
{
    const std::vector<WSketchPoint> loop = AddLocal(ClothoidLoop, 30, 30, 12, 0);
    ASSERT_EQ(loop.size(), 4u);
    EXPECT_POINT3(loop[3].Position, 12, 0, 0);
    EXPECT_NEAR(Heading(loop[3]).z, 1, 1e-6f);

    // Unequal radii end 2 (r1 - r2) further on, and the top is at r1 + r2.
    const std::vector<WSketchPoint> tighter = AddLocal(ClothoidLoop, 40, 20, 10, 0);
    EXPECT_POINT3(tighter[3].Position, 10, 0, 40);
    EXPECT_FLOAT_EQ(tighter[1].Position.y, 60);
}

TEST_F(ElementTest, CorkscrewTwistSetsTheSenseOfRotation)
{
    const std::vector<WSketchPoint> right = AddLocal(Corkscrew, 200, 10, 1);
    ASSERT_EQ(right.size(), 4u);
    EXPECT_POINT3(right[1].Position, 10, 0, 100);
    const std::vector<WSketchPoint> left = AddLocal(Corkscrew, 200, 10, -2);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_POINT3(left[1].Position, -10, 0, 100);
    EXPECT_POINT3(left[3].Position, 0, 0, 200);
    // The rider is upside down halfway either way.
    EXPECT_LT(Up(right[1]).y, -0.9f);
    EXPECT_LT(Up(left[1]).y, -0.9f);
}

TEST_F(ElementTest, HammerheadWithoutAngleStaysFlat)
{
    const std::vector<WSketchPoint> flat = AddLocal(HammerheadTurn, 100, 30, 20, 0);
    ASSERT_EQ(flat.size(), 4u);
    for (const WSketchPoint& p : flat) {
        EXPECT_EQ(p.Position.y, 0);
        EXPECT_EQ(p.HandleIn.y, 0);
        EXPECT_EQ(p.HandleOut.y, 0);
    }
    EXPECT_POINT3(flat[3].Position, 20, 0, 0);
    EXPECT_LT(Heading(flat[3]).z, -0.99f);

    // With an angle the outward part climbs; the end stays where it was.
    const std::vector<WSketchPoint> climbing = AddLocal(HammerheadTurn, 100, 30, 20, 45);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(climbing[i].Position.y, 0);
    EXPECT_EQ(climbing[3].Position, flat[3].Position);
}

TEST_F(ElementTest, RoadStraightIgnoresThePreviousPitch)
{
    // After a climbing road the next road rises by its own slope again:
    // 20 percent over 30 is 6, on top of the first road's 6.
    element.AddElement(RoadStraight, 30, 20, 0, 0);
    ASSERT_EQ(sketch.PointCount, 2);
    EXPECT_NEAR(sketch.Points[1].Position.y, 6, 1e-5f);
    EXPECT_GT(sketch.Points[1].HandleOut.y, sketch.Points[1].Position.y); // it ends climbing
    element.AddElement(RoadStraight, 30, 20, 0, 0);
    ASSERT_EQ(sketch.PointCount, 3);
    EXPECT_NEAR(sketch.Points[2].Position.y, 12, 1e-5f);
    EXPECT_NEAR(sketch.Points[2].Position.x, 60, 1e-5f);
    EXPECT_NEAR(sketch.Points[2].Position.z, 0, 1e-5f);
    // Its roll lies level, across the road (to -z, as the start point's):
    // the level side (L / J, 0, 0) of the slope, J being the length of
    // (0, 6, 30).
    EXPECT_NEAR(sketch.Points[2].Roll.x, 0, 1e-6f);
    EXPECT_NEAR(sketch.Points[2].Roll.y, 0, 1e-6f);
    EXPECT_NEAR(sketch.Points[2].Roll.z, -0.98058f, 1e-5f);

    // A banked, pitched point gives a road that rises only by its slope too.
    Load({TiltedStart()});
    element.AddElement(RoadStraight, 30, 20, 0, 0);
    ASSERT_EQ(sketch.PointCount, 2);
    const MPoint3 run = sketch.Points[1].Position - sketch.Points[0].Position;
    EXPECT_NEAR(run.y, 6, 1e-4f);
    EXPECT_NEAR(Length3({run.x, 0, run.z}), 30, 1e-4f);
    EXPECT_NEAR(sketch.Points[1].Roll.y, 0, 1e-6f);
}

TEST_F(ElementTest, RoadBendRisesAlongItsArc)
{
    const std::vector<WSketchPoint> bend = AddLocal(RoadBend, 90, 30, 20, 20);
    ASSERT_EQ(bend.size(), 2u);
    EXPECT_NEAR(bend[1].Position.y, 9.42f, 0.005f);
    EXPECT_NEAR(bend[1].Position.x, 30, 1e-4f);
    EXPECT_NEAR(bend[1].Position.z, 30, 1e-4f);
    // The lead-in climbs along the slope: rise over arc length, 0.2.
    const MPoint3 leadIn = sketch.Points[0].HandleOut;
    EXPECT_NEAR(leadIn.y / leadIn.z, 0.2f, 1e-5f);
}

TEST_F(ElementTest, TopHatAndDiveLoopShapes)
{
    const std::vector<WSketchPoint> hat = AddLocal(TopHat, 40, 10, 50);
    ASSERT_EQ(hat.size(), 5u);
    EXPECT_FLOAT_EQ(hat[1].Position.y, 90);
    EXPECT_POINT3(hat[4].Position, 0, 0, 100);
    EXPECT_NEAR(Heading(hat[1]).y, 1, 1e-6f);  // straight up
    EXPECT_NEAR(Heading(hat[2]).y, -1, 1e-6f); // and straight down after the top

    // The dive loop ends straight above or below its start, heading turned by
    // the angle: -90 ends heading to the left.
    const std::vector<WSketchPoint> dive = AddLocal(DiveLoop, -90, 30, -20);
    ASSERT_EQ(dive.size(), 2u);
    EXPECT_POINT3(dive[1].Position, 0, -20, 0);
    EXPECT_NEAR(Heading(dive[1]).x, -1, 1e-6f);
    EXPECT_GT(Up(dive[1]).y, 0.99f);
}

TEST_F(ElementTest, LeadInAfterAClosedCurveLeavesTheLoopAlone)
{
    // A closed square of Bezier points: the first and last point are twins
    // carrying the same fields.
    WSketchPoint first = Pt(Move, 0, 0);
    first.HandleIn = {0, -3, 0};
    first.HandleOut = {3, 0, 0};
    first.Roll = {0, 0, -1};
    WSketchPoint twin = first;
    twin.Kind = Curve;
    Load({first, Pt(Curve, 10, 0), Pt(Curve, 10, 10), Pt(Curve, 0, 10), twin});
    ASSERT_EQ(sketch.ClosingTwin(4), 0);

    element.AddElement(StraightLine, 30, 0, 0, 0);

    ASSERT_EQ(sketch.PointCount, 6);
    EXPECT_TRUE(SamePoint(sketch.Points[0], first)); // the loop's first segment is unchanged
    EXPECT_POINT3(sketch.Points[4].HandleOut, 9, 0, 0);
    EXPECT_EQ(sketch.Points[4].HandleIn, twin.HandleIn);
    EXPECT_POINT3(sketch.Points[5].Position, 30, 0, 0);
    EXPECT_EQ(history.UndoLevels, 3);

    // The first snapshot holds the lead-in alone, again without the twin.
    history.Undo(sketch);
    ASSERT_EQ(sketch.PointCount, 5);
    EXPECT_TRUE(SamePoint(sketch.Points[0], first));
    EXPECT_POINT3(sketch.Points[4].HandleOut, 9, 0, 0);
}

TEST_F(ElementTest, LeadInOnAnOpenCurveGoesThroughTheSketch)
{
    // A Move point at the end of the list becomes a Line point when its new
    // out-handle is written.
    Load({Pt(Move, 0, 0), Pt(Line, 5, 0), Pt(Move, 5, 5)});
    sketch.Points[2].HandleIn = {4, 5, 0};
    sketch.Points[2].HandleOut = {6, 5, 0};
    element.AddElement(StraightLine, 10, 0, 0, 0);
    ASSERT_EQ(sketch.PointCount, 4);
    EXPECT_EQ(sketch.Points[2].Kind, Line);
    EXPECT_POINT3(sketch.Points[3].Position, 15, 5, 0);
}

TEST_F(ElementTest, DegenerateParametersNeverPutNonFiniteValuesIntoTheSketch)
{
    struct Case
    {
        const char* what;
        int32_t type;
        float p[4];
        bool added;
    };
    const Case cases[] = {
        // An arc length that rounds to 0 under a climb: 0 / 0 for the handle slope.
        {"climbing turn of a vanishing radius", Turn, {1, 1e-44f, 10, 0}, true},
        {"road bend of a vanishing radius", RoadBend, {1, 1e-44f, 20, 0}, true},
        // The loop's slope is the root of a square that underflows.
        {"flat loop of a vanishing radius", CircularLoop, {1e-30f, 0, 0}, true},
        {"flat half loop of a vanishing radius", ImmelmannTurn, {1e-30f, 0, 1}, true},
        // A climb so slight that its radius is infinite: inf - inf.
        {"hammerhead with a vanishing angle", HammerheadTurn, {100, 30, 20, 1e-40f}, true},
        // Sizes whose sum or difference overflows.
        {"clothoid of huge radii", ClothoidLoop, {3e38f, 3e38f, 10, 0}, false},
        {"straight line of a huge length", StraightLine, {3.4e38f, 0, 0, 0}, false},
        {"parameter that is no number", Corkscrew, {200, std::nanf(""), 1}, false},
        {"infinite length", StraightLine, {INFINITY}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({LocalStart()});
        element.AddElement(c.type, c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_EQ(sketch.PointCount > 1, c.added);
        for (const WSketchPoint& p : Current())
            EXPECT_TRUE(IsFinite(p.Position) && IsFinite(p.HandleIn) && IsFinite(p.HandleOut) && IsFinite(p.Roll));
    }

    // The hammerhead's slight climb is as good as flat.
    Load({LocalStart()});
    element.AddElement(HammerheadTurn, 100, 30, 20, 1e-40f);
    for (const WSketchPoint& p : From(1))
        EXPECT_EQ(p.Position.y, 0);
}

TEST_F(ElementTest, ElementFarOutWhereItWouldOverflowIsNotAdded)
{
    // A turn of a huge radius is finite where it is built, but not beside a
    // point that far out.
    WSketchPoint far = LocalStart();
    far.Position = {3.3e38f, 0, 0};
    far.HandleIn = {3.3e38f, 0, -10};
    far.HandleOut = {3.3e38f, 0, 10};
    Load({far});
    element.AddElement(Turn, 90, 1e38f, 0, 0);
    EXPECT_EQ(sketch.PointCount, 1);
    EXPECT_EQ(sketch.Points[0].HandleOut, far.HandleOut);
}

TEST_F(ElementTest, TurnsOfMoreThanTheElementBoundAreRefusedWithoutMemory)
{
    // One point per quarter turn; an element may have MaxElementPoints.
    const struct
    {
        int32_t type;
        float angle, slant;
        int points; // 0: refused
    } cases[] = {
        {Turn, 899990, 0, 10000},      // 9999.9 quarter turns
        {Turn, 900100, 0, 0},          // 10001.1
        {RoadBend, 899900, 20, 10000}, // 9998.9: odd with slant, one more
        {RoadBend, 900000 - 45, 20, 10000},
        {RoadBend, 900090, 20, 0},
        {RoadBend, 90000000, 0, 0},    // a million points asked for
        {Turn, -1e30f, 0, 0},
    };
    ASSERT_EQ(MaxElementPoints, 10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Load({LocalStart()});
        if (c.points == 0) {
            // Refused before anything is built: not one allocation.
            MMemory::FailAfter(0);
            element.AddElement(c.type, c.angle, 30, 0, c.slant);
            MMemory::FailAfter(-1);
            EXPECT_EQ(sketch.PointCount, 1);
            EXPECT_EQ(sketch.Points[0].HandleOut, LocalStart().HandleOut);
            EXPECT_EQ(FakePlatform::Get().DebugText(), "");
        } else {
            element.AddElement(c.type, c.angle, 30, 0, c.slant);
            EXPECT_EQ(sketch.PointCount, 1 + c.points);
        }
    }
}

TEST_F(ElementTest, ArrayThatCannotGrowKeepsTheLeadInOnly)
{
    Load({LocalStart()});
    sketch.Points.SetSize(1); // full, so the element's points must grow it
    // The element list and the lead-in's snapshot get their memory, the
    // sketch's growth does not.
    MMemory::FailAfter(2);
    element.AddElement(StraightLine, 30, 0, 0, 0);
    MMemory::FailAfter(-1);
    EXPECT_EQ(sketch.PointCount, 1);
    EXPECT_POINT3(sketch.Points[0].HandleOut, 0, 0, 9);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");
    EXPECT_EQ(CurrentEditMode, DrawFreehand);
}

} // namespace
