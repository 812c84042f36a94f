// The clean-up that every save and import runs, and the operations on the
// sketch as a whole: scaling, centring and normalising, circles and arcs.

#include "common/MMatrix.h"
#include "common/MParallel.h"
#include "common/Platform.h"
#include "sketch/WSketch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Below this many points a pass over the sketch runs on one thread.
constexpr int64_t PointsPerRange = 50000;

bool IsLine(const WSketchPoint& p) { return p.Kind == Line; }

// Keeps point r as point w of a pass that removes points in place. Until the
// first removal the two are one: a sketch with nothing to remove is then
// read, not written.
inline void Keep(WSketchPoint* p, int32_t& w, int32_t r)
{
    if (w != r)
        p[w] = p[r];
    ++w;
}

// Removes every Move point that is followed by another Move point (a curve
// without segments), one debugger line each. Returns the new count.
int32_t RemoveEmptyCurves(WSketchPoint* p, int32_t n)
{
    int32_t w = 0;
    for (int32_t r = 0; r < n; ++r) {
        if (r + 1 < n && p[r].Kind == Move && p[r + 1].Kind == Move) {
            DebugOutput(u"Curve deleted with no points\n");
            continue;
        }
        Keep(p, w, r);
    }
    return w;
}

// The roll vector step 2 gives a point: the vector (1, 0, 0) taken through
// the point's frame (WSketchPoint::GetFrame (false, false)) with its
// translation row cleared: the frame's axes, then the transform's arithmetic
// in the same order without building the matrix. The frame's identity flag,
// which GetFrame works out with the position still in its last row, gives
// (1, 0, 0) itself; otherwise the transform's sums with the zeros of the
// other rows.
MPoint3 SideAxis(const WSketchPoint& q)
{
    MPoint3 s, u, t;
    q.GetFrameAxes(false, false, s, u, t);
    const MPoint3& o = q.Position;
    const bool identity = IsNearZero(s.x - 1.0f) && IsNearZero(s.y - 0.0f) && IsNearZero(s.z - 0.0f) &&
                          IsNearZero(u.x - 0.0f) && IsNearZero(u.y - 1.0f) && IsNearZero(u.z - 0.0f) &&
                          IsNearZero(t.x - 0.0f) && IsNearZero(t.y - 0.0f) && IsNearZero(t.z - 1.0f) &&
                          IsNearZero(o.x - 0.0f) && IsNearZero(o.y - 0.0f) && IsNearZero(o.z - 0.0f);
    if (identity)
        return {1.0f, 0.0f, 0.0f};
    const float one = 1.0f, zero = 0.0f;
    return {one * s.x + zero * u.x + zero * t.x + zero, one * s.y + zero * u.y + zero * t.y + zero,
            one * s.z + zero * u.z + zero * t.z + zero};
}

struct CurveSpan
{
    int32_t start;
    int32_t count;
};

// Same Kinds, coinciding Positions, same number of points.
bool SameCurve(const WSketchPoint* p, const CurveSpan& a, const CurveSpan& b)
{
    if (a.count != b.count)
        return false;
    for (int32_t i = 0; i < a.count; ++i) {
        const WSketchPoint& x = p[a.start + i];
        const WSketchPoint& y = p[b.start + i];
        if (x.Kind != y.Kind || !Coincide3(x.Position, y.Position))
            return false;
    }
    return true;
}

// Every curve that can equal another has its length, its kinds and, point
// by point, coinciding positions, which differ by less than 2^-14 in each
// coordinate. So curves are found by a key over all of that: the count, the
// kinds and the cell of every coordinate on a fine grid. A coordinate of one
// curve can lie in a neighbouring cell of the other's only when it lies near
// the edge between them; a curve is looked up under every key its near-edge
// coordinates can give (their own cell or the one across the edge), and is
// kept under the key of its own cells. Candidates are compared in full, so
// the result is that of comparing every pair. A curve with many coordinates
// near edges would need too many keys: it is looked up by the count, the
// kinds and the unit cell of its first point alone (its neighbours too),
// under which every kept curve is also kept.
struct CurveKey
{
    int32_t count;
    uint64_t kinds;
    int64_t cell[3];
    bool operator==(const CurveKey&) const = default;
};

uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct CurveKeyHash
{
    size_t operator()(const CurveKey& k) const
    {
        uint64_t h = Mix(k.kinds ^ uint64_t(uint32_t(k.count)));
        for (int64_t c : k.cell)
            h = Mix(h ^ uint64_t(c));
        return size_t(h);
    }
};

// The whole-curve key is a hash already.
struct SameValue
{
    size_t operator()(uint64_t k) const { return size_t(k); }
};

// Coinciding coordinates differ by less than 2^-14; this margin is four times that.
constexpr double EdgeMargin = 1.0 / 4096.0;
constexpr double Limit = 4.0e18;

int64_t Cell(float x)
{
    if (std::isnan(x))
        return 0;
    // Cells are centred on whole numbers, where grid-snapped points lie, so
    // those need no neighbouring cells.
    double f = std::floor(double(x) + 0.5);
    return int64_t(std::clamp(f, -Limit, Limit));
}

// The fine grid of the whole-curve key: 64 cells a unit, centred on the
// multiples of 1/64 (whole numbers among them).
constexpr double FineCells = 64.0;
constexpr double FineMargin = EdgeMargin * FineCells;
// At most this many coordinates near an edge, 2^8 keys, before the first
// point's key is used instead.
constexpr int MaxNearEdges = 8;
// Up to this many kept curves under the first-point keys a curve can match
// are compared with it one by one.
constexpr int32_t FewCandidates = 16;

struct NearEdge
{
    int32_t coordinate;
    int64_t cell;  // its own cell
    int64_t other; // the cell across the near edge
};

// One coordinate's part of the whole-curve key: keys of the same cells in
// another order differ.
uint64_t CoordinatePart(int32_t coordinate, int64_t cell)
{
    return Mix(uint64_t(cell) * 0x9E3779B97F4A7C15ull + uint64_t(uint32_t(coordinate)));
}

// The whole-curve key of a curve (its own cells) and its coordinates near
// an edge; false for a curve with a NaN, which equals no curve.
bool WholeCurveKey(const WSketchPoint* p, const CurveSpan& c, uint64_t& key, std::vector<NearEdge>& near)
{
    near.clear();
    key = Mix(uint64_t(uint32_t(c.count)) ^ 0xD6E8FEB86659FD93ull);
    for (int32_t i = 0; i < c.count; ++i) {
        const WSketchPoint& q = p[c.start + i];
        key ^= Mix(uint64_t(q.Kind) << 32 ^ uint64_t(uint32_t(i)) ^ 0xA0761D6478BD642Full);
        const float coordinate[3] = {q.Position.x, q.Position.y, q.Position.z};
        for (int d = 0; d < 3; ++d) {
            const float x = coordinate[d];
            if (std::isnan(x))
                return false;
            const double v = double(x) * FineCells + 0.5;
            const double f = std::floor(v);
            const double fraction = v - f;
            const int64_t cell = int64_t(std::clamp(f, -Limit, Limit));
            const int32_t k = 3 * i + d;
            key ^= CoordinatePart(k, cell);
            if (fraction < FineMargin)
                near.push_back({k, cell, int64_t(std::clamp(f - 1.0, -Limit, Limit))});
            else if (1.0 - fraction < FineMargin)
                near.push_back({k, cell, int64_t(std::clamp(f + 1.0, -Limit, Limit))});
        }
    }
    return true;
}

