/*
 * Checks the view's geometry without drawing: the mapping between world units and pixels, the zoom
 * limits, the grid size, the names of standard views and the fit to a sketch. Tests write size,
 * centre and zoom straight into the fields, then call UpdateTransform before they read the
 * matrices. After Reset and FitSketch they read Transform with no such call, so those two must
 * rebuild it themselves. The view and the sketch meet through shared state rather than arguments,
 * so each test keeps its objects local.
 */
#include "sketch/WSketch.h"
#include "sketch/WView.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WViewTest, TransformMapsCentreToMiddleAndBack)
{
    WView view;
    view.Width = 1000;
    view.Height = 600;
    view.Centre = {10, 20, 5};
    view.Zoom = 0.5f;
    view.UpdateTransform();

    MPoint3 mid = view.Transform.Transform(view.Centre);
    EXPECT_FLOAT_EQ(mid.x, 500);
    EXPECT_FLOAT_EQ(mid.y, 300);
    // World y up is pixel y down; one pixel is Zoom world units.
    MPoint3 up = view.Transform.Transform({10, 21, 5});
    EXPECT_FLOAT_EQ(up.y, 298);
    MPoint3 right = view.Transform.Transform({11, 20, 5});
    EXPECT_FLOAT_EQ(right.x, 502);

    // Three unequal angles mix all the axes, so an inverse that undid them in the wrong order
    // would miss the starting point.
    MMatrix r;
    r.Rotation({0.3f, -0.7f, 0.1f});
    view.SetRotation(r);
    MPoint3 p{-37.5f, 12.25f, 80};
    MPoint3 back = view.TransformInverse.Transform(view.Transform.Transform(p));
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
    EXPECT_NEAR(back.z, p.z, 1e-3);
}

TEST(WViewTest, ResetKeepsSizeAndRestoresDefaults)
{
    WView view;
    view.Width = 800;
    view.Height = 400;
    view.Zoom = 3;
    view.Centre = {1, 2, 3};
    MMatrix r;
    r.Rotation({1, 0, 0});
    view.SetRotation(r);
    view.Reset();
    EXPECT_EQ(view.Width, 800);
    EXPECT_FLOAT_EQ(view.Zoom, 0.2f);
    EXPECT_TRUE(view.Rotation.identity);
    MPoint3 origin = view.Transform.Transform({0, 0, 0});
    EXPECT_FLOAT_EQ(origin.x, 400);
    EXPECT_FLOAT_EQ(origin.y, 200);
}

TEST(WViewTest, ZoomLimits)
{
    WView view;
    // 0.0011 * 0.9 is 0.00099, just under the lower limit, so the result is clamped to 0.001.
    // Likewise 999 * 1.1 is 1098.9 and ends at 1000.
    view.Zoom = 0.0011f;
    view.ZoomBy(0.9);
    EXPECT_FLOAT_EQ(view.Zoom, 0.001f);
    view.ZoomBy(0.9);
    EXPECT_FLOAT_EQ(view.Zoom, 0.001f);
    view.Zoom = 999;
    view.ZoomBy(1.1);
    EXPECT_FLOAT_EQ(view.Zoom, 1000);
    // A factor of 0 or below (a huge wheel turn) still leaves a usable zoom.
    view.ZoomBy(-4);
    EXPECT_FLOAT_EQ(view.Zoom, 0.001f);
}

TEST(WViewTest, GridStepTable)
{
    // The extent is cut down to a whole number of steps: 1000 * 0.9995 is 999.5, which gives 990
    // at step 10.
    struct Case
    {
        float width, height, zoom;
        int extent, step;
    } cases[] = {
        {1000, 600, 0.2f, 200, 10},   {1000, 600, 2, 2000, 100},   {1000, 600, 0.9995f, 990, 10},
        {1000, 600, 15, 15000, 1000}, {1000, 600, 100, 100000, 1000}, {1000, 1000, 1000, 1000000, 1000},
    };
    WView view;
    for (const Case& c : cases) {
        view.Width = c.width;
        view.Height = c.height;
        view.Zoom = c.zoom;
        int extent = 0, step = 0;
        view.GridExtent(extent, step);
        EXPECT_EQ(extent, c.extent) << c.zoom;
        EXPECT_EQ(step, c.step) << c.zoom;
    }
}

