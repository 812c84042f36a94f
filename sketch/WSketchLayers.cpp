#include "sketch/WSketchLayers.h"

#include "common/canvas/MCanvas.h"
#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WSettings.h"
#include "sketch/WSketch.h"
#include "sketch/WSketchDrawItems.h"
#include "sketch/WView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// Below this many points a list is one run: threads would cost more than
// they save.
constexpr int32_t PointsPerThreadAtLeast = 2000;
// More runs than this (many places edited one after another) are drawn anew
// as a few even ones.
constexpr size_t MostRuns = 64;
// What the kept layers may take together, in bytes. A large canvas gets
// fewer, larger runs, and a sketch edited in many places is drawn anew in a
// few even ones once its pieces take more.
constexpr double LayerBudget = 256.0 * 1024 * 1024;
// A ribbon's edges lie this far from the curve, in world units.
constexpr float RibbonReach = 4.0f;

// A cut of a line may look this many points away from where it was asked
// for before it gives up on the place.
constexpr int32_t MostCutSearch = 2048;

bool SelectionMatters(uint8_t list, int mode)
{
    return list == 2 /* markers */ || (list == 1 && mode == EditSketch);
}

bool SamePoints(const WSketchPoint* a, const WSketchPoint* b, int32_t n)
{
    // Bytes are compared, so 0.0 against -0.0 counts as a change; that costs a redraw but leaves
    // no stale layer. The test of n comes first because memcmp must not be given null pointers,
    // even for zero bytes.
    return n <= 0 || std::memcmp(a, b, size_t(n) * sizeof(WSketchPoint)) == 0;
}

} // namespace

WSketchLayers::WSketchLayers() = default;
WSketchLayers::~WSketchLayers() = default;

int WSketchLayers::MaxThreads()
{
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 1,
    // and 16 into 8.
    const unsigned n = std::thread::hardware_concurrency();
    return int(std::clamp(n, 1u, 8u));
}

void WSketchLayers::Reset()
{
    runs_.clear();
    // Without a key the next Update skips the comparison with the snapshots, which are emptied
    // here, and partitions from nothing.
    hasKey_ = false;
    points_.clear();
    ghost_.clear();
}

float WSketchLayers::Reach(List list, const WSketchStyle& style, float scale) const
{
    const bool ghost = list == GhostCurves;
    return SegmentReach(MCanvas::JoinReach(ghost ? 2.0f * style.pen : style.pen, scale), style, ghost);
}

// Whether a run of the list may end before segment b: where no line goes
// on, or where the pieces either side join; readFirst..readEnd-1 the
// points that depends on.
bool WSketchLayers::CanCut(List list, const WSketchStyle& style, const WSketchPoint* points, int32_t count, int32_t b,
                           float reach, int32_t& readFirst, int32_t& readEnd) const
{
    readFirst = readEnd = b;
    if (list == Markers)
        return true;
    return CutPlace(style, list == GhostCurves, points, count, b, reach, readFirst, readEnd) != WCutPlace::Unjoined;
}

void WSketchLayers::Partition(List list, int32_t count, const WSketchPoint* points, int32_t most,
                              const WSketchStyle& style, float reach)
{
    if (count <= 0)
        return;
    const int32_t pieces = std::clamp(count / PointsPerThreadAtLeast, 1, std::max(1, most));
    int32_t first = 0;
    for (int32_t piece = 1; first < count; ++piece) {
        int32_t end = piece >= pieces ? count : std::max(first + 1, int32_t(int64_t(count) * piece / pieces));
        // Runs end where their lines can be joined to the next run's (inside a
        // long curve as well as between curves).
        int32_t r0 = 0, r1 = 0;
        for (int32_t tries = 0; end < count && !CanCut(list, style, points, count, end, reach, r0, r1); ++tries)
            end = tries < MostCutSearch ? end + 1 : count;
        Run run;
        run.list = list;
        run.first = first;
        run.end = std::min(end, count);
        runs_.push_back(std::move(run));
        first = runs_.back().end;
    }
}

