// The sketch as the main window shows it every frame: the ghost copy, the
// curves (as banked ribbons while the roll is edited), the point markers of
// the edit modes, and the handles or the roll marker of the selected point.

#include "sketch/WSketch.h"

#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"

#include <algorithm>
#include <cmath>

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

// The walk over a run of points: Move points lift the pen, Line points draw
// a chord, Curve points their sampled Bezier segment.
void DrawPlainSegment(WDrawTarget& target, const MMatrix& transform, const WSketchPoint& previous,
                      const WSketchPoint& point, MPoint2 from, float width, MColour colour)
{
    if (point.Kind == Line) {
        target.DrawLine(from, Pixel(transform, point.Position), width, colour);
        return;
    }
    const MPoint3 &p0 = previous.Position, &p1 = previous.HandleOut, &p2 = point.HandleIn, &p3 = point.Position;
    const int32_t n = CubicSampleCount(CubicLengthEstimate(p0, p1, p2, p3));
    for (int32_t k = 1; k <= n; ++k) {
        const MPoint2 to = Pixel(transform, CubicPoint(p0, p1, p2, p3, float(k) / float(n)));
        target.DrawLine(from, to, width, colour);
        from = to;
    }
}

} // namespace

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
    const WSettings& settings = *Settings;
    const MMatrix& transform = view.Transform;
    const float pen = float(settings.PenSize);
    const int pointSize = settings.PointSize;
    const EditMode mode = CurrentEditMode;

    // 1. The ghost, in every mode.
    if (GhostCount > 0) {
        const MColour colour = HalfTransparent(settings.ColourGhost);
        MPoint2 pen2 = Pixel(transform, Ghost[0].Position);
        for (int32_t i = 0; i < GhostCount; ++i) {
            const WSketchPoint& p = Ghost[i];
            if (i > 0 && (p.Kind == Line || p.Kind == Curve))
                DrawPlainSegment(target, transform, Ghost[i - 1], p, pen2, 2.0f * pen, colour);
            pen2 = Pixel(transform, p.Position);
        }
    }

    // 2.
    if (PointCount < 2)
        return;

    // 3. The curves.
    const bool roll = mode == EditRoll;
    MPoint2 previous = Pixel(transform, Points[0].Position);
    MPoint3 previousSide{};
    MPoint2 previousL = previous, previousR = previous;
    for (int32_t k = 0; k < PointCount; ++k) {
        const WSketchPoint& p = Points[k];
        const MPoint2 position = Pixel(transform, p.Position);
        if (p.Kind != Move && p.Kind != Line && p.Kind != Curve)
            continue;
        if (p.Kind == Move || k == 0) {
            previous = position;
            if (roll) {
                previousSide = SideAxis(p);
                previousL = Pixel(transform, p.Position + previousSide * RibbonHalfWidth);
                previousR = Pixel(transform, p.Position - previousSide * RibbonHalfWidth);
            }
            continue;
        }
        const WSketchPoint& before = Points[k - 1];
        if (!roll) {
            const MColour colour =
                mode == EditSketch && k == Selected ? settings.ColourBezier : settings.ColourSketch;
            DrawPlainSegment(target, transform, before, p, previous, pen, colour);
            previous = position;
            continue;
        }

        const MPoint3 side = SideAxis(p);
        if (p.Kind == Line) {
            const MPoint2 l = Pixel(transform, p.Position + side * RibbonHalfWidth);
            const MPoint2 r = Pixel(transform, p.Position - side * RibbonHalfWidth);
            target.DrawLine(previousR, r, pen, settings.ColourSketch);
            const int m = RungCount(Length3(p.Position - before.Position));
            for (int i = 1; i <= m; ++i) {
                const float t = float(i) / float(m);
                target.DrawLine(Between(previousL, l, t), Between(previousR, r, t), pen, settings.ColourSketch);
            }
            target.DrawLine(previousL, l, pen, settings.ColourRoll);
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
                target.DrawLine(previousR, r, pen, settings.ColourSketch);
                if (s % 8 == 0)
                    target.DrawLine(l, r, pen, settings.ColourSketch);
                target.DrawLine(previousL, l, pen, settings.ColourRoll);
                previousL = l;
                previousR = r;
            }
        }
        previousSide = side;
        previous = position;
    }

    const bool selectedValid = Selected >= 0 && Selected < PointCount;

    // 4. Point markers.
    if (mode == EditSketch || mode == EditRoll) {
        const MColour plain = HalfTransparent(settings.ColourSketch);
        const MColour chosen = mode == EditSketch ? settings.ColourBezier : settings.ColourRoll;
        const int moveRadius = int(double(pointSize) * 1.6);
        const int squareRadius = int(double(pointSize) * std::sqrt(2.0));
        for (int32_t k = 0; k < PointCount; ++k) {
            const WSketchPoint& p = Points[k];
            const MPoint2 c = Pixel(transform, p.Position);
            const MColour colour = k == Selected ? chosen : plain;
            if (p.Kind == Move)
                target.DrawCircle(c, moveRadius, colour, false, pen);
            else if (p.Kind == Line)
                target.DrawMarker(c, squareRadius, colour, true, pen, QuarterPi);
            else if (p.Kind == Curve)
                target.DrawCircle(c, pointSize, colour, true, pen);
        }
    }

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
