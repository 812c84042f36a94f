#include "sketch/WFrame.h"

#include "common/canvas/MCanvas.h"
#include "common/MediaKinds.h"
#include "common/QtText.h"
#include "sketch/EditMode.h"
#include "sketch/WRecording.h"
#include "sketch/WSettings.h"
#include "sketch/WView.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

constexpr int W = 400, H = 300;

// The frame's globals outlive a test: every test starts and ends without a
// canvas or a picture. Grid and texts are drawn in the background colour,
// so that only the sketch, the stroke and the picture show in the pixels.
class FrameTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        ShowOnlyTheSketch(settings);
        settings.PenSize = 4;
    }
    void TearDown() override
    {
        ReleaseMainCanvas();
        ReleaseBackgroundPicture();
        BackgroundPictureZoom = 1.0f;
        BackgroundPictureCentre = MPoint3{};
        CurrentEditMode = DrawFreehand;
        SketchTest::TearDown();
    }

    static QRgb PixelAt(int x, int y) { return MainCanvasImage()->pixel(x, y); }
    // World (x, y) on the default 400 x 300 front view at zoom 0.2.
    static QPoint Px(float x, float y) { return QPoint(int(200 + 5 * x), int(150 - 5 * y)); }

    // A solid picture of w x h, as the canvas takes it.
    static QImage* Solid(int w, int h, QRgb colour)
    {
        auto* picture = new QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        picture->fill(colour);
        return picture;
    }

    WSettings settings;
    WView view;
    WRecording recording;
};

constexpr QRgb Black = 0xFF000000u, White = 0xFFFFFFFFu, Red = 0xFFFF0000u;

// On a screen of device pixel ratio 2 the frame has the screen's pixels: the
// picture a frame of twice the client size at half the display size draws
// (the view, the mouse and the display size still measure logical pixels).
TEST_F(FrameTest, AFrameAtDevicePixelRatioTwoHasTheScreensPixels)
{
    settings.ColourGrid = MColour(0xFF808080u);
    settings.PenSize = 2;
    ASSERT_TRUE(sketch.EnsureCapacity(40));
    sketch.PointCount = 0;
    for (int i = 0; i < 30; ++i) {
        WSketchPoint p = Pt(i % 10 == 0 ? Move : (i % 3 ? Curve : Line), -30.0f + float(i) * 2.1f,
                            std::sin(float(i) * 0.7f) * 12.0f);
        p.HandleIn = p.Position + MPoint3{-0.6f, 0.4f, 0.0f};
        p.HandleOut = p.Position + MPoint3{0.6f, -0.4f, 0.0f};
        sketch.Points[sketch.PointCount++] = p;
    }
    sketch.Selected = 14;
    CurrentEditMode = EditSketch;

    ASSERT_TRUE(RenderFrame(W, H, 2.0));
    const QImage sharp = MainCanvasImage()->copy();
    EXPECT_EQ(sharp.size(), QSize(2 * W, 2 * H));
    EXPECT_EQ(MainCanvasPixelRatio(), 2.0f);
    EXPECT_EQ(view.Width, float(W));
    EXPECT_EQ(view.Height, float(H));
    EXPECT_EQ(ViewUnitsPerPixel(), 1.0f);
    EXPECT_FALSE(RenderFrame(W, H, 2.0));

    ReleaseMainCanvas();
    settings.DisplaySize = 50;
    ASSERT_TRUE(RenderFrame(2 * W, 2 * H));
    const QImage twice = MainCanvasImage()->copy();
    EXPECT_EQ(view.Width, float(W));
    int worst = 0, over = 0;
    double inkSharp = 0.0, inkTwice = 0.0;
    for (int y = 0; y < 2 * H; ++y)
        for (int x = 0; x < 2 * W; ++x) {
            const QRgb p = sharp.pixel(x, y), q = twice.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            worst = std::max(worst, d);
            over += d > 24;
            inkSharp += qGreen(p) / 255.0;
            inkTwice += qGreen(q) / 255.0;
        }
    EXPECT_LE(worst, 64);
    EXPECT_LE(over, int(inkTwice * 0.005));
    EXPECT_NEAR(inkSharp, inkTwice, inkTwice * 0.015);
    EXPECT_GT(inkTwice, 2000.0); // the grid, the curves and the markers are there

    // Back at ratio 1 the canvas is made anew at the client's size.
    ReleaseMainCanvas();
    settings.DisplaySize = 100;
    ASSERT_TRUE(RenderFrame(W, H, 2.0));
    ASSERT_TRUE(RenderFrame(W, H, 1.0));
    EXPECT_EQ(MainCanvasImage()->size(), QSize(W, H));
    EXPECT_EQ(MainCanvasPixelRatio(), 1.0f);
}

