// The frame's sketch, drawn as one stroke per curve into kept layers on
// several threads, against reference drawings of the same chords.

#include "sketch/WSketchLayers.h"

#include "common/canvas/MCanvas.h"
#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WView.h"
#include "tests/sketch/SketchFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 480, H = 360;
constexpr int Fine = 8;

// The chords the sketch drawing hands over, as the polylines and the other
// calls they came in.
class ChordRecorder final : public WDrawTarget
{
public:
    struct Polyline
    {
        std::vector<QPointF> points;
        float width;
        MColour colour;
    };
    std::vector<Polyline> polylines;
    int others = 0;
    float scale = 1.0f;
    float Scale() const override { return scale; }
    size_t Chords() const
    {
        size_t n = 0;
        for (const Polyline& p : polylines)
            n += p.points.size() - 1;
        return n;
    }
    void DrawLine(MPoint2, MPoint2, float, MColour) override { ++others; }
    void DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour) override
    {
        Polyline& p = polylines.emplace_back();
        for (int32_t i = 0; i < count; ++i)
            p.points.emplace_back(points[i].x, points[i].y);
        p.width = width;
        p.colour = colour;
    }
    void DrawCircle(MPoint2, int, MColour, bool, float) override { ++others; }
    void DrawMarker(MPoint2, int, MColour, bool, float, float) override { ++others; }
    void DrawText(const MRect&, const MString&, const MString&, float, MColour) override { ++others; }
};

// Every chord a line of its own, as the canvas draws single lines, with a
// chord between every two of a segment's samples (as if each pixel were a
// million).
class ChordByChord final : public WDrawTarget
{
public:
    explicit ChordByChord(MCanvas& canvas) : canvas_(canvas) {}
    void DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour) override
    {
        canvas_.DrawLine(from, to, width, colour);
    }
    float Scale() const override { return 1.0e6f; }
    void DrawCircle(MPoint2, int, MColour, bool, float) override {}
    void DrawMarker(MPoint2, int, MColour, bool, float, float) override {}
    void DrawText(const MRect&, const MString&, const MString&, float, MColour) override {}

private:
    MCanvas& canvas_;
};

struct Difference
{
    int worst = 0;       // the largest channel difference of a pixel
    int over = 0;        // pixels that differ by more than the tolerance
    double inkA = 0.0;   // how much the sketch colour covers, summed over pixels
    double inkB = 0.0;
};

// Compares two frames drawn in white over black.
Difference Compare(const QImage& a, const QImage& b, int tolerance)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int diff = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            d.worst = std::max(d.worst, diff);
            d.over += diff > tolerance;
            d.inkA += qGreen(p) / 255.0;
            d.inkB += qGreen(q) / 255.0;
        }
    return d;
}

// Within what antialiasing may differ by (compared with a tolerance of 24):
// no pixel by more than a quarter, few by more than a tenth, the same ink
// within 1.5%.
void ExpectWithinAntialiasing(const Difference& d)
{
    EXPECT_LE(d.worst, 64);
    EXPECT_LE(d.over, int(d.inkB * 0.005));
    EXPECT_NEAR(d.inkA, d.inkB, d.inkB * 0.015);
}

class SketchLayersTest : public SketchTest
{
protected:
    void SetUp() override
    {
        SketchTest::SetUp();
        ShowOnlyTheSketch(settings);
        settings.ColourGhost = MColour(0xFFFFFFFFu);
        settings.PenSize = 2;
    }
    void TearDown() override
    {
        ReleaseMainCanvas();
        CurrentEditMode = DrawFreehand;
        SketchTest::TearDown();
    }

