#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WView.h"
#include "tests/sketch/DrawRecorder.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float QuarterPi = 0.785398163f;

// A 1000 x 600 front view at zoom 0.2: world (x, y) is pixel (500 + 5x, 300 - 5y).
class SketchDrawTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        view.Width = 1000;
        view.Height = 600;
        view.UpdateTransform();
    }
    void TearDown() override
    {
        CurrentEditMode = DrawFreehand;
        SketchTest::TearDown();
    }

    static MPoint2 Px(float x, float y) { return {500 + 5 * x, 300 - 5 * y}; }

    // A Bezier point with its two handles.
    static WSketchPoint Bez(float x, float y, MPoint3 in, MPoint3 out, uint8_t align = 1)
    {
        WSketchPoint p = Pt(Curve, x, y);
        p.HandleIn = in;
        p.HandleOut = out;
        p.Align = align;
        return p;
    }
    // Banked so that the side axis is y, with the tangent along x (a
    // point's frame takes its tangent from its handles).
    static WSketchPoint Rolled(WSketchPoint p)
    {
        p.Roll = {0, 1, 0};
        if (p.Kind != Curve) {
            p.HandleIn = p.Position - MPoint3{3, 0, 0};
            p.HandleOut = p.Position + MPoint3{3, 0, 0};
        }
        return p;
    }

    void Draw(EditMode mode)
    {
        CurrentEditMode = mode;
        out.Clear();
        sketch.Draw(out, view);
    }

    // The markers and circles centred on a pixel.
    std::vector<DrawCall> ShapesAt(MPoint2 c) const
    {
        return out.Select([c](const DrawCall& d) {
            return d.kind != DrawCall::Line && d.kind != DrawCall::Text && PixelDistance(d.from, c) < 1e-3f;
        });
    }

    WSettings settings;
    WView view;
    DrawRecorder out;
};

#define EXPECT_PIXEL(p, q)                                                                                             \
    do {                                                                                                               \
        EXPECT_NEAR((p).x, (q).x, 1e-3);                                                                               \
        EXPECT_NEAR((p).y, (q).y, 1e-3);                                                                               \
    } while (0)

TEST_F(SketchDrawTest, OnePointDrawsOnlyTheGhostInEveryMode)
{
    Load({Pt(Move, 0, 0)});
    ASSERT_TRUE(sketch.Ghost.SetSize(3));
    sketch.Ghost[0] = Pt(Move, 0, 0);
    sketch.Ghost[1] = Pt(Line, 10, 0);
    sketch.Ghost[2] = Bez(28, 0, {22, 0, 0}, {28, 0, 0});
    sketch.Ghost[1].HandleOut = {16, 0, 0};
    sketch.GhostCount = 3;
    sketch.Selected = 0;

    for (EditMode mode : {DrawFreehand, EditSketch, EditRoll}) {
        Draw(mode);
        // One line and the Bezier segment (its handles on its chord, so
        // straight: one chord for its 40 samples), half transparent and
        // twice the pen's width.
        ASSERT_EQ(out.calls.size(), 2u) << mode;
        for (const DrawCall& c : out.calls) {
            EXPECT_EQ(c.kind, DrawCall::Line);
            EXPECT_EQ(c.colour.Value(), 0x8099FF66u);
            EXPECT_EQ(c.width, 4.0f);
        }
        EXPECT_PIXEL(out.calls[0].from, Px(0, 0));
        EXPECT_PIXEL(out.calls[0].to, Px(10, 0));
        EXPECT_PIXEL(out.calls[1].from, Px(10, 0));
        EXPECT_PIXEL(out.calls.back().to, Px(28, 0));
    }

    // Without a ghost a lone point shows nothing at all.
    sketch.GhostCount = 0;
    Draw(EditSketch);
    EXPECT_TRUE(out.calls.empty());
}