TEST_F(FrameTest, CanvasFollowsTheClientArea)
{
    EXPECT_EQ(MainCanvasImage(), nullptr);
    RenderFrame(0, 0);
    EXPECT_EQ(MainCanvasImage(), nullptr);

    RenderFrame(W, H);
    ASSERT_NE(MainCanvasImage(), nullptr);
    EXPECT_EQ(MainCanvasImage()->size(), QSize(W, H));
    EXPECT_EQ(view.Width, W);
    EXPECT_EQ(view.Height, H);
    const MCanvas* first = MainCanvas;

    // Minimised: an empty client area draws nothing and keeps the canvas.
    RenderFrame(0, H);
    RenderFrame(W, 0);
    EXPECT_EQ(MainCanvas, first);
    ASSERT_NE(MainCanvasImage(), nullptr);
    EXPECT_EQ(MainCanvasImage()->size(), QSize(W, H));

    // The same size again keeps the canvas; a new size makes a new one and
    // keeps the view's centre in the middle.
    RenderFrame(W, H);
    EXPECT_EQ(MainCanvas, first);
    view.Centre = {10, 20, 0};
    view.UpdateTransform();
    RenderFrame(600, 200);
    ASSERT_NE(MainCanvasImage(), nullptr);
    EXPECT_EQ(MainCanvasImage()->size(), QSize(600, 200));
    EXPECT_EQ(view.Width, 600);
    EXPECT_EQ(view.Height, 200);
    MPoint3 middle = view.Transform.Transform(view.Centre);
    EXPECT_FLOAT_EQ(middle.x, 300);
    EXPECT_FLOAT_EQ(middle.y, 100);
}

TEST_F(FrameTest, CanvasScaleFromTheDisplaySize)
{
    struct Case
    {
        int displaySize;
        float scale;
    } cases[] = {{100, 1.0f}, {125, 0.8f}, {200, 0.5f}, {0, 1.0f}};
    for (const Case& c : cases) {
        settings.DisplaySize = c.displaySize;
        ReleaseMainCanvas();
        RenderFrame(W, H);
        ASSERT_NE(MainCanvas, nullptr);
        EXPECT_FLOAT_EQ(MainCanvas->Scale(), c.scale) << c.displaySize;
    }
    // The scale is taken when the canvas is made, not every frame.
    settings.DisplaySize = 50;
    RenderFrame(W, H);
    EXPECT_FLOAT_EQ(MainCanvas->Scale(), 1.0f);
}

TEST_F(FrameTest, SketchPixelsLieWhereTheViewPutsThem)
{
    Load({Pt(Move, -20, 0), Pt(Line, 20, 0)});
    RenderFrame(W, H);
    EXPECT_EQ(PixelAt(Px(0, 0).x(), Px(0, 0).y()), White);
    EXPECT_EQ(PixelAt(Px(-10, 0).x(), Px(-10, 0).y()), White);
    EXPECT_EQ(PixelAt(Px(0, 4).x(), Px(0, 4).y()), Black);
    EXPECT_EQ(PixelAt(Px(30, 0).x(), Px(30, 0).y()), Black);

    // Panning moves the pixels with the view.
    view.Centre = {10, 0, 0};
    view.UpdateTransform();
    RenderFrame(W, H);
    EXPECT_EQ(PixelAt(Px(-25, 0).x(), Px(-25, 0).y()), White);
    EXPECT_EQ(PixelAt(Px(15, 0).x(), Px(15, 0).y()), Black);
}

