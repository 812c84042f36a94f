// The sketch as the main window shows it every frame: the ghost copy, the
// curves (as banked ribbons while the roll is edited), the point markers of
// the edit modes, and the handles or the roll marker of the selected point.

#include "sketch/WSketch.h"

#include "sketch/EditMode.h"
#include "sketch/WDrawTarget.h"
#include "sketch/WFrame.h"
#include "sketch/WSettings.h"
#include "sketch/WSketchDrawItems.h"
#include "sketch/WSketchPick.h"
#include "sketch/WView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Half the width of a roll ribbon, in world units.
constexpr float RibbonHalfWidth = 4.0f;
// A straight ribbon gets about one rung every 4 world units; a longer
// segment is held to as many rungs as a Bezier segment has samples, so that
// a huge coordinate cannot overflow the count or stall the frame.
constexpr float MaxRungs = 1000.0f;
// The start angle of a marker that is a square with sides along the axes.
constexpr float QuarterPi = 0.785398163f;

MPoint2 Pixel(const MMatrix& transform, const MPoint3& p)
{
    MPoint3 v = transform.Transform(p);
    return {v.x, v.y};
}

float Distance2(const MPoint2& a, const MPoint2& b)
{
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
}

// The side axis of a point, as the hit testing takes it: the first row of
// its frame, (1, 0, 0) turned by the frame without its translation.
MPoint3 SideAxis(const WSketchPoint& p)
{
    const MMatrix frame = p.GetFrame(false, false);
    return {frame.m[0], frame.m[1], frame.m[2]};
}

// A coordinate that is equal at both ends stays exactly what it is.
float Between(float a, float b, float t)
{
    return a == b ? a : a + (b - a) * t;
}

MPoint2 Between(const MPoint2& a, const MPoint2& b, float t)
{
    return {Between(a.x, b.x, t), Between(a.y, b.y, t)};
}

int RungCount(float length)
{
    const float m = std::ceil(length * 0.25f);
    if (!(m > 0.0f))
        return 0;
    return int(std::min(m, MaxRungs));
}

// The point at distance |to - from| - shorten from `from` towards `to`.
MPoint2 Shortened(const MPoint2& from, const MPoint2& to, float length, float shorten)
{
    const float f = (length - shorten) / length;
    return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
}

// A stroke holds at most about this many chords: a long curve is drawn as
// consecutive strokes joined where they meet, which keeps the stroker's work
// in proportion to the chords (a stroke of a whole long curve costs it far
// more per chord).
constexpr size_t ChordsPerStroke = 2048;
// ... and about this many pixels of line: the rasteriser's cost per stroke
// grows faster than the ground the stroke covers (long chords far out fill
// its cells as many short ones do).
constexpr float PixelsPerStroke = 256.0f;
constexpr float FarChord = 1.0e6f;
// A walk along the line beyond a meeting point gives up after this many
// points (a view zoomed so far out that they lie within a few pixels): the
// pieces there are not joined.
constexpr int32_t MostWalkPoints = 512;