TEST_F(SketchDrawTest, DrawFreehandShowsOnlyTheCurves)
{
    WSketchPoint line = Pt(Line, 10, 0);
    line.HandleOut = {16, 0, 0};
    Load({Pt(Move, 0, 0), line, Bez(28, 0, {22, 0, 0}, {28, 0, 0}), Pt(Move, 0, 50), Pt(Line, 10, 50)});
    sketch.Selected = 1;
    Draw(DrawFreehand);

    ASSERT_EQ(out.calls.size(), 3u);
    for (const DrawCall& c : out.calls) {
        ASSERT_EQ(c.kind, DrawCall::Line);
        EXPECT_EQ(c.colour, settings.ColourSketch); // the selection shows only while editing
        EXPECT_EQ(c.width, 2.0f);
    }
    EXPECT_PIXEL(out.calls[0].from, Px(0, 0));
    EXPECT_PIXEL(out.calls[0].to, Px(10, 0));
    // The straight Bezier segment follows the line without a gap.
    EXPECT_PIXEL(out.calls[1].from, out.calls[0].to);
    EXPECT_PIXEL(out.calls[1].to, Px(28, 0));
    // A Move point lifts the pen: the second curve starts afresh.
    EXPECT_PIXEL(out.calls[2].from, Px(0, 50));
    EXPECT_PIXEL(out.calls[2].to, Px(10, 50));
}

TEST_F(SketchDrawTest, MarkersShowKindAndSelection)
{
    WSketchPoint line = Pt(Line, 10, 0);
    line.HandleOut = {16, 0, 0};
    Load({Pt(Move, 0, 0), line, Bez(28, 0, {22, 0, 0}, {28, 0, 0})});
    sketch.Selected = 1;
    const MColour half = HalfTransparent(settings.ColourSketch);

    struct Case
    {
        EditMode mode;
        MColour selected;
    } cases[] = {{EditSketch, settings.ColourBezier}, {EditRoll, settings.ColourRoll}};
    for (const Case& c : cases) {
        Draw(c.mode);
        // Move: an outlined circle 1.6 times the point size.
        auto move = ShapesAt(Px(0, 0));
        ASSERT_EQ(move.size(), 1u) << c.mode;
        EXPECT_EQ(move[0].kind, DrawCall::Circle);
        EXPECT_FALSE(move[0].fill);
        EXPECT_EQ(move[0].radius, 12);
        EXPECT_EQ(move[0].width, 2.0f);
        EXPECT_EQ(move[0].colour, half);
        // Line: a filled square with half-side PointSize (corners at 8 sqrt 2).
        auto square = ShapesAt(Px(10, 0));
        ASSERT_EQ(square.size(), 1u) << c.mode;
        EXPECT_EQ(square[0].kind, DrawCall::Marker);
        EXPECT_TRUE(square[0].fill);
        EXPECT_EQ(square[0].radius, 11);
        EXPECT_FLOAT_EQ(square[0].angle, QuarterPi);
        EXPECT_EQ(square[0].colour, c.selected);
        // Curve: a filled circle of PointSize.
        auto bezier = ShapesAt(Px(28, 0));
        ASSERT_EQ(bezier.size(), 1u) << c.mode;
        EXPECT_EQ(bezier[0].kind, DrawCall::Circle);
        EXPECT_TRUE(bezier[0].fill);
        EXPECT_EQ(bezier[0].radius, 8);
        EXPECT_EQ(bezier[0].colour, half);
    }

    // While editing the sketch, the segment that ends at the selected point
    // takes the Bezier colour; the others keep the sketch colour.
    Draw(EditSketch);
    auto lines = out.OfKind(DrawCall::Line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].colour, settings.ColourBezier);
    EXPECT_EQ(lines[1].colour, settings.ColourSketch);
}

