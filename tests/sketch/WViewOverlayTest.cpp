#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WView.h"
#include "tests/sketch/DrawRecorder.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

class ViewOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.Width = 1000;
        view.Height = 600;
        view.UpdateTransform();
    }
    void TearDown() override { CurrentEditMode = DrawFreehand; }

    void Draw()
    {
        out.Clear();
        view.DrawOverlay(out);
    }
    void Rotate(MPoint3 angles)
    {
        MMatrix r;
        r.Rotation(angles);
        view.SetRotation(r);
    }
    std::vector<DrawCall> GridLines() const
    {
        return out.Select([this](const DrawCall& c) { return c.kind == DrawCall::Line && c.colour != settings.ColourInfo; });
    }
    // A grid line's ends back in the world.
    MPoint3 World(MPoint2 p) const { return view.TransformInverse.Transform({p.x, p.y, 0}); }

    WSettings settings;
    WView view;
    DrawRecorder out;
};

TEST_F(ViewOverlayTest, FrontViewGridAroundTheSnappedCentre)
{
    // Zoom 0.2 on 1000 x 600: D = 200, step 10. The centre is cut towards
    // zero to the step: (37, -123) gives (30, -120).
    view.Centre = {37, -123, 0};
    view.UpdateTransform();
    Draw();
    auto grid = GridLines();
    ASSERT_EQ(grid.size(), 82u);
    std::set<int> columns, rows;
    for (const DrawCall& c : grid) {
        EXPECT_EQ(c.colour, settings.ColourGrid); // the plane faces the viewer: no fading
        const MPoint3 a = World(c.from), b = World(c.to);
        const bool column = std::abs(a.x - b.x) < 1e-3f;
        const int constant = int(std::lround(column ? a.x : a.y));
        (column ? columns : rows).insert(constant);
        if (column) {
            EXPECT_NEAR(a.y, -320, 1e-2);
            EXPECT_NEAR(b.y, 80, 1e-2);
        } else {
            EXPECT_NEAR(a.x, -170, 1e-2);
            EXPECT_NEAR(b.x, 230, 1e-2);
        }
        const float width = constant == 0 ? 3.0f : constant % 100 == 0 ? 2.0f : 1.0f;
        EXPECT_EQ(c.width, width) << constant;
    }
    ASSERT_EQ(columns.size(), 41u);
    EXPECT_EQ(*columns.begin(), -170);
    EXPECT_EQ(*columns.rbegin(), 230);
    EXPECT_EQ(*rows.begin(), -320);
    EXPECT_EQ(*rows.rbegin(), 80);
    EXPECT_TRUE(columns.count(0) && columns.count(100) && columns.count(-100) && rows.count(0));
}

TEST_F(ViewOverlayTest, GridStepFollowsTheZoomAndEndsAtLargeExtents)
{
    struct Case
    {
        float zoom;
        size_t lines;
        float spacing; // world units between neighbouring lines
    } cases[] = {{2, 82, 100}, {99, 2 * 199, 1000}, {100, 0, 0}};
    for (const Case& c : cases) {
        view.Zoom = c.zoom;
        view.UpdateTransform();
        Draw();
        auto grid = GridLines();
        ASSERT_EQ(grid.size(), c.lines) << c.zoom;
        if (c.lines) {
            EXPECT_NEAR(World(grid[2].from).x - World(grid[0].from).x, c.spacing, 1e-2) << c.zoom;
        }
    }
}

TEST_F(ViewOverlayTest, GridLiesInThePlaneFacingTheViewer)
{
    const float half = 1.5707964f;
    struct Case
    {
        MPoint3 angles;
        std::u16string name;
    } cases[] = {
        {{0, 0, 0}, u"Front view"},
        {{half, 0, 0}, u"Right view"},
        {{0, -half, 0}, u"Top view"},
    };
    for (const Case& c : cases) {
        Rotate(c.angles);
        Draw();
        auto grid = GridLines();
        ASSERT_EQ(grid.size(), 82u) << c.angles.x << " " << c.angles.y;
        for (const DrawCall& line : grid) {
            EXPECT_EQ(line.colour, settings.ColourGrid);
            // Every line spans 2 D = 400 world units, 2000 pixels, on
            // screen; a grid in a plane seen edge-on would collapse.
            EXPECT_NEAR(PixelDistance(line.from, line.to), 2000, 0.1) << c.angles.x << " " << c.angles.y;
        }
        auto texts = out.OfKind(DrawCall::Text);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, c.name);
    }
}