float Distance2Squared(const MPoint2& a, const MPoint2& b)
{
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// The chords of a range of segments, gathered into one line per colour: a
// polyline is handed over when the colour changes or the line jumps (a
// curve start, or where the segment's start is not the last chord's end).
// Chords are the range's own or its neighbours' (the context before and
// after it, which the target needs to join the pieces); a long line is
// handed over in strokes of about ChordsPerStroke chords or PixelsPerStroke
// pixels, each with its neighbours' chords within reach.
class ChordRun
{
public:
    // `pixelsPerStroke`: how much line a stroke may hold (the ribbons'
    // chords, at every sample, are short: they are cut by their count).
    ChordRun(WDrawTarget& target, float width, float reach, float pixelsPerStroke = PixelsPerStroke)
        : target_(target), width_(width), reach_(reach), pixelsPerStroke_(pixelsPerStroke)
    {
    }
    ~ChordRun() { Flush(); }

    void To(MPoint2 from, MPoint2 to, MColour colour, bool own)
    {
        const bool joins = !points_.empty() && colour == colour_ && points_.back().x == from.x &&
                           points_.back().y == from.y;
        if (!joins) {
            const bool after = ownFirst_ >= 0 && !own;
            Flush();
            ended_ = after; // the line after the range broke off: nothing more to join
            if (ended_)
                return;
            colour_ = colour;
            points_.push_back(from);
        } else if (ended_)
            return;
        points_.push_back(to);
        if (own) {
            if (ownFirst_ < 0)
                ownFirst_ = int32_t(points_.size()) - 2;
            ownLast_ = int32_t(points_.size()) - 1;
        }
    }
    // Where a curve ends.
    void Break()
    {
        Flush();
        ended_ = false;
    }
    void Flush();

private:
    bool Apart(int32_t i, int32_t j) const { return Distance2Squared(points_[size_t(i)], points_[size_t(j)]) >= reach_ * reach_; }
    // The first point from `from` towards `limit` (exclusive) at least reach
    // away from point `at`; -1 if none.
    int32_t Reached(int32_t at, int32_t from, int32_t limit) const
    {
        const int32_t step = limit > from ? 1 : -1;
        for (int32_t i = from; i != limit; i += step)
            if (Apart(i, at))
                return i;
        return -1;
    }

    WDrawTarget& target_;
    float width_, reach_, pixelsPerStroke_;
    MColour colour_;
    std::vector<MPoint2> points_;
    int32_t ownFirst_ = -1, ownLast_ = -1;
    bool ended_ = false;
};

void ChordRun::Flush()
{
    if (ownFirst_ < 0 || points_.size() < 2) {
        points_.clear();
        ownFirst_ = ownLast_ = -1;
        return;
    }
    const int32_t n = int32_t(points_.size());
    thread_local std::vector<int32_t> cuts;
    cuts.clear();
    cuts.push_back(ownFirst_);
    // A cut needs the line to leave the circle of reach around it on both
    // sides before the next cut, so that the strokes either side of every
    // meeting point hold what their neighbours draw of them.
    const bool byLength = pixelsPerStroke_ < FarChord;
    if (reach_ > 0.0f && (size_t(ownLast_ - ownFirst_) > 2 * ChordsPerStroke || (byLength && ownLast_ - ownFirst_ > 2))) {
        bool left = false; // some point after the last cut lies reach from it
        float walked = 0.0f; // the line's length since the last cut
        for (int32_t i = ownFirst_ + 1; i < ownLast_; ++i) {
            const int32_t last = cuts.back();
            // A chord far beyond any screen (huge coordinates from a file)
            // adds no length: the canvas leaves it out, and the pieces are
            // not cut out there.
            const float chord =
                byLength ? std::sqrt(Distance2Squared(points_[size_t(i - 1)], points_[size_t(i)])) : 0.0f;
            if (chord < FarChord)
                walked += chord;
            const bool near = chord < FarChord && Distance2Squared(points_[size_t(i)], points_[size_t(i + 1)]) <
                                                      FarChord * FarChord;
            if (left && (size_t(i - last) >= ChordsPerStroke || (walked >= pixelsPerStroke_ && near)) &&
                Reached(i, i - 1, last) >= 0) {
                cuts.push_back(i);
                left = false;
                walked = 0.0f;
                continue;
            }
            left = left || Apart(i, last);
        }
        while (cuts.size() > 1 && (Reached(cuts.back(), cuts.back() + 1, ownLast_) < 0 ||
                                   Reached(ownLast_, ownLast_ - 1, cuts.back()) < 0))
            cuts.pop_back();
    }
    cuts.push_back(ownLast_);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int32_t first = cuts[i], last = cuts[i + 1];
        const int32_t lo = i == 0 ? 0 : std::max(0, Reached(first, first - 1, cuts[i - 1]));
        int32_t hi = i + 2 == cuts.size() ? n - 1 : Reached(last, last + 1, cuts[i + 2]);
        if (hi < 0)
            hi = n - 1;
        target_.DrawPolylinePiece(points_.data() + lo, hi - lo + 1, first - lo, last - lo + 1, width_, colour_);
    }
    points_.clear();
    ownFirst_ = ownLast_ = -1;
}