TEST(WViewTest, StandardViewNames)
{
    const float pi = 3.1415927f, half = 1.5707964f;
    // A name tolerates some tilt: 0.3 radians from the front still counts as the front view, while
    // 0.785, about halfway to the side, has no name.
    struct Case
    {
        MPoint3 angles;
        std::u16string name;
    } cases[] = {
        {{0, 0, 0}, u"Front view"},   {{pi, 0, 0}, u"Back view"}, {{half, 0, 0}, u"Right view"},
        {{-half, 0, 0}, u"Left view"}, {{0, -half, 0}, u"Top view"}, {{0, half, 0}, u"Bottom view"},
        {{0.785f, 0, 0}, u""},        {{0.3f, 0, 0}, u"Front view"},
    };
    WView view;
    for (const Case& c : cases) {
        MMatrix r;
        r.Rotation(c.angles);
        view.SetRotation(r);
        EXPECT_EQ(std::u16string(view.StandardViewName()), c.name) << c.angles.x << " " << c.angles.y;
    }
}

// Fills the array directly, past AppendPoints. A failed ASSERT leaves only this helper, so the
// caller would go on with an empty sketch.
void SetPoints(WSketch& sketch, std::initializer_list<MPoint3> positions)
{
    sketch.PointCount = 0;
    ASSERT_TRUE(sketch.Points.SetSize(int(positions.size())));
    for (const MPoint3& p : positions) {
        WSketchPoint& q = sketch.Points[sketch.PointCount];
        q = WSketchPoint();
        q.Kind = sketch.PointCount == 0 ? Move : Line;
        // Handles on the point itself add no extent of their own.
        q.Position = q.HandleIn = q.HandleOut = p;
        ++sketch.PointCount;
    }
}

TEST(WViewTest, FitSketch)
{
    WSketch sketch;
    WView view;
    view.FitSketch(); // no size yet: nothing
    EXPECT_FLOAT_EQ(view.Zoom, 0.2f);

    view.Width = 1000;
    view.Height = 500;
    view.UpdateTransform();
    SetPoints(sketch, {{5, 5, 5}});
    view.FitSketch(); // one point has no extent
    EXPECT_FLOAT_EQ(view.Zoom, 0.2f);
    // The centre stays at 0 instead of moving to 5, so a refused fit changes nothing.
    EXPECT_FLOAT_EQ(view.Centre.x, 0);

    // 200 wide and 50 high: 200 / 1000 is the larger ratio, times 1.5.
    SetPoints(sketch, {{-100, 0, 0}, {100, 50, 0}});
    // The height needs only 50 / 500 = 0.1, so the width decides.
    view.FitSketch();
    EXPECT_FLOAT_EQ(view.Zoom, 0.3f);
    EXPECT_FLOAT_EQ(view.Centre.x, 0);
    EXPECT_FLOAT_EQ(view.Centre.y, 25);
    MPoint3 mid = view.Transform.Transform({0, 25, 0});
    EXPECT_FLOAT_EQ(mid.x, 500);
    EXPECT_FLOAT_EQ(mid.y, 250);

    // A flat sketch seen edge-on projects onto one pixel: the default zoom.
    SetPoints(sketch, {{0, 0, -40}, {0, 0, 40}});
    // A zoom other than the default shows that the fit really sets 0.2.
    view.Zoom = 7;
    view.FitSketch();
    EXPECT_FLOAT_EQ(view.Zoom, 0.2f);
    EXPECT_FLOAT_EQ(view.Centre.z, 0);
}

TEST(WViewTest, SecondViewIsRefused)
{
    WView first;
    WView second;
    // The first view stays registered, and creating the second posts exactly one message.
    EXPECT_EQ(View, &first);
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().messages[0].text, u"There can only be 1 WView object");
    EXPECT_EQ(FakePlatform::Get().messages[0].style, MessageStyle::Error);
}

} // namespace