    // Freehand-like spirals of Bezier points (many chords shorter than a
    // pixel, crossing each other), a zigzag of straight points with sharp
    // corners, a closed curve, a curve whose points lie on one spot, and a
    // curve far outside the view.
    void MakeScene(int columns, int rows, float spacing)
    {
        std::vector<WSketchPoint> points;
        for (int c = 0; c < columns * rows; ++c) {
            const float cx = (float(c % columns) - float(columns - 1) * 0.5f) * spacing - 5.0f;
            const float cy = (float(c / columns) - float(rows - 1) * 0.5f) * spacing + 1.0f;
            for (int i = 0; i < 60; ++i) {
                const float a = float(i) * 0.11f + float(c);
                const float r = (2.0f + float(i) * 0.2f) * spacing / 14.0f;
                points.push_back(Pt(i == 0 ? Move : Curve, cx + r * std::cos(a), cy + r * std::sin(a)));
            }
        }
        for (int i = 0; i < 16; ++i)
            points.push_back(Pt(i == 0 ? Move : Line, -44.0f + float(i) * 3.0f, (i % 2) ? -20.0f : -26.0f));
        for (int i = 0; i <= 16; ++i) {
            const float a = float(i) * 0.3926991f;
            points.push_back(Pt(i == 0 ? Move : Curve, 30.0f + 8.0f * std::cos(a), 24.0f + 8.0f * std::sin(a)));
        }
        for (int i = 0; i < 4; ++i)
            points.push_back(Pt(i == 0 ? Move : Line, 40.0f, -30.0f));
        points.push_back(Pt(Move, 5000.0f, 5000.0f));
        points.push_back(Pt(Line, 5100.0f, 5000.0f));
        // Handles a third of the way to the neighbours.
        for (size_t k = 0; k < points.size(); ++k) {
            WSketchPoint& p = points[k];
            if (k > 0 && p.Kind == Curve)
                p.HandleIn = p.Position + (points[k - 1].Position - p.Position) * (1.0f / 3.0f);
            if (k + 1 < points.size() && points[k + 1].Kind == Curve)
                p.HandleOut = p.Position + (points[k + 1].Position - p.Position) * (1.0f / 3.0f);
        }
        ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
        sketch.PointCount = 0;
        for (const WSketchPoint& p : points)
            sketch.Points[sketch.PointCount++] = p;
    }

    // The frame as QPainter draws the very chords of the sketch, one
    // polyline per call with round caps and joins at the pen's true width,
    // eight times as large and then averaged down (so that its own rounding
    // of the edges does not count), over the frame of the empty sketch.
    QImage Reference()
    {
        const int32_t count = sketch.PointCount, ghostCount = sketch.GhostCount;
        sketch.PointCount = 0;
        sketch.GhostCount = 0;
        ReleaseMainCanvas();
        RenderFrame(W, H);
        const QImage beneath = MainCanvasImage()->copy();
        sketch.PointCount = count;
        sketch.GhostCount = ghostCount;
        ChordRecorder chords;
        sketch.Draw(chords, view);
        EXPECT_EQ(chords.others, 0);
        const double scale = double(MainCanvas->Scale()) * Fine;
        QImage fine(W * Fine, H * Fine, QImage::Format_ARGB32_Premultiplied);
        fine.fill(Qt::transparent);
        QPainter painter(&fine);
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const ChordRecorder::Polyline& p : chords.polylines) {
            const MColour c = p.colour;
            painter.setPen(QPen(QColor(c.r, c.g, c.b, c.a), double(p.width) * scale, Qt::SolidLine, Qt::RoundCap,
                                Qt::RoundJoin));
            std::vector<QPointF> mapped;
            for (const QPointF& q : p.points)
                mapped.emplace_back(q.x() * scale, q.y() * scale);
            painter.drawPolyline(mapped.data(), int(mapped.size()));
        }
        painter.end();
        QImage image = beneath;
        QPainter over(&image);
        over.drawImage(0, 0, fine.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        over.end();
        ReleaseMainCanvas();
        return image;
    }

    QImage Frame()
    {
        RenderFrame(W, H);
        return MainCanvasImage()->copy();
    }

    WSettings settings;
    WView view;
};

TEST_F(SketchLayersTest, EachCurveIsOneStrokeOfThePensWidth)
{
    MakeScene(6, 4, 14.0f);
    view.Zoom = 0.15f;
    // Display sizes 100% and 80% (canvas scale 1.25).
    for (int display : {100, 80}) {
        settings.DisplaySize = display;
        SCOPED_TRACE(display);
        const QImage reference = Reference();
        const QImage frame = Frame();
        const Difference d = Compare(frame, reference, 24);
        ExpectWithinAntialiasing(d);

        // The chords drawn one by one overlap and look bolder than the pen.
        const int32_t count = sketch.PointCount;
        sketch.PointCount = 0;
        ReleaseMainCanvas();
        RenderFrame(W, H);
        sketch.PointCount = count;
        ChordByChord chords(*MainCanvas);
        MainCanvas->BeginDraw();
        sketch.Draw(chords, view);
        MainCanvas->EndDraw();
        EXPECT_GT(Compare(*MainCanvasImage(), reference, 24).inkA, d.inkB * 1.05);
        ReleaseMainCanvas();
    }
}