// Removes every curve that repeats an earlier kept curve; the lines come in
// the order of the earlier curve, then of the copy.
//
// Every kept curve is kept under its first-point key. Only where a curve
// finds kept curves there (in its own first cell or the neighbours it may
// match in) can it have an equal. A few are compared with it one by one;
// past that, whole-curve keys are made:
// for the kept curves of those first-point keys (once per key; later curves
// kept there get theirs as they are kept) and for the curve itself. A sketch
// of curves that start in different places so costs one key a curve.
// curves: every curve of p[0, n), in order.
int32_t RemoveDuplicateCurves(WSketchPoint* p, int32_t n, const std::vector<CurveSpan>& curves)
{

    // Kept curves of a first-point key, in curve order, chained through
    // nextFirst; whether they are also kept under their whole-curve keys.
    struct FirstList
    {
        int32_t first, last;
        int32_t size;
        bool whole;
    };
    std::unordered_map<CurveKey, FirstList, CurveKeyHash> firstKept;
    firstKept.reserve(curves.size());
    std::vector<int32_t> nextFirst(curves.size(), -1);
    // Kept curves of a whole-curve key, in no particular order, chained
    // through nextWhole.
    std::unordered_map<uint64_t, int32_t, SameValue> wholeKept;
    std::vector<int32_t> nextWhole(curves.size(), -1);
    struct Removal
    {
        int32_t by, curve;
    };
    std::vector<Removal> removals;
    std::vector<bool> removed(curves.size(), false);
    std::vector<NearEdge> near;
    std::vector<FirstList*> found;
    constexpr int32_t None = std::numeric_limits<int32_t>::max();
    auto keepWhole = [&](int32_t k) {
        uint64_t key = 0;
        if (!WholeCurveKey(p, curves[size_t(k)], key, near))
            return; // a curve with a NaN equals no curve
        auto [it, added] = wholeKept.try_emplace(key, k);
        if (!added) {
            nextWhole[size_t(k)] = it->second;
            it->second = k;
        }
    };
    for (size_t c = 0; c < curves.size(); ++c) {
        uint64_t kinds = 0xCBF29CE484222325ull;
        for (int32_t i = 0; i < curves[c].count; ++i)
            kinds = (kinds ^ p[curves[c].start + i].Kind) * 0x100000001B3ull;
        const MPoint3& q = p[curves[c].start].Position;
        const CurveKey first{curves[c].count, kinds, {Cell(q.x), Cell(q.y), Cell(q.z)}};

        // A neighbouring cell can only hold a match when the first point
        // lies next to that side of its own cell (with a wide margin for
        // rounding).
        found.clear();
        int lo[3], hi[3];
        const float coordinate[3] = {q.x, q.y, q.z};
        for (int d = 0; d < 3; ++d) {
            const double x = double(coordinate[d]) + 0.5;
            const double f = x - std::floor(x);
            const bool nearEdge = !(f >= EdgeMargin && 1.0 - f >= EdgeMargin); // NaN: probe all
            lo[d] = nearEdge ? -1 : 0;
            hi[d] = nearEdge ? 1 : 0;
        }
        CurveKey probe = first;
        for (int dx = lo[0]; dx <= hi[0]; ++dx)
            for (int dy = lo[1]; dy <= hi[1]; ++dy)
                for (int dz = lo[2]; dz <= hi[2]; ++dz) {
                    probe.cell[0] = first.cell[0] + dx;
                    probe.cell[1] = first.cell[1] + dy;
                    probe.cell[2] = first.cell[2] + dz;
                    auto it = firstKept.find(probe);
                    if (it != firstKept.end())
                        found.push_back(&it->second);
                }

        // A few candidates are compared outright, which costs less than a
        // whole-curve key (a walk over the curve and up to 2^8 lookups);
        // either way the match is the earliest kept curve equal to this one.
        int32_t candidates = 0;
        for (const FirstList* list : found)
            candidates += list->size;
        int32_t best = None;
        if (candidates > 0 && candidates <= FewCandidates) {
            for (FirstList* list : found)
                for (int32_t k = list->first; k >= 0 && k < best; k = nextFirst[size_t(k)]) {
                    if (SameCurve(p, curves[size_t(k)], curves[c])) {
                        best = k;
                        break;
                    }
                }
        } else if (!found.empty()) {
            uint64_t whole = 0;
            const bool comparable = WholeCurveKey(p, curves[c], whole, near);
            if (comparable && int(near.size()) <= MaxNearEdges) {
                for (FirstList* list : found) {
                    if (list->whole)
                        continue;
                    list->whole = true;
                    const std::vector<NearEdge> ownNear = near;
                    for (int32_t k = list->first; k >= 0; k = nextFirst[size_t(k)])
                        keepWhole(k);
                    near = ownNear;
                }
                for (uint32_t mask = 0; mask < (1u << near.size()); ++mask) {
                    uint64_t key = whole;
                    for (size_t e = 0; e < near.size(); ++e)
                        if (mask & (1u << e))
                            key ^= CoordinatePart(near[e].coordinate, near[e].cell) ^
                                   CoordinatePart(near[e].coordinate, near[e].other);
                    auto it = wholeKept.find(key);
                    if (it == wholeKept.end())
                        continue;
                    for (int32_t k = it->second; k >= 0; k = nextWhole[size_t(k)])
                        if (k < best && SameCurve(p, curves[size_t(k)], curves[c]))
                            best = k;
                }
            } else if (comparable) {
                for (FirstList* list : found)
                    for (int32_t k = list->first; k >= 0 && k < best; k = nextFirst[size_t(k)]) {
                        if (SameCurve(p, curves[size_t(k)], curves[c])) {
                            best = k;
                            break;
                        }
                    }
            }
        }
        if (best != None) {
            removed[c] = true;
            removals.push_back({best, int32_t(c)});
            continue;
        }
        auto [it, added] = firstKept.try_emplace(first, FirstList{int32_t(c), int32_t(c), 1, false});
        if (!added) {
            ++it->second.size;
            nextFirst[size_t(it->second.last)] = int32_t(c);
            it->second.last = int32_t(c);
            if (it->second.whole)
                keepWhole(int32_t(c));
        }
    }
    if (removals.empty())
        return n;

    std::sort(removals.begin(), removals.end(), [](const Removal& a, const Removal& b) {
        return a.by != b.by ? a.by < b.by : a.curve < b.curve;
    });
    for (const Removal& r : removals)
        DebugOutput(u"Duplicate curve with " + MString::FromInt(curves[size_t(r.curve)].count) +
                    u" points deleted\n");

    int32_t w = 0, r = 0;
    for (size_t c = 0; c <= curves.size(); ++c) {
        // Points before the first curve (none in a sketch that starts with a
        // Move point) and each kept curve are moved down.
        int32_t until = c < curves.size() ? curves[c].start : n;
        for (; r < until; ++r)
            Keep(p, w, r);
        if (c < curves.size() && removed[c])
            r += curves[c].count;
    }
    return w;
}

} // namespace

