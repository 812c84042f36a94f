// The sketch as the main window shows it every frame: the ghost copy, the
// curves (as banked ribbons while the roll is edited), the point markers of
// the edit modes, and the handles or the roll marker of the selected point.

#include "sketch/WSketch.h"

#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketchDrawItems.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Half the width of a roll ribbon, in world units.
constexpr float RibbonHalfWidth = 4.0f;
// A straight ribbon gets about one rung every 4 world units; a longer
// segment is held to as many rungs as a Bezier segment has samples, so that
// a huge coordinate cannot overflow the count or stall the frame.
constexpr float MaxRungs = 1000.0f;
// The start angle of a marker that is a square with sides along the axes.
constexpr float QuarterPi = 0.785398163f;

MPoint2 Pixel(const MMatrix& transform, const MPoint3& p)
{
    MPoint3 v = transform.Transform(p);
    return {v.x, v.y};
}

float Distance2(const MPoint2& a, const MPoint2& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// The side axis of a point, as the hit testing takes it: the first row of
// its frame, (1, 0, 0) turned by the frame without its translation.
MPoint3 SideAxis(const WSketchPoint& p)
{
    const MMatrix frame = p.GetFrame(false, false);
    return {frame.m[0], frame.m[1], frame.m[2]};
}

// A coordinate that is equal at both ends stays exactly what it is.
float Between(float a, float b, float t)
{
    return a == b ? a : a + (b - a) * t;
}

MPoint2 Between(const MPoint2& a, const MPoint2& b, float t)
{
    return {Between(a.x, b.x, t), Between(a.y, b.y, t)};
}

int RungCount(float length)
{
    const float m = std::ceil(length * 0.25f);
    if (!(m > 0.0f))
        return 0;
    return int(std::min(m, MaxRungs));
}

// The point at distance |to - from| - shorten from `from` towards `to`.
MPoint2 Shortened(const MPoint2& from, const MPoint2& to, float length, float shorten)
{
    const float f = (length - shorten) / length;
    return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
}

// The chords of a run of points, gathered into one line per colour: a
// polyline is handed over when the colour changes or the run jumps (a Move
// point, or where the segment's start is not the last chord's end).
class ChordRun
{
public:
    ChordRun(WDrawTarget& target, float width) : target_(target), width_(width) {}
    ~ChordRun() { Flush(); }

    void To(MPoint2 from, MPoint2 to, MColour colour)
    {
        if (points_.empty() || !(colour == colour_) || points_.back().x != from.x || points_.back().y != from.y) {
            Flush();
            colour_ = colour;
            points_.push_back(from);
        }
        points_.push_back(to);
    }
    void Flush()
    {
        if (points_.size() >= 2)
            target_.DrawPolyline(points_.data(), int32_t(points_.size()), width_, colour_);
        points_.clear();
    }

private:
    WDrawTarget& target_;
    float width_;
    MColour colour_;
    std::vector<MPoint2> points_;
};

// A Line point draws a chord from `from`, a Curve point its sampled Bezier
// segment, chord by chord.
void PlainSegment(ChordRun& run, const MMatrix& transform, const WSketchPoint& previous, const WSketchPoint& point,
                  MPoint2 from, MColour colour)
{
    if (point.Kind == Line) {
        run.To(from, Pixel(transform, point.Position), colour);
        return;
    }
    const MPoint3 &p0 = previous.Position, &p1 = previous.HandleOut, &p2 = point.HandleIn, &p3 = point.Position;
    const int32_t n = CubicSampleCount(CubicLengthEstimate(p0, p1, p2, p3));
    for (int32_t k = 1; k <= n; ++k) {
        const MPoint2 to = Pixel(transform, CubicPoint(p0, p1, p2, p3, float(k) / float(n)));
        run.To(from, to, colour);
        from = to;
    }
}

// A ribbon: its right edge and rungs in the sketch colour, its left edge in
// the roll colour. Each edge is one line; drawn after the right edge and the
// rungs, the left edge lies over the rungs' ends as it did chord by chord.
void RibbonCurve(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t first,
                 int32_t end)
{
    const MMatrix& transform = style.transform;
    const float pen = style.pen;
    ChordRun right(target, pen), left(target, pen);
    thread_local std::vector<std::pair<MPoint2, MPoint2>> rungs;
    rungs.clear();
    MPoint3 previousSide = SideAxis(points[first]);
    MPoint2 previousL = Pixel(transform, points[first].Position + previousSide * RibbonHalfWidth);
    MPoint2 previousR = Pixel(transform, points[first].Position - previousSide * RibbonHalfWidth);
    for (int32_t k = first + 1; k < end; ++k) {
        const WSketchPoint& p = points[k];
        if (p.Kind != Line && p.Kind != Curve)
            continue;
        const WSketchPoint& before = points[k - 1];
        const MPoint3 side = SideAxis(p);
        if (p.Kind == Line) {
            const MPoint2 l = Pixel(transform, p.Position + side * RibbonHalfWidth);
            const MPoint2 r = Pixel(transform, p.Position - side * RibbonHalfWidth);
            right.To(previousR, r, style.sketch);
            const int m = RungCount(Length3(p.Position - before.Position));
            for (int i = 1; i <= m; ++i) {
                const float t = float(i) / float(m);
                rungs.emplace_back(Between(previousL, l, t), Between(previousR, r, t));
            }
            left.To(previousL, l, style.roll);
            previousL = l;
            previousR = r;
        } else {
            const MPoint3 &p0 = before.Position, &p1 = before.HandleOut, &p2 = p.HandleIn, &p3 = p.Position;
            const MPoint3 q0 = p0 + previousSide * RibbonHalfWidth, q1 = p1 + previousSide * RibbonHalfWidth;
            const MPoint3 q2 = p2 + side * RibbonHalfWidth, q3 = p3 + side * RibbonHalfWidth;
            const int32_t n = CubicSampleCount(CubicLengthEstimate(p0, p1, p2, p3));
            for (int32_t s = 1; s <= n; ++s) {
                const float t = float(s) / float(n);
                const MPoint3 c = CubicPoint(p0, p1, p2, p3, t);
                const MPoint3 e = CubicPoint(q0, q1, q2, q3, t) - c;
                const float d = Length3(e);
                // Where the two polygons meet the edges keep their last place.
                MPoint2 l = previousL, r = previousR;
                if (d > 0.0f) {
                    const MPoint3 across = e * (RibbonHalfWidth / d);
                    l = Pixel(transform, c + across);
                    r = Pixel(transform, c - across);
                }
                right.To(previousR, r, style.sketch);
                if (s % 8 == 0)
                    rungs.emplace_back(l, r);
                left.To(previousL, l, style.roll);
                previousL = l;
                previousR = r;
            }
        }
        previousSide = side;
    }
    right.Flush();
    for (const auto& [l, r] : rungs)
        target.DrawLine(l, r, pen, style.sketch);
    left.Flush();
}

} // namespace