// The layers composited over nothing, as the frame composites them.
QImage Composed(const WSketchLayers& layers, const MCanvas& like)
{
    MCanvas canvas(MRect{0, 0, like.Area().Width(), like.Area().Height()}, like.Scale());
    canvas.BeginDraw();
    layers.Compose(canvas);
    canvas.EndDraw();
    return canvas.Image().copy();
}

TEST_F(SketchLayersTest, KeptLayersShowWhatAFreshDrawingShows)
{
    MakeScene(12, 10, 5.5f);
    view.Zoom = 0.15f;
    view.Width = float(W);
    view.Height = float(H);
    view.UpdateTransform();
    settings.PointSize = 1;
    settings.ColourBezier = MColour(0xFF0099EEu);
    CurrentEditMode = EditSketch;
    const MCanvas canvas(MRect{0, 0, W, H}, 1.0f);
    WSketchLayers kept;
    ASSERT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    EXPECT_GT(kept.RunCount(), 3); // the work is shared
    EXPECT_EQ(kept.RunsDrawn(), kept.RunCount());
    EXPECT_FALSE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    EXPECT_EQ(kept.RunsDrawn(), 0);

    // Where a curve crosses itself across two of its pieces, the pieces' layers
    // lie over each other as two curves' do; kept and fresh layers may cut a
    // long curve at other places.
    auto expectFresh = [&](const char* what, bool crossesItself = false) {
        SCOPED_TRACE(what);
        WSketchLayers fresh;
        fresh.Update(canvas, sketch, view, settings, CurrentEditMode);
        // The rasteriser rounds an edge a little otherwise in a layer of
        // another size; what a curve or a marker adds or leaves out shows
        // far more.
        const Difference d = Compare(Composed(kept, canvas), Composed(fresh, canvas), 24);
        EXPECT_LE(d.over, crossesItself ? int(d.inkB * 0.002) : 0);
        EXPECT_NEAR(d.inkA, d.inkB, d.inkB * (crossesItself ? 0.002 : 0.0005));
    };

    // A point in the middle of a curve is dragged: after the first frame only
    // its curve and its marker are drawn again.
    const int32_t dragged = 60 * 50 + 30;
    sketch.Selected = dragged;
    ASSERT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    expectFresh("selected");
    for (int frame = 0; frame < 3; ++frame) {
        const QImage before = Composed(kept, canvas);
        sketch.DragSelection(dragged, MPoint3{1.5f, -1.0f, 0.0f});
        ASSERT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
        EXPECT_LE(kept.RunsDrawn(), 2);
        EXPECT_GT(Compare(Composed(kept, canvas), before, 0).over, 20);
        expectFresh("dragged");
    }

    // Another selection, the ghost, a curve cut in two and two curves made
    // one where a run begins.
    sketch.Selected = 7;
    EXPECT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    expectFresh("selected again");
    sketch.ToggleGhost();
    sketch.Points[100].Position = sketch.Points[100].Position + MPoint3{3.0f, 3.0f, 0.0f};
    EXPECT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    expectFresh("ghost");
    sketch.Points[60 * 70 + 20].Kind = Move;
    EXPECT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    expectFresh("cut");
    // (Runs are cut at curve starts: some of these begin one.)
    for (int32_t k = 60 * 30; k <= 60 * 90; k += 60)
        sketch.Points[k].Kind = Curve;
    EXPECT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    expectFresh("joined", true);
    CurrentEditMode = EditRoll;
    EXPECT_TRUE(kept.Update(canvas, sketch, view, settings, CurrentEditMode));
    expectFresh("roll");
}

