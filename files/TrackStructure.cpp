#include "files/TrackStructure.h"

#include "common/MGeometry.h"
#include "common/MRandom.h"
#include "common/MTextFile.h"
#include "common/Platform.h"
#include "files/EpsReader.h"
#include "files/SketchEps.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// For a support, a is the foot on the ground and b the point on the track. For trunks, leaves and
// foundations, a is the lower end and b the upper one.
struct Segment
{
    MPoint3 a;
    MPoint3 b;
};

// A list that keeps its own used count and grows ahead of need; an element
// that finds no room is left out (the vector has written its line).
template <typename T>
class Growing
{
public:
    // Returns false when no larger array can be had, and the list then stays as it was. The item
    // must not refer into this same list, since items_ is replaced before the item is read.
    bool Add(const T& item)
    {
        // Growth adds 1000 places or doubles the list, whichever is more: 0, 1000, 2000, 4000.
        // Long tracks are therefore not copied again for each sample.
        if (count_ == items_.Count()) {
            MVector<T> bigger;
            if (!bigger.SetSize(count_ + std::max(count_, 1000), false))
                return false;
            for (int32_t i = 0; i < count_; ++i)
                bigger[i] = items_[i];
            items_ = std::move(bigger);
        }
        items_[count_++] = item;
        return true;
    }
    int32_t Count() const { return count_; }
    T& operator[](int32_t i) { return items_[i]; }
    const T& operator[](int32_t i) const { return items_[i]; }
    // Needs at least one element, so callers check Count() first.
    T& Last() { return items_[count_ - 1]; }
    const T* Data() const { return items_.Data(); }

private:
    MVector<T> items_;
    int32_t count_ = 0;
};

using Samples = Growing<WSketchPoint>;

// Both handles sit on the position because the samples are joined by straight lines.
void AddSample(Samples& samples, PointKind kind, const MPoint3& position, const MPoint3& roll)
{
    WSketchPoint s;
    s.Position = position;
    s.HandleIn = position;
    s.HandleOut = position;
    s.Roll = roll;
    s.Kind = kind;
    samples.Add(s);
}

// A coordinate equal at both ends is copied, so a level track stays exactly level.
float Mix(float a, float b, float t)
{
    // Computing (1 - t) * a + t * b with equal ends can miss a by a rounding error. PlaceSupports
    // compares the signs of height differences, so such noise would look like changes of slope on
    // a level track.
    return a == b ? a : (1.0f - t) * a + t * b;
}
MPoint3 Mix(const MPoint3& a, const MPoint3& b, float t)
{
    return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)};
}

// One piece per two units of length, at least fewest, at most maxPieces
// (which may be below fewest: then it wins, and below 1 means no pieces).
int32_t PieceCount(float length, int32_t fewest, int32_t maxPieces)
{
    // Written as a negated test so that a length that is not a number also ends here.
    if (!(length > 0.0f))
        return fewest;
    const float half = length * 0.5f;
    if (half < float(fewest))
        return fewest;
    // 2147483520 is the largest float below 2^31; converting anything larger to int32_t would be
    // undefined. With a cap of 100, a length of 60 gives 30 pieces and a length of 300 gives 150,
    // cut to 100.
    const int32_t m = half >= 2147483520.0f ? INT_MAX : int32_t(half);
    return std::min(m, maxPieces);
}

// Starts at k = 1 because the sample at from was already added by the piece before or by the Move.
// At k = n, t is exactly 1, so the last sample lands on to. With n below 1 nothing is added.
void SampleLine(Samples& samples, const WSketchPoint& from, const WSketchPoint& to, int32_t maxPieces)
{
    const int32_t n = PieceCount(Length3(to.Position - from.Position), 1, maxPieces);
    for (int32_t k = 1; k <= n; ++k) {
        const float t = float(k) / float(n);
        AddSample(samples, Line, Mix(from.Position, to.Position, t), Mix(from.Roll, to.Roll, t));
    }
}