TEST_F(FrameTest, GhostAndClosingCircleAreHalfTransparent)
{
    // White at alpha 128 over black gives about half grey.
    auto halfGrey = [](QRgb p) {
        return std::abs(qRed(p) - 128) <= 3 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
    };
    ASSERT_TRUE(sketch.Ghost.SetSize(2));
    sketch.Ghost[0] = Pt(Move, -20, 10);
    sketch.Ghost[1] = Pt(Line, 20, 10);
    sketch.GhostCount = 2;
    settings.ColourGhost = MColour(0xFFFFFFFFu);
    RenderFrame(W, H);
    EXPECT_TRUE(halfGrey(PixelAt(Px(0, 10).x(), Px(0, 10).y()))) << std::hex << PixelAt(Px(0, 10).x(), Px(0, 10).y());

    // The stroke being drawn: lines in the sketch colour and, from its
    // second point on, a circle of 1.6 point sizes around its start.
    sketch.GhostCount = 0;
    recording.PointCount = 0;
    ASSERT_TRUE(recording.Points.SetSize(3));
    recording.Points[0].Position = {0, -10, 0};
    recording.Points[1].Position = {10, -10, 0};
    recording.Points[2].Position = {10, -20, 0};
    recording.PointCount = 3;
    RenderFrame(W, H);
    const QPoint start = Px(0, -10);
    EXPECT_EQ(PixelAt(Px(5, -10).x(), Px(5, -10).y()), White);
    EXPECT_EQ(PixelAt(Px(10, -15).x(), Px(10, -15).y()), White);
    // The ring lies at radius 12 and is 2 pixels wide: the pixel that
    // spans 11 to 12 pixels left of the start is fully on it.
    EXPECT_TRUE(halfGrey(PixelAt(start.x() - 12, start.y()))) << std::hex << PixelAt(start.x() - 12, start.y());
    EXPECT_EQ(PixelAt(start.x() - 6, start.y()), Black);

    // One recorded point is not a stroke yet.
    recording.PointCount = 1;
    RenderFrame(W, H);
    EXPECT_EQ(PixelAt(start.x() - 12, start.y()), Black);
}

TEST_F(FrameTest, BackgroundPictureRectangle)
{
    const MRect area{0, 0, W, H};
    struct Case
    {
        float zoom;
        MPoint3 centre;
        MRect rect;
    } cases[] = {
        {0.2f, {0, 0, 0}, {0, 0, W, H}},              // as loaded: the canvas area itself
        {0.1f, {0, 0, 0}, {-200, -150, 600, 450}},    // zoomed in twice: twice as large, centred
        {0.1f, {10, 0, 0}, {-300, -150, 500, 450}},   // panned: centred where the old centre now is
        {0.4f, {0, -10, 0}, {100, 50, 300, 200}},     // zoomed out, panned down: the picture moves up
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackgroundPictureRect(area, c.zoom, c.centre, 0.2f, {0, 0, 0}), c.rect) << c.zoom;

    // Extreme zooms and far pans stay in range and in order.
    for (MPoint3 centre : {MPoint3{1e30f, -1e30f, 0}, MPoint3{-3e9f, 3e9f, 0}}) {
        MRect r = BackgroundPictureRect(area, 0.001f, centre, 1000.0f, {0, 0, 0});
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.top, r.bottom);
    }
}

TEST_F(FrameTest, BackgroundPictureShowsOnlyBehindTheUnrotatedView)
{
    // A 4:3 picture loaded at zoom 0.2 and seen at 0.4: half the size.
    BackgroundPicture = Solid(40, 30, Red);
    BackgroundPictureZoom = 0.2f;
    view.Zoom = 0.4f;
    view.UpdateTransform();
    // The pixels looked at lie between the grid's lines, which are drawn
    // over the picture (every 25 pixels from the middle at this zoom).
    RenderFrame(W, H);
    EXPECT_EQ(PixelAt(212, 162), Red);
    EXPECT_EQ(PixelAt(112, 87), Red);
    EXPECT_EQ(PixelAt(287, 212), Red);
    EXPECT_EQ(PixelAt(90, 162), Black);
    EXPECT_EQ(PixelAt(212, 65), Black);

    MMatrix turned;
    turned.Rotation({0.5f, 0, 0});
    view.SetRotation(turned);
    RenderFrame(W, H);
    EXPECT_EQ(PixelAt(212, 162), Black);

    view.SetRotation(MMatrix()); // the front view again
    RenderFrame(W, H);
    EXPECT_EQ(PixelAt(212, 162), Red);
}