bool WSketch::Cleanup(const std::function<void(WSketchPoint*, int32_t)>& prepare)
{
    if (Points.IsEmpty())
        PointCount = 0;
    WSketchPoint* p = Points.Data();
    int32_t n = PointCount;

    // 1. Kinds at the ends.
    if (n > 0)
        p[0].Kind = Move;
    if (n >= 2 && p[n - 1].Kind == Move)
        p[n - 1].Kind = Line;

    // 2. roll vectors, 3. closing twins, 5. empty curves, 6. flat Bezier
    // segments, 7. repeated points and 8. unnecessary points, in one pass
    // curve by curve, in ranges of whole curves on a few threads. Each step
    // looks only within a curve: a point's roll vector is its own business;
    // a curve's closing twins are its own two ends, the first point's data
    // (its new roll vector with it) copied into the last; an empty curve is a
    // lone Move point with a curve after it; a segment reads its own point
    // and the one before it and changes only its Kind; a repeated point is
    // compared with the point kept before it, and an unnecessary one lies
    // between two kept Line points, in its own curve either way, as its Move
    // point is always kept. Step 4 takes away a last Move point, which after
    // 1 only a sketch of one point has. So curve by curve, each step on what
    // the one before kept, gives what the steps in order give; each range
    // keeps its points from its own start on, and the ranges are then moved
    // down behind one another, the curves' places noted for step 9.
    const int32_t total = n;
    std::vector<int32_t> bounds{0};
    {
        const int most = std::clamp(std::min(int(std::thread::hardware_concurrency()), MParallel::MaxRanges.load()), 1, 8);
        const int64_t ranges = n < 2 * PointsPerRange ? 1 : std::clamp<int64_t>(n / PointsPerRange, 1, most);
        for (int64_t r = 1; r < ranges; ++r) {
            int32_t i = int32_t(int64_t(n) * r / ranges);
            while (i < n && p[i].Kind != Move)
                ++i;
            if (i > bounds.back())
                bounds.push_back(i);
        }
        if (n > bounds.back())
            bounds.push_back(n);
    }
    struct Kept
    {
        int32_t points = 0;
        int32_t emptyCurves = 0;
        int32_t flat = 0;
        int32_t unnecessary = 0;
        bool oneLeft = false; // a curve of one point is left
        std::vector<CurveSpan> curves;
    };
    const int64_t rangeCount = int64_t(bounds.size()) - 1;
    std::vector<Kept> kept(size_t(std::max<int64_t>(rangeCount, 0)));
    ForEachRange(rangeCount, 1, [&](int64_t firstRange, int64_t lastRange) {
        for (int64_t range = firstRange; range < lastRange; ++range) {
            const int32_t from = bounds[size_t(range)], to = bounds[size_t(range) + 1];
            Kept& k = kept[size_t(range)];
            int32_t w = from;
            for (int32_t start = from; start < to;) {
                int32_t end = start + 1;
                while (end < to && p[end].Kind != Move)
                    ++end;
                if (prepare)
                    prepare(p + start, end - start);
                // 2. Every roll vector becomes the frame's side axis.
                for (int32_t i = start; i < end; ++i)
                    p[i].Roll = SideAxis(p[i]);
                // 3. Closing twins share the first point's data: the curve's
                // last point on its Move point takes it (copying it back, as
                // the last point's own turn would, changes nothing).
                const int32_t e = end - 1;
                if (e != start && p[start].Kind == Move && Coincide3(p[start].Position, p[e].Position))
                    p[e].CopyAllButKind(p[start]);
                // 5. An empty curve.
                if (end - start == 1 && p[start].Kind == Move && end < total) {
                    ++k.emptyCurves;
                    start = end;
                    continue;
                }
                // 6. Flat Bezier segments become lines.
                for (int32_t i = start + 1; i < end; ++i) {
                    WSketchPoint& q = p[i];
                    if (q.Kind != Curve)
                        continue;
                    const WSketchPoint& prev = p[i - 1];
                    if (IsNearZero(DistanceToLine3(prev.Position, q.Position, prev.HandleOut)) &&
                        IsNearZero(DistanceToLine3(prev.Position, q.Position, q.HandleIn))) {
                        q.Kind = Line;
                        ++k.flat;
                    }
                }
                // 7. Points that repeat the position the step kept last, then
                // 8. the middle point of two Line points on one straight line
                // with the same roll (a stack over the points kept).
                const int32_t curveStart = w;
                MPoint3 last{};
                for (int32_t r = start; r < end; ++r) {
                    if (r != start && (p[r].Kind == Line || p[r].Kind == Curve) && Coincide3(p[r].Position, last))
                        continue;
                    last = p[r].Position;
                    while (w - curveStart >= 2 && IsLine(p[w - 1]) && IsLine(p[r]) &&
                           IsNearZero(DistanceToLine3(p[w - 2].Position, p[r].Position, p[w - 1].Position)) &&
                           Coincide3(p[w - 1].Roll, p[r].Roll)) {
                        --w;
                        ++k.unnecessary;
                    }
                    Keep(p, w, r);
                }
                k.curves.push_back({curveStart - from, w - curveStart});
                k.oneLeft = k.oneLeft || w - curveStart == 1;
                start = end;
            }
            k.points = w - from;
        }
    });
    // 4. A lone Move point at the end.
    std::vector<CurveSpan> curves;
    int32_t emptyCurves = 0, changedCurves = 0, unnecessary = 0;
    bool oneLeft = false;
    n = 0;
    for (int64_t range = 0; range < rangeCount; ++range) {
        const Kept& k = kept[size_t(range)];
        const int32_t from = bounds[size_t(range)];
        if (from != n && k.points > 0)
            std::memmove(static_cast<void*>(p + n), p + from, size_t(k.points) * sizeof(WSketchPoint));
        for (const CurveSpan& c : k.curves)
            curves.push_back({n + c.start, c.count});
        n += k.points;
        emptyCurves += k.emptyCurves;
        changedCurves += k.flat;
        unnecessary += k.unnecessary;
        oneLeft = oneLeft || k.oneLeft;
    }
    for (int32_t i = 0; i < emptyCurves; ++i)
        DebugOutput(u"Curve deleted with no points\n");
    if (total == 1) {
        n = 0;
        curves.clear();
    }

    // 9. Duplicate curves.
    n = RemoveDuplicateCurves(p, n, curves);

    // Removing repeated points can empty a curve: take out the empty curves
    // and a lone Move point at the end again, so no one-point curve is left.
    if (oneLeft)
        n = RemoveEmptyCurves(p, n);
    if (n > 0 && p[n - 1].Kind == Move)
        --n;
    PointCount = n;

    // 10. Reports.
    if (unnecessary > 0)
        DebugOutput(MString::FromInt(unnecessary) + u" unnecessary points deleted!\n");
    if (changedCurves > 0)
        DebugOutput(MString::FromInt(changedCurves) + u" unnecessary curves changed into lines\n");

    // 11.
    if (PointCount <= 1) {
        PointCount = 0;
        return false;
    }
    return true;
}

