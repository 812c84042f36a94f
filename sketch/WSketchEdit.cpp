// Editing the structure of the sketch from the mouse and the keyboard:
// inserting a point on a segment, deleting, breaking a curve, and dragging
// the selected part with closing and joining of curves.

#include "common/Platform.h"
#include "sketch/WNotify.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"

#include <algorithm>

void WSketch::InsertPointAt(float x, float y)
{
    if (PointCount < 2 || Points.IsEmpty() || !Settings)
        return;
    WSegmentSplit split;
    float d = NearestSegment(x, y, split);
    if (d < 0.0f || d > 4.0f * float(Settings->PenSize))
        return;
    const int32_t i = split.Index;

    // Room first: shortened handles without the new point would bend the
    // segment, so a failed growth changes nothing.
    if (!EnsureCapacity(PointCount + 1))
        return;
    // The neighbours' handles shrink to the parts of the segment on either
    // side of the new point; a twin of either end keeps the same handles.
    SetHandleOut(*this, i - 1, split.PreviousHandleOut);
    SetHandleIn(*this, i, split.NextHandleIn);

    WSketchPoint* p = Points.Data();
    std::move_backward(p + i, p + PointCount, p + PointCount + 1);
    // The slot keeps the roll vector of the point that moved up.
    WSketchPoint& inserted = p[i];
    inserted.Position = split.Position;
    inserted.HandleIn = split.HandleIn;
    inserted.HandleOut = split.HandleOut;
    inserted.Align = 1;
    inserted.Kind = Curve;
    ++PointCount;
    RecordEdit();
}

void WSketch::DeleteSelection()
{
    if (Points.IsEmpty() || Selected < 0 || Selected >= PointCount)
        return;
    const int32_t i = Selected;
    WSketchPoint* p = Points.Data();
    switch (SelectedPart) {
    case PickPoint:
        if (p[i].Kind == Move && i + 1 < PointCount && p[i + 1].Kind != Move) {
            // The next point starts the curve; a closed curve stays closed
            // through it.
            int32_t twin = ClosingTwin(i);
            p[i + 1].Kind = Move;
            if (twin >= 0)
                p[twin].CopyAllButKind(p[i + 1]);
        }
        RemovePoints(i, 1);
        break;
    case PickHandleIn:
        if (p[i].Kind == Curve)
            p[i].Kind = Line;
        break;
    case PickHandleOut:
        if (i + 1 < PointCount && p[i + 1].Kind == Curve)
            p[i + 1].Kind = Line;
        break;
    default:
        break;
    }
    Cleanup();
    Selected = -1;
    RecordEdit();
}

void WSketch::DeleteCurveEnd(int32_t i)
{
    if (Points.IsEmpty() || i < 0 || i >= PointCount)
        return;
    if (!IsLastOfCurve(i))
        return;
    RemovePoints(i, 1);
    Cleanup();
    Selected = -1;
    RecordEdit();
}

void WSketch::BreakAtSelection()
{
    if (Points.IsEmpty() || Selected < 0 || Selected >= PointCount)
        return;
    const int32_t a = Selected;
    if (IsLastOfCurve(a)) {
        DeleteCurveEnd(a);
        return;
    }
    if (Points[a].Kind == Move) {
        // Removing the closing point opens a closed curve at its start.
        int32_t twin = ClosingTwin(a);
        if (twin >= 0)
            DeleteCurveEnd(twin);
        return;
    }
    const int32_t s = CurveStart(a);
    const int32_t e = CurveEnd(a);
    const int32_t t = ClosingTwin(s);
    Points[a].Kind = Move;
    if (e == t) {
        // A closed curve cut once is one open curve that starts at a.
        JoinCurves(e, s);
    }
    Cleanup();
    Selected = -1;
    RecordEdit();
}

void WSketch::DragSelection(int32_t selected, const MPoint3& delta)
{
    if (Points.IsEmpty() || selected < 0 || selected >= PointCount || !Settings || !View)
        return;
    const MMatrix& view = View->Transform;
    const int32_t b = selected;
    const int32_t twin = ClosingTwin(b);
    WSketchPoint& p = Points[b];

    switch (SelectedPart) {
    case PickPoint:
        p.Position = p.Position + delta;
        p.HandleIn = p.HandleIn + delta;
        p.HandleOut = p.HandleOut + delta;
        break;
    case PickHandleIn:
        p.HandleIn = p.HandleIn + delta;
        if (p.Align)
            p.AlignHandles(2);
        break;
    case PickHandleOut:
        p.HandleOut = p.HandleOut + delta;
        if (p.Align)
            p.AlignHandles(1);
        break;
    case PickRoll: {
        MPoint3 towards = RollMarker(p) + delta - p.Position;
        // A marker dropped onto its point gives no direction: the roll stays.
        if (Length3(towards) > 0.0f) {
            Normalise3(towards);
            p.Roll = towards;
        }
        break;
    }
    default:
        break;
    }

    const float pointSize = float(Settings->PointSize);
    auto pixelDistance = [&](int32_t i, int32_t j) {
        return Length2(ToViewPixels(view, Points[i].Position) - ToViewPixels(view, Points[j].Position));
    };

    if (twin >= 0 && twin != b) {
        Points[twin].CopyAllButKind(p);
    } else if (p.Kind == Move || IsLastOfCurve(b)) {
        const bool isLast = IsLastOfCurve(b);
        // The other end of the curve; a curve of one point has none.
        const int32_t other = p.Kind == Move ? CurveEnd(b) : CurveStart(b);
        if (other >= 0 && other != b && pixelDistance(b, other) <= pointSize) {
            // Dropped onto its own other end: the curve closes, and the two
            // ends become closing twins with shared handles.
            const int32_t first = std::min(b, other);
            const int32_t last = std::max(b, other);
            MPoint3& pf = Points[first].Position;
            MPoint3& pl = Points[last].Position;
            MPoint3 mid{(pf.x + pl.x) * 0.5f, (pf.y + pl.y) * 0.5f, (pf.z + pl.z) * 0.5f};
            pf = mid;
            pl = mid;
            Points[first].HandleIn = Points[last].HandleIn;
            Points[last].HandleOut = Points[first].HandleOut;
            Selected = -1;
        } else {
            // Dropped onto the end of another curve: the two become one. Only
            // the first join counts; the dragged end is gone or inside a
            // curve after it.
            const int32_t before = PointCount;
            for (int32_t i = 0; i < PointCount && PointCount == before; ++i) {
                if (isLast) {
                    if (Points[i].Kind == Move && pixelDistance(b, i) <= pointSize)
                        JoinCurves(b, i);
                } else if (IsLastOfCurve(i) && pixelDistance(b, i) <= pointSize) {
                    JoinCurves(i, b);
                }
            }
            if (PointCount != before)
                Selected = -1;
        }
    }
    WNotify::RefreshPointWindow();
}
