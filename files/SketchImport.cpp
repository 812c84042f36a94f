#include "files/SketchImport.h"

#include "common/MGeometry.h"
#include "common/MParallel.h"
#include "common/MTextFile.h"
#include "common/Platform.h"
#include "files/EpsReader.h"
#include "sketch/WElement.h"
#include "sketch/WElementType.h"
#include "sketch/WNotify.h"
#include "sketch/WSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

void CouldNotOpen(const MString& path)
{
    ShowMessage(MString(u"Could not open:\n\n\"") + path + u"\"", MessageStyle::Error);
}

// The undo history forgets everything and keeps the sketch as it is now.
void RestartUndo(WSketch& sketch)
{
    if (!sketch.Undo)
        return;
    sketch.Undo->Reset();
    sketch.Undo->Record(sketch);
}

// The largest coordinate a file brings into the sketch. The finishing step
// mirrors handles (up to three times a coordinate) and centres and sizes
// the sketch (sums and differences of two), all in floats: below this limit
// none of it can overflow, so no file, however far out its numbers, puts an
// infinity or a NaN into the sketch. No drawing comes anywhere near it.
constexpr float ImportLimit = 1e37f;

inline float Tamed(double v)
{
    if (std::isnan(v))
        return 0.0f;
    return float(std::clamp(v, -double(ImportLimit), double(ImportLimit)));
}

// The same for a float, which every pass over the points tames: in float,
// where the clamp gives the same value.
inline float Tamed(float v)
{
    return std::isnan(v) ? 0.0f : std::clamp(v, -ImportLimit, ImportLimit);
}

inline MPoint3 Tamed(const MPoint3& p)
{
    return {Tamed(p.x), Tamed(p.y), Tamed(p.z)};
}

// The handle mirrored through the point (2 point - handle), worked out in
// double and tamed.
MPoint3 Mirrored(const MPoint3& point, const MPoint3& handle)
{
    return {Tamed(2.0 * point.x - handle.x), Tamed(2.0 * point.y - handle.y), Tamed(2.0 * point.z - handle.z)};
}

void TamePoint(WSketchPoint& p)
{
    p.Position = Tamed(p.Position);
    p.HandleIn = Tamed(p.HandleIn);
    p.HandleOut = Tamed(p.HandleOut);
    p.Roll = Tamed(p.Roll);
}

// The finishing step's first part on the whole curves in [from, to) (from
// a curve's start to a curve's end): taming, a Move point's in-handle, then
// every point's Align from its own two handles, curve by curve while the
// curve is in the cache. A Move point's in-handle comes from its own curve
// (its closing twin, the curve's last point when that lies on it), tamed by
// then; only Move points' in-handles are written, from points that are
// never Move points: curve by curve, in ranges, gives what three passes in
// order give.
void CompleteCurves(WSketchPoint* points, int64_t from, int64_t to)
{
    for (int64_t start = from; start < to;) {
        int64_t end = start + 1;
        while (end < to && points[end].Kind != Move)
            ++end;
        for (int64_t i = start; i < end; ++i)
            TamePoint(points[i]);
        for (int64_t i = start; i < end; ++i) {
            WSketchPoint& p = points[i];
            if (p.Kind == Move) {
                const int64_t last = end - 1;
                if (last != i && Coincide3(p.Position, points[last].Position))
                    p.HandleIn = points[last].HandleIn;
                else
                    p.HandleIn = Mirrored(p.Position, p.HandleOut);
            }
            MPoint3 a = p.HandleOut - p.Position;
            MPoint3 b = p.Position - p.HandleIn;
            Normalise3(a);
            Normalise3(b);
            const float dot = Dot3(a, b);
            p.Align = double(dot) > 0.9 ? 1 : 0;
        }
        start = end;
    }
}

// bounds: GetBounds () of the sketch, when known.
bool FinishCompletedCurves(WSketch& sketch, bool centre, bool normalize, const BoundingBox* bounds = nullptr);

