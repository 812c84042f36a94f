#include "sketch/WSketch.h"

#include "common/Platform.h"
#include "sketch/WNotify.h"

#include <algorithm>
#include <climits>
#include <cmath>

WSketch* Sketch = nullptr;

WSketch::WSketch()
{
    if (Sketch) {
        ShowMessage(u"There can only be 1 WSketch object", MessageStyle::Error);
        return;
    }
    Sketch = this;
}

WSketch::~WSketch()
{
    if (Sketch == this)
        Sketch = nullptr;
}

void WSketch::StartUndoHistory(WUndoHistory* history)
{
    Undo = history;
    if (Undo)
        Undo->Record(*this);
    Selected = -1;
    Modified = 0;
}

bool GrowPointArray(MVector<WSketchPoint>& points, int32_t capacity)
{
    if (capacity <= points.Count())
        return true;
    // Grow into a fresh array and swap it in only when that worked: a failed
    // growth must not cost the points already held.
    MVector<WSketchPoint> grown;
    if (!grown.SetSize(capacity, false))
        return false;
    std::copy(points.begin(), points.end(), grown.begin());
    points = std::move(grown);
    return true;
}

namespace {
// A capacity beyond what a 32-bit count can hold fails like an allocation.
bool GrowTo(MVector<WSketchPoint>& points, int64_t capacity)
{
    if (capacity > INT32_MAX) {
        MMemory::ReportFailure(u"MVector: out of memory exception\n");
        return false;
    }
    return GrowPointArray(points, int32_t(capacity));
}
} // namespace

bool WSketch::EnsureCapacity(int32_t needed)
{
    int32_t capacity = Points.Count();
    if (needed <= capacity)
        return true;
    int64_t shortfall = int64_t(needed) - capacity;
    return GrowTo(Points, capacity + std::max<int64_t>(1000, shortfall));
}

bool WSketch::GrowBy(int32_t n)
{
    if (n <= 0)
        return true;
    return GrowTo(Points, int64_t(Points.Count()) + n);
}

int32_t WSketch::CurveStart(int32_t i) const
{
    if (i >= PointCount)
        i = PointCount - 1;
    for (; i >= 0; --i)
        if (Points[i].Kind == Move)
            return i;
    return -1;
}

int32_t WSketch::CurveEnd(int32_t i) const
{
    if (i < 0 || i >= PointCount)
        return -1;
    while (!IsLastOfCurve(i))
        ++i;
    return i;
}

int32_t WSketch::ClosingTwin(int32_t i) const
{
    if (Points.IsEmpty() || i < 0 || i >= PointCount)
        return -1;
    if (Points[i].Kind == Move) {
        if (i == PointCount - 1)
            return -1;
        int32_t e = CurveEnd(i);
        if (e == i)
            return -1;
        return Coincide3(Points[i].Position, Points[e].Position) ? e : -1;
    }
    if (i == 0 || !IsLastOfCurve(i))
        return -1;
    int32_t s = CurveStart(i);
    if (s == -1 || s == i)
        return -1;
    return Coincide3(Points[i].Position, Points[s].Position) ? s : -1;
}

void WSketch::SetPoint(int32_t index, WSketchPoint& point, bool amendLast)
{
    if (index < 0 || index >= PointCount)
        return;
    if (index == 0)
        point.Kind = Move;
    else if (index == PointCount - 1 && point.Kind == Move)
        point.Kind = Line;

    int32_t start = index == 0 ? 0 : CurveStart(index);
    int32_t end = CurveEnd(index);
    int32_t twin = ClosingTwin(index);
    int32_t startTwin = ClosingTwin(start);
    uint8_t oldKind = Points[index].Kind;
    uint8_t oldAlign = Points[index].Align;

    WSketchPoint& stored = Points[index];
    stored = point;
    if (stored.Align && stored.Align != oldAlign)
        stored.AlignHandles(1);
    if (twin >= 0 && twin != index)
        Points[twin].CopyAllButKind(stored);

    if (stored.Kind != oldKind && stored.Kind == Move && start >= 0 && end == startTwin) {
        // The point lay inside a closed curve: open the loop here, so one
        // open curve results that starts at this point.
        if (index == start + 1) {
            // All that came before the point is the loop's Move point, and
            // JoinCurves leaves a lone point alone: merge it into end here,
            // so it does not stay behind as a curve of its own.
            MPoint3& e = Points[end].Position;
            const MPoint3& s = Points[start].Position;
            e = {(e.x + s.x) * 0.5f, (e.y + s.y) * 0.5f, (e.z + s.z) * 0.5f};
            RemovePoints(start, 1);
        } else {
            JoinCurves(end, start);
        }
        Selected = -1;
    }
    RecordEdit(amendLast);
}

