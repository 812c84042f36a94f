#pragma once
// The sketch drawing in the pieces that the frame keeps and draws on several
// threads: ranges of the ghost's and the sketch's segments, point markers.
// Drawn one after another in the order WSketch::Draw takes them (the
// ghost's curves, the sketch's curves, the markers, then the selection),
// they make the same picture.

#include "common/MColour.h"
#include "common/MMatrix.h"
#include "sketch/WSketchPoint.h"

#include <cstdint>

class WDrawTarget;
class WSettings;
class WView;

struct WSketchStyle
{
    MMatrix transform;
    float pen = 0.0f;
    int pointSize = 0;
    int mode = 0;
    int32_t selected = -1;
    MColour sketch, bezier, roll, ghost;
};

WSketchStyle SketchStyle(const WSettings& settings, const WView& view, int mode, int32_t selected);

// Segment k of a list is the part of its curve that ends at point k (a
// Line or Curve point). The layers draw ranges of segments; where a range
// begins or ends inside a line, its neighbours' chords near the meeting are
// handed to the target with it, so that the pieces join as one stroke.
//
// reach: how far beyond a meeting the line is needed, in view pixels
// (SegmentReach of the target's or canvas's JoinReach for the line's width;
// 0 where lines are not joined).
float SegmentReach(float joinReach, const WSketchStyle& style, bool ghost);

// What a cut before segment b would be: Free where no line goes on across
// it (a curve start, a change of colour), Joined where the pieces either
// side can be joined, Unjoined where the line stays within reach for too
// many points (drawn as two lines that meet). readFirst..readEnd-1 are the
// points the answer depends on.
enum class WCutPlace { Free, Joined, Unjoined };
WCutPlace CutPlace(const WSketchStyle& style, bool ghost, const WSketchPoint* points, int32_t count, int32_t b,
                   float reach, int32_t& readFirst, int32_t& readEnd);

// Segments from..to-1 with their neighbours': the segments first..end-1
// drawn, ownFirst..ownEnd-1 of them as the piece's own (from..to-1, and
// beyond a meeting that is not joined what the other meeting needs), and
// the points readFirst..readEnd-1 the drawing depends on.
struct WSegmentContext
{
    int32_t first = 0, end = 0;
    int32_t ownFirst = 0, ownEnd = 0;
    int32_t readFirst = 0, readEnd = 0;
};
WSegmentContext SegmentContext(const WSketchStyle& style, bool ghost, const WSketchPoint* points, int32_t count,
                               int32_t from, int32_t to, float reach);

// Segments from..to-1 of the ghost (of count points) and of the sketch.
void DrawGhostSegments(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t count,
                       int32_t from, int32_t to);
void DrawSketchSegments(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t count,
                        int32_t from, int32_t to);
// The marker of point index (edit modes only).
void DrawPointMarker(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint& point, int32_t index);
