// Frames of the main window with a 100k-point sketch, drawn offscreen by
// RenderFrame, next to QPainter drawing the very same chords batched as one
// polyline per curve (one pen with round caps and joins, no canvas, no sketch
// walk), measured in the same run. The machine may be shared: the cases are
// run in alternation and the medians compared.
//
// Three sketches of 100k points: 1000 curves of 100 Bezier points, the same
// of straight points, and one curve of Bezier points spiralling from the
// middle of the view to its edge, a point every pixel.
//
//   frame, view changed, Draw freehand   the view zooms between frames:
//                            everything drawn
//   ..., Edit sketch / roll   the same with the point markers / the ribbons
//   frame, nothing changed   only the cursor moved: nothing to draw
//   drag of one point        one point moves every frame (for the many
//                            curves in Edit sketch; for the one curve in
//                            each mode)
//   pick under the mouse     a press on a point, and one far from the
//                            curves (no frame)
//
//   bench_FrameBench [rounds [case [sketch]]]   (case: the start of a case's
//                  name, without the peer, for profiling; sketch: "Bezier",
//                  "Straight", "One" or "File")
//   QX_BENCH_EPS=file.eps   also a sketch file, opened as Open opens it and
//                  fitted into the view ("File")

#include "files/SketchImport.h"
#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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

// One curve of 100k Bezier points from the middle of the view to its top and
// bottom edges: an Archimedean spiral whose rings lie 5 pixels apart, a point
// every pixel of its length.
void MakeSpiral(WSketch& sketch, float reach)
{
    const int total = CurveCount * PointsPerCurve;
    sketch.PointCount = 0;
    if (!sketch.EnsureCapacity(total))
        std::abort();
    // r = c a, rings 2 pi c apart; the length up to angle a is about c a^2 / 2.
    const double c = 5.0 / (2.0 * 3.14159265358979);
    const double length = double(reach) * double(reach) / (2.0 * c);
    for (int i = 0; i < total; ++i) {
        const double a = std::sqrt(2.0 * length * double(i) / double(total - 1) / c);
        const double r = c * a;
        WSketchPoint p;
        p.Position = {float(r * std::cos(a)), float(r * std::sin(a)), 0.0f};
        p.Kind = i == 0 ? Move : Curve;
        p.HandleIn = p.HandleOut = p.Position;
        p.Roll = {0.0f, 0.0f, 1.0f};
        sketch.Points[sketch.PointCount++] = p;
    }
    for (int32_t k = 0; k < sketch.PointCount; ++k) {
        WSketchPoint& p = sketch.Points[k];
        if (k > 0)
            p.HandleIn = p.Position + (sketch.Points[k - 1].Position - p.Position) * (1.0f / 3.0f);
        if (k + 1 < sketch.PointCount)
            p.HandleOut = p.Position + (sketch.Points[k + 1].Position - p.Position) * (1.0f / 3.0f);
    }
}

// The chords the sketch drawing hands over, one polyline per curve.
class ChordCollector final : public WDrawTarget
{
public:
    std::vector<std::vector<QPointF>> polylines;
    size_t chords = 0;
    void DrawLine(MPoint2, MPoint2, float, MColour) override {}
    void DrawPolyline(const MPoint2* points, int32_t count, float, MColour) override
    {
        std::vector<QPointF>& line = polylines.emplace_back();
        for (int32_t i = 0; i < count; ++i)
            line.emplace_back(points[i].x, points[i].y);
        chords += size_t(count - 1);
    }
    void DrawCircle(MPoint2, int, MColour, bool, float) override {}
    void DrawMarker(MPoint2, int, MColour, bool, float, float) override {}
    void DrawText(const MRect&, const MString&, const MString&, float, MColour) override {}
};

using Clock = std::chrono::steady_clock;