// A cubic that is straight goes through SampleLine, where one piece may be enough and the samples
// are evenly spaced. A bent one asks for at least 8 pieces, so that a short, tight bend keeps its
// shape. The roll is blended linearly by the curve parameter, not by the distance travelled.
void SampleCurve(Samples& samples, const WSketchPoint& from, const WSketchPoint& to, int32_t maxPieces)
{
    const MPoint3 &c0 = from.Position, &c1 = from.HandleOut, &c2 = to.HandleIn, &c3 = to.Position;
    if (IsCubicStraight(c0, c1, c2, c3)) {
        SampleLine(samples, from, to, maxPieces);
        return;
    }
    const int32_t n = PieceCount(CubicLengthEstimate(c0, c1, c2, c3), 8, maxPieces);
    for (int32_t k = 1; k <= n; ++k) {
        const float t = float(k) / float(n);
        AddSample(samples, Line, CubicPoint(c0, c1, c2, c3, t), Mix(from.Roll, to.Roll, t));
    }
}

// Pieces run from the previous sketch point, not from the previous sample, since the curve's
// handles are needed. A point of any other kind adds no sample but still becomes the start of the
// next piece.
void SampleSketch(const WSketch& sketch, int32_t maxPieces, Samples& samples)
{
    const WSketchPoint* previous = nullptr;
    for (int32_t i = 0; i < sketch.PointCount; ++i) {
        const WSketchPoint& point = sketch.Points[i];
        // A list that does not start with a Move still starts a curve there.
        if (point.Kind == Move || !previous)
            AddSample(samples, Move, point.Position, point.Roll);
        else if (point.Kind == Line)
            SampleLine(samples, *previous, point, maxPieces);
        else if (point.Kind == Curve)
            SampleCurve(samples, *previous, point, maxPieces);
        previous = &point;
    }
}

