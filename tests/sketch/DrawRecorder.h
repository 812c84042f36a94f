/*
 * Each draw override packs its arguments into one DrawCall and appends it to calls, so the order
 * of the vector is the order of drawing. Tests read calls directly or filter it through Select, on
 * which OfKind and InColour are built. Records pile up until Clear, so a recorder used for a
 * second drawing without it holds both.
 */
#pragma once
// A draw target that keeps every call, so that tests can see what the view
// overlay and the sketch drawing put where.

#include "sketch/WDrawTarget.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// One record serves all four kinds. A field that the kind does not use keeps its initial value, so
// look at kind first: a radius of 0 on a Text says nothing.
struct DrawCall
{
    enum Kind { Line, Circle, Marker, Text } kind = Line;
    MPoint2 from, to; // Line: the ends; Circle and Marker: from is the centre
    float width = 0;  // line width or stroke width
    MColour colour;
    int radius = 0;
    bool fill = false;
    float angle = 0; // Marker: start angle
    MRect rect;      // Text
    std::u16string text, font;
    float size = 0;
};

class DrawRecorder final : public WDrawTarget
{
public:
    std::vector<DrawCall> calls;

    void DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour) override
    {
        DrawCall c;
        c.kind = DrawCall::Line;
        c.from = from;
        c.to = to;
        c.width = width;
        c.colour = colour;
        calls.push_back(c);
    }
    void DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth) override
    {
        DrawCall c;
        c.kind = DrawCall::Circle;
        c.from = centre;
        c.radius = radius;
        c.colour = colour;
        c.fill = fill;
        c.width = strokeWidth;
        calls.push_back(c);
    }
    void DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                    float startAngle) override
    {
        DrawCall c;
        c.kind = DrawCall::Marker;
        c.from = centre;
        c.radius = radius;
        c.colour = colour;
        c.fill = fill;
        c.width = strokeWidth;
        c.angle = startAngle;
        calls.push_back(c);
    }
    void DrawText(const MRect& rect, const MString& text, const MString& fontName, float size,
                  MColour colour) override
    {
        DrawCall c;
        c.kind = DrawCall::Text;
        c.rect = rect;
        // Copied by length, so the record owns its characters and stays valid once the caller's
        // string is gone.
        c.text.assign(text.Data(), size_t(text.Length()));
        c.font.assign(fontName.Data(), size_t(fontName.Length()));
        c.size = size;
        c.colour = colour;
        calls.push_back(c);
    }

    // Returns copies in drawing order, which a later Clear leaves intact. An empty keep throws as
    // soon as there is a call to test.
    std::vector<DrawCall> Select(const std::function<bool(const DrawCall&)>& keep) const
    {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (keep(c))
                out.push_back(c);
        return out;
    }
    std::vector<DrawCall> OfKind(DrawCall::Kind kind) const
    {
        return Select([kind](const DrawCall& c) { return c.kind == kind; });
    }
    // Matches the exact colour across all kinds, text included.
    std::vector<DrawCall> InColour(MColour colour) const
    {
        return Select([colour](const DrawCall& c) { return c.colour == colour; });
    }
    void Clear() { calls.clear(); }
};

// Straight-line distance, the same in either direction: (0, 0) to (3, 4) gives 5.
inline float PixelDistance(MPoint2 a, MPoint2 b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
