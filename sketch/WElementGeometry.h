#pragma once
// The construction of each track element in its own local frame: x sideways
// (the direction of the roll vector), y up, z forward; the element starts at
// the origin heading +z, upright. WElement::AddElement moves the result into
// the frame of the sketch's last point.

#include "common/MGeometry.h"
#include "common/MVector.h"
#include "sketch/WSketchPoint.h"

#include <cstdint>

struct WElementList
{
    // Exactly the element's points, in order; Position, HandleIn, HandleOut
    // and Roll are local, Align and Kind are set by the placement.
    MVector<WSketchPoint> Points;
    // The offset that becomes the new out-handle of the sketch's last point,
    // so that the element's first segment leaves it in the right direction.
    MPoint3 LeadIn;
};

// The most points one element may have. Only the Turn and the Road bend
// vary: one point per quarter turn, so 10000 points are 2500 full turns
// (900000 degrees), far beyond any ride, while a file line asking for
// 90 million degrees would otherwise add a million points at a time.
// Beyond it the parameters are refused like any others.
inline constexpr int32_t MaxElementPoints = 10000;

// Builds the element list of one element type from its four parameters (in
// the order of its labels). False, with the list left empty, for an unknown
// type, for parameters the element refuses, when the geometry would not be
// finite, and when the list cannot get memory (the array has then written
// its debugger line).
bool BuildElementList(int32_t type, float p0, float p1, float p2, float p3, WElementList& list);

// The track element types, by ElementTypeID.
enum WElementTypeID : int32_t {
    ElementStraightLine = 0,
    ElementLiftHill = 1,
    ElementPreDrop = 2,
    ElementDive = 3,
    ElementHill = 4,
    ElementTurn = 5,
    ElementImmelmannTurn = 6,
    ElementCircularLoop = 7,
    ElementClothoidLoop = 8,
    ElementDiveLoop = 9,
    ElementTopHat = 10,
    ElementCorkscrew = 11,
    ElementCobraRoll = 12,
    ElementBatwing = 13,
    ElementHammerheadTurn = 14,
    ElementRoadStraight = 15,
    ElementRoadBend = 16,
};

// The road elements are placed in a level frame: they ignore the pitch and
// bank of the point they continue.
constexpr bool IsRoadElement(int32_t type)
{
    return type == ElementRoadStraight || type == ElementRoadBend;
}
