#pragma once
// The one sketch: a flat list of points in which every curve starts at a Move
// point and is closed when its last point coincides with its first. The
// selection, the modified flag, the undo history and the ghost copy live here.

#include "common/MMatrix.h"
#include "common/MParallel.h"
#include "common/MVector.h"
#include "sketch/WSketchPoint.h"
#include "sketch/WUndoHistory.h"

#include <cstdint>
#include <functional>

struct WSegmentSplit;
class WDrawTarget;
class WView;

class WSketch
{
public:
    // Publishes the sketch through Sketch, unless one is already published:
    // then it says so and the first one stays in use.
    WSketch();
    ~WSketch();
    WSketch(const WSketch&) = delete;
    WSketch& operator=(const WSketch&) = delete;

    // Takes the history (owned by the caller) and records the empty sketch as
    // its first snapshot, leaving the sketch unselected and not modified.
    void StartUndoHistory(WUndoHistory* history);

    // The nearest Move point at or before i, -1 if none.
    int32_t CurveStart(int32_t i) const;
    // The last point of the curve that holds i; -1 when i is outside the list.
    int32_t CurveEnd(int32_t i) const;
    // The other end of a closed curve, or -1.
    int32_t ClosingTwin(int32_t i) const;
    // i is the last point of the list or is followed by a Move point.
    bool IsLastOfCurve(int32_t i) const { return i == PointCount - 1 || Points[i + 1].Kind == Move; }

    // Replaces one point, keeping closed curves consistent; may change the
    // Kind of point before storing it. Records the edit; with amendLast it
    // joins the step recorded last (WUndoHistory::Amend).
    void SetPoint(int32_t index, WSketchPoint& point, bool amendLast = false);
    BoundingBox GetBounds() const;
    // GetBounds' part for the whole curves [from, to) of the point array
    // (whatever PointCount says), measured from point from's box, given the
    // box of their positions. Such parts, merged in order by GetBounds' rule,
    // give the box of the sketch they make up; no coordinate may be a NaN.
    BoundingBox BoundsOfCurves(int32_t from, int32_t to, const BoundingBox& positions) const;
    // One Line point behind the last (EPS import); no undo record.
    void AppendLinePoint(const MPoint3& position, const MPoint3& roll);
    // n points behind the last; records the edit. False (and nothing changed)
    // when the array could not grow.
    bool AppendPoints(const WSketchPoint* points, int32_t n);
    // Appends the curve that begins at the Move point start to the curve that
    // ends at end, merging start into end. No undo record.
    void JoinCurves(int32_t end, int32_t start);
    // Ends every operation that may have changed the points; with amendLast
    // the change joins the step recorded last instead of making its own.
    void RecordEdit(bool amendLast = false);

    // Validates and simplifies the sketch; false, with the sketch emptied,
    // when fewer than 2 points remain. No undo record. prepare, when given,
    // is run on each curve's points (first point, count) just before the
    // clean-up looks at them, which is as if it had run on every point
    // first: for the caller's own work on points, each on its own fields.
    bool Cleanup(const std::function<void(WSketchPoint*, int32_t)>& prepare = nullptr);
    void Scale(float factor);
    void CentreAndNormalize(bool centre, bool normalize);
    // The transform CentreAndNormalize applies to every position and
    // handle; false when it would do nothing at all.
    // bounds, when given, is GetBounds () as it stands.
    bool CentringTransform(bool centre, bool normalize, MMatrix& m, const BoundingBox* bounds = nullptr) const;
    bool MakeCircle();
    bool MakeArc();
    // Draws the sketch on the main canvas through the view; nothing without
    // a canvas or a view.
    void Draw();
    // The same on any target (the main canvas, or a recorder in the tests).
    void Draw(WDrawTarget& target, const WView& view) const;
    // Only what is drawn over the markers: the handles or the roll marker
    // of the selected point.
    void DrawSelection(WDrawTarget& target, const WView& view) const;

    // Key G: drops the ghost, or takes a copy of the points as the ghost.
    void ToggleGhost();

    // Picking with the mouse: x and y in view pixels, measured through the
    // view's Transform; nothing is found without a view (WSketchPick.cpp).
    // A point, or a handle or the roll marker of the selected point, within
    // PointSize pixels; Shift (preferLater) takes the last of equally near ones.
    bool HitTest(float x, float y, bool preferLater);
    // Grabs a handle of the segment under the mouse (a straight one becomes
    // a Bezier segment and is recorded). True when the cursor is to jump onto
    // the grabbed Bezier handle: jumpX, jumpY get that position in view
    // pixels, whether or not the platform could move the cursor there.
    bool PickSegment(float x, float y, float* jumpX = nullptr, float* jumpY = nullptr);
    // The squared pixel distance to the nearest segment (-1 for none) and
    // where a new point on it would go.
    float NearestSegment(float x, float y, WSegmentSplit& split) const;

    // Editing the structure (WSketchEdit.cpp). Each records the edit but
    // DragSelection, which the main window records on the button's release.
    void InsertPointAt(float x, float y);
    void DeleteSelection();
    void DeleteCurveEnd(int32_t i);
    void BreakAtSelection();
    // Moves the grabbed part of point selected (the selection) by delta in
    // world units; an end dropped onto an end closes or joins curves.
    void DragSelection(int32_t selected, const MPoint3& delta);

    // Room for at least needed points: when short, the array grows by the
    // shortfall, by half its capacity or by 1000 points, whichever is most
    // (up to the largest count). The points are kept when that fails.
    bool EnsureCapacity(int32_t needed);
    // Room for n more points (appending paths that add a known number of
    // points): when short, the array grows by the shortfall or by half its
    // capacity, whichever is more. The points are kept when that fails.
    bool GrowBy(int32_t n);

    int32_t PointCount = 0;
    MVector<WSketchPoint> Points;
    int32_t Selected = -1;
    int32_t SelectedPart = PickPoint;
    uint8_t Modified = 0;
    WUndoHistory* Undo = nullptr;
    int32_t GhostCount = 0;
    MVector<WSketchPoint> Ghost;

private:
    void RemovePoints(int32_t first, int32_t n);
    void BoundsOfSegments(int32_t from, int32_t to, BoundingBox& box, BoundingBox& known) const;
};

// The published sketch; null while none exists.
extern WSketch* Sketch;

// The length of a run of n sketch points that starts with a Move point.
float PathLength(const WSketchPoint* points, int32_t n);

// Copies n points (which must not overlap), a large sketch on a few threads.
void CopyPoints(const WSketchPoint* from, int32_t n, WSketchPoint* to);
// Runs work(from, to) over ranges of whole curves of the n points, as
// ForEachRange does over points: each range's ends move on to the next Move
// point (the first range starts at 0).
template <typename Work>
void ForEachCurveRange(const WSketchPoint* p, int32_t n, int64_t minRange, Work&& work)
{
    ForEachRange(n, minRange, [p, n, &work](int64_t from, int64_t to) {
        auto curveStart = [p, n](int64_t i) {
            while (i > 0 && i < n && p[i].Kind != Move)
                ++i;
            return i;
        };
        const int64_t a = curveStart(from), b = curveStart(to);
        if (a < b)
            work(a, b);
    });
}

// Grows a point array to exactly capacity slots, keeping its content; on
// failure the array is left as it was (MVector has written its line).
bool GrowPointArray(MVector<WSketchPoint>& points, int32_t capacity);
