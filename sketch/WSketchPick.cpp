// Picking with the mouse: points, handles and roll markers by distance, then
// segments; the nearest point on the sketch for an insertion.

#include "sketch/WSketchPick.h"

#include "common/Platform.h"
#include "sketch/EditMode.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

bool MouseMovesLive = true;

namespace {

// A static inside the function is built on first use, so a converter can be installed even during
// the start-up of other statics. It begins empty.
ClientToScreenFunction& InstalledClientToScreen()
{
    static ClientToScreenFunction convert;
    return convert;
}

float SquaredLength2(const MPoint2& a)
{
    return a.x * a.x + a.y * a.y;
}

// A pixel coordinate truncated towards zero, kept inside the int range (a
// handle far outside the view must not overflow the conversion).
int TruncatePixel(float v)
{
    // Written as negated comparisons so that NaN ends here too. float(INT_MAX) rounds up to
    // 2147483648, and any float below that fits into an int.
    if (!(v > float(INT_MIN)))
        return INT_MIN;
    if (!(v < float(INT_MAX)))
        return INT_MAX;
    return int(v);
}

// The handle markers the sketch drawing shows for the selected point: only
// these can be grabbed, so a click never takes hold of an invisible handle.
bool InHandleShown(const WSketch& s, int32_t i)
{
    // The incoming handle belongs to the segment that ends at i. When that is no Curve, as at the
    // Move that opens a contour, the closing twin's segment may still be one, and the two share
    // their handles.
    if (s.Points[i].Kind == Curve)
        return true;
    int32_t twin = s.ClosingTwin(i);
    return twin >= 0 && s.Points[twin].Kind == Curve;
}

bool OutHandleShown(const WSketch& s, int32_t i)
{
    // The outgoing handle shapes the segment that ends at i + 1, so that point's kind decides, and
    // the last point shows none.
    return i + 1 < s.PointCount && s.Points[i + 1].Kind == Curve;
}

// offset scaled to length, unless it has no length or has that length already.
MPoint3 ScaledTo(const MPoint3& offset, float length)
{
    // An offset without length has no direction to stretch along and would divide by zero, so it
    // comes back unchanged. (3, 4, 0) scaled to 10 becomes (6, 8, 0).
    float l = Length3(offset);
    if (l > 0.0f && l != length)
        return offset * (length / l);
    return offset;
}

// View pixels per world unit: the view turns and scales alike in every
// direction, so any row of its turn-and-scale part has that length.
float PixelsPerUnit(const MMatrix& view)
{
    float most = 0.0f;
    for (int row = 0; row < 3; ++row) {
        const float* r = view.m + 4 * row;
        most = std::max(most, std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
    }
    return most;
}

// What float rounding can move a projected point by, with a wide margin:
// a few hundred steps of the largest magnitude involved.
float RoundingReach(float magnitude)
{
    return 1.0e-3f + magnitude * 1.0e-5f;
}

float LargestMagnitude(const MPoint3& p)
{
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

// A squared distance widened by what rounding can add to a chord's.
float WithRoundingMargin(float squared, const MPoint2& mouse)
{
    const float reach = RoundingReach(std::max(std::fabs(mouse.x), std::fabs(mouse.y)) + std::sqrt(squared));
    const float d = std::sqrt(squared) + reach;
    return d * d;
}

// A lower bound of the squared pixel distance from the mouse to any chord of
// the curve: the curve and its samples lie in the hull of the control
// points, and the view keeps that so. The box of the projected control
// points is widened by what rounding in the samples and their projection
// could move them.
float SquaredDistanceToHull(const MPoint2 (&pixels)[4], const MPoint2& mouse, float pixelsPerUnit,
                            const MPoint3& c0, const MPoint3& c1, const MPoint3& c2, const MPoint3& c3)
{
    float x0 = pixels[0].x, x1 = x0, y0 = pixels[0].y, y1 = y0;
    float magnitude = 0.0f;
    for (const MPoint2& q : pixels) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
        magnitude = std::max({magnitude, std::fabs(q.x), std::fabs(q.y)});
    }
    const float world =
        std::max({LargestMagnitude(c0), LargestMagnitude(c1), LargestMagnitude(c2), LargestMagnitude(c3)});
    const float reach = RoundingReach(magnitude + world * pixelsPerUnit);
    const float dx = std::max({x0 - reach - mouse.x, 0.0f, mouse.x - x1 - reach});
    const float dy = std::max({y0 - reach - mouse.y, 0.0f, mouse.y - y1 - reach});
    const float d = dx * dx + dy * dy;
    // Out of range (far-off or non-finite points): no bound.
    return d >= 0.0f && d < 3.0e38f ? d : 0.0f;
}

// As many chords as a pixel can tell apart, however long the segment is in
// world units: a cubic's chords over steps of 1/n stray at most
// 3/4 |second difference| / n^2 from it, so the chords stay within 1/64
// pixel of the curve, in every direction including the depth the view does
// not show; and they turn by about |second difference| / (|first| n) each,
// which tilts the new point's handles (up to a third of the segment long)
// by less than half a pixel at their ends.
int32_t PixelSampleCount(float pixelsPerUnit, const MPoint3& c0, const MPoint3& c1, const MPoint3& c2,
                         const MPoint3& c3)
{
    const float bend =
        std::max(Length3(c0 - c1 * 2.0f + c2), Length3(c1 - c2 * 2.0f + c3)) * pixelsPerUnit;
    const float n = std::ceil(std::max(FlatChordCount(bend, 1.0f / 64.0f), bend * 2.0f));
    if (!(n < 1000.0f))
        return 1000;
    return std::max(2, int32_t(n));
}

} // namespace

ClientToScreenFunction SetClientToScreen(ClientToScreenFunction convert)
{
    return std::exchange(InstalledClientToScreen(), std::move(convert));
}

bool ClientToScreen(int& x, int& y)
{
    const ClientToScreenFunction& convert = InstalledClientToScreen();
    // Tested first because calling an empty std::function throws.
    return convert && convert(x, y);
}

MPoint3 RollMarker(const WSketchPoint& p)
{
    // The frame's first row is its side axis: (1, 0, 0) turned by the frame
    // without its translation.
    MMatrix f = p.GetFrame(false, false);
    MPoint3 side{f.m[0], f.m[1], f.m[2]};
    return p.Position + side * 20.0f;
}

void SetHandleIn(WSketch& sketch, int32_t i, const MPoint3& h)
{
    sketch.Points[i].HandleIn = h;
    // A negative result means that the point has no twin.
    int32_t twin = sketch.ClosingTwin(i);
    if (twin >= 0 && twin != i)
        sketch.Points[twin].HandleIn = h;
}

void SetHandleOut(WSketch& sketch, int32_t i, const MPoint3& h)
{
    sketch.Points[i].HandleOut = h;
    int32_t twin = sketch.ClosingTwin(i);
    if (twin >= 0 && twin != i)
        sketch.Points[twin].HandleOut = h;
}

void SetAlign(WSketch& sketch, int32_t i, uint8_t align)
{
    sketch.Points[i].Align = align;
    int32_t twin = sketch.ClosingTwin(i);
    if (twin >= 0 && twin != i)
        sketch.Points[twin].Align = align;
}

MPoint3 ScreenToSegmentPoint(const MPoint3& a, const MPoint3& b, const MPoint2& mouse)
{
    if (!View)
        return a;
    const MMatrix& transform = View->Transform;
    MPoint2 pa = ToViewPixels(transform, a);
    MPoint2 pb = ToViewPixels(transform, b);
    float f = Length2(pa - mouse);
    float l = Length2(pb - mouse);
    float o = Length2(pa - pb);
    // A mouse on a needs no fraction, and a chord seen end-on has no length on screen to divide
    // by.
    if (IsNearZero(f) || IsNearZero(o))
        return a;
    if (IsNearZero(l))
        return b;
    // Halfway between the fractions measured from either end: the two agree
    // when the mouse lies on the chord.
    float u = ((1.0f - l / o) + f / o) / 2.0f;
    auto along = [u](float ca, float cb) { return ca == cb ? ca : ca + u * (cb - ca); };
    return {along(a.x, b.x), along(a.y, b.y), along(a.z, b.z)};
}

// Finds the nearest grabbable marker within PointSize pixels and stores it in Selected and
// SelectedPart. The selection is cleared even when nothing is hit, while SelectedPart then keeps
// its old value.
bool WSketch::HitTest(float x, float y, bool preferLater)
{
    // Kept aside because Selected is overwritten during the search, and the previously selected
    // point must still offer its handles and roll marker.
    const int32_t previous = Selected;
    Selected = -1;
    if (!Settings || !View || Points.IsEmpty())
        return false;
    const MMatrix& view = View->Transform;
    const float pointSize = float(Settings->PointSize);
    const MPoint2 mouse{x, y};
    bool found = false;
    float best = 0.0f;
    for (int32_t i = 0; i < PointCount; ++i) {
        const WSketchPoint& p = Points[i];
        // The handles and the roll marker belong to the point selected before.
        const int parts = i == previous ? 4 : 1;
        for (int j = PickPoint; j < parts; ++j) {
            if (CurrentEditMode == EditSketch && j == PickRoll)
                continue;
            if (CurrentEditMode == EditRoll && (j == PickHandleIn || j == PickHandleOut))
                continue;
            if (j == PickHandleIn && !InHandleShown(*this, i))
                continue;
            if (j == PickHandleOut && !OutHandleShown(*this, i))
                continue;
            MPoint3 w = j == PickPoint      ? p.Position
                        : j == PickHandleIn  ? p.HandleIn
                        : j == PickHandleOut ? p.HandleOut
                                             : RollMarker(p);
            float d = Length2(ToViewPixels(view, w) - mouse);
            // On equal distances the first candidate stays unless preferLater is set. If points 0
            // and 4 project to the same pixel, the result is 0 without it and 4 with it. The same
            // holds for a handle lying exactly on its point.
            if (d <= pointSize && (!found || d < best || (preferLater && d == best))) {
                Selected = i;
                SelectedPart = j;
                best = d;
                found = true;
            }
        }
    }
    return Selected >= 0;
}

// Takes the first segment in point order that is near enough, not the nearest. The result is true
// just for a Bezier segment, when the jump position is reported; a picked Line is converted and
// returns false with Selected set, so a caller has to look at Selected as well.
bool WSketch::PickSegment(float x, float y, float* jumpX, float* jumpY)
{
    Selected = -1;
    if (PointCount < 2 || Points.IsEmpty() || !Settings || !View)
        return false;
    const MMatrix& view = View->Transform;
    const float pointSize = float(Settings->PointSize);
    const MPoint2 mouse{x, y};

    for (int32_t i = 1; i < PointCount; ++i) {
        const WSketchPoint& a = Points[i - 1];
        const WSketchPoint& b = Points[i];

        if (b.Kind == Line) {
            MPoint2 pa = ToViewPixels(view, a.Position);
            MPoint2 pb = ToViewPixels(view, b.Position);
            float length = Length2(pb - pa);
            // Both ends on the same pixel would make the fractions below divide by zero.
            if (length == 0.0f)
                continue;
            float dA = Length2(pa - mouse);
            float dB = Length2(pb - mouse);
            float t;
            int32_t grabbed;
            int32_t part;
            if (dA / length < 0.5f) {
                t = dA / length;
                if (!(Length2(pa + (pb - pa) * t - mouse) < pointSize))
                    continue;
                grabbed = i - 1;
                part = PickHandleOut;
            } else if (dB / length < 0.5f) {
                t = dB / length;
                if (!(Length2(pb + (pa - pb) * t - mouse) < pointSize))
                    continue;
                grabbed = i;
                part = PickHandleIn;
            } else {
                continue;
            }
            // The segment becomes a Bezier segment of the same shape, with
            // the grabbed handle on the chord next to the mouse.
            const MPoint3 from = a.Position;
            const MPoint3 to = b.Position;
            Points[i].Kind = Curve;
            SetAlign(*this, i - 1, 0);
            SetAlign(*this, i, 0);
            // Both handles use the same t from their own ends, so t = 0.3 puts them at 30 and 70
            // percent of the chord and the curve stays straight.
            SetHandleIn(*this, i, to + (from - to) * t);
            SetHandleOut(*this, i - 1, from + (to - from) * t);
            Selected = grabbed;
            SelectedPart = part;
            RecordEdit();
            return false;
        }

        if (b.Kind != Curve)
            continue;
        const MPoint3 c0 = a.Position, c1 = a.HandleOut, c2 = b.HandleIn, c3 = b.Position;
        // The curve is tested as n chords, sampled in world space and compared in view pixels.
        // With PointSize 9 a chord counts as hit when it passes less than 3 pixels from the mouse.
        const int32_t n = CubicSampleCount(CubicLengthEstimate(c0, c1, c2, c3));
        MPoint2 previousSample = ToViewPixels(view, c0);
        bool hit = false;
        for (int32_t k = 1; k <= n && !hit; ++k) {
            MPoint2 sample = ToViewPixels(view, CubicPoint(c0, c1, c2, c3, float(k) / float(n)));
            MPoint2 nearest;
            ClosestPointOnSegment2(nearest, previousSample, sample, mouse);
            // The square against PointSize itself: Bezier segments are picked
            // within about its square root.
            hit = SquaredLength2(nearest - mouse) < pointSize;
            previousSample = sample;
        }
        if (!hit)
            continue;

        const MPoint3 controls[4] = {c0, c1, c2, c3};
        // The nearest of the four control points decides which handle is taken: the start point or
        // its handle gives the outgoing one, the end point or its handle the incoming one. A tie
        // goes to the earlier.
        int nearestControl = 0;
        float nearestDistance = 0.0f;
        for (int c = 0; c < 4; ++c) {
            float d = Length2(ToViewPixels(view, controls[c]) - mouse);
            if (c == 0 || d < nearestDistance) {
                nearestControl = c;
                nearestDistance = d;
            }
        }
        if (nearestControl < 2) {
            Selected = i - 1;
            SelectedPart = PickHandleOut;
        } else {
            Selected = i;
            SelectedPart = PickHandleIn;
        }

        // The cursor jumps onto the grabbed handle; the move that causes is
        // not a drag.
        MPoint2 handle = ToViewPixels(view, nearestControl < 2 ? c1 : c2);
        int hx = TruncatePixel(handle.x);
        int hy = TruncatePixel(handle.y);
        // Reported whether or not the cursor can be moved; callers that don't need the position
        // pass null.
        if (jumpX)
            *jumpX = float(hx);
        if (jumpY)
            *jumpY = float(hy);
        int sx = hx, sy = hy;
        if (ClientToScreen(sx, sy)) {
            MouseMovesLive = false;
            Platform().SetCursorPos(sx, sy);
            MouseMovesLive = true;
        }
        return true;
    }
    return false;
}

float WSketch::NearestSegment(float x, float y, WSegmentSplit& split) const
{
    float result = -1.0f;
    if (Points.IsEmpty() || PointCount <= 0 || !View)
        return result;
    const MMatrix& view = View->Transform;
    const MPoint2 mouse{x, y};
    const float pixelsPerUnit = PixelsPerUnit(view);

    // The squared pixel distance from the mouse to the chord between two
    // view pixels.
    auto chordDistance = [&](const MPoint2& s, const MPoint2& c) {
        MPoint2 nearest;
        ClosestPointOnSegment2(nearest, s, c, mouse);
        return SquaredLength2(nearest - mouse);
    };

    // Every segment that is measured has its first point at the end of its
    // first chord, so no answer lies farther than the nearest of those
    // points: a segment whose control points all lie farther off cannot hold
    // the nearest chord, nor can one farther than the best chord found so
    // far. Only the first chord at the least distance counts, so leaving
    // such segments out changes nothing.
    float bound = -1.0f;
    MPoint3 from = Points[0].Position;
    for (int32_t i = 0; i < PointCount; ++i) {
        const WSketchPoint& p = Points[i];
        if (p.Kind == Move || i == 0) {
            from = p.Position;
            continue;
        }
        if (p.Kind != Line && p.Kind != Curve)
            continue;
        const MPoint3& handle = Points[i - 1].HandleOut;
        const bool measured = p.Kind == Line ? !IsNearZero(Length3(p.Position - from))
                                             : !IsNearZero(CubicLengthEstimate(from, handle, p.HandleIn, p.Position));
        if (measured) {
            const float d = SquaredLength2(ToViewPixels(view, from) - mouse);
            if (bound < 0.0f || d < bound)
                bound = d;
        }
        from = p.Position;
    }
    if (bound >= 0.0f)
        bound = WithRoundingMargin(bound, mouse);

    MPoint3 last = Points[0].Position;
    for (int32_t i = 0; i < PointCount; ++i) {
        const WSketchPoint& p = Points[i];
        if (p.Kind == Move || i == 0) {
            last = p.Position;
            continue;
        }
        const WSketchPoint& before = Points[i - 1];

        if (p.Kind == Line) {
            const MPoint3 q = p.Position;
            float length = Length3(q - last);
            if (!IsNearZero(length)) {
                float d = chordDistance(ToViewPixels(view, last), ToViewPixels(view, q));
                if (result < 0.0f || d < result) {
                    result = d;
                    MPoint3 xp = ScreenToSegmentPoint(last, q, mouse);
                    float u = Length3(xp - last) / length;
                    split.Index = i;
                    split.Position = xp;
                    split.PreviousHandleOut = last + (before.HandleOut - last) * u;
                    split.NextHandleIn = q + (p.HandleIn - q) * (1.0f - u);
                    split.HandleIn = xp + (last - xp) * 0.3f;
                    split.HandleOut = xp + (q - xp) * 0.3f;
                }
            }
            last = q;
            continue;
        }

        if (p.Kind != Curve)
            continue;
        const MPoint3 c0 = last, c1 = before.HandleOut, c2 = p.HandleIn, c3 = p.Position;
        last = p.Position;
        const MPoint2 pixels[4] = {ToViewPixels(view, c0), ToViewPixels(view, c1), ToViewPixels(view, c2),
                                   ToViewPixels(view, c3)};
        const float far = SquaredDistanceToHull(pixels, mouse, pixelsPerUnit, c0, c1, c2, c3);
        if (far > bound || (result >= 0.0f && far > result))
            continue;
        const float length = CubicLengthEstimate(c0, c1, c2, c3);
        if (!IsNearZero(length)) {
            const int32_t n = std::min(CubicSampleCount(length), PixelSampleCount(pixelsPerUnit, c0, c1, c2, c3));
            MPoint3 s = c0;
            MPoint2 sPixel = pixels[0];
            float walked = 0.0f;
            for (int32_t k = 1; k <= n; ++k) {
                MPoint3 c = CubicPoint(c0, c1, c2, c3, float(k) / float(n));
                const MPoint2 cPixel = ToViewPixels(view, c);
                float d = chordDistance(sPixel, cPixel);
                if (result < 0.0f || d < result) {
                    result = d;
                    MPoint3 xp = ScreenToSegmentPoint(s, c, mouse);
                    // The fine chords can add up to more than the four-chord
                    // estimate; past 1 the new handles would point backwards.
                    float f = std::clamp((Length3(xp - s) + walked) / length, 0.0f, 1.0f);
                    split.Index = i;
                    split.Position = xp;
                    split.PreviousHandleOut = c0 + (c1 - c0) * f;
                    split.HandleIn = xp + ScaledTo(s - xp, f * length * 0.3f);
                    split.HandleOut = xp + ScaledTo(c - xp, (1.0f - f) * length * 0.3f);
                    split.NextHandleIn = c3 + (c2 - c3) * (1.0f - f);
                }
                walked += Length3(c - s);
                s = c;
                sPixel = cPixel;
            }
        }
    }
    return result;
}