WSketchStyle SketchStyle(const WSettings& settings, const WView& view, int mode, int32_t selected)
{
    WSketchStyle style;
    style.transform = view.Transform;
    style.pen = float(settings.PenSize);
    style.pointSize = settings.PointSize;
    style.mode = mode;
    style.selected = selected;
    style.sketch = settings.ColourSketch;
    style.bezier = settings.ColourBezier;
    style.roll = settings.ColourRoll;
    style.ghost = settings.ColourGhost;
    return style;
}

int32_t NextGhostCurve(const WSketchPoint* points, int32_t count, int32_t first)
{
    int32_t i = first + 1;
    while (i < count && (points[i].Kind == Line || points[i].Kind == Curve))
        ++i;
    return i;
}

int32_t NextSketchCurve(const WSketchPoint* points, int32_t count, int32_t first)
{
    int32_t i = first + 1;
    while (i < count && points[i].Kind != Move)
        ++i;
    return i;
}

void DrawGhostCurve(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t first,
                    int32_t end)
{
    const MColour colour = HalfTransparent(style.ghost);
    ChordRun run(target, 2.0f * style.pen);
    MPoint2 from = Pixel(style.transform, points[first].Position);
    for (int32_t i = first + 1; i < end; ++i) {
        PlainSegment(run, style.transform, points[i - 1], points[i], from, colour);
        from = Pixel(style.transform, points[i].Position);
    }
}

void DrawSketchCurve(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t first,
                     int32_t end)
{
    if (style.mode == EditRoll) {
        RibbonCurve(target, style, points, first, end);
        return;
    }
    ChordRun run(target, style.pen);
    MPoint2 previous = Pixel(style.transform, points[first].Position);
    for (int32_t k = first + 1; k < end; ++k) {
        const WSketchPoint& p = points[k];
        if (p.Kind != Line && p.Kind != Curve)
            continue;
        const MColour colour = style.mode == EditSketch && k == style.selected ? style.bezier : style.sketch;
        PlainSegment(run, style.transform, points[k - 1], p, previous, colour);
        previous = Pixel(style.transform, p.Position);
    }
}

