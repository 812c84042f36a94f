#include "common/MGeometry.h"

#include <cmath>
#include <cstdint>

namespace {

float Flush(float x)
{
    return IsNearZero(x) ? 0.0f : x;
}

float Dot2(const MPoint2& a, const MPoint2& b)
{
    return a.x * b.x + a.y * b.y;
}

bool AllNearZero3(const MPoint3& p)
{
    return IsNearZero(p.x) && IsNearZero(p.y) && IsNearZero(p.z);
}

float SnapCoordinate(float c, int32_t step)
{
    const float q = c / float(step);
    // Beyond the 32-bit range the integer product cannot be formed; such a
    // coordinate never comes from the sketch, so it is left as it is.
    if (!(std::fabs(q) < 2147483648.0f))
        return c;
    const int64_t k = std::llround(q);
    return float(k * int64_t(step));
}

MPoint3 BezierRecursive(const MVector<MPoint3>& points, int first, int degree, float t)
{
    if (degree == 1)
        return points[first] * (1.0f - t) + points[first + 1] * t;
    return BezierRecursive(points, first, degree - 1, t) * (1.0f - t) +
           BezierRecursive(points, first + 1, degree - 1, t) * t;
}

} // namespace

void Normalise2(MPoint2& p)
{
    const float s = p.x * p.x + p.y * p.y;
    if (s == 0.0f || s == 1.0f)
        return;
    const float len = std::sqrt(s);
    if (len == 0.0f)
        return;
    const float inv = 1.0f / len;
    p.x *= inv;
    p.y *= inv;
}


void SnapToGrid3(MPoint3& p, int32_t step)
{
    if (step < 1)
        return;
    p.x = SnapCoordinate(p.x, step);
    p.y = SnapCoordinate(p.y, step);
    p.z = SnapCoordinate(p.z, step);
}

float Dot3(const MPoint3& a, const MPoint3& b)
{
    return Flush((a.y * b.y + a.x * b.x) + a.z * b.z);
}

bool IntersectLines2(const MPoint2& p1, const MPoint2& p2, const MPoint2& p3, const MPoint2& p4,
                     MPoint2& out)
{
    const float d = (p3.y - p4.y) * (p1.x - p2.x) - (p1.y - p2.y) * (p3.x - p4.x);
    if (IsNearZero(d))
        return false;
    const float c12 = p1.x * p2.y - p1.y * p2.x;
    const float c34 = p3.x * p4.y - p4.x * p3.y;
    out.x = ((p3.x - p4.x) * c12 - (p1.x - p2.x) * c34) / d;
    out.y = ((p3.y - p4.y) * c12 - (p1.y - p2.y) * c34) / d;
    return true;
}

float DistanceToLineSquared2(const MPoint2& a, const MPoint2& b, const MPoint2& p)
{
    const float ax = p.x - a.x, ay = p.y - a.y;
    const float toA = ay * ay + ax * ax;
    if (Coincide2(a, b))
        return toA;
    // The foot of the perpendicular: where ab meets the line through p
    // turned a quarter from ab.
    const MPoint2 q{p.x + a.y - b.y, p.y + b.x - a.x};
    MPoint2 f;
    if (!IntersectLines2(a, b, p, q, f))
        return toA;
    const float dx = p.x - f.x, dy = p.y - f.y;
    return dy * dy + dx * dx;
}

float DistanceToLine3(const MPoint3& a, const MPoint3& b, const MPoint3& c)
{
    const MPoint3 u = b - a;
    const MPoint3 w = c - a;
    if (AllNearZero3(u) || AllNearZero3(w))
        return 0.0f;
    const MPoint3 n = Cross3(u, w);
    if (AllNearZero3(n))
        return 0.0f; // c lies on the line
    MPoint3 v = Cross3(n, u); // in the plane of the line and c, towards c
    if (AllNearZero3(v))
        return 0.0f;
    Normalise3(v);
    const float r = Dot3(v, a);
    const float s = Dot3(v, c);
    return Flush(s - r);
}

void ClosestPointOnSegment2(MPoint2& out, const MPoint2& a, const MPoint2& b, const MPoint2& p)
{
    if (Coincide2(p, a)) {
        out = a;
        return;
    }
    if (Coincide2(p, b)) {
        out = b;
        return;
    }
    if (Coincide2(a, b)) {
        out = a;
        return;
    }
    const MPoint2 ab = b - a;
    const float e = Flush(Dot2(p - a, ab));
    if (e <= 0.0f) {
        out = a;
        return;
    }
    const float f = Flush(Dot2(ab, ab));
    if (e >= f) {
        out = b;
        return;
    }
    out = a + ab * (e / f);
}

float SegmentDistance3(const MPoint3& p0, const MPoint3& p1, const MPoint3& q0, const MPoint3& q1)
{
    const MPoint3 u = p1 - p0;
    const MPoint3 v = q1 - q0;
    const MPoint3 w = p0 - q0;
    const float a = Dot3(u, u);
    const float b = Dot3(u, v);
    const float c = Dot3(v, v);
    const float d = Dot3(u, w);
    const float e = Dot3(v, w);

    if (c == 0.0f) {
        // The second segment is a point: the distance from q0 to p0p1. The
        // general method below would fix s at 0 here and measure to p0 only.
        float s = 0.0f;
        if (a != 0.0f) {
            s = -d / a;
            s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
        }
        return Length3(w + u * s);
    }

    const float den = a * c - b * b;
    float sN, sD, tN, tD;
    if (!IsNearZero(den)) {
        sN = b * e - c * d;
        tN = a * e - b * d;
        sD = tD = den;
        if (sN < 0.0f) {
            sN = 0.0f;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    } else {
        // Parallel: fix s at the start of p0p1 and find t.
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    }

    if (tN < 0.0f) {
        tN = 0.0f;
        if (-d < 0.0f) {
            sN = 0.0f;
        } else if (-d > a) {
            sN = sD;
        } else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        if (-d + b < 0.0f) {
            sN = 0.0f;
        } else if (-d + b > a) {
            sN = sD;
        } else {
            sN = -d + b;
            sD = a;
        }
    }

    const float s = IsNearZero(sN) ? 0.0f : sN / sD;
    const float t = IsNearZero(tN) ? 0.0f : tN / tD;
    return Length3(w + u * s - v * t);
}

MPoint3 BezierPoint(const MVector<MPoint3>& points, int first, int degree, float t)
{
    if (points.IsEmpty())
        return {};
    if (t <= 0.0f)
        return points[first];
    if (t >= 1.0f)
        return points[first + degree];
    // The triangle of de Casteljau, one row at a time: the same products and
    // sums as the recursive form, without its 2^degree cost.
    constexpr int inPlaceDegree = 15;
    if (degree > inPlaceDegree)
        return BezierRecursive(points, first, degree, t);
    MPoint3 row[inPlaceDegree + 1];
    for (int i = 0; i <= degree; ++i)
        row[i] = points[first + i];
    for (int level = degree; level > 0; --level)
        for (int i = 0; i < level; ++i)
            row[i] = row[i] * (1.0f - t) + row[i + 1] * t;
    return row[0];
}
