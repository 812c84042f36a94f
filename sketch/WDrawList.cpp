/*
 * Records drawing calls as data, to be replayed on a WDrawTarget or compared with another
 * recording. Each Draw method appends one Call; points and characters, whose number varies, go
 * into the shared arrays points_ and text_, and the Call keeps their start and count. Replay walks
 * the calls in the order they were recorded and turns those ranges back into arguments.
 */
#include "sketch/WDrawList.h"

#include <algorithm>
#include <string>

namespace {

// Exact comparison without a tolerance, so a coordinate that is NaN makes even identical
// recordings differ.
bool Same(const MPoint2& a, const MPoint2& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

bool WDrawList::Call::operator==(const Call& o) const
{
    // The kind does not limit what is compared, so fields a kind leaves unset must hold the same
    // defaults in both calls.
    return kind == o.kind && fill == o.fill && radius == o.radius && colour == o.colour && width == o.width &&
           angle == o.angle && Same(a, o.a) && Same(b, o.b) && rect == o.rect && first == o.first &&
           count == o.count && second == o.second && secondCount == o.secondCount;
}

void WDrawList::DrawLine(MPoint2 from, MPoint2 to, float width, MColour colour)
{
    Call c;
    c.kind = Kind::Line;
    c.a = from;
    c.b = to;
    c.width = width;
    c.colour = colour;
    calls_.push_back(c);
}

void WDrawList::DrawPolyline(const MPoint2* points, int32_t count, float width, MColour colour)
{
    Call c;
    c.kind = Kind::Polyline;
    // Taken before the insert: with 5 points stored, a polyline of 3 gets first = 5 and covers 5
    // to 7. It is an index and not a pointer because points_ may move its storage as it grows.
    c.first = int32_t(points_.size());
    c.count = count;
    c.width = width;
    c.colour = colour;
    points_.insert(points_.end(), points, points + count);
    calls_.push_back(c);
}

void WDrawList::DrawCircle(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth)
{
    AddShape(Kind::Circle, centre, radius, colour, fill, strokeWidth, 0.0f);
}

void WDrawList::DrawMarker(MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                           float startAngle)
{
    AddShape(Kind::Marker, centre, radius, colour, fill, strokeWidth, startAngle);
}

// Circle and marker differ only in kind and start angle, which a circle passes as 0. The stroke
// width travels in width.
void WDrawList::AddShape(Kind kind, MPoint2 centre, int radius, MColour colour, bool fill, float strokeWidth,
                         float startAngle)
{
    Call c;
    c.kind = kind;
    c.a = centre;
    c.radius = radius;
    c.colour = colour;
    c.fill = fill;
    c.width = strokeWidth;
    c.angle = startAngle;
    calls_.push_back(c);
}

void WDrawList::DrawText(const MRect& rect, const MString& text, const MString& fontName, float size,
                         MColour colour)
{
    Call c;
    c.kind = Kind::Text;
    c.rect = rect;
    // For text, width carries the font size, and Replay hands it back as such.
    c.width = size;
    c.colour = colour;
    // The text and the font name lie one after the other without terminators. With 10 characters
    // stored, "Hi" in "Arial" gives first = 10, count = 2, second = 12 and secondCount = 5.
    c.first = int32_t(text_.size());
    c.count = text.Length();
    text_.insert(text_.end(), text.Data(), text.Data() + text.Length());
    c.second = int32_t(text_.size());
    c.secondCount = fontName.Length();
    text_.insert(text_.end(), fontName.Data(), fontName.Data() + fontName.Length());
    calls_.push_back(c);
}

void WDrawList::Replay(WDrawTarget& target) const
{
    for (const Call& c : calls_) {
        switch (c.kind) {
        case Kind::Line:
            target.DrawLine(c.a, c.b, c.width, c.colour);
            break;
        case Kind::Polyline:
            // The target reads straight from points_, so the list must not be changed while it
            // replays.
            target.DrawPolyline(points_.data() + c.first, c.count, c.width, c.colour);
            break;
        case Kind::Circle:
            target.DrawCircle(c.a, c.radius, c.colour, c.fill, c.width);
            break;
        case Kind::Marker:
            target.DrawMarker(c.a, c.radius, c.colour, c.fill, c.width, c.angle);
            break;
        case Kind::Text: {
            // The stored characters have no terminator, so each range is copied into a string
            // whose c_str() supplies one.
            const std::u16string text(text_.data() + c.first, size_t(c.count));
            const std::u16string font(text_.data() + c.second, size_t(c.secondCount));
            target.DrawText(c.rect, MString(text.c_str()), MString(font.c_str()), c.width, c.colour);
            break;
        }
        }
    }
}

void WDrawList::Clear()
{
    // The three are emptied together, since the calls hold positions in the other two.
    calls_.clear();
    points_.clear();
    text_.clear();
}

bool WDrawList::operator==(const WDrawList& other) const
{
    // Calls are compared with their stored positions, so equal lists must have recorded the same
    // things in the same order. The std::equal form with both ends given also checks the lengths.
    return calls_ == other.calls_ && text_ == other.text_ &&
           std::equal(points_.begin(), points_.end(), other.points_.begin(), other.points_.end(),
                      [](const MPoint2& a, const MPoint2& b) { return Same(a, b); });
}
