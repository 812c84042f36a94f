#pragma once
// The freehand stroke being drawn. Mouse positions of one stroke become 3D
// points in the plane of the screen; the stroke closes when it comes back to
// its start; when the button is released the points are thinned and fitted:
// smooth Bezier points, or with Ctrl held a straight polyline that may snap to
// the grid. The built-in tracer fills it with outline points directly.

#include "common/MVector.h"
#include "sketch/WSketchPoint.h"

#include <cstdint>

class WRecording
{
public:
    // Publishes the recorder through Recording, unless one is already
    // published: then it says so and the first one stays in use.
    WRecording();
    ~WRecording();
    WRecording(const WRecording&) = delete;
    WRecording& operator=(const WRecording&) = delete;

    // Left button down: an empty stroke, then the first point.
    void Start(float x, float y);
    // Adds or merges the mouse position (view pixels). Nothing without a view.
    void AddPoint(float x, float y);
    // Turns the recorded points into sketch points in place; reads Ctrl itself.
    void Finish();
    // Left button up: fits the stroke, appends it to the sketch (which records
    // the edit) and empties the recorder.
    void End();

    int32_t PointCount = 0;
    MVector<WSketchPoint> Points;
    uint8_t Closed = 0;

private:
    void FitPolyline();
    void FitSmooth();

    // The stroke has been farther than PointSize from its start, so coming
    // back within PointSize closes it.
    bool closingArmed_ = false;
    bool constructed_ = false;
};

// The published recorder; null while none exists.
extern WRecording* Recording;