// A slot behind the last point, grown when the array is full; null when it
// cannot grow. Its Align stays as the slot holds it.
WSketchPoint* NextSlot(WSketch& sketch)
{
    if (!sketch.EnsureCapacity(sketch.PointCount + 1))
        return nullptr;
    return &sketch.Points[sketch.PointCount];
}

// Below this many elements the file is mapped onto points on one thread.
constexpr int64_t ElementsPerRange = 50000;

// Maps elements [from, to) onto points written from out on, as the appends
// below do with a sketch whose points so far are out[0, n): a Start is a
// Move point, a Straight a Line point as WSketch::AppendLinePoint makes it,
// a Cubic a Curve point. Returns the new n. Each element adds one point at
// most, and out has room for that.
int32_t MapElements(const MEpsPathElement* elements, int64_t from, int64_t to, WSketchPoint* out, int32_t n)
{
    for (int64_t i = from; i < to; ++i) {
        const MEpsPathElement& e = elements[i];
        switch (e.Kind) {
        case Start:
        case StrokedStart:
        case FilledStart: {
            WSketchPoint& slot = out[n++];
            slot.Position = e.Point;
            slot.HandleIn = {};
            slot.HandleOut = {};
            slot.Roll = e.Roll;
            slot.Kind = Move;
            break;
        }
        case Straight: {
            if (n == 0)
                break;
            WSketchPoint& last = out[n - 1];
            const MPoint3 d = e.Point - last.Position;
            if (IsNearZero(d.x) && IsNearZero(d.y) && IsNearZero(d.z))
                break;
            WSketchPoint& slot = out[n];
            slot.Position = e.Point;
            slot.HandleIn = e.Point - d * 0.3f;
            slot.HandleOut = e.Point + d * 0.3f;
            slot.Roll = e.Roll;
            slot.Kind = Line;
            last.HandleOut = e.Point - d * 0.7f;
            ++n;
            break;
        }
        case Cubic: {
            // A cubic that returns to where it started is left out.
            if (n == 0 || Coincide3(e.End, out[n - 1].Position))
                break;
            WSketchPoint& slot = out[n];
            slot.Position = e.End;
            slot.HandleIn = e.Control2;
            slot.HandleOut = Mirrored(e.End, e.Control2);
            slot.Roll = e.Roll;
            slot.Kind = Curve;
            out[n - 1].HandleOut = e.Point;
            ++n;
            break;
        }
        default:
            break;
        }
    }
    return n;
}

// Maps the whole path onto an empty sketch whose array has a slot for every
// element. An element reads and writes no point before the Start that
// begins its subpath, so ranges that begin at a Start are mapped on a few
// threads, each into the slots from its first element's index on (where
// it can end up at most), and then moved down behind one another in order:
// the points of one pass in order. Each range also measures its finished
// curves, positions first, then their segments given those (GetBounds'
// part: it knows less than the whole sketch's positions, so it skips fewer
// segments, which leaves the box as it is), so that bounds is GetBounds ()
// of the finished sketch (no coordinate is a NaN after CompleteCurves).
void MapElementsInRanges(WSketch& sketch, const MEpsPath& path, BoundingBox& bounds)
{
    const MEpsPathElement* e = path.Elements.Data();
    const int64_t count = path.ElementCount;
    WSketchPoint* out = sketch.Points.Data();
    auto subpathStart = [e, count](int64_t i) {
        while (i > 0 && i < count && e[i].Kind != Start && e[i].Kind != StrokedStart && e[i].Kind != FilledStart)
            ++i;
        return i;
    };
    struct Mapped
    {
        int64_t from;
        int32_t points;
        BoundingBox bounds; // from its first point on (GetBounds' part)
    };
    std::vector<Mapped> mapped;
    std::mutex mappedLock;
    ForEachRange(count, ElementsPerRange, [&](int64_t from, int64_t to) {
        const int64_t a = subpathStart(from), b = subpathStart(to);
        if (a >= b)
            return;
        const int32_t n = MapElements(e, a, b, out + a, 0);
        CompleteCurves(out + a, 0, n);
        BoundingBox box;
        if (n > 0) {
            const MPoint3& q = out[a].Position;
            box = {q.x, q.x, q.y, q.y, q.z, q.z};
            for (int64_t i = a + 1; i < a + n; ++i)
                box.Extend(out[i].Position);
        }
        if (n > 0)
            box = sketch.BoundsOfCurves(int32_t(a), int32_t(a + n), box);
        std::lock_guard<std::mutex> hold(mappedLock);
        mapped.push_back({a, n, box});
    });
    std::sort(mapped.begin(), mapped.end(), [](const Mapped& x, const Mapped& y) { return x.from < y.from; });
    int64_t n = 0;
    for (const Mapped& m : mapped) {
        if (m.points == 0)
            continue;
        if (n == 0)
            bounds = m.bounds;
        else
            bounds.Extend(m.bounds);
        if (m.from != n)
            std::memmove(static_cast<void*>(out + n), out + m.from, size_t(m.points) * sizeof(WSketchPoint));
        n += m.points;
    }
    sketch.PointCount = int32_t(n);
}

