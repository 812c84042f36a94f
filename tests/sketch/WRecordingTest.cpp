#include "tests/sketch/SketchFixture.h"

#include "sketch/WRecording.h"
#include "sketch/WSettings.h"
#include "sketch/WView.h"

#include <cmath>

namespace {

constexpr float Pi = 3.14159265f;

// The view's inverse transform rounds: world positions come back within a
// few 1e-6 of what the pixels stand for.
#define EXPECT_NEAR3(p, ex, ey, ez)                                                                                    \
    do {                                                                                                               \
        EXPECT_NEAR((p).x, (ex), 1e-3f);                                                                               \
        EXPECT_NEAR((p).y, (ey), 1e-3f);                                                                               \
        EXPECT_NEAR((p).z, (ez), 1e-3f);                                                                               \
    } while (0)

// A 1000 x 600 view at zoom 0.2: pixel (500, 300) is the world origin and 10
// pixels are 2 world units.
class RecordingTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        view.Width = 1000;
        view.Height = 600;
        view.UpdateTransform();
        FakePlatform::Get().debugLines.clear(); // the settings' folder notes
    }
    static float Px(float worldX) { return 500.0f + worldX / 0.2f; }
    static float Py(float worldY) { return 300.0f - worldY / 0.2f; }
    // Records a stroke through world points.
    void Stroke(std::initializer_list<MPoint2> world)
    {
        bool first = true;
        for (const MPoint2& p : world) {
            if (first)
                recording.Start(Px(p.x), Py(p.y));
            else
                recording.AddPoint(Px(p.x), Py(p.y));
            first = false;
        }
    }
    const WSketchPoint& R(int i) const { return recording.Points[i]; }
    // Fills the recorder's slots with what an earlier stroke could have left.
    void SpoilSlots()
    {
        ASSERT_TRUE(GrowPointArray(recording.Points, 1000));
        for (WSketchPoint& p : recording.Points) {
            p.HandleIn = {-77, -77, -77};
            p.HandleOut = {77, 77, 77};
            p.Align = 1;
        }
    }

    WSettings settings;
    WView view;
    WRecording recording;
};

TEST_F(RecordingTest, SecondRecorderIsRefused)
{
    WRecording second;
    EXPECT_EQ(Recording, &recording);
    ASSERT_EQ(FakePlatform::Get().messages.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().messages[0].text, u"There can only be 1 WRecording object");
}

TEST_F(RecordingTest, PointsLieInTheScreenPlaneAndKeepTheirSpacing)
{
    recording.Start(Px(0), Py(0));
    ASSERT_EQ(recording.PointCount, 1);
    EXPECT_EQ(R(0).Kind, Move);
    EXPECT_NEAR3(R(0).Position, 0, 0, 0);
    EXPECT_NEAR3(R(0).Roll, 0, 0, -1); // the viewing direction

    recording.AddPoint(Px(1.9f), Py(0)); // 9.5 pixels: dropped
    EXPECT_EQ(recording.PointCount, 1);
    recording.AddPoint(Px(2.0f), Py(0)); // 10 pixels
    ASSERT_EQ(recording.PointCount, 2);
    EXPECT_EQ(R(1).Kind, Curve);
    EXPECT_NEAR3(R(1).Position, 2, 0, 0);
    recording.AddPoint(Px(2.0f), Py(1.5f)); // 7.5 pixels from the last point
    EXPECT_EQ(recording.PointCount, 2);

    WView* saved = View;
    View = nullptr;
    recording.AddPoint(Px(50), Py(50)); // without a view nothing happens
    View = saved;
    EXPECT_EQ(recording.PointCount, 2);
}

TEST_F(RecordingTest, ClickGivesOneMovePointWithItsHandlesOnIt)
{
    SpoilSlots();
    recording.Start(Px(3), Py(4));
    recording.End();
    ASSERT_EQ(sketch.PointCount, 1);
    const WSketchPoint& p = sketch.Points[0];
    EXPECT_EQ(p.Kind, Move);
    EXPECT_TRUE(p.HandleIn == p.Position);
    EXPECT_TRUE(p.HandleOut == p.Position);
    EXPECT_EQ(recording.PointCount, 0);
    EXPECT_EQ(recording.Closed, 0);
    EXPECT_EQ(history.UndoLevels, 2);
}

TEST_F(RecordingTest, StrokeClosesWhenItComesBackToItsStart)
{
    Stroke({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {1, 0.6f}}); // last one 5.8 pixels from the start
    EXPECT_EQ(recording.Closed, 1);
    ASSERT_EQ(recording.PointCount, 4);
    EXPECT_NEAR3(R(0).Position, 0.5f, 0.3f, 0);
    EXPECT_NEAR3(R(3).Position, 0.5f, 0.3f, 0);

    recording.Finish();
    EXPECT_TRUE(SamePoint(R(3), [&] {
        WSketchPoint q = R(0);
        q.Kind = Curve;
        return q;
    }()));
}