// One long curve (a spiral that does not cross itself) is drawn in pieces
// on several threads that join as its one stroke; a dragged point redraws
// only the piece around it.
TEST_F(SketchLayersTest, OneLongCurveIsDrawnInJoinedPiecesAndDraggedPiecewise)
{
    std::vector<WSketchPoint> points;
    for (int i = 0; i < 12000; ++i) {
        const float a = std::sqrt(float(i) * 0.02f) * 2.0f, r = 2.0f + a * 0.9f;
        points.push_back(Pt(i == 0 ? Move : Curve, r * std::cos(a), r * std::sin(a)));
    }
    for (size_t k = 0; k < points.size(); ++k) {
        WSketchPoint& p = points[k];
        if (k > 0)
            p.HandleIn = p.Position + (points[k - 1].Position - p.Position) * (1.0f / 3.0f);
        if (k + 1 < points.size())
            p.HandleOut = p.Position + (points[k + 1].Position - p.Position) * (1.0f / 3.0f);
    }
    ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
    sketch.PointCount = 0;
    for (const WSketchPoint& p : points)
        sketch.Points[sketch.PointCount++] = p;
    view.Zoom = 0.2f;
    // The opaque curve, and the same curve as the half-transparent ghost
    // alone (where its pieces overlapped it would show brighter here).
    for (const bool ghost : {false, true})
        for (int display : {100, 80}) {
            SCOPED_TRACE(testing::Message() << (ghost ? "ghost " : "curve ") << display);
            settings.DisplaySize = display;
            if (ghost && sketch.GhostCount == 0) {
                sketch.ToggleGhost();
                sketch.PointCount = 0;
            }
            const QImage reference = Reference();
            const QImage frame = Frame();
            const Difference d = Compare(frame, reference, 24);
            ExpectWithinAntialiasing(d);
            int brightest = 0, brightestReference = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    brightest = std::max(brightest, qGreen(frame.pixel(x, y)));
                    brightestReference = std::max(brightestReference, qGreen(reference.pixel(x, y)));
                }
            EXPECT_LE(brightest, brightestReference + 8);
            ReleaseMainCanvas();
        }
    settings.DisplaySize = 100;
    sketch.ToggleGhost();
    sketch.PointCount = int32_t(points.size());

    view.Width = float(W);
    view.Height = float(H);
    view.UpdateTransform();
    CurrentEditMode = EditSketch;
    const MCanvas canvas(MRect{0, 0, W, H}, 1.0f);
    WSketchLayers layers;
    ASSERT_TRUE(layers.Update(canvas, sketch, view, settings, CurrentEditMode));
    EXPECT_GE(layers.RunCount(), 2 * std::min(3, WSketchLayers::MaxThreads())); // the curve and its markers shared
    const int32_t dragged = 7001;
    sketch.Selected = dragged;
    ASSERT_TRUE(layers.Update(canvas, sketch, view, settings, CurrentEditMode));
    for (int frame = 0; frame < 3; ++frame) {
        sketch.DragSelection(dragged, MPoint3{0.5f, -0.5f, 0.0f});
        ASSERT_TRUE(layers.Update(canvas, sketch, view, settings, CurrentEditMode));
        EXPECT_LE(layers.RunsDrawn(), 2); // the piece of the curve around the point, and its marker
        WSketchLayers fresh;
        fresh.Update(canvas, sketch, view, settings, CurrentEditMode);
        const Difference k = Compare(Composed(layers, canvas), Composed(fresh, canvas), 24);
        EXPECT_EQ(k.over, 0);
        EXPECT_NEAR(k.inkA, k.inkB, k.inkB * 0.0005);
    }
}

// Where a curve's pieces cannot be joined any more (600 points dragged onto
// one spot just before a meeting), they are drawn as lines that meet: no
// part of the curve is left out.
TEST_F(SketchLayersTest, PiecesThatCannotBeJoinedLeaveNothingOut)
{
    std::vector<WSketchPoint> points;
    for (int i = 0; i < 8000; ++i) {
        const float a = float(i) * 0.004f, r = 10.0f + float(i) * 0.004f;
        points.push_back(Pt(i == 0 ? Move : Line, r * std::cos(a), r * std::sin(a)));
    }
    ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
    sketch.PointCount = 0;
    for (const WSketchPoint& p : points)
        sketch.Points[sketch.PointCount++] = p;
    view.Zoom = 0.15f;
    ASSERT_TRUE(RenderFrame(W, H));
    const int32_t meeting = int32_t(points.size()) / 4; // where the first runs of a fresh partition meet
    for (int32_t k = meeting - 600; k < meeting; ++k)
        sketch.Points[k].Position = sketch.Points[meeting - 1].Position;
    ASSERT_TRUE(RenderFrame(W, H));
    const QImage frame = MainCanvasImage()->copy();
    const QImage reference = Reference();
    int missing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            missing += qGreen(reference.pixel(x, y)) - qGreen(frame.pixel(x, y)) > 64;
    EXPECT_EQ(missing, 0);
    const Difference d = Compare(frame, reference, 24);
    EXPECT_NEAR(d.inkA, d.inkB, d.inkB * 0.015);
}