void DrawPointMarker(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint& p, int32_t index)
{
    const MPoint2 c = Pixel(style.transform, p.Position);
    const MColour colour = index == style.selected ? (style.mode == EditSketch ? style.bezier : style.roll)
                                                   : HalfTransparent(style.sketch);
    if (p.Kind == Move)
        target.DrawCircle(c, int(double(style.pointSize) * 1.6), colour, false, style.pen);
    else if (p.Kind == Line)
        target.DrawMarker(c, int(double(style.pointSize) * std::sqrt(2.0)), colour, true, style.pen, QuarterPi);
    else if (p.Kind == Curve)
        target.DrawCircle(c, style.pointSize, colour, true, style.pen);
}

void WSketch::Draw()
{
    if (!MainCanvas || !View)
        return;
    WCanvasTarget target(*MainCanvas);
    Draw(target, *View);
}

void WSketch::Draw(WDrawTarget& target, const WView& view) const
{
    if (!Settings)
        return;
    const WSketchStyle style = SketchStyle(*Settings, view, CurrentEditMode, Selected);

    // 1. The ghost, in every mode.
    for (int32_t i = 0; i < GhostCount; i = NextGhostCurve(Ghost.Data(), GhostCount, i))
        DrawGhostCurve(target, style, Ghost.Data(), i, NextGhostCurve(Ghost.Data(), GhostCount, i));

    // 2.
    if (PointCount < 2)
        return;

    // 3. The curves.
    for (int32_t k = 0; k < PointCount; k = NextSketchCurve(Points.Data(), PointCount, k))
        DrawSketchCurve(target, style, Points.Data(), k, NextSketchCurve(Points.Data(), PointCount, k));

    // 4. Point markers.
    if (style.mode == EditSketch || style.mode == EditRoll)
        for (int32_t k = 0; k < PointCount; ++k)
            DrawPointMarker(target, style, Points[k], k);

    DrawSelection(target, view);
}

void WSketch::DrawSelection(WDrawTarget& target, const WView& view) const
{
    if (!Settings || PointCount < 2)
        return;
    const WSettings& settings = *Settings;
    const MMatrix& transform = view.Transform;
    const float pen = float(settings.PenSize);
    const int pointSize = settings.PointSize;
    const EditMode mode = CurrentEditMode;
    const bool selectedValid = Selected >= 0 && Selected < PointCount;

    // 5. Handles of the selected point.
    if (mode == EditSketch && selectedValid) {
        const WSketchPoint& p = Points[Selected];
        const MPoint2 at = Pixel(transform, p.Position);
        const int32_t twin = ClosingTwin(Selected);
        const bool showIn = p.Kind == Curve || (twin >= 0 && Points[twin].Kind == Curve);
        const bool showOut = Selected + 1 < PointCount && Points[Selected + 1].Kind == Curve;
        const bool round = p.Align && showIn && showOut;
        auto handle = [&](const MPoint3& world) {
            const MPoint2 h = Pixel(transform, world);
            if (round)
                target.DrawCircle(h, pointSize, settings.ColourBezier, false, pen);
            else
                target.DrawMarker(h, pointSize, settings.ColourBezier, false, pen,
                                  std::atan2(h.x - at.x, h.y - at.y));
            const float d = Distance2(at, h);
            if (d > 0.0f)
                target.DrawLine(at, Shortened(at, h, d, float(pointSize)), pen, settings.ColourBezier);
        };
        if (showIn)
            handle(p.HandleIn);
        if (showOut)
            handle(p.HandleOut);
    }

    // 6. Roll marker of the selected point.
    if (mode == EditRoll && selectedValid) {
        const WSketchPoint& p = Points[Selected];
        const MPoint2 at = Pixel(transform, p.Position);
        const MPoint2 marker = Pixel(transform, RollMarker(p));
        const float d = Distance2(at, marker);
        if (d > 0.0f) {
            target.DrawLine(at, Shortened(at, marker, d, float(pointSize)), pen, settings.ColourRoll);
            target.DrawCircle(marker, pointSize, settings.ColourRoll, false, pen);
        }
    }
}
