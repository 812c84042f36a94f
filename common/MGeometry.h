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