TEST_F(SketchLayersTest, StampedMarkersLookAsDrawnOnes)
{
    // Points of the three kinds at places between pixels, on a canvas of
    // scale 1 and 1.25 (the marker sizes round otherwise).
    std::vector<WSketchPoint> points;
    for (int c = 0; c < 40; ++c)
        for (int i = 0; i < 6; ++i) {
            const PointKind kind = i == 0 ? Move : (i % 2 ? Line : Curve);
            points.push_back(Pt(kind, -60.0f + float(c % 8) * 15.3f + float(i) * 2.37f,
                                -30.0f + float(c / 8) * 13.1f + float(i % 3) * 1.71f));
        }
    ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
    sketch.PointCount = 0;
    for (const WSketchPoint& p : points)
        sketch.Points[sketch.PointCount++] = p;
    view.Zoom = 0.2f;
    view.Width = float(W);
    view.Height = float(H);
    view.UpdateTransform();
    for (const int mode : {int(EditSketch), int(EditRoll)})
        for (const float scale : {1.0f, 1.25f}) {
            SCOPED_TRACE(scale);
            CurrentEditMode = EditMode(mode);
            const MCanvas like(MRect{0, 0, W, H}, scale);
            WSketchLayers layers;
            layers.Update(like, sketch, view, settings, mode);
            MCanvas drawn(MRect{0, 0, W, H}, scale);
            drawn.BeginDraw();
            WCanvasTarget target(drawn);
            sketch.Draw(target, view);
            drawn.EndDraw();
            const Difference d = Compare(Composed(layers, like), drawn.Image(), 8);
            EXPECT_LE(d.worst, 16);
            EXPECT_LE(d.over, 10);
            EXPECT_NEAR(d.inkA, d.inkB, d.inkB * 0.002);
        }
}

TEST_F(SketchLayersTest, AFrameLikeTheLastIsNotDrawnAgain)
{
    MakeScene(2, 2, 14.0f);
    view.Zoom = 0.15f;
    EXPECT_TRUE(RenderFrame(W, H));
    EXPECT_FALSE(RenderFrame(W, H));
    const QImage before = MainCanvasImage()->copy();

    // The sketch, the view, the background colour, the mode each make a new frame.
    sketch.Points[10].Position = sketch.Points[10].Position + MPoint3{5.0f, 0.0f, 0.0f};
    EXPECT_TRUE(RenderFrame(W, H));
    EXPECT_NE(*MainCanvasImage(), before);
    view.Centre = {3, 0, 0};
    view.UpdateTransform();
    EXPECT_TRUE(RenderFrame(W, H));
    settings.ColourBackground = MColour(0xFF202020u);
    EXPECT_TRUE(RenderFrame(W, H));
    EXPECT_EQ(MainCanvasImage()->pixel(1, 1), 0xFF202020u);
    EXPECT_FALSE(RenderFrame(W, H));
    CurrentEditMode = EditSketch;
    EXPECT_TRUE(RenderFrame(W, H));
    EXPECT_FALSE(RenderFrame(W, H));

    // Kept layers and a frame from scratch look the same.
    const QImage kept = MainCanvasImage()->copy();
    ReleaseMainCanvas();
    EXPECT_TRUE(RenderFrame(W, H));
    EXPECT_LE(Compare(*MainCanvasImage(), kept, 2).worst, 2);
}

// Every curve as the samples at t = k/n draw it, n by the segments' world
// lengths, in view pixels.
std::vector<std::vector<MPoint2>> EverySample(const WSketch& sketch, const WView& view)
{
    std::vector<std::vector<MPoint2>> lines;
    const auto pixel = [&](const MPoint3& p) {
        const MPoint3 v = view.Transform.Transform(p);
        return MPoint2{v.x, v.y};
    };
    for (int32_t k = 0; k < sketch.PointCount; ++k) {
        const WSketchPoint& p = sketch.Points[k];
        if (p.Kind == Move) {
            lines.push_back({pixel(p.Position)});
            continue;
        }
        const WSketchPoint& b = sketch.Points[k - 1];
        const int32_t n = CubicSampleCount(CubicLengthEstimate(b.Position, b.HandleOut, p.HandleIn, p.Position));
        for (int32_t i = 1; i <= n; ++i)
            lines.back().push_back(
                pixel(CubicPoint(b.Position, b.HandleOut, p.HandleIn, p.Position, float(i) / float(n))));
    }
    return lines;
}