// How far a curve drawn with fewer chords may lie from the one sampled at
// every 1/n, in pixels of the picture (at 1/8 long waves far out already
// shift too many edge pixels by a tenth).
constexpr float ChordTolerance = 1.0f / 16.0f;

// Every how many of a Bezier segment's n samples a chord ends. The samples
// are taken by the segment's length in world units, and a long segment far
// out holds hundreds of chords to a pixel: a chord over s samples keeps the
// samples between it (on the curve) within 3/4 |second difference| (s/n)^2
// of it, and so within ChordTolerance of the line through them, with the
// second differences of the projected handles in the picture's pixels (the
// view's transform is affine, so the projected segment is the cubic of the
// projected points). Zoomed in, every sample.
int32_t SampleStride(const MPoint2 (&q)[4], float scale, int32_t n)
{
    const float bend = std::max(Distance2(MPoint2{0.0f, 0.0f}, MPoint2{q[0].x - 2.0f * q[1].x + q[2].x,
                                                                       q[0].y - 2.0f * q[1].y + q[2].y}),
                                Distance2(MPoint2{0.0f, 0.0f}, MPoint2{q[1].x - 2.0f * q[2].x + q[3].x,
                                                                       q[1].y - 2.0f * q[2].y + q[3].y})) *
                       scale;
    const float chords = FlatChordCount(bend, ChordTolerance);
    if (!(chords < float(n)))
        return 1; // fine enough as it is (or a bend out of range)
    if (!(chords > 0.0f))
        return n; // straight on the screen
    return std::max(1, int32_t(float(n) / chords));
}

// A Line point draws a chord from `from`, a Curve point its sampled Bezier
// segment, chord by chord: chords between every stride-th of its samples at
// t = k/n (and the last), fewer where a pixel cannot tell them apart.
void PlainSegment(ChordRun& run, const MMatrix& transform, float scale, const WSketchPoint& previous,
                  const WSketchPoint& point, MPoint2 from, MColour colour, bool own)
{
    if (point.Kind == Line) {
        run.To(from, Pixel(transform, point.Position), colour, own);
        return;
    }
    const MPoint3 &p0 = previous.Position, &p1 = previous.HandleOut, &p2 = point.HandleIn, &p3 = point.Position;
    const int32_t n = CubicSampleCount(CubicLengthEstimate(p0, p1, p2, p3));
    const MPoint2 q[4] = {Pixel(transform, p0), Pixel(transform, p1), Pixel(transform, p2), Pixel(transform, p3)};
    const int32_t stride = SampleStride(q, scale, n);
    for (int32_t k = stride;; k += stride) {
        if (k > n)
            k = n;
        const MPoint2 to = Pixel(transform, CubicPoint(p0, p1, p2, p3, float(k) / float(n)));
        run.To(from, to, colour, own);
        from = to;
        if (k == n)
            break;
    }
}

bool SegmentExists(const WSketchPoint* points, int32_t count, int32_t k)
{
    return k >= 1 && k < count && (points[k].Kind == Line || points[k].Kind == Curve);
}

MColour SegmentColour(const WSketchStyle& style, bool ghost, int32_t k)
{
    if (ghost)
        return HalfTransparent(style.ghost);
    return style.mode == EditSketch && k == style.selected ? style.bezier : style.sketch;
}

