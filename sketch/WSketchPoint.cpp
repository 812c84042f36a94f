/*
 * Derives a sketch point's orientation frame from its handles and roll, straightens its handles,
 * and evaluates and measures the cubic segments between points. GetFrame packs the axes from
 * GetFrameAxes into a matrix. For sampling, CubicLengthEstimate runs CubicPoint at four
 * parameters, and its result can feed CubicSampleCount, while FlatChordCount works from curvature
 * instead.
 */
#include "sketch/WSketchPoint.h"

#include <cmath>

void WSketchPoint::GetFrameAxes(bool useOutHandle, bool level, MPoint3& s, MPoint3& u, MPoint3& t) const
{
    if (useOutHandle) {
        t = HandleOut - Position;
    } else {
        MPoint3 a = HandleOut - Position;
        MPoint3 b = Position - HandleIn;
        Normalise3(a);
        Normalise3(b);
        // Adding unit vectors makes the tangent bisect the two handle directions, however
        // different the handle lengths are.
        t = a + b;
    }
    MPoint3 r = Roll;
    if (IsNearZero(r.x) && IsNearZero(r.y) && IsNearZero(r.z)) {
        // With no roll set, a reference perpendicular to t is chosen: t = (3, 4, 5) gives (-4, 3,
        // 0), whose dot product with t is 0.
        if (t.z == 0.0f)
            r = {0.0f, 0.0f, 1.0f};
        else if (t.y == 0.0f)
            r = {0.0f, 1.0f, 0.0f};
        else if (t.x == 0.0f)
            r = {1.0f, 0.0f, 0.0f};
        else
            r = {-t.y, t.x, 0.0f};
    }
    if (level) {
        r.y = 0.0f;
        t.y = 0.0f;
    }
    Normalise3(r);
    Normalise3(t);
    u = Cross3(t, r);
    Normalise3(u);
    Normalise3(t);
    // Roll need not be perpendicular to t; this cross product keeps only its part across t.
    s = Cross3(u, t);
}

MMatrix WSketchPoint::GetFrame(bool useOutHandle, bool level) const
{
    MPoint3 s, u, t;
    GetFrameAxes(useOutHandle, level, s, u, t);
    MMatrix f;
    const MPoint3 rows[4] = {s, u, t, Position};
    for (int i = 0; i < 4; ++i) {
        f.m[4 * i + 0] = rows[i].x;
        f.m[4 * i + 1] = rows[i].y;
        f.m[4 * i + 2] = rows[i].z;
        f.m[4 * i + 3] = i == 3 ? 1.0f : 0.0f;
    }
    f.UpdateIdentityFlag();
    return f;
}

void WSketchPoint::AlignHandles(int which)
{
    // The chosen handle keeps its length and turns opposite the other one; any other value gives
    // both handles the averaged offset, so collinear lengths 2 and 4 both become 3.
    if (which == 1 || which == 2) {
        MPoint3& h = which == 1 ? HandleIn : HandleOut;
        const MPoint3& o = which == 1 ? HandleOut : HandleIn;
        float length = Length3(h - Position);
        MPoint3 d = Position - o;
        float dl = Length3(d);
        if (dl > 0.0f)
            h = {Position.x + d.x * length / dl, Position.y + d.y * length / dl,
                 Position.z + d.z * length / dl};
    } else {
        MPoint3 m = ((Position - HandleIn) + (HandleOut - Position)) * 0.5f;
        HandleIn = Position - m;
        HandleOut = Position + m;
    }
    Align = 1;
}

bool SamePoint(const WSketchPoint& a, const WSketchPoint& b)
{
    return a.Position == b.Position && a.HandleIn == b.HandleIn && a.HandleOut == b.HandleOut &&
           a.Roll == b.Roll && a.Align == b.Align && a.Kind == b.Kind;
}

namespace {
MPoint3 Lerp(const MPoint3& a, const MPoint3& b, float t)
{
    return a * (1.0f - t) + b * t;
}
} // namespace

MPoint3 CubicPoint(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3, float t)
{
    if (t <= 0.0f)
        return p0;
    if (t >= 1.0f)
        return p3;
    // de Casteljau, in the order the recursive evaluation combines its terms.
    MPoint3 a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
    return Lerp(Lerp(a, b, t), Lerp(b, c, t), t);
}

float CubicLengthEstimate(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3)
{
    float length = 0.0f;
    MPoint3 last = p0;
    for (float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        MPoint3 next = CubicPoint(p0, p1, p2, p3, t);
        length += Length3(next - last);
        last = next;
    }
    return length;
}

int32_t CubicSampleCount(float length)
{
    // Clamp in float first: a huge or non-finite length must not overflow the int.
    float n = std::ceil(length * 0.25f) * 8.0f;
    // The negated test also catches NaN. Length 10 gives ceil(2.5) * 8 = 24.
    if (!(n >= 2.0f))
        return 2;
    if (n > 1000.0f)
        return 1000;
    return int32_t(n);
}

float FlatChordCount(float secondDifference, float tolerance)
{
    // Solves 3/4 * d / n^2 = tolerance for n, unrounded: d = 3 at 1/64 gives 12.
    return std::sqrt(secondDifference * (0.75f / tolerance));
}