// Cuts run `index`, in which points a..b-1 changed, into the piece around
// the change and the runs before and after it. The cuts are placed where
// the neighbours' drawing does not look at the changed points, so that they
// keep their layers while the change goes on (a point dragged).
void WSketchLayers::CutAroundChanges(size_t index, const WSketchPoint* points, int32_t count, int32_t a, int32_t b,
                                     const WSketchStyle& style, float reach)
{
    Run& run = runs_[index];
    a = std::max(a, run.first);
    b = std::min(b, run.end);
    int32_t c = a, e = b;
    if (run.list != Markers) {
        // The segments of points a..b-1 end at a..b.
        e = b + 1;
        int32_t r0 = 0, r1 = 0;
        for (int32_t tries = 0;; --c, ++tries) {
            if (c <= run.first || tries > MostCutSearch) {
                c = run.first;
                break;
            }
            if (CanCut(run.list, style, points, count, c, reach, r0, r1) && r1 <= a)
                break;
        }
        for (int32_t tries = 0;; ++e, ++tries) {
            if (e >= run.end || tries > MostCutSearch) {
                e = run.end;
                break;
            }
            if (CanCut(run.list, style, points, count, e, reach, r0, r1) && r0 >= b)
                break;
        }
    }
    c = std::clamp(c, run.first, run.end);
    e = std::clamp(e, c, run.end);
    if (c <= run.first && e >= run.end) {
        run.dirty = true;
        return;
    }
    const List list = run.list;
    const int32_t first = run.first, end = run.end;
    std::vector<Run> pieces;
    for (auto [f, g] : {std::pair{first, c}, std::pair{c, e}, std::pair{e, end}}) {
        if (f >= g)
            continue;
        Run piece;
        piece.list = list;
        piece.first = f;
        piece.end = g;
        pieces.push_back(std::move(piece));
    }
    runs_.erase(runs_.begin() + std::ptrdiff_t(index));
    runs_.insert(runs_.begin() + std::ptrdiff_t(index), std::make_move_iterator(pieces.begin()),
                 std::make_move_iterator(pieces.end()));
}