// Long Bezier segments (a few hundred units, bent into waves)
// far out hand the canvas a chord only where a pixel can tell the samples
// apart, and look as every sample drawn; zoomed in, every sample is a chord.
TEST_F(SketchLayersTest, LongSegmentsFarOutAreDrawnWithTheChordsAPixelTellsApart)
{
    std::vector<WSketchPoint> points;
    for (int c = 0; c < 6; ++c) {
        const float y = -450.0f + 180.0f * float(c);
        for (int i = 0; i < 4; ++i) {
            WSketchPoint p = Pt(i == 0 ? Move : Curve, -600.0f + 400.0f * float(i), y + (i % 2 ? 60.0f : -60.0f));
            // Smooth waves: going right all along, so that no curve crosses
            // itself (where one does across two of its pieces, they lie over
            // each other as two curves do).
            const float bend = (150.0f + 60.0f * float(c)) * ((i + c) % 2 ? 1.0f : -1.0f);
            p.HandleIn = p.Position - MPoint3{std::fabs(bend) * 0.4f, bend, 0.0f};
            p.HandleOut = p.Position + MPoint3{std::fabs(bend) * 0.4f, bend, 0.0f};
            points.push_back(p);
        }
    }
    ASSERT_TRUE(sketch.EnsureCapacity(int32_t(points.size())));
    sketch.PointCount = 0;
    for (const WSketchPoint& p : points)
        sketch.Points[sketch.PointCount++] = p;
    view.Width = float(W);
    view.Height = float(H);

    view.Zoom = 3.5f; // 0.29 pixels a unit
    for (int display : {100, 80}) {
        settings.DisplaySize = display;
        SCOPED_TRACE(display);
        // Every sample, one stroke per curve through the frame's canvas (the
        // frame sizes the view).
        const int32_t count = sketch.PointCount;
        sketch.PointCount = 0;
        ReleaseMainCanvas();
        RenderFrame(W, H);
        sketch.PointCount = count;
        const std::vector<std::vector<MPoint2>> every = EverySample(sketch, view);
        size_t everyChords = 0;
        for (const auto& line : every)
            everyChords += line.size() - 1;
        MainCanvas->BeginDraw();
        for (const auto& line : every)
            MainCanvas->DrawPolyline(line.data(), int32_t(line.size()), settings.PenSize, settings.ColourSketch);
        MainCanvas->EndDraw();
        const QImage reference = MainCanvasImage()->copy();
        const float scale = MainCanvas->Scale();
        ReleaseMainCanvas();
        ExpectWithinAntialiasing(Compare(Frame(), reference, 24));

        // The chords end on samples, in their order, first and last kept.
        ChordRecorder chords;
        chords.scale = scale;
        sketch.Draw(chords, view);
        ASSERT_EQ(chords.polylines.size(), every.size());
        for (size_t c = 0; c < every.size(); ++c) {
            const std::vector<QPointF>& got = chords.polylines[c].points;
            size_t at = 0;
            for (const QPointF& q : got) {
                while (at < every[c].size() && !(every[c][at].x == float(q.x()) && every[c][at].y == float(q.y())))
                    ++at;
                ASSERT_LT(at, every[c].size()) << "curve " << c;
            }
            EXPECT_EQ(got.front(), QPointF(every[c].front().x, every[c].front().y));
            EXPECT_EQ(at, every[c].size() - 1);
        }
        EXPECT_LT(chords.Chords() * 10, everyChords);
        // A finer picture gets more of them.
        ChordRecorder finer;
        finer.scale = chords.scale * 4.0f;
        sketch.Draw(finer, view);
        EXPECT_GT(finer.Chords(), chords.Chords() * 3 / 2);
        ReleaseMainCanvas();
    }

    // Zoomed in (500 pixels a unit), exactly every sample.
    view.Zoom = 0.002f;
    view.UpdateTransform();
    ChordRecorder chords;
    sketch.Draw(chords, view);
    const std::vector<std::vector<MPoint2>> close = EverySample(sketch, view);
    ASSERT_EQ(chords.polylines.size(), close.size());
    for (size_t c = 0; c < close.size(); ++c) {
        ASSERT_EQ(chords.polylines[c].points.size(), close[c].size());
        for (size_t i = 0; i < close[c].size(); ++i)
            ASSERT_EQ(chords.polylines[c].points[i], QPointF(close[c][i].x, close[c][i].y)) << c << " " << i;
    }
}

} // namespace
