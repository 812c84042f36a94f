#pragma once
// What picking and editing with the mouse share: the projection of world
// points into view pixels, the guard that keeps the cursor jump of a segment
// pick from being taken for a drag, and the split of a segment where a new
// point goes in.

#include "common/MGeometry.h"
#include "common/MMatrix.h"

#include <cmath>
#include <cstdint>
#include <functional>

// While false, mouse moves are not input. WSketch::PickSegment clears it
// while it moves the cursor itself and sets it again afterwards.
extern bool MouseMovesLive;

// Converts a position in the main window's client pixels to screen pixels in
// place; false when it cannot. The shell installs it at start-up; until then
// (and in the tests, unless one installs it) every conversion fails and the
// cursor is never moved. Returns the one installed before.
using ClientToScreenFunction = std::function<bool(int& x, int& y)>;
ClientToScreenFunction SetClientToScreen(ClientToScreenFunction convert);
bool ClientToScreen(int& x, int& y);

// The view pixel (x right, y down) of a world point under a view's Transform.
inline MPoint2 ToViewPixels(const MMatrix& transform, const MPoint3& p)
{
    MPoint3 q = transform.Transform(p);
    return {q.x, q.y};
}
inline float Length2(const MPoint2& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// The point of the segment a-b (world) that lies under the mouse (view
// pixels); a without a view.
MPoint3 ScreenToSegmentPoint(const MPoint3& a, const MPoint3& b, const MPoint2& mouse);

// Where WSketch::NearestSegment would put a new point: on the segment that
// ends at point Index, at Position with its two handles, and the shortened
// handles of the segment's two ends.
struct WSegmentSplit
{
    int32_t Index = -1;
    MPoint3 Position;
    MPoint3 HandleIn;
    MPoint3 HandleOut;
    MPoint3 PreviousHandleOut; // new HandleOut of point Index - 1
    MPoint3 NextHandleIn;      // new HandleIn of point Index
};

class WSketch;
struct WSketchPoint;

// The roll marker of a point: Position + 20 S, with S the side axis of its frame.
MPoint3 RollMarker(const WSketchPoint& p);

// Closing twins share their handles and Align: these write point i and, when
// it has one, its twin as well.
void SetHandleIn(WSketch& sketch, int32_t i, const MPoint3& h);
void SetHandleOut(WSketch& sketch, int32_t i, const MPoint3& h);
void SetAlign(WSketch& sketch, int32_t i, uint8_t align);