MPoint3 Average(const MPoint3& a, const MPoint3& b, const MPoint3& c)
{
    return {(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
}

// The end of the list is tested first, so samples[i + 1] is not read past it.
bool IsLastOfCurve(const Samples& samples, int32_t i)
{
    return i == samples.Count() - 1 || samples[i + 1].Kind == Move;
}

// Each pass works from the values before it; a closed curve's two ends move
// together so that it stays closed, an open curve's ends stay.
void Smooth(Samples& samples, int32_t passes)
{
    const int32_t count = samples.Count();
    if (passes <= 0 || count < 2)
        return;
    // If the copies cannot be allocated, the samples stay unsmoothed and the work goes on with
    // them.
    MVector<MPoint3> positions, rolls;
    if (!positions.SetSize(count, false) || !rolls.SetSize(count, false))
        return;
    for (int32_t pass = 0; pass < passes; ++pass) {
        // Averages are taken from this copy, not from samples already moved in the same pass;
        // otherwise the result would depend on the direction of the loop. Heights 0, 3, 0 give a
        // middle height of 1 after one pass.
        for (int32_t i = 0; i < count; ++i) {
            positions[i] = samples[i].Position;
            rolls[i] = samples[i].Roll;
        }
        for (int32_t i = 0; i < count; ++i) {
            const bool last = IsLastOfCurve(samples, i);
            if (samples[i].Kind == Move) {
                if (last)
                    continue;
                int32_t j = i + 1;
                while (!IsLastOfCurve(samples, j))
                    ++j;
                // Here j is the last sample of the curve that starts at i. If the ends do not meet
                // the curve is open, and its start stays where it is.
                if (!Coincide3(positions[i], positions[j]))
                    continue;
                // Both ends are the same place, so its neighbours are the sample before the last
                // and the one after the first. Sample i is left out of the general branch as a
                // Move and j as a last sample, so neither is averaged twice.
                const MPoint3 p = Average(positions[i], positions[j - 1], positions[i + 1]);
                const MPoint3 r = Average(rolls[i], rolls[j - 1], rolls[i + 1]);
                samples[i].Position = samples[j].Position = p;
                samples[i].Roll = samples[j].Roll = r;
            } else if (!last && i > 0) {
                samples[i].Position = Average(positions[i - 1], positions[i], positions[i + 1]);
                samples[i].Roll = Average(rolls[i - 1], rolls[i], rolls[i + 1]);
            }
        }
    }
}

// Gives -1, 0 or 1. Level counts as a value of its own, so going from level to climbing is a
// change of slope too.
int Sign(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

// Whether the segment comes closer than distance to a track piece other than
// those starting within skip samples of sample near (skip < 0: none skipped).
bool NearTrackScan(const Samples& samples, const MPoint3& a, const MPoint3& b, int32_t near, int32_t skip,
                   float distance)
{
    // Any two neighbouring samples make a piece, also where one curve ends and the next begins.
    // TrackIndex::Build files the same pairs; the two must agree, or the grid and the scan would
    // give different answers.
    for (int32_t l = 0; l + 1 < samples.Count(); ++l) {
        if (skip >= 0 && std::abs(l - near) <= skip)
            continue;
        // The negated comparison makes a distance that is not a number count as too close.
        if (!(SegmentDistance3(a, b, samples[l].Position, samples[l + 1].Position) >= distance))
            return true;
    }
    return false;
}

// The cubes of a grid that the spatial indexes below file segments by.
namespace grid {

constexpr float CellSize = 32.0f;
// A segment over more cells is kept apart and looked at by every query.
constexpr int64_t MaxSegmentCells = 512;
// A query over more cells scans the whole list instead.
constexpr int64_t MaxQueryCells = 4096;
// Beyond this the cell numbers would not fit; such segments are not filed.
constexpr float Limit = 1.0e12f;

struct Range
{
    int64_t lo[3], hi[3];
    int64_t Cells() const { return (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1); }
};

MPoint3 Min(const MPoint3& a, const MPoint3& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
MPoint3 Max(const MPoint3& a, const MPoint3& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

bool CellRange(const MPoint3& lo, const MPoint3& hi, Range& r)
{
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; ++k) {
        if (!(l[k] > -Limit && h[k] < Limit))
            return false;
        r.lo[k] = int64_t(std::floor(l[k] / CellSize));
        r.hi[k] = int64_t(std::floor(h[k] / CellSize));
    }
    return true;
}

// The cells of the box around a-b widened by reach on every side; false
// when the box lies beyond the grid.
bool QueryRange(const MPoint3& a, const MPoint3& b, float reach, Range& r)
{
    const MPoint3 margin{reach, reach, reach};
    return CellRange(Min(a, b) - margin, Max(a, b) + margin, r);
}

// Far cells may share a key: that only adds segments to look at.
uint64_t Key(int64_t x, int64_t y, int64_t z)
{
    const uint64_t m = (uint64_t(1) << 21) - 1;
    return (uint64_t(x) & m) | ((uint64_t(y) & m) << 21) | ((uint64_t(z) & m) << 42);
}

template <typename F>
void ForEachCell(const Range& r, F f)
{
    for (int64_t x = r.lo[0]; x <= r.hi[0]; ++x)
        for (int64_t y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int64_t z = r.lo[2]; z <= r.hi[2]; ++z)
                f(Key(x, y, z));
}

// The cells of all until f returns true (then true): first those of core,
// where a segment too close is most likely, then the others; each from the
// end of the range nearest to the point first (the top of a support, where
// it meets the track).
template <typename F>
bool AnyCellCoreFirst(const Range& core, const Range& all, const MPoint3& first, F f)
{
    const float at[3] = {first.x, first.y, first.z};
    bool down[3];
    for (int k = 0; k < 3; ++k)
        down[k] = at[k] / CellSize - float(all.lo[k]) > float(all.hi[k] + 1) - at[k] / CellSize;
    auto step = [&](const Range& r, int k, int64_t i) { return down[k] ? r.hi[k] - i : r.lo[k] + i; };
    auto inCore = [&core](int64_t x, int64_t y, int64_t z) {
        return x >= core.lo[0] && x <= core.hi[0] && y >= core.lo[1] && y <= core.hi[1] && z >= core.lo[2] &&
               z <= core.hi[2];
    };
    auto any = [&](const Range& r, bool skipCore) {
        for (int64_t i = 0; i <= r.hi[0] - r.lo[0]; ++i)
            for (int64_t j = 0; j <= r.hi[1] - r.lo[1]; ++j)
                for (int64_t k = 0; k <= r.hi[2] - r.lo[2]; ++k) {
                    const int64_t x = step(r, 0, i), y = step(r, 1, j), z = step(r, 2, k);
                    if (!(skipCore && inCore(x, y, z)) && f(Key(x, y, z)))
                        return true;
                }
        return false;
    };
    return any(core, false) || any(all, true);
}

using Cells = std::unordered_map<uint64_t, std::vector<int32_t>>;

} // namespace grid

// The last few segments a clearance test found too close, tried first by the
// next test: a support's attempts differ only a little, and so do the
// supports along a stretch of track, so the same few segments, or the ones
// next to the last of them, turn most of them down. Only the order of the
// tests changes, not their answers.
class Suspects
{
public:
    static constexpr int Size = 8;

    // The most recent first, then its neighbours (the next one first: the
    // tests move along the track), then the others.
    template <typename F>
    bool AnyTooClose(int32_t count, F tooClose) const
    {
        const int32_t last = kept_[(next_ + Size - 1) % Size];
        if (last >= 0 && last < count) {
            if (tooClose(last) || (last + 1 < count && tooClose(last + 1)) || (last > 0 && tooClose(last - 1)))
                return true;
        }
        for (int k = 2; k <= Size; ++k) {
            const int32_t s = kept_[(next_ + Size - k) % Size];
            if (s >= 0 && s < count && tooClose(s))
                return true;
        }
        return false;
    }
    void Remember(int32_t s)
    {
        kept_[next_] = s;
        next_ = (next_ + 1) % Size;
    }

private:
    int32_t kept_[Size] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int next_ = 0;
};

// The test both indexes make: whether any of the count segments, filed in
// cells or kept apart, is too close to a-b. The suspects go first, then
// those kept apart, then the cells around a-b; a query box too big or too
// far out for the grid falls back to scan.
template <typename TooClose, typename Scan>
bool AnyFiledTooClose(const grid::Cells& cells, const std::vector<int32_t>& apart, int32_t count, const MPoint3& a,
                      const MPoint3& b, float distance, Suspects& suspects, TooClose tooClose, Scan scan)
{
    if (suspects.AnyTooClose(count, tooClose))
        return true;
    // A margin beyond the distance keeps rounding in the exact test from
    // ever mattering at the edge of the box.
    grid::Range r;
    if (!grid::QueryRange(a, b, distance + 1.0f, r) || r.Cells() > grid::MaxQueryCells)
        return scan();
    auto found = [&](int32_t s) {
        if (!tooClose(s))
            return false;
        suspects.Remember(s);
        return true;
    };
    if (std::any_of(apart.begin(), apart.end(), found))
        return true;
    grid::Range core;
    if (!grid::CellRange(grid::Min(a, b), grid::Max(a, b), core))
        core = r;
    return grid::AnyCellCoreFirst(core, r, b, [&](uint64_t key) {
        auto cell = cells.find(key);
        return cell != cells.end() && std::any_of(cell->second.begin(), cell->second.end(), found);
    });
}

// The track pieces (sample l to l + 1) filed by the cubes of a grid their
// boxes touch, so that a clearance test looks only at pieces near it. The
// test asks whether any piece is too close, which does not depend on the
// order the pieces are looked at: the answers are those of the full scan.
class TrackIndex
{
public:
    // Keeps a reference, so the samples must outlive the index and must not move or change in
    // number afterwards: the cells are filed from the positions as they are now.
    explicit TrackIndex(const Samples& samples) : samples_(samples)
    {
        try {
            Build();
        } catch (const std::bad_alloc&) {
            cells_.clear();
            indexed_ = false; // the full scan still gives every answer
        }
    }

    bool Near(const MPoint3& a, const MPoint3& b, int32_t near, int32_t skip, float distance,
              Suspects& suspects) const
    {
        auto scan = [&] { return NearTrackScan(samples_, a, b, near, skip, distance); };
        if (!indexed_)
            return scan();
        auto tooClose = [&](int32_t l) {
            if (skip >= 0 && std::abs(l - near) <= skip)
                return false;
            return !(SegmentDistance3(a, b, samples_[l].Position, samples_[l + 1].Position) >= distance);
        };
        return AnyFiledTooClose(cells_, oversized_, samples_.Count() - 1, a, b, distance, suspects, tooClose, scan);
    }

private:
    void Build()
    {
        for (int32_t l = 0; l + 1 < samples_.Count(); ++l) {
            const MPoint3& p = samples_[l].Position;
            const MPoint3& q = samples_[l + 1].Position;
            grid::Range r;
            if (!grid::CellRange(grid::Min(p, q), grid::Max(p, q), r)) {
                // Positions too far out for the grid: every test scans.
                indexed_ = false;
                return;
            }
            if (r.Cells() > grid::MaxSegmentCells) {
                oversized_.push_back(l);
                continue;
            }
            grid::ForEachCell(r, [&](uint64_t key) { cells_[key].push_back(l); });
        }
        indexed_ = UseTrackIndex;
    }

    const Samples& samples_;
    grid::Cells cells_;
    std::vector<int32_t> oversized_;
    bool indexed_ = false;
};

bool NearSupportScan(const Growing<Segment>& supports, const MPoint3& a, const MPoint3& b, float distance)
{
    for (int32_t s = 0; s < supports.Count(); ++s)
        if (!(SegmentDistance3(a, b, supports[s].a, supports[s].b) >= distance))
            return true;
    return false;
}

// The supports placed so far, filed by the grid cells their boxes touch as
// they are placed. A support only ever changes by being appended or by
// taking the place of the last one, so the last support is always at the
// back of each of its cells. Like the track's, the test asks whether any
// support is too close: the answers are those of the full scan.
class SupportIndex
{
public:
    explicit SupportIndex(Growing<Segment>& supports) : supports_(supports), indexed_(UseTrackIndex) {}

    int32_t Count() const { return supports_.Count(); }

    // False when the list has no room (the support is left out).
    bool Append(const Segment& support)
    {
        if (!supports_.Add(support))
            return false;
        File(supports_.Count() - 1);
        return true;
    }

    void ReplaceLast(const Segment& support)
    {
        const int32_t last = supports_.Count() - 1;
        Unfile(last);
        supports_[last] = support;
        File(last);
    }

    bool Near(const MPoint3& a, const MPoint3& b, float distance, Suspects& suspects) const
    {
        auto scan = [&] { return NearSupportScan(supports_, a, b, distance); };
        if (!indexed_)
            return scan();
        auto tooClose = [&](int32_t s) {
            return !(SegmentDistance3(a, b, supports_[s].a, supports_[s].b) >= distance);
        };
        return AnyFiledTooClose(cells_, apart_, supports_.Count(), a, b, distance, suspects, tooClose, scan);
    }

private:
    // Supports too long or too far out for the grid are kept apart.
    bool Range(int32_t s, grid::Range& r) const
    {
        const Segment& support = supports_[s];
        return grid::CellRange(grid::Min(support.a, support.b), grid::Max(support.a, support.b), r) &&
               r.Cells() <= grid::MaxSegmentCells;
    }

    void File(int32_t s)
    {
        if (!indexed_)
            return;
        try {
            grid::Range r;
            if (Range(s, r))
                grid::ForEachCell(r, [&](uint64_t key) { cells_[key].push_back(s); });
            else
                apart_.push_back(s);
        } catch (const std::bad_alloc&) {
            // The full scan still gives every answer.
            indexed_ = false;
            cells_.clear();
            apart_.clear();
        }
    }

    void Unfile(int32_t s)
    {
        if (!indexed_)
            return;
        grid::Range r;
        if (!Range(s, r)) {
            apart_.pop_back();
            return;
        }
        grid::ForEachCell(r, [&](uint64_t key) { cells_[key].pop_back(); });
    }

    Growing<Segment>& supports_;
    grid::Cells cells_;
    std::vector<int32_t> apart_;
    bool indexed_;
};

void PlaceSupports(const Samples& samples, const TrackIndex& track, float ground, SupportIndex& supports)
{
    const int32_t count = samples.Count();
    if (count < 3)
        return;
    int32_t last = -10;
    Suspects nearTrack, nearSupports;
    for (int32_t i = 1; i <= count - 2; ++i) {
        const MPoint3& p = samples[i].Position;
        const MPoint3& before = samples[i - 1].Position;
        const int s1 = Sign(p.y - before.y);
        const int s2 = Sign(samples[i + 1].Position.y - p.y);
        if (!(i - last > 10 || s1 != s2))
            continue;
        MPoint3 up = Cross3(p - before, samples[i].Roll);
        Normalise3(up);
        if (!(up.y > 0.0f))
            continue; // banked on its side or upside down
        const float f = (p.y - ground) / up.y;
        const float ox = std::clamp(up.x * f, -20.0f, 20.0f);
        const float oz = std::clamp(up.z * f, -20.0f, 20.0f);
        const MPoint3 baseFoot{p.x - ox, p.y - up.y * f, p.z - oz};
        for (int32_t n = 0; n < 100; ++n) {
            MPoint3 foot = baseFoot;
            if (n >= 1) {
                const float reach = float(n) * 0.25f;
                foot.x += RandomFloat(-reach, reach);
                foot.z += RandomFloat(-reach, reach);
            }
            if (track.Near(foot, p, i, 6, 8.0f, nearTrack) || supports.Near(foot, p, 8.0f, nearSupports))
                continue;
            // A change of slope close behind the last support moves that support here.
            if (i - last <= 10 && supports.Count() > 0)
                supports.ReplaceLast(Segment{foot, p});
            else if (!supports.Append(Segment{foot, p}))
                break;
            last = i;
            break;
        }
    }
}

void PlaceTrees(const TrackIndex& track, const BoundingBox& box, float base, const SupportIndex& supports,
                bool keepPlacements, Growing<Segment>& trunks, Growing<Segment>& leaves, WTrackStructure& record)
{
    float hx = (box.MaxX - box.MinX) * 0.5f;
    float hz = (box.MaxZ - box.MinZ) * 0.5f;
    if (!(hx > 0.0f))
        hx = 10.0f;
    if (!(hz > 0.0f))
        hz = 10.0f;
    const float m = 2.0f * std::max(hx, hz);
    const float wanted = (2.0f * m + (box.MaxZ - box.MinZ)) * (2.0f * m + (box.MaxX - box.MinX)) * 0.0005f;
    const int32_t n = !(wanted >= 1.0f) ? 0 : wanted >= 1000.0f ? 1000 : int32_t(wanted);
    const float x0 = box.MinX - m, x1 = box.MaxX + m;
    const float z0 = box.MinZ - m, z1 = box.MaxZ + m;
    int32_t placed = 0;
    Suspects nearTrack, nearSupports;
    for (int32_t k = 0; k < n; ++k) {
        const float trunkTop = float(RandomInt(10000)) * 15.0f * 0.0001f + 5.0f + base;
        const float leavesTop = trunkTop + 20.0f + 20.0f * float(RandomInt(10000)) * 0.0001f;
        float z = RandomFloat(z0, z1);
        float x = RandomFloat(x0, x1);
        if (k == n - 1 && placed == 0) {
            // At least one tree stands: the last one goes to the corner untested.
            x = x0;
            z = z0;
        } else {
            const MPoint3 foot{x, base, z}, top{x, leavesTop, z};
            if (track.Near(foot, top, 0, -1, 20.0f, nearTrack) || supports.Near(foot, top, 20.0f, nearSupports))
                continue;
        }
        ++placed;
        trunks.Add(Segment{{x, base, z}, {x, trunkTop, z}});
        leaves.Add(Segment{{x, trunkTop, z}, {x, leavesTop, z}});
        if (keepPlacements) {
            if (record.TreeCount == record.Trees.Count()) {
                MVector<WTreePlacement> bigger;
                if (!bigger.SetSize(record.TreeCount + std::max(record.TreeCount, 64), false))
                    continue;
                for (int32_t i = 0; i < record.TreeCount; ++i)
                    bigger[i] = record.Trees[i];
                record.Trees = std::move(bigger);
            }
            record.Trees[record.TreeCount++] = WTreePlacement{x, base, z, leavesTop - base};
        }
    }
}

void AddPoint(std::u16string& text, const MPoint3& p)
{
    text += MString::FromFloat(p.x).View();
    text += u' ';
    text += MString::FromFloat(p.y).View();
    text += u' ';
    text += MString::FromFloat(p.z).View();
}

// The segments as 3D EPS lines; nothing is written for an empty path or an
// empty list (an older file of that name stays).
void WriteSegments(const MString& path, const BoundingBox& box, const Growing<Segment>& segments,
                   const int32_t* order)
{
    if (path.IsEmpty() || segments.Count() == 0)
        return;
    std::u16string text(EpsHeader(false, false, 100, box).View());
    for (int32_t k = 0; k < segments.Count(); ++k) {
        // The order array, when given, must hold a valid index for each segment; without one the
        // segments go out as stored.
        const Segment& s = segments[order ? order[k] : k];
        AddPoint(text, s.a);
        text += u" moveto\r\n";
        AddPoint(text, s.b);
        text += u" lineto\r\n0 setgray\r\n2 setlinewidth stroke\r\n";
    }
    text += EpsTrailer().View();
    // A show that names a file not written would show stale or no structure:
    // say so rather than let it pass.
    if (!SaveTextFile(MString(text.c_str()), path, Encoding8Bit))
        ShowMessage(MString(u"Could not save:\n\n\"") + path + "\"", MessageStyle::Error);
}

} // namespace

bool UseTrackIndex = true;

// Takes the same two steps as WriteTrackStructure, so equal piece and smoothing values give the
// same path. Returns 0 when out cannot be sized.
int32_t SampleTrackPath(const WSketch& sketch, int32_t maxPieces, int32_t smoothPasses, MVector<WSketchPoint>& out)
{
    Samples samples;
    SampleSketch(sketch, maxPieces, samples);
    Smooth(samples, smoothPasses);
    if (!out.SetSize(samples.Count(), false))
        return 0;
    for (int32_t i = 0; i < samples.Count(); ++i)
        out[i] = samples[i];
    return samples.Count();
}

// Sampling and smoothing do not draw from the generator, and the grid of the
// pieces follows from the samples alone: one path serves every show.
struct WTrackPathData
{
    bool empty = true;
    BoundingBox box{};
    Samples samples;
    float length = 0.0f;
    // Made when the first structure is placed: a save of shows without a
    // ride only measures.
    std::unique_ptr<TrackIndex> track;

    const TrackIndex& Track()
    {
        if (!track)
            track = std::make_unique<TrackIndex>(samples);
        return *track;
    }
};

WTrackPath::WTrackPath(const WSketch& sketch) : data_(std::make_unique<WTrackPathData>())
{
    if (sketch.PointCount <= 0)
        return;
    WTrackPathData& d = *data_;
    d.empty = false;
    d.box = sketch.GetBounds();
    const int32_t maxPieces = Settings ? Settings->MaxLinesPerCurve : 100;
    const int32_t passes = Settings ? std::clamp(Settings->Smooth, 0, 1000) : 0;
    SampleSketch(sketch, maxPieces, d.samples);
    Smooth(d.samples, passes);
    d.length = PathLength(d.samples.Data(), d.samples.Count());
}

WTrackPath::~WTrackPath() = default;

bool WriteTrackStructure(const WSketch& sketch, WTrackStructure& record, const MString& structurePath,
                         const MString& foundationPath, const MString& trunksPath, const MString& leavesPath)
{
    if (sketch.PointCount <= 0)
        return false;
    WTrackPath path(sketch);
    return WriteTrackStructure(path, record, structurePath, foundationPath, trunksPath, leavesPath);
}

bool WriteTrackStructure(WTrackPath& path, WTrackStructure& record, const MString& structurePath,
                         const MString& foundationPath, const MString& trunksPath, const MString& leavesPath)
{
    WTrackPathData& d = path.Data();
    if (d.empty)
        return false;
    const BoundingBox& box = d.box;
    const Samples& samples = d.samples;
    const int32_t treeType = Settings ? Settings->TreeType : 0;
    const int32_t count = samples.Count();

    const bool anyFile =
        !structurePath.IsEmpty() || !foundationPath.IsEmpty() || !trunksPath.IsEmpty() || !leavesPath.IsEmpty();
    if (anyFile && count > 0) {
        float lowest = samples[0].Position.y;
        for (int32_t i = 1; i <= count - 2; ++i)
            lowest = std::min(lowest, samples[i].Position.y);
        const float ground = lowest - 5.0f;
        record.BaseLevel = ground - 0.5f;

        Growing<Segment> supports, trunks, leaves;
        const TrackIndex& track = d.Track();
        SupportIndex supportIndex(supports);
        PlaceSupports(samples, track, ground, supportIndex);
        PlaceTrees(track, box, record.BaseLevel, supportIndex, treeType >= 1, trunks, leaves, record);

        // Supports go out in four interleaved passes: 0, 4, 8...; 2, 6...; 1, 5...; 3, 7...
        MVector<int32_t> order;
        Growing<Segment> foundations;
        if (order.SetSize(std::max(supports.Count(), 1), false)) {
            int32_t k = 0;
            for (int32_t start : {0, 2, 1, 3})
                for (int32_t i = start; i < supports.Count(); i += 4)
                    order[k++] = i;
            for (int32_t i = 0; i < supports.Count(); ++i) {
                const MPoint3& foot = supports[i].a;
                foundations.Add(Segment{{foot.x, foot.y - 0.5f, foot.z}, {foot.x, foot.y + 0.5f, foot.z}});
            }
            WriteSegments(structurePath, box, supports, order.Data());
            if (foundations.Count() == supports.Count())
                WriteSegments(foundationPath, box, foundations, order.Data());
        }
        WriteSegments(trunksPath, box, trunks, nullptr);
        WriteSegments(leavesPath, box, leaves, nullptr);
    }

    record.Length = d.length;
    return record.Length > 0.0f;
}
