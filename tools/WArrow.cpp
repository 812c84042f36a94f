#include "tools/WArrow.h"

namespace {

// (1 - s) a + s b, except that a coordinate in which a and b are equal is
// taken from a unchanged (no rounding creeps into a flat coordinate).
float Mix(float a, float b, float s)
{
    return a == b ? a : (1.0f - s) * a + s * b;
}

} // namespace

MPoint3 WArrow::PointAt(float t) const
{
    if (points.Count() < PointCount)
        return {};
    if (t < 0.0f)
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    if (t <= 0.9f)
        return BezierPoint(points, 0, 3, t / 0.9f);
    // 0.100000024 is 1 - 0.9 in single precision.
    const float s = (t - 0.9f) / 0.100000024f;
    const MPoint3& a = points[3];
    const MPoint3& b = points[4];
    return {Mix(a.x, b.x, s), Mix(a.y, b.y, s), Mix(a.z, b.z, s)};
}