TEST_F(RecordingTest, LargePointSizeDoesNotCloseAStrokeThatHasNotLeftItsStart)
{
    settings.PointSize = 20;
    Stroke({{0, 0}, {2.4f, 0}, {3.6f, 0}}); // 12 and 18 pixels out: still inside the start's circle
    EXPECT_EQ(recording.Closed, 0);
    EXPECT_EQ(recording.PointCount, 2); // the second is only 6 pixels from the first
    recording.AddPoint(Px(6.0f), Py(0));
    EXPECT_EQ(recording.PointCount, 3);
    recording.AddPoint(Px(30), Py(0));
    recording.AddPoint(Px(30), Py(30));
    recording.AddPoint(Px(2), Py(2)); // back within 20 pixels after leaving
    EXPECT_EQ(recording.Closed, 1);
}

TEST_F(RecordingTest, ThinningThresholds)
{
    struct Case
    {
        float degrees;
        bool ctrl;
        int32_t points;
    };
    const Case cases[] = {
        {20, false, 2}, {20, true, 2}, // d = 0.94: a nearly straight run
        {40, false, 3}, {40, true, 2}, // d = 0.77: only Ctrl thins it
        {70, false, 3}, {70, true, 3}, // d = 0.34
    };
    for (const Case& c : cases) {
        const float a = c.degrees * Pi / 180.0f;
        Stroke({{0, 0}, {20, 0}, {20 + 20 * std::cos(a), 20 * std::sin(a)}});
        FakePlatform::Get().ctrl = c.ctrl;
        recording.Finish();
        EXPECT_EQ(recording.PointCount, c.points) << c.degrees << " ctrl " << c.ctrl;
    }
}

TEST_F(RecordingTest, ThinningComparesWithTheLastKeptPoint)
{
    // Three gentle 18-degree bends: each alone would be thinned, but after the
    // first goes, the next is measured from the start and turns 36 degrees.
    const float a = 18.0f * Pi / 180.0f;
    Stroke({{0, 0},
            {20, 0},
            {20 + 20 * std::cos(a), 20 * std::sin(a)},
            {20 + 20 * std::cos(a) + 20 * std::cos(2 * a), 20 * std::sin(a) + 20 * std::sin(2 * a)}});
    recording.Finish();
    ASSERT_EQ(recording.PointCount, 3);
    EXPECT_NEAR3(R(1).Position, 20 + 20 * std::cos(a), 20 * std::sin(a), 0);
}

TEST_F(RecordingTest, SmoothFitCornersAndEnds)
{
    // A smooth bend of 45 degrees, then a hairpin that stays a corner.
    Stroke({{0, 0}, {20, 0}, {40, 20}, {0, 30}});
    recording.Finish();
    ASSERT_EQ(recording.PointCount, 4);
    EXPECT_EQ(R(0).Kind, Move);
    EXPECT_EQ(R(3).Kind, Curve);

    // Open ends: handles along the first and last segment at 0.3, corners.
    EXPECT_EQ(R(0).Align, 0);
    EXPECT_NEAR3(R(0).HandleOut, 6, 0, 0);
    EXPECT_NEAR3(R(0).HandleIn, -6, 0, 0);
    EXPECT_EQ(R(3).Align, 0);
    EXPECT_NEAR3(R(3).HandleIn, 12, 27, 0);

    // The bend: both handles along the mean direction, 0.3 of each neighbour's distance.
    EXPECT_EQ(R(1).Align, 1);
    const float lb = 20.0f, lf = std::sqrt(800.0f);
    const float c = std::cos(Pi / 8), s = std::sin(Pi / 8);
    EXPECT_NEAR(R(1).HandleIn.x, 20 - c * 0.3f * lb, 1e-3f);
    EXPECT_NEAR(R(1).HandleIn.y, -s * 0.3f * lb, 1e-3f);
    EXPECT_NEAR(R(1).HandleOut.x, 20 + c * 0.3f * lf, 1e-3f);
    EXPECT_NEAR(R(1).HandleOut.y, s * 0.3f * lf, 1e-3f);

    // The hairpin (d <= 0.05): each handle along its own neighbour.
    EXPECT_EQ(R(2).Align, 0);
    EXPECT_NEAR(R(2).HandleIn.x, 40 - 0.3f * 20, 1e-3f);
    EXPECT_NEAR(R(2).HandleIn.y, 20 - 0.3f * 20, 1e-3f);
    EXPECT_NEAR(R(2).HandleOut.x, 40 - 0.3f * 40, 1e-3f);
    EXPECT_NEAR(R(2).HandleOut.y, 20 + 0.3f * 10, 1e-3f);
}