// completed: the points' curves went through CompleteCurves as they were
// mapped, and bounds holds GetBounds () of them.
bool ReadEpsInto(WSketch& sketch, const MString& path, bool& completed, BoundingBox& bounds)
{
    completed = false;
    MEpsPath p = ReadEpsPath(path);
    if (p.ElementCount == 0) {
        CouldNotOpen(path);
        return false;
    }
    if (Settings) {
        Settings->SaveCentre = p.Centre != 0;
        Settings->SaveNormalizeSize = p.Scale != 0;
        Settings->MaxLinesPerCurve = p.MaxLinesPerCurve;
        Settings->SaveSolid = p.Solid != 0;
        Settings->SaveRoll = p.HasRoll != 0;
    }
    // An element adds one point at most: the array is had in one piece
    // (should that fail, NextSlot grows it as it goes).
    const int64_t needed = int64_t(sketch.PointCount) + p.ElementCount;
    if (needed <= INT32_MAX && sketch.EnsureCapacity(int32_t(needed)) && sketch.PointCount == 0) {
        MapElementsInRanges(sketch, p, bounds);
        completed = true;
        return true;
    }
    for (int32_t i = 0; i < p.ElementCount; ++i) {
        const MEpsPathElement& e = p.Elements[i];
        switch (e.Kind) {
        case Start:
        case StrokedStart:
        case FilledStart: {
            WSketchPoint* slot = NextSlot(sketch);
            if (!slot)
                break;
            slot->Position = e.Point;
            slot->HandleIn = {};
            slot->HandleOut = {};
            slot->Roll = e.Roll;
            slot->Kind = Move;
            ++sketch.PointCount;
            break;
        }
        case Straight:
            sketch.AppendLinePoint(e.Point, e.Roll);
            break;
        case Cubic: {
            // A cubic that returns to where it started is left out.
            if (sketch.PointCount == 0 || Coincide3(e.End, sketch.Points[sketch.PointCount - 1].Position))
                break;
            WSketchPoint* slot = NextSlot(sketch);
            if (!slot)
                break;
            slot->Position = e.End;
            slot->HandleIn = e.Control2;
            slot->HandleOut = Mirrored(e.End, e.Control2);
            slot->Roll = e.Roll;
            slot->Kind = Curve;
            sketch.Points[sketch.PointCount - 1].HandleOut = e.Point;
            ++sketch.PointCount;
            break;
        }
        default:
            break;
        }
    }
    return true;
}

float Field(const MTextFile& file, int n)
{
    return EpsNumber(file.GetRawToken(n));
}