TEST_F(SketchDrawTest, HandlesOfTheSelectedPoint)
{
    // Point 1 sits between two Bezier segments, with its handles on a
    // slant: (14, 2) before it and (26, -2) after it.
    const MPoint3 in{14, 2, 0}, out3{26, -2, 0};
    const MPoint2 p = Px(20, 0);
    const float reach = 5 * std::sqrt(40.0f); // pixels from the point to each handle

    for (uint8_t align : {uint8_t(1), uint8_t(0)}) {
        Load({Pt(Move, 0, 0), Bez(20, 0, in, out3, align), Bez(40, 0, {35, 0, 0}, {40, 0, 0})});
        sketch.Selected = 1;
        Draw(EditSketch);
        for (MPoint3 h3 : {in, out3}) {
            const MPoint2 h = Px(h3.x, h3.y);
            auto shapes = ShapesAt(h);
            ASSERT_EQ(shapes.size(), 1u) << int(align);
            const DrawCall& m = shapes[0];
            EXPECT_FALSE(m.fill);
            EXPECT_EQ(m.radius, 8);
            EXPECT_EQ(m.width, 2.0f);
            EXPECT_EQ(m.colour, settings.ColourBezier);
            if (align) {
                EXPECT_EQ(m.kind, DrawCall::Circle);
            } else {
                // A corner's handles are squares with a diagonal along the
                // line from the point.
                EXPECT_EQ(m.kind, DrawCall::Marker);
                const float corner = std::sin(m.angle) * (h.y - p.y) - std::cos(m.angle) * (h.x - p.x);
                EXPECT_NEAR(corner, 0, 1e-3) << h3.x;
            }
            // The joining line stops at the marker's edge.
            auto joins = out.Select([&](const DrawCall& c) {
                return c.kind == DrawCall::Line && PixelDistance(c.from, p) < 1e-3f &&
                       c.colour == settings.ColourBezier &&
                       std::abs((c.to.x - p.x) * (h.y - p.y) - (c.to.y - p.y) * (h.x - p.x)) < 1e-1f &&
                       (c.to.x - p.x) * (h.x - p.x) > 0;
            });
            ASSERT_EQ(joins.size(), 1u) << h3.x;
            EXPECT_NEAR(PixelDistance(joins[0].from, joins[0].to), reach - 8, 1e-3);
            EXPECT_EQ(joins[0].width, 2.0f);
        }
    }

    // A handle that lies on its point gets its marker but no line.
    Load({Pt(Move, 0, 0), Bez(20, 0, in, {20, 0, 0}), Bez(40, 0, {35, 0, 0}, {40, 0, 0})});
    sketch.Selected = 1;
    Draw(EditSketch);
    EXPECT_EQ(ShapesAt(p).size(), 2u); // the point's own marker and the handle's
    auto fromPoint = out.Select([&](const DrawCall& c) {
        return c.kind == DrawCall::Line && PixelDistance(c.from, p) < 1e-3f && c.colour == settings.ColourBezier &&
               c.width == 2.0f && PixelDistance(c.to, p) < reach; // not a chord of the next segment
    });
    EXPECT_EQ(fromPoint.size(), 1u); // only the in-handle's line

    // Handles show only while the sketch is edited.
    Draw(EditRoll);
    EXPECT_TRUE(ShapesAt(Px(in.x, in.y)).empty());
}

TEST_F(SketchDrawTest, HandlesFollowTheSegmentKinds)
{
    // Which handles of the selected point show: the in-handle for a Bezier
    // point or one whose closing twin is one, the out-handle when the next
    // point is a Bezier point.
    const MPoint3 in{-5, 5, 0}, outH{5, 5, 0};
    auto closed = [&](PointKind closing, PointKind second) {
        WSketchPoint first = Pt(Move, 0, 0);
        first.HandleIn = in;
        first.HandleOut = outH;
        WSketchPoint b = Pt(second, 20, 0);
        b.HandleIn = {15, 5, 0};
        WSketchPoint last = first;
        last.Kind = closing;
        Load({first, b, Pt(Line, 20, 20), last});
    };
    struct Case
    {
        PointKind closing, second;
        int32_t selected;
        bool showIn, showOut;
    } cases[] = {
        {Curve, Line, 0, true, false},  // the first point of a closed Bezier curve
        {Line, Line, 0, false, false},  // a closing line gives no in-handle
        {Line, Curve, 0, false, true},  // the next point is a Bezier point
        {Curve, Curve, 3, true, false}, // the last point: nothing follows it
    };
    for (const Case& c : cases) {
        closed(c.closing, c.second);
        sketch.Selected = c.selected;
        Draw(EditSketch);
        EXPECT_EQ(ShapesAt(Px(in.x, in.y)).size(), c.showIn ? 1u : 0u) << int(c.closing) << int(c.second);
        EXPECT_EQ(ShapesAt(Px(outH.x, outH.y)).size(), c.showOut ? 1u : 0u) << int(c.closing) << int(c.second);
    }
}