void WSketch::Scale(float factor)
{
    if (PointCount <= 0)
        return;
    for (int32_t i = 0; i < PointCount; ++i) {
        WSketchPoint& p = Points[i];
        p.Position = p.Position * factor;
        p.HandleIn = p.HandleIn * factor;
        p.HandleOut = p.HandleOut * factor;
    }
    RecordEdit();
}

bool WSketch::CentringTransform(bool centre, bool normalize, MMatrix& m, const BoundingBox* bounds) const
{
    m = MMatrix();
    if (PointCount <= 0 || (!centre && !normalize))
        return false;
    const BoundingBox b = bounds ? *bounds : GetBounds();
    if (centre) {
        m.m[12] = -((b.MinX + b.MaxX) / 2.0f);
        m.m[13] = -((b.MinY + b.MaxY) / 2.0f);
        m.m[14] = -((b.MinZ + b.MaxZ) / 2.0f);
        m.UpdateIdentityFlag();
    }
    if (normalize) {
        float e = std::max(b.MaxX - b.MinX, std::max(b.MaxY - b.MinY, b.MaxZ - b.MinZ));
        if (e > 0.0f) {
            MMatrix s;
            float f = 200.0f / e;
            s.m[0] = s.m[5] = s.m[10] = f;
            s.UpdateIdentityFlag();
            m = m.Multiply(s);
        }
    }
    return true;
}

