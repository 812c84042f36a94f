#pragma once
// A draw target that keeps its calls, to be drawn later on another target
// and compared with the calls of another frame: a frame whose overlay or
// selection asks for the same calls as the last one need not draw them
// again.

#include "sketch/WDrawTarget.h"

#include <vector>

class WDrawList final : public WDrawTarget
{
public:
    void DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour) override;
    void DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour) override;
    void DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth) override;
    void DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                    float startAngle) override;
    void DrawText(const MRect& rect, const MString& text, const MString& fontName, float size,
                  MColour colour) override;

    // Draws the calls on target, in order.
    void Replay(WDrawTarget& target) const;
    void Clear();
    bool operator==(const WDrawList& other) const;
    bool IsEmpty() const { return calls_.empty(); }

private:
    enum class Kind : uint8_t { Line, Polyline, Circle, Marker, Text };
    struct Call
    {
        Kind kind = Kind::Line;
        bool fill = false;
        int32_t radius = 0;
        MColour colour;
        float width = 0.0f; // line or stroke width; text: the size
        float angle = 0.0f;
        MPoint2 a, b;       // ends of a line; a is a centre
        MRect rect;
        int32_t first = 0;  // polyline points, or the text and the font name, in the pools
        int32_t count = 0;
        int32_t second = 0;
        int32_t secondCount = 0;
        bool operator==(const Call& o) const;
    };
    void AddShape(Kind kind, MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                  float startAngle);

    std::vector<Call> calls_;
    std::vector<MPoint2> points_;
    std::vector<char16_t> text_;
};