bool WSketchLayers::Update(const MCanvas& canvas, const WSketch& sketch, const WView& view,
                           const WSettings& settings, int mode)
{
    drawn_ = 0;
    const bool curves = sketch.PointCount >= 2;
    const bool markers = curves && (mode == EditSketch || mode == EditRoll);
    const int32_t ghostCount = std::max(0, sketch.GhostCount), pointCount = std::max(0, sketch.PointCount);

    Key key;
    std::memset(&key, 0, sizeof key);
    std::memcpy(key.m, view.Transform.m, sizeof key.m);
    key.identity = view.Transform.identity;
    key.scale = canvas.Scale();
    key.width = canvas.Area().Width();
    key.height = canvas.Area().Height();
    key.areaLeft = canvas.Area().left;
    key.areaTop = canvas.Area().top;
    key.pen = float(settings.PenSize);
    key.pointSize = settings.PointSize;
    key.mode = mode;
    key.pointCount = pointCount;
    key.ghostCount = ghostCount;
    key.colours[0] = settings.ColourSketch.Value();
    key.colours[1] = settings.ColourBezier.Value();
    key.colours[2] = settings.ColourRoll.Value();
    key.colours[3] = settings.ColourGhost.Value();

    bool whole = !hasKey_ || std::memcmp(&key, &key_, sizeof key) != 0;
    bool changed = false;
    const WSketchStyle style = SketchStyle(settings, view, mode, sketch.Selected);
    if (!whole) {
        for (size_t i = 0; i < runs_.size(); ++i) {
            Run& run = runs_[i];
            const bool ghost = run.list == GhostCurves;
            const WSketchPoint* now = ghost ? sketch.Ghost.Data() : sketch.Points.Data();
            const WSketchPoint* before = Snapshot(run.list).data();
            const int32_t count = ghost ? ghostCount : pointCount;
            // The points the run's drawing looked at that differ now.
            const int32_t r0 = std::clamp(run.readFirst, 0, count), r1 = std::clamp(run.readEnd, r0, count);
            int32_t a = r1, b = r0;
            if (!SamePoints(now + r0, before + r0, r1 - r0)) {
                for (a = r0; a < r1 && std::memcmp(now + a, before + a, sizeof(WSketchPoint)) == 0; ++a) {
                }
                for (b = r1; b > a && std::memcmp(now + b - 1, before + b - 1, sizeof(WSketchPoint)) == 0; --b) {
                }
            }
            if (SelectionMatters(run.list, mode) && selected_ != sketch.Selected)
                for (int32_t s : {selected_, sketch.Selected})
                    if (s >= r0 && s < r1) {
                        a = std::min(a, s);
                        b = std::max(b, s + 1);
                    }
            if (a >= b)
                continue;
            const size_t runsBefore = runs_.size();
            CutAroundChanges(i, now, count, a, b, style, Reach(run.list, style, canvas.Scale()));
            i += runs_.size() - runsBefore; // past the pieces
            changed = true;
        }
        double bytes = 0.0;
        for (const Run& run : runs_)
            if (run.layer)
                bytes += double(run.layer->Image().sizeInBytes());
        if (runs_.size() > MostRuns || bytes > LayerBudget)
            whole = true;
    }
    if (whole) {
        runs_.clear();
        // Every run may cover the whole canvas.
        const double canvasBytes = 4.0 * double(canvas.Area().Width()) * double(canvas.Area().Height());
        const int lists = (ghostCount > 0) + curves + markers;
        const int32_t most = std::min(MaxThreads(), int(LayerBudget / std::max(1.0, canvasBytes * lists)));
        if (ghostCount > 0)
            Partition(GhostCurves, ghostCount, sketch.Ghost.Data(), most, style,
                      Reach(GhostCurves, style, canvas.Scale()));
        if (curves)
            Partition(SketchCurves, pointCount, sketch.Points.Data(), most, style,
                      Reach(SketchCurves, style, canvas.Scale()));
        if (markers)
            Partition(Markers, pointCount, sketch.Points.Data(), most, style, 0.0f);
        changed = true;
    }
    if (!changed) {
        key_ = key;
        hasKey_ = true;
        return false;
    }
    DrawRuns(canvas, sketch, view, settings, mode);

    // What the layers now show.
    points_.assign(sketch.Points.Data(), sketch.Points.Data() + pointCount);
    ghost_.assign(sketch.Ghost.Data(), sketch.Ghost.Data() + ghostCount);
    selected_ = sketch.Selected;
    key_ = key;
    hasKey_ = true;
    return true;
}

void WSketchLayers::DrawRuns(const MCanvas& canvas, const WSketch& sketch, const WView& view,
                             const WSettings& settings, int mode)
{
    // Pointers into runs_ stay good because the vector is not resized while drawing, and sorting
    // them leaves the drawing order of runs_ itself alone.
    std::vector<Run*> work;
    for (Run& run : runs_)
        if (run.dirty)
            work.push_back(&run);
    drawn_ = int(work.size());
    // The longest runs first, so that the threads end together.
    std::sort(work.begin(), work.end(), [](const Run* a, const Run* b) { return a->end - a->first > b->end - b->first; });
    // Each fetch of the counter yields a different index, so no two threads draw the same run, and
    // a thread that finishes early takes the next one.
    std::atomic<size_t> next{0};
    auto drawSome = [&] {
        for (size_t i = next++; i < work.size(); i = next++)
            DrawRun(*work[i], canvas, sketch, view, settings, mode);
    };
    // The calling thread draws too and is subtracted: three dirty runs start at most two helpers,
    // and a single one starts none.
    const size_t helpers = std::min(work.size(), size_t(MaxThreads())) - (work.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    // Reserved before any thread starts: if growing the vector threw while it held running
    // threads, destroying them unjoined would terminate the program.
    threads.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(drawSome);
        } catch (const std::system_error&) {
            break; // no more threads to be had: this one draws the rest
        }
    }
    drawSome();
    // The helpers use locals of this call by reference, so they must end before it returns.
    for (std::thread& t : threads)
        t.join();
}

