#pragma once
// One arrow of the Arrows tool: a cubic shaft P0..P3 and a straight head
// from P3 to the tip P4. Points are in the shape picture's pixels (x to the
// right, y down, as in the picture) with z across the picture plane in the
// same unit.

#include "common/MGeometry.h"
#include "common/MVector.h"

struct WArrow
{
    static constexpr int PointCount = 5;

    // Five points, all zero.
    WArrow() { points.SetSize(PointCount); }

    // The point at t in 0..1 (clamped): the shaft takes the first 90 % of the
    // range, the head the last 10 %.
    MPoint3 PointAt(float t) const;

    // P0 start on the outline, P1 and P2 the handles, P3 the end of the
    // shaft, P4 the tip of the head.
    MVector<MPoint3> points;
};