// The walks beyond a meeting point (before segment b): back to the first
// segment whose start lies at least reach from it, forward to the first
// whose end does, stopping where the line ends (a curve start, a change of
// colour).
struct Walk
{
    bool done = false;      // reached the distance or the line's end
    int32_t segment = 0;    // back: the first segment of the context; forward: one past the last
    int32_t readFirst = 0;  // the points the walk looked at
    int32_t readEnd = 0;
};

Walk WalkBack(const WSketchStyle& style, bool ghost, const WSketchPoint* points, int32_t count, int32_t b,
              float reach)
{
    const MPoint2 at = Pixel(style.transform, points[b - 1].Position);
    const MColour colour = SegmentColour(style, ghost, b - 1);
    Walk w;
    w.readEnd = b + 1;
    for (int32_t s = b - 1, steps = 0;; --s, ++steps) {
        w.readFirst = std::max(0, s - 1);
        if (!SegmentExists(points, count, s) || !(SegmentColour(style, ghost, s) == colour)) {
            w.done = true;
            w.segment = s + 1;
            return w;
        }
        if (Distance2Squared(Pixel(style.transform, points[s - 1].Position), at) >= reach * reach) {
            w.done = true;
            w.segment = s;
            return w;
        }
        if (steps >= MostWalkPoints)
            return w;
    }
}

Walk WalkForward(const WSketchStyle& style, bool ghost, const WSketchPoint* points, int32_t count, int32_t b,
                 float reach)
{
    const MPoint2 at = Pixel(style.transform, points[b - 1].Position);
    const MColour colour = SegmentColour(style, ghost, b);
    Walk w;
    w.readFirst = b - 1;
    for (int32_t s = b, steps = 0;; ++s, ++steps) {
        w.readEnd = std::min(count, s + 1);
        if (!SegmentExists(points, count, s) || !(SegmentColour(style, ghost, s) == colour)) {
            w.done = true;
            w.segment = s;
            return w;
        }
        if (Distance2Squared(Pixel(style.transform, points[s].Position), at) >= reach * reach) {
            w.done = true;
            w.segment = s + 1;
            return w;
        }
        if (steps >= MostWalkPoints)
            return w;
    }
}

// How far beyond a meeting the line is needed: for a ribbon the edges lie
// up to the ribbon's width apart from the centre line the walks measure.
float RibbonStretch(const MMatrix& t)
{
    float stretch = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            stretch += t.m[4 * r + c] * t.m[4 * r + c];
    return std::sqrt(stretch);
}