MRect WSketchLayers::RunPixels(const Run& run, int32_t first, int32_t end, const MCanvas& canvas,
                               const WSketch& sketch, const WView& view, const WSettings& settings, int mode) const
{
    const MMatrix& t = view.Transform;
    const WSketchPoint* points = run.list == GhostCurves ? sketch.Ghost.Data() : sketch.Points.Data();
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    auto extend = [&](const MPoint3& p) {
        const MPoint3 v = t.Transform(p);
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    };
    // A Bezier segment lies within its control points, and the view maps
    // lines to lines.
    for (int32_t i = first; i < end; ++i) {
        extend(points[i].Position);
        if (run.list != Markers) {
            extend(points[i].HandleIn);
            extend(points[i].HandleOut);
        }
    }
    const float pen = float(settings.PenSize);
    float reach = run.list == GhostCurves ? pen : pen * 0.5f;
    if (run.list == Markers)
        reach = float(std::max(int(double(settings.PointSize) * 1.6), int(double(settings.PointSize) * std::sqrt(2.0)))) + pen;
    if (run.list == SketchCurves && mode == EditRoll) {
        float stretch = 0.0f;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                stretch += t.m[4 * r + c] * t.m[4 * r + c];
        reach += RibbonReach * std::sqrt(stretch);
    }
    reach += 2.0f;
    const MRect& area = canvas.Area();
    const float s = canvas.Scale();
    const float w = float(area.Width()), h = float(area.Height());
    auto pixel = [](float v, float limit) { return std::isfinite(v) ? std::clamp(v, -1.0f, limit + 1.0f) : (v > 0 ? limit + 1.0f : -1.0f); };
    const float left = pixel(std::floor((x0 - reach - float(area.left)) * s), w);
    const float right = pixel(std::ceil((x1 + reach - float(area.left)) * s), w);
    const float top = pixel(std::floor((y0 - reach - float(area.top)) * s), h);
    const float bottom = pixel(std::ceil((y1 + reach - float(area.top)) * s), h);
    MRect r{int32_t(std::max(left, 0.0f)), int32_t(std::max(top, 0.0f)), int32_t(std::min(right, w)),
            int32_t(std::min(bottom, h))};
    if (!(x0 <= x1) || r.right <= r.left || r.bottom <= r.top)
        return MRect();
    return r;
}

void WSketchLayers::DrawRun(Run& run, const MCanvas& canvas, const WSketch& sketch, const WView& view,
                            const WSettings& settings, int mode) const
{
    run.dirty = false;
    run.layer.reset();
    const WSketchStyle style = SketchStyle(settings, view, mode, sketch.Selected);
    // What the run draws: its own segments and their neighbours' near where
    // they meet, or its markers.
    int32_t first = run.first, end = run.end;
    run.readFirst = run.first;
    run.readEnd = run.end;
    if (run.list != Markers) {
        const bool ghost = run.list == GhostCurves;
        const WSegmentContext c =
            SegmentContext(style, ghost, ghost ? sketch.Ghost.Data() : sketch.Points.Data(),
                           ghost ? sketch.GhostCount : sketch.PointCount, run.first, run.end,
                           Reach(run.list, style, canvas.Scale()));
        first = std::max(0, c.first - 1);
        end = c.end;
        run.readFirst = c.readFirst;
        run.readEnd = c.readEnd;
    }
    const MRect pixels = RunPixels(run, first, end, canvas, sketch, view, settings, mode);
    if (pixels.IsEmpty())
        return;
    auto layer = std::make_unique<MCanvas>(pixels, canvas.Scale());
    if (!layer->IsValid() || !layer->BeginDraw())
        return;
    layer->SetStampShapes(run.list == Markers);
    WCanvasTarget target(*layer);
    switch (run.list) {
    case GhostCurves:
        DrawGhostSegments(target, style, sketch.Ghost.Data(), sketch.GhostCount, run.first, run.end);
        break;
    case SketchCurves:
        DrawSketchSegments(target, style, sketch.Points.Data(), sketch.PointCount, run.first, run.end);
        break;
    case Markers:
        for (int32_t k = run.first; k < run.end; ++k)
            DrawPointMarker(target, style, sketch.Points[k], k);
        break;
    }
    layer->EndDraw();
    run.layer = std::move(layer);
}

void WSketchLayers::Compose(MCanvas& canvas) const
{
    for (const Run& run : runs_)
        if (run.layer)
            canvas.DrawLayer(*run.layer);
}