// An element file is built line by line through the same calls the Element
// window makes: each appends, records an undo step and fits the view. None
// of the states in between is one to go back to or look at, and recording
// or fitting each of them costs the whole sketch again, so a long file took
// time that grew with the square of its length. While the lines are read the
// history is set aside and the view is left alone; the open records the
// finished sketch once and fits the view to it.
class QuietBuild
{
public:
    explicit QuietBuild(WSketch& sketch)
        : sketch_(sketch), history_(std::exchange(sketch.Undo, nullptr)), hooks_(WNotify::Install({}))
    {
        WNotify::Hooks quiet = hooks_;
        quiet.FitSketch = nullptr;
        WNotify::Install(std::move(quiet));
    }
    ~QuietBuild()
    {
        WNotify::Install(std::move(hooks_));
        sketch_.Undo = history_;
    }
    QuietBuild(const QuietBuild&) = delete;
    QuietBuild& operator=(const QuietBuild&) = delete;

private:
    WSketch& sketch_;
    WUndoHistory* history_;
    WNotify::Hooks hooks_;
};

bool ReadElementFileInto(WSketch& sketch, const MString& path)
{
    QuietBuild quiet(sketch);
    if (Settings) {
        Settings->SaveCentre = false;
        Settings->SaveNormalizeSize = false;
        Settings->SaveSolid = false;
        Settings->SaveRoll = true;
    }
    MTextFile file(path, false, false, Encoding8Bit);
    if (!file.IsOk() || !file.ReadLine() || file.GetToken(0) != ProductName) {
        file.Close();
        CouldNotOpen(path);
        return false;
    }
    // Where the track being built starts: the point of the last Move line,
    // or the start point the first element puts into an empty sketch.
    // Points are only ever appended here, so it stays right, but for a Move
    // line whose element wrote its lead-in and then could not grow the
    // array: the lead-in has made the point a Line that runs on from the
    // track before, and the track starts where that one does.
    int32_t trackStart = -1;
    int32_t trackBefore = -1;
    while (file.ReadLine()) {
        std::u16string_view kind = file.GetRawToken(0);
        if (kind == u"Move") {
            const MPoint3 position{Field(file, 1), Field(file, 2), Field(file, 3)};
            const float a = Field(file, 4) * 0.0174533f;
            const MPoint3 d{10.0f * std::sin(a), 0.0f, 10.0f * std::cos(a)};
            MPoint3 n = d;
            Normalise3(n);
            WSketchPoint point;
            point.Position = position;
            point.HandleIn = position - d;
            point.HandleOut = position + d;
            point.Roll = {n.z, 0.0f, -n.x};
            point.Align = 0;
            point.Kind = Move;
            if (!sketch.GrowBy(1))
                continue;
            trackBefore = trackStart;
            trackStart = sketch.PointCount;
            sketch.Points[sketch.PointCount++] = point;
            sketch.RecordEdit();
        } else if (kind == u"Element") {
            const MString name = file.GetToken(1);
            int type = -1;
            for (int row = 0; row < ElementTypeCount; ++row) {
                if (ElementTypeTable[row].Name == name) {
                    type = row;
                    break;
                }
            }
            if (type < 0) {
                ShowMessage(MString(u"Unknown element \"") + name + u"\" in:\n\n\"" + path + u"\"",
                            MessageStyle::Error);
                continue;
            }
            if (!Element || sketch.PointCount >= ElementFilePointLimit)
                continue;
            // A "Move" line starts a track of its own. The element writes its
            // lead-in handle into the last point and, as SetPoint would, turns
            // a last Move point into a Line: the new track would then run on
            // from the previous one. The start keeps its kind.
            const int32_t last = sketch.PointCount - 1;
            const bool startsTrack = last > 0 && sketch.Points[last].Kind == Move;
            Element->AddElement(type, Field(file, 2), Field(file, 3), Field(file, 4), Field(file, 5));
            if (last < 0 && sketch.PointCount > 0)
                trackStart = 0;
            if (startsTrack && last < sketch.PointCount - 1)
                sketch.Points[last].Kind = Move;
            else if (startsTrack && sketch.Points[last].Kind != Move)
                trackStart = trackBefore;
        } else if (kind == u"Close") {
            // The track closes onto the start of its own curve: the first
            // point of the whole sketch would weld it to an earlier track.
            const int32_t last = sketch.PointCount - 1;
            if (sketch.PointCount >= 2) {
                const int32_t start = trackStart >= 0 ? trackStart : sketch.CurveStart(last);
                if (start >= 0 && start != last)
                    sketch.Points[last].CopyAllButKind(sketch.Points[start]);
            }
        }
    }
    file.Close();
    return true;
}

} // namespace

