/*
 * Gives draw targets a fallback that reduces a polyline to single lines, and a target that hands
 * its calls to a canvas. In the base class a piece goes through the virtual DrawPolyline and from
 * there to DrawLine, so a target that overrides neither still draws both. The canvas target passes
 * pieces on whole, neighbours' points included.
 */
#include "sketch/WDrawTarget.h"

#include "common/canvas/MCanvas.h"

#include <cmath>

void WDrawTarget::DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour)
{
    // Starts at the second point: four points give three lines, none or one gives nothing.
    for (int32_t i = 1; i < count; ++i)
        DrawLine(points[i - 1], points[i], width, colour);
}

void WDrawTarget::DrawPolylinePiece(const MPoint2* points, int32_t count, int32_t first, int32_t end, float width,
                                    MColour colour)
{
    // A range outside the array or without a chord draws nothing; first 2, end 5 passes points 2
    // to 4, two chords.
    if (first >= 0 && end <= count && end - first >= 2)
        DrawPolyline(points + first, end - first, width, colour);
}

float WDrawTarget::JoinReach(float) const
{
    return 0.0f;
}

float WDrawTarget::Scale() const
{
    return 1.0f;
}

void WCanvasTarget::DrawPolylinePiece(const MPoint2* points, int32_t count, int32_t first, int32_t end, float width,
                                      MColour colour)
{
    canvas_.DrawPolylinePiece(points, count, first, end, width, colour);
}

float WCanvasTarget::JoinReach(float width) const
{
    return MCanvas::JoinReach(width, canvas_.Scale());
}

float WCanvasTarget::Scale() const
{
    return canvas_.Scale();
}

void WCanvasTarget::DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour)
{
    canvas_.DrawLine(from, to, width, colour);
}

void WCanvasTarget::DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour)
{
    canvas_.DrawPolyline(points, count, width, colour);
}

void WCanvasTarget::DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth)
{
    canvas_.DrawCircle(centre, radius, colour, fill, strokeWidth, true);
}

void WCanvasTarget::DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                               float startAngle)
{
    canvas_.DrawMarker(centre, radius, colour, fill, strokeWidth, startAngle, true);
}

void WCanvasTarget::DrawText(const MRect& rect, const MString& text, const MString& fontName, float size,
                             MColour colour)
{
    canvas_.DrawText(rect, text, fontName, size, colour, -1, -1, false);
}

int TruncateClamped(float v)
{
    constexpr float limit = 1.0e9f;
    // Only NaN differs from itself; it would pass both limit tests below and reach the cast, which
    // is undefined for it.
    if (!(v == v))
        return 0;
    if (v > limit)
        return int(limit);
    if (v < -limit)
        return -int(limit);
    // In range by now, infinities included: -2.7 gives -2.
    return int(v);
}