TEST_F(RecordingTest, ClosedStrokeIsSmoothThroughTheJoin)
{
    // The point recorded last is merged into the start when the stroke
    // closes, so the stroke comes down x = 0 from (0, 40) first.
    Stroke({{0, 0}, {40, -10}, {80, 0}, {80, 40}, {40, 50}, {0, 40}, {-2, 20}, {-1, 10}, {0.4f, 0.4f}});
    ASSERT_EQ(recording.Closed, 1);
    recording.Finish();
    const int32_t n = recording.PointCount;
    ASSERT_GE(n, 4);
    // The join turns by about 76 degrees, from straight down to (40, -10): smooth.
    EXPECT_EQ(R(0).Align, 1);
    MPoint3 in = R(0).Position - R(0).HandleIn, out = R(0).HandleOut - R(0).Position;
    Normalise3(in);
    Normalise3(out);
    EXPECT_NEAR(in.x, out.x, 1e-5f);
    EXPECT_NEAR(in.y, out.y, 1e-5f);
    EXPECT_TRUE(R(n - 1).HandleIn == R(0).HandleIn);
    EXPECT_EQ(R(n - 1).Kind, Curve);
}

TEST_F(RecordingTest, PolylinePointsGetHandlesOnTheirChords)
{
    SpoilSlots();
    Stroke({{0, 0}, {20, 0}, {20, 30}});
    FakePlatform::Get().ctrl = true;
    recording.End();
    ASSERT_EQ(sketch.PointCount, 3);
    EXPECT_EQ(Kinds(), "MLL");
    const WSketchPoint* p = sketch.Points.Data();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p[i].Align, 0) << i;
    EXPECT_NEAR3(p[0].HandleOut, 6, 0, 0);
    EXPECT_NEAR3(p[0].HandleIn, -6, 0, 0);
    EXPECT_NEAR3(p[1].HandleIn, 14, 0, 0);
    EXPECT_NEAR3(p[1].HandleOut, 20, 9, 0);
    EXPECT_NEAR3(p[2].HandleIn, 20, 21, 0);
    EXPECT_NEAR3(p[2].HandleOut, 20, 39, 0);
    // Straight segments stay straight through the clean-up.
    EXPECT_TRUE(sketch.Cleanup());
    EXPECT_EQ(FakePlatform::Get().DebugText(), "");
}

TEST_F(RecordingTest, PolylineSnapsToTheGrid)
{
    settings.UseGrid = true;
    settings.GridSize = 10;
    // Along x near y = 3; the third point lands on the second's grid node.
    Stroke({{0, 3}, {30, 3}, {32, -1}, {60, 0}});
    FakePlatform::Get().ctrl = true;
    recording.Finish();
    ASSERT_EQ(recording.PointCount, 3);
    EXPECT_NEAR3(R(0).Position, 0, 0, 0);
    EXPECT_NEAR3(R(1).Position, 30, 0, 0);
    EXPECT_NEAR3(R(2).Position, 60, 0, 0);

    settings.GridSize = 0; // no snapping
    Stroke({{0, 3}, {30, 3}, {32, -1}, {60, 0}});
    recording.Finish();
    ASSERT_EQ(recording.PointCount, 4);
    EXPECT_NEAR3(R(0).Position, 0, 3, 0);

    settings.GridSize = 10;
    settings.UseGrid = false;
    Stroke({{0, 3}, {30, 3}, {32, -1}, {60, 0}});
    recording.Finish();
    EXPECT_EQ(recording.PointCount, 4);

    // A short stroke that snaps onto one node is one point with its handles on it.
    settings.UseGrid = true;
    Stroke({{0, 1}, {2, 1}});
    recording.Finish();
    ASSERT_EQ(recording.PointCount, 1);
    EXPECT_TRUE(R(0).HandleIn == R(0).Position);
    EXPECT_TRUE(R(0).HandleOut == R(0).Position);
}

TEST_F(RecordingTest, PointThatCannotGetMemoryIsDroppedAndTheStrokeKept)
{
    recording.Start(Px(0), Py(0));
    for (int i = 1; i < 1000; ++i)
        recording.AddPoint(Px(2.0f * float(i)), Py(0));
    ASSERT_EQ(recording.PointCount, 1000);
    MMemory::FailAfter(0);
    recording.AddPoint(Px(2000), Py(0));
    EXPECT_EQ(recording.PointCount, 1000);
    EXPECT_NEAR3(R(999).Position, 1998, 0, 0);
    EXPECT_EQ(FakePlatform::Get().DebugText(), "MVector: out of memory exception\n");
    recording.AddPoint(Px(2000), Py(0));
    EXPECT_EQ(recording.PointCount, 1001);
}

} // namespace