// A ribbon: its right edge and rungs in the sketch colour, its left edge in
// the roll colour. Each edge is one line; drawn after the right edge and the
// rungs, the left edge lies over the rungs' ends as it did chord by chord.
// Segments from..to-1 are drawn with their rungs, first..from-1 and
// to..end-1 only as the edges' neighbouring chords.
void RibbonSegments(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t count,
                    int32_t first, int32_t from, int32_t to, int32_t end, float reach)
{
    const MMatrix& transform = style.transform;
    const float pen = style.pen;
    ChordRun right(target, pen, reach, FarChord), left(target, pen, reach, FarChord);
    thread_local std::vector<std::pair<MPoint2, MPoint2>> rungs;
    rungs.clear();
    MPoint3 previousSide;
    MPoint2 previousL, previousR;
    bool open = false;
    for (int32_t k = first; k < end; ++k) {
        if (!SegmentExists(points, count, k)) {
            right.Break();
            left.Break();
            open = false;
            continue;
        }
        const WSketchPoint& p = points[k];
        const WSketchPoint& before = points[k - 1];
        const bool own = k >= from && k < to;
        if (!open) {
            previousSide = SideAxis(before);
            previousL = Pixel(transform, before.Position + previousSide * RibbonHalfWidth);
            previousR = Pixel(transform, before.Position - previousSide * RibbonHalfWidth);
            open = true;
        }
        const MPoint3 side = SideAxis(p);
        if (p.Kind == Line) {
            const MPoint2 l = Pixel(transform, p.Position + side * RibbonHalfWidth);
            const MPoint2 r = Pixel(transform, p.Position - side * RibbonHalfWidth);
            right.To(previousR, r, style.sketch, own);
            const int m = own ? RungCount(Length3(p.Position - before.Position)) : 0;
            for (int i = 1; i <= m; ++i) {
                const float t = float(i) / float(m);
                rungs.emplace_back(Between(previousL, l, t), Between(previousR, r, t));
            }
            left.To(previousL, l, style.roll, own);
            previousL = l;
            previousR = r;
        } else {
            const MPoint3 &p0 = before.Position, &p1 = before.HandleOut, &p2 = p.HandleIn, &p3 = p.Position;
            const MPoint3 q0 = p0 + previousSide * RibbonHalfWidth, q1 = p1 + previousSide * RibbonHalfWidth;
            const MPoint3 q2 = p2 + side * RibbonHalfWidth, q3 = p3 + side * RibbonHalfWidth;
            const int32_t n = CubicSampleCount(CubicLengthEstimate(p0, p1, p2, p3));
            for (int32_t s = 1; s <= n; ++s) {
                const float t = float(s) / float(n);
                const MPoint3 c = CubicPoint(p0, p1, p2, p3, t);
                const MPoint3 e = CubicPoint(q0, q1, q2, q3, t) - c;
                const float d = Length3(e);
                // Where the two polygons meet the edges keep their last place.
                MPoint2 l = previousL, r = previousR;
                if (d > 0.0f) {
                    const MPoint3 across = e * (RibbonHalfWidth / d);
                    l = Pixel(transform, c + across);
                    r = Pixel(transform, c - across);
                }
                right.To(previousR, r, style.sketch, own);
                if (own && s % 8 == 0)
                    rungs.emplace_back(l, r);
                left.To(previousL, l, style.roll, own);
                previousL = l;
                previousR = r;
            }
        }
        previousSide = side;
    }
    right.Flush();
    for (const auto& [l, r] : rungs)
        target.DrawLine(l, r, pen, style.sketch);
    left.Flush();
}

} // namespace

WSketchStyle SketchStyle(const WSettings& settings, const WView& view, int mode, int32_t selected)
{
    WSketchStyle style;
    style.transform = view.Transform;
    style.pen = float(settings.PenSize);
    style.pointSize = settings.PointSize;
    style.mode = mode;
    style.selected = selected;
    style.sketch = settings.ColourSketch;
    style.bezier = settings.ColourBezier;
    style.roll = settings.ColourRoll;
    style.ghost = settings.ColourGhost;
    return style;
}

float SegmentReach(float joinReach, const WSketchStyle& style, bool ghost)
{
    if (!(joinReach > 0.0f))
        return 0.0f;
    if (!ghost && style.mode == EditRoll)
        return joinReach + 2.0f * RibbonHalfWidth * RibbonStretch(style.transform);
    return joinReach;
}

WCutPlace CutPlace(const WSketchStyle& style, bool ghost, const WSketchPoint* points, int32_t count, int32_t b,
                   float reach, int32_t& readFirst, int32_t& readEnd)
{
    readFirst = std::max(0, b - 1);
    readEnd = std::min(count, b + 1);
    if (!SegmentExists(points, count, b - 1) || !SegmentExists(points, count, b) ||
        !(SegmentColour(style, ghost, b - 1) == SegmentColour(style, ghost, b)))
        return WCutPlace::Free;
    if (!(reach > 0.0f))
        return WCutPlace::Unjoined;
    const Walk back = WalkBack(style, ghost, points, count, b, reach);
    const Walk forward = WalkForward(style, ghost, points, count, b, reach);
    readFirst = std::min(back.readFirst, forward.readFirst);
    readEnd = std::max(back.readEnd, forward.readEnd);
    return back.done && forward.done ? WCutPlace::Joined : WCutPlace::Unjoined;
}

