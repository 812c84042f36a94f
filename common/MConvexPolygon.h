#pragma once
// A small convex polygon clipped step by step by half-planes (the outline
// bevels). It never holds more than 15 points; the 16th slot takes a closing
// copy of the first point while clipping.

#include "common/MGeometry.h"

#include <cstdint>

struct MConvexPolygon
{
    static constexpr int MaxPoints = 15;
    int32_t count = 0;
    MPoint2 points[MaxPoints + 1];
};

// (x, y) is inside when nx x + ny y - d >= 0 or that value is near zero.
// nz is carried for the callers; clipping ignores it.
struct MHalfPlane
{
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
    float d = 0.0f;
};

// Keeps the part of poly inside h; true when at least 3 points remain,
// otherwise the count is set to 0. Points beyond the 15th are dropped.
bool ClipPolygon(MConvexPolygon& poly, const MHalfPlane& h);
