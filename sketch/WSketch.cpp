#include "sketch/WSketch.h"

#include "common/MParallel.h"
#include "common/Platform.h"
#include "sketch/WNotify.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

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

void CopyPoints(const WSketchPoint* from, int32_t n, WSketchPoint* to)
{
    // Ranges of a few megabytes on a few threads: the copy of a large
    // sketch is bound by how fast one core moves memory.
    constexpr int64_t PointsPerRange = int64_t((4 << 20) / sizeof(WSketchPoint));
    ForEachRange(n, PointsPerRange, [from, to](int64_t a, int64_t b) { std::copy(from + a, from + b, to + a); });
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
    CopyPoints(points.Data(), points.Count(), grown.Data());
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
    const int32_t capacity = Points.Count();
    if (needed <= capacity)
        return true;
    return GrowPointArray(Points, GrownCapacity(capacity, needed));
}

bool WSketch::GrowBy(int32_t n)
{
    if (n <= 0)
        return true;
    const int32_t capacity = Points.Count();
    const int64_t needed = int64_t(PointCount) + n;
    if (needed <= capacity)
        return true;
    // By half the array at least: appending element after element copies
    // the points a few times over instead of once for every append.
    int64_t grown = capacity + std::max<int64_t>(needed - capacity, capacity / 2);
    if (needed <= INT32_MAX)
        grown = std::min<int64_t>(grown, INT32_MAX);
    return GrowTo(Points, grown);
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

namespace {

// The four values lie inside [min, max] by more than any rounding of the
// curve's evaluation could carry a sample past them. A Bezier curve lies in
// the hull of its control points, and each de Casteljau step in float moves
// a sample off the exact curve by a few units in the last place of the
// largest control value; the margin is far beyond that (2^-16 of it, plus a
// floor for values so small that products underflow). Compared in double so
// that the test itself rounds no value across the edge. NaNs never pass.
bool InsideWithMargin(float a, float b, float c, float d, float min, float max)
{
    const double largest = std::max({std::fabs(double(a)), std::fabs(double(b)), std::fabs(double(c)),
                                     std::fabs(double(d))});
    const double margin = largest * 0x1p-16 + 0x1p-120;
    const double low = double(min) + margin, high = double(max) - margin;
    return double(a) > low && double(b) > low && double(c) > low && double(d) > low && double(a) < high &&
           double(b) < high && double(c) < high && double(d) < high;
}

// The four values are one and the same zero: then so is every sample (each
// step mixes zeros of one sign), which the box already holds from the
// segment's start. Flat drawings and traced pictures lie in z = 0, on the
// box's very edge, where no margin can be had.
bool SameZero(float a, float b, float c, float d)
{
    const uint32_t x = std::bit_cast<uint32_t>(a);
    return (x & 0x7FFFFFFFu) == 0 && std::bit_cast<uint32_t>(b) == x && std::bit_cast<uint32_t>(c) == x &&
           std::bit_cast<uint32_t>(d) == x;
}

bool Unchanging(float a, float b, float c, float d, float min, float max, bool startInBox)
{
    return InsideWithMargin(a, b, c, d, min, max) || (startInBox && SameZero(a, b, c, d));
}

} // namespace

// Every sample of a segment lies within its control points' hull, so a
// segment whose control points sit well inside a box known to lie within
// the result cannot move the result: its samples are never taken. Such a
// box is that of the points alone (every segment's last sample is its end
// point exactly), grown by the samples taken so far. A skipped sample lies
// strictly inside the result, so it could not even have decided which of two
// equal extremes (0 and -0) the box keeps; a coordinate that is one zero
// throughout repeats the start's own value. The box is the same, bit for
// bit, as sampling every segment.
//
// A large sketch is measured in ranges on a few threads. Each range starts
// from the first point's box, as the whole does, and the ranges' boxes are
// merged in order by the same rule: a value replaces the one held only when
// it lies strictly beyond it, so the box keeps the first of equal extremes
// and ignores NaNs just as one pass in order does. A range knows less of the
// result than one pass would at its place (not the samples of the ranges
// before it), so it skips fewer segments; what it samples instead lies
// inside the result, so the box is still the same, bit for bit.
BoundingBox WSketch::GetBounds() const
{
    BoundingBox box;
    if (PointCount <= 0 || Points.IsEmpty())
        return box;
    const MPoint3& first = Points[0].Position;
    box = {first.x, first.x, first.y, first.y, first.z, first.z};
    const BoundingBox start = box;
    constexpr int64_t PointsPerRange = 100000;
    std::mutex lock;
    std::vector<std::pair<int64_t, BoundingBox>> parts;
    parts.reserve(16); // more than there are ranges: no thread allocates
    auto merged = [&parts, &start]() {
        std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        BoundingBox all = start;
        for (const auto& [from, b] : parts)
            all.Extend(b);
        parts.clear();
        return all;
    };
    ForEachRange(PointCount, PointsPerRange, [&](int64_t from, int64_t to) {
        BoundingBox part = start;
        for (int64_t k = from; k < to; ++k) {
            const WSketchPoint& p = Points[int32_t(k)];
            if (p.Kind == Move || p.Kind == Line || p.Kind == Curve)
                part.Extend(p.Position);
        }
        std::lock_guard<std::mutex> hold(lock);
        parts.emplace_back(from, part);
    });
    const BoundingBox points = merged();
    ForEachRange(PointCount, PointsPerRange, [&](int64_t from, int64_t to) {
        BoundingBox part = start;
        BoundingBox known = points;
        BoundsOfSegments(int32_t(from), int32_t(to), part, known);
        std::lock_guard<std::mutex> hold(lock);
        parts.emplace_back(from, part);
    });
    return merged();
}

BoundingBox WSketch::BoundsOfCurves(int32_t from, int32_t to, const BoundingBox& positions) const
{
    const MPoint3& first = Points[from].Position;
    BoundingBox box{first.x, first.x, first.y, first.y, first.z, first.z};
    BoundingBox known = positions;
    BoundsOfSegments(from, to, box, known);
    return box;
}

// Points [from, to) into box, as GetBounds describes; known grows by the
// samples taken.
void WSketch::BoundsOfSegments(int32_t from, int32_t to, BoundingBox& box, BoundingBox& known) const
{
    for (int32_t k = from; k < to; ++k) {
        const WSketchPoint& p = Points[k];
        if (p.Kind == Move || p.Kind == Line || (p.Kind == Curve && k == 0)) {
            box.Extend(p.Position);
        } else if (p.Kind == Curve) {
            const WSketchPoint& q = Points[k - 1];
            const MPoint3 &c0 = q.Position, &c1 = q.HandleOut, &c2 = p.HandleIn, &c3 = p.Position;
            // The start is in the box when point k - 1 extended it.
            const bool startInBox = k == 1 || q.Kind == Move || q.Kind == Line || q.Kind == Curve;
            if (Unchanging(c0.x, c1.x, c2.x, c3.x, known.MinX, known.MaxX, startInBox) &&
                Unchanging(c0.y, c1.y, c2.y, c3.y, known.MinY, known.MaxY, startInBox) &&
                Unchanging(c0.z, c1.z, c2.z, c3.z, known.MinZ, known.MaxZ, startInBox)) {
                box.Extend(c3); // its last sample, exactly
                continue;
            }
            int32_t n = CubicSampleCount(CubicLengthEstimate(c0, c1, c2, c3));
            for (int32_t s = 1; s <= n; ++s) {
                const MPoint3 sample = CubicPoint(c0, c1, c2, c3, float(s) / float(n));
                box.Extend(sample);
                known.Extend(sample);
            }
        }
    }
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
