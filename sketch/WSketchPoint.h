#pragma once
// One point of the sketch: its position, two absolute Bezier handles, the roll
// vector across the path and the kind of segment that ends here.

#include "common/MGeometry.h"
#include "common/MMatrix.h"

#include <algorithm>
#include <cstdint>

// The kind of a point (one byte in the record).
enum PointKind : uint8_t {
    Move = 0,  // starts a curve; ends no segment
    Line = 1,  // straight segment from the previous Position
    Curve = 2, // cubic Bezier: previous Position, previous HandleOut, this HandleIn, this Position
};

// Which part of the selected point the user grabbed.
enum PickPart : int32_t { PickPoint = 0, PickHandleIn = 1, PickHandleOut = 2, PickRoll = 3 };

struct WSketchPoint
{
    MPoint3 Position;
    MPoint3 HandleIn;
    MPoint3 HandleOut;
    // The unit vector across the path; all three components near zero means not set.
    MPoint3 Roll;
    // 1: the handles lie on one line through the point; 0: a corner.
    uint8_t Align = 1;
    uint8_t Kind = Move;

    // The point's frame: rows (side, up, forward, Position). useOutHandle takes
    // the tangent from the out-handle alone; level removes the pitch.
    MMatrix GetFrame(bool useOutHandle, bool level) const;
    // The frame's first three rows, side, up and forward, for callers that
    // need the axes without the matrix.
    void GetFrameAxes(bool useOutHandle, bool level, MPoint3& side, MPoint3& up, MPoint3& forward) const;
    // which 1 re-aims the in-handle, 2 the out-handle, anything else makes both
    // symmetric; Align becomes 1.
    void AlignHandles(int which);
    // Copies every field but Kind (what closing twins share). Kind is never
    // written, not even for a moment: the clean-up copies twins on several
    // threads while others read the kinds to find where curves start.
    void CopyAllButKind(const WSketchPoint& from)
    {
        Position = from.Position;
        HandleIn = from.HandleIn;
        HandleOut = from.HandleOut;
        Roll = from.Roll;
        Align = from.Align;
    }
};

// Field by field with float ==, so 0 equals -0 and a NaN never equals.
bool SamePoint(const WSketchPoint& a, const WSketchPoint& b);

// The six floats of WSketch::GetBounds. A value replaces the one held only
// when strictly beyond it (std::min and std::max with the held value first),
// so a -0 or a NaN met later leaves the box as it was.
struct BoundingBox
{
    float MinX = 0.0f, MaxX = 0.0f, MinY = 0.0f, MaxY = 0.0f, MinZ = 0.0f, MaxZ = 0.0f;

    void Extend(const MPoint3& p)
    {
        MinX = std::min(MinX, p.x);
        MaxX = std::max(MaxX, p.x);
        MinY = std::min(MinY, p.y);
        MaxY = std::max(MaxY, p.y);
        MinZ = std::min(MinZ, p.z);
        MaxZ = std::max(MaxZ, p.z);
    }
    void Extend(const BoundingBox& b)
    {
        MinX = std::min(MinX, b.MinX);
        MaxX = std::max(MaxX, b.MaxX);
        MinY = std::min(MinY, b.MinY);
        MaxY = std::max(MaxY, b.MaxY);
        MinZ = std::min(MinZ, b.MinZ);
        MaxZ = std::max(MaxZ, b.MaxZ);
    }
};

// The point at t of the cubic p0..p3, with the arithmetic of BezierPoint at
// degree 3 (so results match it bit for bit) but without a point array.
MPoint3 CubicPoint(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3, float t);
// A segment's length from four chords at t = 0.25, 0.5, 0.75 and 1.
float CubicLengthEstimate(const MPoint3& p0, const MPoint3& p1, const MPoint3& p2, const MPoint3& p3);
// Wherever a segment is sampled: ceil(length * 0.25) * 8, clamped to 2..1000.
int32_t CubicSampleCount(float length);
// How many chords over equal steps of t keep a cubic within `tolerance` of
// itself, from the larger of its second differences (|c0 - 2 c1 + c2|,
// |c1 - 2 c2 + c3|) in the same units: over a step h the curve strays at
// most 3/4 |second difference| h^2 from its chord. Not rounded; NaN or
// infinite for such a difference.
float FlatChordCount(float secondDifference, float tolerance);