void WSketch::CentreAndNormalize(bool centre, bool normalize)
{
    MMatrix m;
    if (!CentringTransform(centre, normalize, m))
        return;
    WSketchPoint* points = Points.Data();
    ForEachRange(PointCount, PointsPerRange, [points, &m](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            WSketchPoint& p = points[i];
            p.Position = m.Transform(p.Position);
            p.HandleIn = m.Transform(p.HandleIn);
            p.HandleOut = m.Transform(p.HandleOut);
        }
    });
    RecordEdit();
}

bool WSketch::MakeCircle()
{
    const int32_t s = Selected;
    if (s < 0 || s >= PointCount)
        return false;
    const int32_t a = s == 0 ? 0 : CurveStart(s);
    const int32_t e = CurveEnd(s);
    if (a < 0 || e - a != 4 || ClosingTwin(a) != e)
        return false;
    WSketchPoint* p = Points.Data() + a;
    for (int i = 1; i <= 4; ++i)
        if (p[i].Position.z != p[0].Position.z)
            return false;

    MPoint3 c = (p[0].Position + p[1].Position + p[2].Position + p[3].Position) * 0.25f;
    float r = 0.0f;
    for (int i = 0; i < 4; ++i)
        r += Length3(p[i].Position - c);
    r = r / 4.0f;
    if (!(r > 0.0f))
        return false;

    const float k = std::tan(3.14159265f / 8.0f) * r * 4.0f / 3.0f;
    const MPoint3 top = c + MPoint3{0.0f, r, 0.0f}, right = c + MPoint3{r, 0.0f, 0.0f};
    const MPoint3 bottom = c + MPoint3{0.0f, -r, 0.0f}, left = c + MPoint3{-r, 0.0f, 0.0f};
    const MPoint3 kx{k, 0.0f, 0.0f}, ky{0.0f, k, 0.0f};
    p[0].Position = top;
    p[0].HandleIn = top - kx;
    p[0].HandleOut = top + kx;
    p[1].Position = right;
    p[1].HandleIn = right + ky;
    p[1].HandleOut = right - ky;
    p[2].Position = bottom;
    p[2].HandleIn = bottom + kx;
    p[2].HandleOut = bottom - kx;
    p[3].Position = left;
    p[3].HandleIn = left - ky;
    p[3].HandleOut = left + ky;
    p[0].Kind = Move;
    for (int i = 0; i <= 4; ++i) {
        if (i > 0)
            p[i].Kind = Curve;
        p[i].Align = 1;
    }
    p[4].CopyAllButKind(p[0]);
    RecordEdit();
    return true;
}