TEST_F(ViewOverlayTest, TiltedGridFadesTowardsTheBackground)
{
    // Turned 0.4 radians about the vertical: no standard view, and the x-y
    // grid is partly turned away, so its colour lies between the two.
    Rotate({0.4f, 0, 0});
    Draw();
    auto grid = GridLines();
    ASSERT_FALSE(grid.empty());
    const MColour g = grid[0].colour, grid0 = settings.ColourGrid, back = settings.ColourBackground;
    EXPECT_GT(g.r, grid0.r);
    EXPECT_LT(g.r, back.r);
    EXPECT_EQ(g.r, g.g);
    EXPECT_EQ(g.r, g.b);
    EXPECT_EQ(g.a, 255); // equal channels are not mixed
    for (const DrawCall& t : out.OfKind(DrawCall::Text))
        EXPECT_EQ(t.text.find(u"view"), std::u16string::npos);
}

TEST_F(ViewOverlayTest, AxisGizmo)
{
    Draw();
    // O = (0.08 W, H - 0.08 W) = (80, 520); axis lines 0.04 W long.
    const MPoint2 o{80, 520};
    auto lines = out.Select([&](const DrawCall& c) { return c.kind == DrawCall::Line && c.colour == settings.ColourInfo; });
    ASSERT_EQ(lines.size(), 3u + 2u + 3u + 3u); // three axes and the letters X, Y, Z
    for (const DrawCall& l : lines)
        EXPECT_EQ(l.width, 2.0f);
    EXPECT_NEAR(lines[0].from.x, o.x, 1e-3);
    EXPECT_NEAR(lines[0].from.y, o.y, 1e-3);
    EXPECT_NEAR(lines[0].to.x, 120, 1e-3); // X to the right
    EXPECT_NEAR(lines[0].to.y, 520, 1e-3);
    // The X is two diagonals of half-size 0.005 W around (0.13 W, 520).
    EXPECT_NEAR(lines[1].from.x, 125, 1e-3);
    EXPECT_NEAR(lines[1].from.y, 525, 1e-3);
    EXPECT_NEAR(lines[1].to.x, 135, 1e-3);
    EXPECT_NEAR(lines[1].to.y, 515, 1e-3);
    EXPECT_NEAR(lines[3].to.x, 80, 1e-3); // Y up
    EXPECT_NEAR(lines[3].to.y, 480, 1e-3);
    auto circles = out.OfKind(DrawCall::Circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].radius, 20);
    EXPECT_FALSE(circles[0].fill);
    EXPECT_EQ(circles[0].width, 2.0f);
    EXPECT_NEAR(circles[0].from.x, o.x, 1e-3);
    EXPECT_NEAR(circles[0].from.y, o.y, 1e-3);
    EXPECT_EQ(circles[0].colour, settings.ColourInfo);
}