double Time(const std::function<void()>& f)
{
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Case
{
    std::string name;
    std::function<void()> run;
    std::vector<double> ms = {};
    std::vector<double> peerMs = {};
};

enum class Shape { BezierCurves, StraightCurves, OneCurve, File };

const char* ShapeName(Shape shape)
{
    return shape == Shape::BezierCurves     ? "Bezier"
           : shape == Shape::StraightCurves ? "Straight"
           : shape == Shape::OneCurve       ? "One"
                                            : "File";
}

void Report(Shape shape, int rounds, const std::string& only)
{
    WSettings settings;
    WSketch sketch;
    WView view;
    if (shape == Shape::File) {
        // A sketch file of the user's (QX_BENCH_EPS), fitted into the view
        // as an open fits it.
        if (!LoadSketchFile(sketch, MString::FromUtf8(qgetenv("QX_BENCH_EPS").toStdString()))) {
            std::printf("cannot open the file of QX_BENCH_EPS\n");
            return;
        }
    } else if (shape == Shape::OneCurve)
        MakeSpiral(sketch, float(FrameHeight) * 0.5f);
    else
        MakeSketch(sketch, shape == Shape::BezierCurves ? Curve : Line);
    CurrentEditMode = DrawFreehand;
    RenderFrame(FrameWidth, FrameHeight); // makes the canvas and sizes the view
    if (shape == Shape::File)
        view.FitSketch();
    else
        view.Zoom = 1.0f;
    view.UpdateTransform();
    ChordCollector collect;
    sketch.Draw(collect, view);

    QImage image(FrameWidth, FrameHeight, QImage::Format_ARGB32_Premultiplied);
    const MColour s = settings.ColourSketch;
    const QPen pen(QColor(s.r, s.g, s.b, s.a), double(settings.PenSize), Qt::SolidLine, Qt::RoundCap,
                   Qt::RoundJoin);
    int frame = 0;
    const int32_t dragged = shape == Shape::OneCurve || shape == Shape::File ? sketch.PointCount / 2
                                                                             : 50 * PointsPerCurve + 50;
    const auto peer = [&] {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(image.rect(), QColor(0x46, 0x46, 0x46));
        painter.setPen(pen);
        for (const std::vector<QPointF>& line : collect.polylines)
            painter.drawPolyline(line.data(), int(line.size()));
    };
    std::vector<Case> cases;
    // The view zooms a little between frames: everything is drawn.
    const auto viewChanged = [&](EditMode mode) {
        return [&, mode] {
            CurrentEditMode = mode;
            view.Zoom *= (++frame & 1) ? 1.001f : 1.0f / 1.001f;
            view.UpdateTransform();
            RenderFrame(FrameWidth, FrameHeight);
        };
    };
    const auto drag = [&](EditMode mode) {
        return [&, mode] {
            CurrentEditMode = mode;
            sketch.Selected = dragged;
            const float step = (++frame & 1) ? 0.5f : -0.5f;
            sketch.DragSelection(dragged, MPoint3{step, step, 0.0f});
            RenderFrame(FrameWidth, FrameHeight);
        };
    };
    cases.push_back({"frame, view changed, Draw freehand", viewChanged(DrawFreehand)});
    cases.push_back({"frame, view changed, Edit sketch", viewChanged(EditSketch)});
    cases.push_back({"frame, view changed, Edit roll", viewChanged(EditRoll)});
    cases.push_back({"frame, nothing changed", [&] {
                         CurrentEditMode = DrawFreehand;
                         RenderFrame(FrameWidth, FrameHeight);
                     }});
    // A press on a point, and one in the view's corner, away from
    // everything: all points are hit tested, then all segments.
    cases.push_back({"pick under the mouse, on a point", [&] {
                         CurrentEditMode = EditSketch;
                         const MPoint3 at = view.Transform.Transform(sketch.Points[dragged].Position);
                         float x = at.x + 1.0f, y = at.y + 1.0f;
                         if (!sketch.HitTest(x, y, false))
                             sketch.PickSegment(x, y);
                     }});
    cases.push_back({"pick under the mouse, off the curve", [&] {
                         CurrentEditMode = EditSketch;
                         float x = 5.0f, y = 5.0f;
                         if (!sketch.HitTest(x, y, false))
                             sketch.PickSegment(x, y);
                     }});
    if (shape == Shape::OneCurve || shape == Shape::File) {
        cases.push_back({"drag of one point, Draw freehand", drag(DrawFreehand)});
        cases.push_back({"drag of one point, Edit sketch", drag(EditSketch)});
        cases.push_back({"drag of one point, Edit roll", drag(EditRoll)});
    } else
        cases.push_back({"frame, drag of one point", drag(EditSketch)});
    // Each case in turn with the peer; a case's first two frames (a new
    // mode, a drag's first cut of the layers) are not timed.
    std::printf("%s: %d curves, %zu chords; medians of %d runs alternated with the peer\n",
                shape == Shape::File           ? "The sketch of QX_BENCH_EPS"
                : shape == Shape::OneCurve     ? "One curve of Bezier points"
                : shape == Shape::BezierCurves ? "Bezier points"
                                               : "Straight points",
                int(collect.polylines.size()), collect.chords, rounds);
    for (Case& c : cases) {
        if (!only.empty() && c.name.compare(0, only.size(), only) != 0)
            continue;
        c.run();
        c.run();
        for (int r = 0; r < rounds; ++r) {
            if (only.empty())
                c.peerMs.push_back(Time(peer));
            c.ms.push_back(Time(c.run));
        }
        if (!only.empty()) {
            std::printf("  %-34s %9.2f ms\n", c.name.c_str(), Median(c.ms));
            continue;
        }
        const double m = Median(c.ms), p = Median(c.peerMs);
        std::printf("  %-34s %9.2f ms   QPainter %8.2f ms   ratio %7.4f\n", c.name.c_str(), m, p, m / p);
    }
    std::fflush(stdout);
    sketch.Selected = -1;
    ReleaseMainCanvas();
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string only = argc > 2 ? argv[2] : "";
    const std::string sketch = argc > 3 ? argv[3] : "";
    for (Shape shape : {Shape::BezierCurves, Shape::StraightCurves, Shape::OneCurve, Shape::File})
        if (shape == Shape::File ? qEnvironmentVariableIsSet("QX_BENCH_EPS") && (sketch.empty() || sketch == "File")
            : sketch.empty()     ? only.empty() || shape != Shape::StraightCurves
                                 : sketch == ShapeName(shape))
            Report(shape, rounds, only);
    return 0;
}