bool LoadSketchFile(WSketch& sketch, const MString& path)
{
    sketch.PointCount = 0;
    if (sketch.Undo)
        sketch.Undo->Record(sketch);
    sketch.Selected = -1;
    sketch.Modified = 0;
    if (Settings) {
        Settings->SaveCentre = true;
        Settings->SaveNormalizeSize = true;
        Settings->MaxLinesPerCurve = 100;
    }

    const MString ext = path.GetExtension();
    bool read = false;
    bool completed = false;
    BoundingBox bounds;
    if (ext == u"QS") {
        read = ReadElementFileInto(sketch, path);
    } else if (ext == u"EPS") {
        read = ReadEpsInto(sketch, path, completed, bounds);
    } else {
        CouldNotOpen(path);
        return false;
    }
    if (!read)
        return false;

    const bool centre = Settings ? Settings->SaveCentre : true;
    const bool normalize = Settings ? Settings->SaveNormalizeSize : true;
    // The finished sketch is already the history's one snapshot: recording
    // it again would copy every point once more for nothing.
    // An EPS file's curves may have been completed as they were mapped.
    const bool finished =
        completed ? FinishCompletedCurves(sketch, centre, normalize, &bounds) : FinishSketchImport(sketch, centre, normalize);
    if (!finished) {
        CouldNotOpen(path);
        return false;
    }
    return true;
}

namespace {

// Below this many points a pass over the sketch runs on one thread.
constexpr int64_t PointsPerRange = 50000;

} // namespace

bool FinishSketchImport(WSketch& sketch, bool centre, bool normalize)
{
    WSketchPoint* points = sketch.Points.Data();
    ForEachCurveRange(points, sketch.PointCount, PointsPerRange,
                      [points](int64_t from, int64_t to) { CompleteCurves(points, from, to); });
    return FinishCompletedCurves(sketch, centre, normalize);
}

namespace {

bool FinishCompletedCurves(WSketch& sketch, bool centre, bool normalize, const BoundingBox* bounds)
{
    // Centring and sizing (CentreAndNormalize's transform) are no step to go
    // back to: a sketch that opens restarts the history with itself, and one
    // that does not must leave the history as the emptying left it, its
    // current snapshot the empty sketch, so that Undo brings back what was
    // there before and Redo brings back nothing. So nothing is recorded.
    // Sizing scales by the extent of the curves, which a far-out handle does
    // not reach: a handle can come out of it beyond the limit again, and
    // the clean-up's products of such coordinates beyond the floats, so each
    // point is tamed again as it is moved (the rolls, tamed already, stay).
    // Each curve is moved as the clean-up comes to it, while it is in the
    // cache: as if every point had been moved first.
    MMatrix m;
    const bool moves = sketch.CentringTransform(centre, normalize, m, bounds);
    sketch.Cleanup(!moves ? std::function<void(WSketchPoint*, int32_t)>()
                          : [&m](WSketchPoint* curve, int32_t count) {
                                // Its own copy, which no write to a point can touch.
                                const MMatrix t = m;
                                for (int32_t i = 0; i < count; ++i) {
                                    WSketchPoint& p = curve[i];
                                    p.Position = Tamed(t.Transform(p.Position));
                                    p.HandleIn = Tamed(t.Transform(p.HandleIn));
                                    p.HandleOut = Tamed(t.Transform(p.HandleOut));
                                }
                            });
    // The clean-up only moves and copies positions, handles and rolls, all
    // tamed by now, and works out every roll vector anew from them: each is
    // the side axis of a frame made of normalised vectors, or (1, 0, 0), so
    // no coordinate of it lies beyond 1 by more than rounding. Nothing it
    // leaves needs taming again.
    sketch.Modified = 0;
    if (sketch.PointCount > 1)
        RestartUndo(sketch);
    return sketch.PointCount > 1;
}

} // namespace
