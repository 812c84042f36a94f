// One frame of the main window with a 100k-point sketch, drawn offscreen by
// RenderFrame, next to QPainter drawing the very same segments by itself
// (one pen, no canvas, no sketch walk). The ratio of the two is what the
// frame drawing costs above the rasterising.
//
//   bench_FrameBench [--benchmark_filter=...]

#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int FrameWidth = 1280;
constexpr int FrameHeight = 800;
constexpr int CurveCount = 1000;
constexpr int PointsPerCurve = 100;

// 1000 freehand-like curves of 100 points each, spread over the view:
// Bezier points about 3 units apart (8 chords each), or straight points.
void MakeSketch(WSketch& sketch, PointKind kind)
{
    const int total = CurveCount * PointsPerCurve;
    sketch.PointCount = 0;
    if (!sketch.EnsureCapacity(total))
        std::abort();
    for (int c = 0; c < CurveCount; ++c) {
        const float cx = float(c % 40) * 30.0f - 600.0f, cy = float(c / 40) * 30.0f - 375.0f;
        for (int i = 0; i < PointsPerCurve; ++i) {
            const float a = float(i) * 0.03f + float(c);
            const float r = 4.0f + float(i) * 0.15f;
            WSketchPoint p;
            p.Position = {cx + r * std::cos(a), cy + r * std::sin(a), 0.0f};
            p.Kind = i == 0 ? Move : kind;
            p.HandleIn = p.HandleOut = p.Position;
            sketch.Points[sketch.PointCount++] = p;
        }
    }
    // Handles at a third of the way to each neighbour, as a fitted stroke has.
    for (int32_t k = 0; k < sketch.PointCount; ++k) {
        WSketchPoint& p = sketch.Points[k];
        if (k > 0 && p.Kind != Move)
            p.HandleIn = p.Position + (sketch.Points[k - 1].Position - p.Position) * (1.0f / 3.0f);
        if (k + 1 < sketch.PointCount && sketch.Points[k + 1].Kind != Move)
            p.HandleOut = p.Position + (sketch.Points[k + 1].Position - p.Position) * (1.0f / 3.0f);
    }
}

// The segments the sketch drawing hands to the canvas, for the raw run.
class SegmentCollector final : public WDrawTarget
{
public:
    std::vector<QLineF> lines;
    void DrawLine(MPoint2 from, MPoint2 to, float, MColour) override
    {
        lines.emplace_back(QPointF(from.x, from.y), QPointF(to.x, to.y));
    }
    void DrawCircle(MPoint2, int, MColour, bool, float) override {}
    void DrawMarker(MPoint2, int, MColour, bool, float, float) override {}
    void DrawText(const MRect&, const MString&, const MString&, float, MColour) override {}
};

struct Scene
{
    explicit Scene(PointKind kind)
    {
        MakeSketch(sketch, kind);
        CurrentEditMode = DrawFreehand;
        RenderFrame(FrameWidth, FrameHeight); // makes the canvas and sizes the view
        view.Zoom = 1.0f;
        view.UpdateTransform();
        SegmentCollector collect;
        sketch.Draw(collect, view);
        lines = std::move(collect.lines);
    }
    ~Scene() { ReleaseMainCanvas(); }

    WSettings settings;
    WSketch sketch;
    WView view;
    std::vector<QLineF> lines;
};

void FrameOfSketch(benchmark::State& state, PointKind kind)
{
    Scene scene(kind);
    for (auto _ : state) {
        RenderFrame(FrameWidth, FrameHeight);
        benchmark::DoNotOptimize(MainCanvasImage());
    }
    state.counters["segments"] = double(scene.lines.size());
}

void RawSegments(benchmark::State& state, PointKind kind)
{
    Scene scene(kind);
    QImage image(FrameWidth, FrameHeight, QImage::Format_ARGB32_Premultiplied);
    const MColour s = scene.settings.ColourSketch;
    QPen pen(QColor(s.r, s.g, s.b, s.a), double(scene.settings.PenSize), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(image.rect(), QColor(0x46, 0x46, 0x46));
        painter.setPen(pen);
        for (const QLineF& l : scene.lines)
            painter.drawLine(l);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["segments"] = double(scene.lines.size());
}

BENCHMARK_CAPTURE(FrameOfSketch, BezierPoints, Curve)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RawSegments, BezierPoints, Curve)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FrameOfSketch, StraightPoints, Line)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RawSegments, StraightPoints, Line)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