TEST_F(ViewOverlayTest, TextsAndTheirRectangles)
{
    struct Case
    {
        int mode;
        bool help;
        std::u16string name, helpText;
    } cases[] = {
        {DrawFreehand, true, u"DRAW FREEHAND", u"Use your mouse to sketch.\nPress E to edit your sketch."},
        {EditSketch, true, u"EDIT SKETCH",
         u"Click and drag the control points with your mouse.\nRight click to delete a point.\nPress D to go back "
         u"to drawing."},
        {EditRoll, true, u"EDIT ROLL",
         u"Rotate with your mouse, by holding down <Ctrl>.\nPress <F1> to <F6> for standard views.\nPress <F11> "
         u"for the options dialog."},
        {7, true, u"UNKNOWN MODE", u""},
        {EditSketch, false, u"EDIT SKETCH", u""},
    };
    for (const Case& c : cases) {
        CurrentEditMode = EditMode(c.mode);
        settings.ShowHelpTexts = c.help;
        Draw();
        auto texts = out.OfKind(DrawCall::Text);
        ASSERT_EQ(texts.size(), c.help ? 3u : 2u) << c.mode;
        for (const DrawCall& t : texts) {
            EXPECT_EQ(t.font, u"Segoe UI Light");
            EXPECT_EQ(t.colour, settings.ColourInfo);
        }
        EXPECT_EQ(texts[0].text, u"Front view");
        EXPECT_EQ(texts[0].size, 16.0f);
        EXPECT_EQ(texts[0].rect, (MRect{80, 555, 1080, 1600}));
        EXPECT_EQ(texts[1].text, c.name);
        EXPECT_EQ(texts[1].size, 30.0f);
        EXPECT_EQ(texts[1].rect, (MRect{20, 20, 1020, 1020}));
        if (c.help) {
            EXPECT_EQ(texts[2].text, c.helpText);
            EXPECT_EQ(texts[2].size, 16.0f);
            EXPECT_EQ(texts[2].rect, (MRect{20, 60, 1020, 1020}));
        }
    }

    // Without a standard view only the mode name (and help) are drawn.
    Rotate({0.785f, 0.3f, 0});
    CurrentEditMode = DrawFreehand;
    settings.ShowHelpTexts = false;
    Draw();
    auto texts = out.OfKind(DrawCall::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"DRAW FREEHAND");
}

TEST_F(ViewOverlayTest, GizmoLettersNeverRunIntoTheViewName)
{
    const float pi = 3.1415927f, half = 1.5707964f;
    const MPoint3 views[] = {{0, 0, 0}, {pi, 0, 0}, {half, 0, 0}, {-half, 0, 0}, {0, -half, 0}, {0, half, 0}};
    for (float width : {1000.0f, 1600.0f, 400.0f}) {
        view.Width = width;
        view.UpdateTransform();
        for (const MPoint3& angles : views) {
            SCOPED_TRACE(testing::Message() << width << " " << angles.x << " " << angles.y);
            Rotate(angles);
            Draw();
            auto texts = out.OfKind(DrawCall::Text);
            ASSERT_EQ(texts.size(), 3u);
            // The name's first line: 16 pixels high from its top.
            const MRect name = texts[0].rect;
            auto inName = [&](MPoint2 p) {
                return p.x >= float(name.left) && p.y >= float(name.top) && p.y <= float(name.top + 20);
            };
            for (const DrawCall& c : out.Select([this](const DrawCall& c) {
                     return c.kind == DrawCall::Line && c.colour == settings.ColourInfo;
                 })) {
                EXPECT_FALSE(inName(c.from)) << c.from.x << ", " << c.from.y;
                EXPECT_FALSE(inName(c.to)) << c.to.x << ", " << c.to.y;
            }
            // Where nothing reaches down (a view wide enough for the gizmo to
            // stand above the name), the name keeps its place.
            if (angles.y != half && width >= 1000.0f) {
                EXPECT_EQ(name.left, int(0.08f * width));
            }
        }
    }
}

TEST_F(ViewOverlayTest, HugeCentreKeepsTheGridInOrder)
{
    // A centre far beyond the integers (a sketch fitted from a file with
    // huge coordinates) must not wrap the grid's coordinates around.
    for (float c : {3e9f, -3e9f, 1e30f}) {
        view.Centre = {c, -c, 0};
        view.UpdateTransform();
        Draw();
        auto grid = GridLines();
        ASSERT_EQ(grid.size(), 82u) << c;
        for (const DrawCall& line : grid) {
            const MPoint3 a = World(line.from), b = World(line.to);
            ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y));
            // Every line runs from the low end to the high end of the grid.
            EXPECT_LE(a.x, b.x) << c;
            EXPECT_LE(a.y, b.y) << c;
        }
    }
}

TEST_F(ViewOverlayTest, NothingWithoutSettings)
{
    WSettings* kept = Settings;
    Settings = nullptr;
    Draw();
    Settings = kept;
    EXPECT_TRUE(out.calls.empty());
}

} // namespace
