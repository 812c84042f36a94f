#pragma once
// The float points of the model and the view, the one tolerance test of the
// system, and the small geometric operations the sketch, the view, the
// outlines, the track structure and the generator tools share. Everything is
// single precision: point counts and file texts depend on it.

#include "common/MVector.h"

#include <bit>
#include <cmath>
#include <cstdint>

struct MPoint2
{
    float x = 0.0f;
    float y = 0.0f;
};

// In the model y points up.
struct MPoint3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// |x| < 2^-14, read from the exponent bits: zero and subnormals are near zero,
// infinities and NaN never are. Every test for equal, zero or parallel values
// goes through it; two coordinates are equal when their difference is near zero.
constexpr bool IsNearZero(float x)
{
    return (std::bit_cast<uint32_t>(x) & 0x7F800000u) <= 0x38000000u;
}

// Each of the coordinate differences is near zero.
inline bool Coincide2(const MPoint2& a, const MPoint2& b)
{
    return IsNearZero(a.x - b.x) && IsNearZero(a.y - b.y);
}
inline bool Coincide3(const MPoint3& a, const MPoint3& b)
{
    return IsNearZero(a.x - b.x) && IsNearZero(a.y - b.y) && IsNearZero(a.z - b.z);
}

// Plain componentwise vector arithmetic, in float.
inline MPoint2 operator+(const MPoint2& a, const MPoint2& b) { return {a.x + b.x, a.y + b.y}; }
inline MPoint2 operator-(const MPoint2& a, const MPoint2& b) { return {a.x - b.x, a.y - b.y}; }
inline MPoint2 operator*(const MPoint2& a, float s) { return {a.x * s, a.y * s}; }
inline MPoint3 operator+(const MPoint3& a, const MPoint3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline MPoint3 operator-(const MPoint3& a, const MPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline MPoint3 operator*(const MPoint3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline bool operator==(const MPoint2& a, const MPoint2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const MPoint3& a, const MPoint3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline MPoint3 Cross3(const MPoint3& a, const MPoint3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length3(const MPoint3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// Scales the vector to length 1 in place; the zero vector and unit vectors
// are left exactly as they are.
void Normalise2(MPoint2& p);
// Inline: the sketch's frames normalise six vectors a point.
inline void Normalise3(MPoint3& p)
{
    const float s = p.x * p.x + p.y * p.y + p.z * p.z;
    if (s == 0.0f || s == 1.0f)
        return;
    const float len = std::sqrt(s);
    if (len == 0.0f || len == 1.0f)
        return;
    const float inv = 1.0f / len;
    p.x *= inv;
    p.y *= inv;
    p.z *= inv;
}
// Each coordinate to the nearest multiple of step (halves away from zero);
// nothing for a step below 1.
void SnapToGrid3(MPoint3& p, int32_t step);
// The dot product, near-zero results flushed to 0.
float Dot3(const MPoint3& a, const MPoint3& b);
// The intersection of the lines p1p2 and p3p4; false (out untouched) when
// they are parallel.
bool IntersectLines2(const MPoint2& p1, const MPoint2& p2, const MPoint2& p3, const MPoint2& p4,
                     MPoint2& out);
// Squared distance from p to the line through a and b (to a when a and b coincide).
float DistanceToLineSquared2(const MPoint2& a, const MPoint2& b, const MPoint2& p);
// Distance from c to the line through a and b; never negative.
float DistanceToLine3(const MPoint3& a, const MPoint3& b, const MPoint3& c);
// The point of the segment ab nearest to p.
void ClosestPointOnSegment2(MPoint2& out, const MPoint2& a, const MPoint2& b, const MPoint2& p);
// Shortest distance between the segments p0p1 and q0q1; either may be a point.
float SegmentDistance3(const MPoint3& p0, const MPoint3& p1, const MPoint3& q0, const MPoint3& q1);
// The point at t of the Bezier curve on points[first..first + degree]
// (degree >= 1, all inside the vector); the origin for an empty vector.
MPoint3 BezierPoint(const MVector<MPoint3>& points, int first, int degree, float t);
