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
#include <string>

namespace {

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
    bool Add(const T& item)
    {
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
    T& Last() { return items_[count_ - 1]; }
    const T* Data() const { return items_.Data(); }

private:
    MVector<T> items_;
    int32_t count_ = 0;
};

using Samples = Growing<WSketchPoint>;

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
    if (!(length > 0.0f))
        return fewest;
    const float half = length * 0.5f;
    if (half < float(fewest))
        return fewest;
    const int32_t m = half >= 2147483520.0f ? INT_MAX : int32_t(half);
    return std::min(m, maxPieces);
}

void SampleLine(Samples& samples, const WSketchPoint& from, const WSketchPoint& to, int32_t maxPieces)
{
    const int32_t n = PieceCount(Length3(to.Position - from.Position), 1, maxPieces);
    for (int32_t k = 1; k <= n; ++k) {
        const float t = float(k) / float(n);
        AddSample(samples, Line, Mix(from.Position, to.Position, t), Mix(from.Roll, to.Roll, t));
    }
}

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
    MVector<MPoint3> positions, rolls;
    if (!positions.SetSize(count, false) || !rolls.SetSize(count, false))
        return;
    for (int32_t pass = 0; pass < passes; ++pass) {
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
                if (!Coincide3(positions[i], positions[j]))
                    continue;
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

int Sign(float v)
{
    return (v > 0.0f) - (v < 0.0f);
}

// Whether the segment comes closer than distance to a track piece other than
// those starting within skip samples of sample near (skip < 0: none skipped).
bool NearTrack(const Samples& samples, const MPoint3& a, const MPoint3& b, int32_t near, int32_t skip,
               float distance)
{
    for (int32_t l = 0; l + 1 < samples.Count(); ++l) {
        if (skip >= 0 && std::abs(l - near) <= skip)
            continue;
        if (!(SegmentDistance3(a, b, samples[l].Position, samples[l + 1].Position) >= distance))
            return true;
    }
    return false;
}

bool NearSupport(const Growing<Segment>& supports, const MPoint3& a, const MPoint3& b, float distance)
{
    for (int32_t s = 0; s < supports.Count(); ++s)
        if (!(SegmentDistance3(a, b, supports[s].a, supports[s].b) >= distance))
            return true;
    return false;
}

void PlaceSupports(const Samples& samples, float ground, Growing<Segment>& supports)
{
    const int32_t count = samples.Count();
    if (count < 3)
        return;
    int32_t last = -10;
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
            if (NearTrack(samples, foot, p, i, 6, 8.0f) || NearSupport(supports, foot, p, 8.0f))
                continue;
            // A change of slope close behind the last support moves that support here.
            if (i - last <= 10 && supports.Count() > 0)
                supports.Last() = Segment{foot, p};
            else if (!supports.Add(Segment{foot, p}))
                break;
            last = i;
            break;
        }
    }
}

void PlaceTrees(const Samples& samples, const BoundingBox& box, float base, const Growing<Segment>& supports,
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
            if (NearTrack(samples, foot, top, 0, -1, 20.0f) || NearSupport(supports, foot, top, 20.0f))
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

bool WriteTrackStructure(const WSketch& sketch, WTrackStructure& record, const MString& structurePath,
                         const MString& foundationPath, const MString& trunksPath, const MString& leavesPath)
{
    if (sketch.PointCount <= 0)
        return false;
    const BoundingBox box = sketch.GetBounds();
    const int32_t maxPieces = Settings ? Settings->MaxLinesPerCurve : 100;
    const int32_t passes = Settings ? std::clamp(Settings->Smooth, 0, 1000) : 0;
    const int32_t treeType = Settings ? Settings->TreeType : 0;

    Samples samples;
    SampleSketch(sketch, maxPieces, samples);
    Smooth(samples, passes);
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
        PlaceSupports(samples, ground, supports);
        PlaceTrees(samples, box, record.BaseLevel, supports, treeType >= 1, trunks, leaves, record);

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

    record.Length = PathLength(samples.Data(), count);
    return record.Length > 0.0f;
}