TEST_F(FrameTest, LoadBackgroundPicture)
{
    ASSERT_TRUE(InitMediaFileKinds(MString()));
    ASSERT_TRUE(BuildMediaFileFilters());
    const std::string folder = MakeTestFolder("pictures");
    const QString path = QString::fromStdString(folder + "/back.png");
    QImage blue(8, 6, QImage::Format_RGB32);
    blue.fill(0xFF0000FFu);
    ASSERT_TRUE(blue.save(path));

    view.Zoom = 0.5f;
    view.Centre = {3, 4, 5};
    FakePlatform::Get().fileDialogAnswers.push_back({true, FromQString(path), 1});
    LoadBackgroundPicture();
    ASSERT_EQ(FakePlatform::Get().fileDialogRequests.size(), 1u);
    EXPECT_EQ(FakePlatform::Get().fileDialogRequests[0].title, u"Select picture");
    ASSERT_NE(BackgroundPicture, nullptr);
    EXPECT_EQ(BackgroundPicture->size(), QSize(8, 6));
    EXPECT_EQ(BackgroundPicture->pixel(4, 3), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(BackgroundPictureZoom, 0.5f);
    EXPECT_FLOAT_EQ(BackgroundPictureCentre.x, 3);
    EXPECT_FLOAT_EQ(BackgroundPictureCentre.y, 4);

    // A file that is no picture leaves none, without a message; the view's
    // zoom and centre are remembered all the same.
    const QString text = QString::fromStdString(folder + "/not.png");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture here");
    }
    view.Zoom = 0.25f;
    FakePlatform::Get().fileDialogAnswers.push_back({true, FromQString(text), 1});
    LoadBackgroundPicture();
    EXPECT_EQ(BackgroundPicture, nullptr);
    EXPECT_TRUE(FakePlatform::Get().messages.empty());
    EXPECT_FLOAT_EQ(BackgroundPictureZoom, 0.25f);

    // Cancelling the dialog removes the current picture.
    BackgroundPicture = Solid(4, 3, Red);
    LoadBackgroundPicture();
    EXPECT_EQ(BackgroundPicture, nullptr);
}

TEST_F(FrameTest, FrameWithoutTheProgramObjects)
{
    // Before start-up has made the settings, the view and the sketch (or
    // after shut-down has freed them) a frame is a plain black area.
    WSettings* settingsKept = Settings;
    WView* viewKept = View;
    WSketch* sketchKept = Sketch;
    WRecording* recordingKept = Recording;
    Settings = nullptr;
    View = nullptr;
    Sketch = nullptr;
    Recording = nullptr;
    BackgroundPicture = Solid(4, 3, Red);
    RenderFrame(W, H);
    Settings = settingsKept;
    View = viewKept;
    Sketch = sketchKept;
    Recording = recordingKept;
    ASSERT_NE(MainCanvasImage(), nullptr);
    EXPECT_EQ(PixelAt(200, 150), Black);

    // Drawing the overlay or the sketch without a canvas does nothing.
    ReleaseMainCanvas();
    view.DrawOverlay();
    sketch.Draw();
    EXPECT_EQ(MainCanvasImage(), nullptr);
}

} // namespace

namespace {

TEST_F(FrameTest, HugeCoordinatesStillMakeAFrame)
{
    // A sketch from a file with coordinates far beyond the screen, in every
    // mode and with the view panned out there: the frame is drawn, and what
    // lies on the screen still shows.
    WSketchPoint far = Pt(Curve, 1e30f, -1e30f, 1e30f);
    far.HandleIn = {-1e30f, 1e30f, 0};
    far.Roll = {0, 1, 0};
    Load({Pt(Move, -20, 0), Pt(Line, 20, 0), far, Pt(Line, 3e9f, 0), Pt(Move, -3e9f, 1e20f), Pt(Line, 0, 0)});
    for (EditMode mode : {DrawFreehand, EditSketch, EditRoll}) {
        CurrentEditMode = mode;
        sketch.Selected = 2;
        RenderFrame(W, H);
        ASSERT_NE(MainCanvasImage(), nullptr);
        if (mode != EditRoll) { // (a ribbon has no centre line)
            EXPECT_EQ(PixelAt(Px(-10, 0).x(), Px(-10, 0).y()), White) << mode;
        }
    }
    view.Centre = {3e9f, -1e30f, 0};
    view.UpdateTransform();
    RenderFrame(W, H);
    EXPECT_NE(MainCanvasImage(), nullptr);
}

} // namespace
