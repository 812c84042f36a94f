#pragma once
// The sketch drawing in the pieces that the frame keeps and draws on several
// threads: one curve of the ghost, one curve of the sketch, one point
// marker. Drawn one after another in the order WSketch::Draw takes them
// (the ghost's curves, the sketch's curves, the markers, then the
// selection), they make the same picture.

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

// Where the next curve begins after the one that begins at first, out of
// count points: a ghost curve runs up to the next point that is not a Line
// or Curve point, a sketch curve up to the next Move point.
int32_t NextGhostCurve(const WSketchPoint* points, int32_t count, int32_t first);
int32_t NextSketchCurve(const WSketchPoint* points, int32_t count, int32_t first);

// The curve of points first..end-1 (first begins it).
void DrawGhostCurve(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t first,
                    int32_t end);
void DrawSketchCurve(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t first,
                     int32_t end);
// The marker of point index (edit modes only).
void DrawPointMarker(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint& point, int32_t index);