bool WSketch::MakeArc()
{
    const int32_t s = Selected;
    if (s < 1 || s > PointCount - 1)
        return false;
    if (Points[s].Kind == Move || Points[s].Position.z != Points[s - 1].Position.z)
        return false;
    const WSketchPoint& a = Points[s - 1];
    const WSketchPoint& b = Points[s];
    MPoint2 d1{a.HandleOut.x - a.Position.x, a.HandleOut.y - a.Position.y};
    MPoint2 d2{b.Position.x - b.HandleIn.x, b.Position.y - b.HandleIn.y};
    Normalise2(d1);
    Normalise2(d2);

    const MPoint2 pa{a.Position.x, a.Position.y}, pb{b.Position.x, b.Position.y};
    float angle, distance;
    if (IsNearZero(d1.x + d2.x) && IsNearZero(d1.y + d2.y)) {
        angle = 3.14159265f;
        MPoint2 d = pb - pa;
        distance = std::sqrt(d.x * d.x + d.y * d.y);
    } else {
        MPoint2 x;
        if (!IntersectLines2(pa, pa + MPoint2{-d1.y, d1.x}, pb, pb + MPoint2{-d2.y, d2.x}, x))
            return false;
        MPoint2 ua = pa - x, ub = pb - x;
        distance = std::sqrt(ub.x * ub.x + ub.y * ub.y) + std::sqrt(ua.x * ua.x + ua.y * ua.y);
        float dot = d1.x * d2.x + d1.y * d2.y;
        if (IsNearZero(dot))
            dot = 0.0f;
        // Two unit vectors can give a dot product a rounding step outside
        // [-1, 1]; acos would then give NaN handles.
        angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
    }
    const float length = (distance / 2.0f) * 4.0f / 3.0f * std::tan(angle / 4.0f);

    WSketchPoint first = Points[s - 1];
    first.HandleOut = {first.Position.x + d1.x * length, first.Position.y + d1.y * length, first.Position.z};
    SetPoint(s - 1, first);
    WSketchPoint second = Points[s];
    second.HandleIn = {second.Position.x - d2.x * length, second.Position.y - d2.y * length, second.Position.z};
    second.Kind = Curve;
    SetPoint(s, second);
    RecordEdit();
    return true;
}