TEST_F(SketchDrawTest, RollRibbons)
{
    // A straight segment of length 10 along x, banked so that its side axis
    // is y: edges at y = 4 and y = -4, and three rungs.
    Load({Rolled(Pt(Move, 0, 0)), Rolled(Pt(Line, 10, 0))});
    Draw(EditRoll);
    auto rolls = out.Select([&](const DrawCall& c) { return c.kind == DrawCall::Line && c.colour == settings.ColourRoll; });
    ASSERT_EQ(rolls.size(), 1u);
    EXPECT_PIXEL(rolls[0].from, Px(0, 4));
    EXPECT_PIXEL(rolls[0].to, Px(10, 4));
    auto sketchLines = out.Select([&](const DrawCall& c) { return c.kind == DrawCall::Line && c.colour == settings.ColourSketch; });
    ASSERT_EQ(sketchLines.size(), 4u);
    EXPECT_PIXEL(sketchLines[0].from, Px(0, -4));
    EXPECT_PIXEL(sketchLines[0].to, Px(10, -4));
    const float rungX[] = {10.0f / 3, 20.0f / 3, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_PIXEL(sketchLines[1 + i].from, Px(rungX[i], 4));
        EXPECT_PIXEL(sketchLines[1 + i].to, Px(rungX[i], -4));
    }

    // A Bezier segment 18 long has 40 samples and a rung at every 8th.
    Load({Rolled(Bez(0, 0, {0, 0, 0}, {6, 0, 0})), Rolled(Bez(18, 0, {12, 0, 0}, {18, 0, 0}))});
    sketch.Points[0].Kind = Move;
    Draw(EditRoll);
    auto rungs = out.Select([&](const DrawCall& c) {
        return c.kind == DrawCall::Line && c.colour == settings.ColourSketch && std::abs(c.from.x - c.to.x) < 1e-3f;
    });
    ASSERT_EQ(rungs.size(), 5u);
    for (const DrawCall& r : rungs) {
        EXPECT_NEAR(PixelDistance(r.from, r.to), 40, 1e-2); // 8 world units wide
        EXPECT_NEAR(r.from.y, Px(0, 4).y, 1e-3);
    }
    EXPECT_NEAR(rungs.back().from.x, Px(18, 0).x, 1e-3);
    EXPECT_EQ(out.InColour(settings.ColourRoll).size(), 40u);
    EXPECT_EQ(out.InColour(settings.ColourSketch).size(), 45u);
}

TEST_F(SketchDrawTest, RollMarkerOfTheSelectedPoint)
{
    Load({Rolled(Pt(Move, 0, 0)), Rolled(Pt(Line, 10, 0))});
    sketch.Selected = 1;
    Draw(EditRoll);
    // 20 world units along the side axis: 100 pixels above the point.
    const MPoint2 p = Px(10, 0), m = Px(10, 20);
    auto circles = ShapesAt(m);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].kind, DrawCall::Circle);
    EXPECT_FALSE(circles[0].fill);
    EXPECT_EQ(circles[0].radius, 8);
    EXPECT_EQ(circles[0].colour, settings.ColourRoll);
    auto lines = out.Select([&](const DrawCall& c) {
        return c.kind == DrawCall::Line && c.colour == settings.ColourRoll && PixelDistance(c.from, p) < 1e-3f;
    });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_PIXEL(lines[0].to, (MPoint2{p.x, p.y - 92}));

    // Not while the sketch is edited.
    Draw(EditSketch);
    EXPECT_TRUE(ShapesAt(m).empty());
}

TEST_F(SketchDrawTest, HugeSegmentsStayBounded)
{
    // Coordinates from a file can be huge: the rung and sample counts are
    // limited before they become integers, so a frame stays finite.
    Load({Rolled(Pt(Move, 0, 0)), Rolled(Pt(Line, 1e30f, 0)),
          Rolled(Bez(-1e30f, 0, {1e30f, 1e30f, 0}, {-1e30f, 0, 0}))});
    Draw(EditRoll);
    const size_t lineRibbon = 1 + 1000 + 1, bezierRibbon = 3 * 1000;
    EXPECT_LE(out.OfKind(DrawCall::Line).size(), lineRibbon + bezierRibbon);
    EXPECT_GE(out.OfKind(DrawCall::Line).size(), lineRibbon);

    Draw(DrawFreehand);
    EXPECT_EQ(out.OfKind(DrawCall::Line).size(), 1u + 1000u);
}

} // namespace
