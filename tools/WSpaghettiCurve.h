#pragma once
// One hop of a Spaghetti string: a cubic Bezier curve from one outline point
// to another, in pixels of the fitted picture (x right, y down, z toward the
// viewer in the same pixels).

#include "common/MGeometry.h"
#include "common/MVector.h"

class WSpaghettiCurve
{
public:
    // A zero record with four zero control points.
    WSpaghettiCurve();
    WSpaghettiCurve(const WSpaghettiCurve& other) : WSpaghettiCurve() { *this = other; }
    // The flag, then the points (resized to the source's count when either
    // side has any), then the tangent.
    WSpaghettiCurve& operator=(const WSpaghettiCurve& other);
    // Moving hands the points over: growing the curve array moves its
    // curves without allocating, so it cannot lose the points of one.
    WSpaghettiCurve(WSpaghettiCurve&& other) noexcept = default;
    WSpaghettiCurve& operator=(WSpaghettiCurve&& other) noexcept = default;
    ~WSpaghettiCurve() = default;

    // True for the first curve of each string.
    bool startsString = false;
    // P0 .. P3.
    MVector<MPoint3> points;
    // Unit direction along the outline at the curve's end; z is always 0.
    MPoint3 endTangent{0.0f, 0.0f, 0.0f};
};