WSegmentContext SegmentContext(const WSketchStyle& style, bool ghost, const WSketchPoint* points, int32_t count,
                               int32_t from, int32_t to, float reach)
{
    WSegmentContext c;
    c.first = c.ownFirst = from;
    c.end = c.ownEnd = to;
    c.readFirst = std::max(0, from - 1);
    c.readEnd = to;
    if (from >= to)
        return c;
    int32_t r0 = 0, r1 = 0;
    const WCutPlace atFrom = from > 0 ? CutPlace(style, ghost, points, count, from, reach, r0, r1) : WCutPlace::Free;
    c.readFirst = std::min(c.readFirst, r0);
    c.readEnd = std::max(c.readEnd, r1);
    const WCutPlace atTo = to < count ? CutPlace(style, ghost, points, count, to, reach, r0, r1) : WCutPlace::Free;
    c.readFirst = std::min(c.readFirst, r0);
    c.readEnd = std::max(c.readEnd, r1);
    const bool start = atFrom == WCutPlace::Joined, finish = atTo == WCutPlace::Joined;
    // Each side's context reaches as far as the walks of both meetings, so
    // the piece holds all its neighbours draw of it.
    if (start) {
        c.first = WalkBack(style, ghost, points, count, from, reach).segment;
        if (finish)
            c.first = std::min(c.first, WalkBack(style, ghost, points, count, to, reach).segment);
        c.end = std::max(c.end, WalkForward(style, ghost, points, count, from, reach).segment);
    }
    if (finish) {
        c.end = std::max(c.end, WalkForward(style, ghost, points, count, to, reach).segment);
        c.first = std::min(c.first, WalkBack(style, ghost, points, count, to, reach).segment);
    }
    // Past a meeting that is not joined (the line stays within reach for too
    // many points) what one walk needs is drawn as the piece's own, over the
    // neighbour's drawing of it: bolder there, never left out.
    if (!start)
        c.first = atFrom == WCutPlace::Unjoined ? std::min(c.first, from) : std::max(c.first, from);
    if (!finish)
        c.end = atTo == WCutPlace::Unjoined ? std::max(c.end, to) : std::min(c.end, to);
    c.ownFirst = start ? from : c.first;
    c.ownEnd = finish ? to : c.end;
    c.readFirst = std::min(c.readFirst, std::max(0, c.first - 1));
    c.readEnd = std::max(c.readEnd, c.end);
    return c;
}

namespace {

// The segments of c drawn as chords of one width, a missing segment breaking
// the run.
void PlainSegments(WDrawTarget& target, const WSketchStyle& style, bool ghost, const WSketchPoint* points,
                   int32_t count, const WSegmentContext& c, float width, float reach)
{
    ChordRun run(target, width, reach);
    const float scale = target.Scale();
    for (int32_t k = c.first; k < c.end; ++k) {
        if (!SegmentExists(points, count, k)) {
            run.Break();
            continue;
        }
        PlainSegment(run, style.transform, scale, points[k - 1], points[k],
                     Pixel(style.transform, points[k - 1].Position), SegmentColour(style, ghost, k),
                     k >= c.ownFirst && k < c.ownEnd);
    }
}

} // namespace

void DrawGhostSegments(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t count,
                       int32_t from, int32_t to)
{
    const float width = 2.0f * style.pen;
    const float reach = SegmentReach(target.JoinReach(width), style, true);
    const WSegmentContext c = SegmentContext(style, true, points, count, from, to, reach);
    PlainSegments(target, style, true, points, count, c, width, reach);
}

void DrawSketchSegments(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint* points, int32_t count,
                        int32_t from, int32_t to)
{
    const float reach = SegmentReach(target.JoinReach(style.pen), style, false);
    const WSegmentContext c = SegmentContext(style, false, points, count, from, to, reach);
    if (style.mode == EditRoll) {
        RibbonSegments(target, style, points, count, c.first, c.ownFirst, c.ownEnd, c.end, reach);
        return;
    }
    PlainSegments(target, style, false, points, count, c, style.pen, reach);
}