BoundingBox WSketch::GetBounds() const
{
    BoundingBox box;
    if (PointCount <= 0 || Points.IsEmpty())
        return box;
    auto extend = [&box](const MPoint3& p) {
        box.MinX = std::min(box.MinX, p.x);
        box.MaxX = std::max(box.MaxX, p.x);
        box.MinY = std::min(box.MinY, p.y);
        box.MaxY = std::max(box.MaxY, p.y);
        box.MinZ = std::min(box.MinZ, p.z);
        box.MaxZ = std::max(box.MaxZ, p.z);
    };
    const MPoint3& first = Points[0].Position;
    box = {first.x, first.x, first.y, first.y, first.z, first.z};
    for (int32_t k = 0; k < PointCount; ++k) {
        const WSketchPoint& p = Points[k];
        if (p.Kind == Move || p.Kind == Line || (p.Kind == Curve && k == 0)) {
            extend(p.Position);
        } else if (p.Kind == Curve) {
            const WSketchPoint& q = Points[k - 1];
            int32_t n = CubicSampleCount(CubicLengthEstimate(q.Position, q.HandleOut, p.HandleIn, p.Position));
            for (int32_t s = 1; s <= n; ++s)
                extend(CubicPoint(q.Position, q.HandleOut, p.HandleIn, p.Position, float(s) / float(n)));
        }
    }
    return box;
}

void WSketch::AppendLinePoint(const MPoint3& position, const MPoint3& roll)
{
    if (PointCount <= 0 || Points.IsEmpty())
        return;
    WSketchPoint& last = Points[PointCount - 1];
    MPoint3 d = position - last.Position;
    if (IsNearZero(d.x) && IsNearZero(d.y) && IsNearZero(d.z))
        return;
    if (!EnsureCapacity(PointCount + 1))
        return;
    WSketchPoint& p = Points[PointCount];
    p.Position = position;
    p.HandleIn = position - d * 0.3f;
    p.HandleOut = position + d * 0.3f;
    p.Roll = roll;
    p.Kind = Line;
    Points[PointCount - 1].HandleOut = position - d * 0.7f;
    ++PointCount;
}

bool WSketch::AppendPoints(const WSketchPoint* points, int32_t n)
{
    if (!points || n <= 0)
        return false;
    if (!GrowBy(n))
        return false;
    std::copy(points, points + n, Points.begin() + PointCount);
    PointCount += n;
    RecordEdit();
    return true;
}

void WSketch::JoinCurves(int32_t end, int32_t start)
{
    if (Points.IsEmpty() || end < 0 || end >= PointCount || !IsLastOfCurve(end))
        return;
    if (start < 0 || start >= PointCount || Points[start].Kind != Move)
        return;
    // Both ends of one curve: joining it to itself would tear it apart.
    if (CurveStart(end) == start)
        return;
    int32_t j = CurveEnd(start) - start + 1;
    if (j == 1)
        return;

    MPoint3& e = Points[end].Position;
    const MPoint3& s = Points[start].Position;
    e = {(e.x + s.x) * 0.5f, (e.y + s.y) * 0.5f, (e.z + s.z) * 0.5f};

    // Move the start curve right behind end with one rotation, then drop its
    // Move point: end takes its place as the joint.
    WSketchPoint* p = Points.Data();
    if (start > end) {
        std::rotate(p + end + 1, p + start, p + start + j);
    } else {
        std::rotate(p + start, p + start + j, p + end + 1);
        end -= j;
    }
    RemovePoints(end + 1, 1);
}

void WSketch::RemovePoints(int32_t first, int32_t n)
{
    WSketchPoint* p = Points.Data();
    std::move(p + first + n, p + PointCount, p + first);
    PointCount -= n;
}

void WSketch::RecordEdit(bool amendLast)
{
    if (!Undo)
        return;
    const bool changed = amendLast ? Undo->Amend(*this) : Undo->Record(*this);
    // A change the history could not store still changed the sketch: it
    // counts as modified, so it is not lost without a question.
    if (!changed && !Undo->RecordFailed)
        return;
    Modified = 1;
    WNotify::UpdateMenus();
    WNotify::UpdateTitle();
    WNotify::RefreshPointWindow();
}

void WSketch::ToggleGhost()
{
    if (GhostCount > 0) {
        GhostCount = 0;
        return;
    }
    GhostCount = 0;
    if (Ghost.SetSize(PointCount, false) && PointCount > 0) {
        std::copy(Points.begin(), Points.begin() + PointCount, Ghost.begin());
        GhostCount = PointCount;
    }
}

float PathLength(const WSketchPoint* points, int32_t n)
{
    if (!points || n < 1)
        return 0.0f;
    float length = 0.0f;
    MPoint3 last = points[0].Position;
    for (int32_t k = 0; k < n; ++k) {
        const WSketchPoint& p = points[k];
        if (p.Kind == Move) {
            last = p.Position;
        } else if (p.Kind == Line) {
            length += Length3(p.Position - last);
            last = p.Position;
        } else if (p.Kind == Curve && k > 0) {
            length += CubicLengthEstimate(last, points[k - 1].HandleOut, p.HandleIn, p.Position);
            last = p.Position;
        }
    }
    return length;
}