void DrawPointMarker(WDrawTarget& target, const WSketchStyle& style, const WSketchPoint& p, int32_t index)
{
    const MPoint2 c = Pixel(style.transform, p.Position);
    const MColour colour = index == style.selected ? (style.mode == EditSketch ? style.bezier : style.roll)
                                                   : HalfTransparent(style.sketch);
    if (p.Kind == Move)
        target.DrawCircle(c, int(double(style.pointSize) * 1.6), colour, false, style.pen);
    else if (p.Kind == Line)
        target.DrawMarker(c, int(double(style.pointSize) * std::sqrt(2.0)), colour, true, style.pen, QuarterPi);
    else if (p.Kind == Curve)
        target.DrawCircle(c, style.pointSize, colour, true, style.pen);
}

void WSketch::Draw()
{
    if (!MainCanvas || !View)
        return;
    WCanvasTarget target(*MainCanvas);
    Draw(target, *View);
}

void WSketch::Draw(WDrawTarget& target, const WView& view) const
{
    if (!Settings)
        return;
    const WSketchStyle style = SketchStyle(*Settings, view, CurrentEditMode, Selected);

    // 1. The ghost, in every mode.
    DrawGhostSegments(target, style, Ghost.Data(), GhostCount, 0, GhostCount);

    // 2.
    if (PointCount < 2)
        return;

    // 3. The curves.
    DrawSketchSegments(target, style, Points.Data(), PointCount, 0, PointCount);

    // 4. Point markers.
    if (style.mode == EditSketch || style.mode == EditRoll)
        for (int32_t k = 0; k < PointCount; ++k)
            DrawPointMarker(target, style, Points[k], k);

    DrawSelection(target, view);
}

void WSketch::DrawSelection(WDrawTarget& target, const WView& view) const
{
    if (!Settings || PointCount < 2)
        return;
    const WSettings& settings = *Settings;
    const MMatrix& transform = view.Transform;
    const float pen = float(settings.PenSize);
    const int pointSize = settings.PointSize;
    const EditMode mode = CurrentEditMode;
    const bool selectedValid = Selected >= 0 && Selected < PointCount;

    // 5. Handles of the selected point.
    if (mode == EditSketch && selectedValid) {
        const WSketchPoint& p = Points[Selected];
        const MPoint2 at = Pixel(transform, p.Position);
        const int32_t twin = ClosingTwin(Selected);
        const bool showIn = p.Kind == Curve || (twin >= 0 && Points[twin].Kind == Curve);
        const bool showOut = Selected + 1 < PointCount && Points[Selected + 1].Kind == Curve;
        const bool round = p.Align && showIn && showOut;
        auto handle = [&](const MPoint3& world) {
            const MPoint2 h = Pixel(transform, world);
            if (round)
                target.DrawCircle(h, pointSize, settings.ColourBezier, false, pen);
            else
                target.DrawMarker(h, pointSize, settings.ColourBezier, false, pen,
                                  std::atan2(h.x - at.x, h.y - at.y));
            const float d = Distance2(at, h);
            if (d > 0.0f)
                target.DrawLine(at, Shortened(at, h, d, float(pointSize)), pen, settings.ColourBezier);
        };
        if (showIn)
            handle(p.HandleIn);
        if (showOut)
            handle(p.HandleOut);
    }

    // 6. Roll marker of the selected point.
    if (mode == EditRoll && selectedValid) {
        const WSketchPoint& p = Points[Selected];
        const MPoint2 at = Pixel(transform, p.Position);
        const MPoint2 marker = Pixel(transform, RollMarker(p));
        const float d = Distance2(at, marker);
        if (d > 0.0f) {
            target.DrawLine(at, Shortened(at, marker, d, float(pointSize)), pen, settings.ColourRoll);
            target.DrawCircle(marker, pointSize, settings.ColourRoll, false, pen);
        }
    }
}
