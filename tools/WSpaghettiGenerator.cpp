/*
 * Grows each string by random search: a start sample is drawn, then hop after hop is looked for
 * among random outline samples until one passes all tests, and each accepted hop becomes one
 * Bezier curve. GenerateSpaghetti drives this through WSpaghettiRun, whose record of taken samples
 * is shared by all strings of the run, so earlier strings can narrow the choice of later ones.
 * Positions are worked out flat in picture pixels, and depth is added only when a curve is built.
 * WSpaghettiJob wraps the run for the worker and posts copies of the curves as progress.
 */
#include "tools/WSpaghettiGenerator.h"

#include "common/MRandom.h"
#include "common/Platform.h"
#include "sketch/WSketch.h"
#include "tools/WPathBitmap.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Taken samples

WSpaghettiUsedSamples::WSpaghettiUsedSamples(const WPathBitmap* picture, float radius, bool collisionDetection)
    : picture_(picture), active_(collisionDetection && picture), radiusSquared_(radius * radius)
{
    const int32_t n = picture ? picture->sampleCount : 0;
    // Sized even when collision detection is off, because IsUsed reads the array without looking
    // at active_.
    used_.assign(size_t(std::max(n, 0)), 0);
    if (!active_ || n <= 0)
        return;
    // Cells at least one radius wide: every sample within the radius of a
    // taken one lies in its cell or one of the eight around it.
    float minX = picture->samples[0].x, maxX = minX, minY = picture->samples[0].y, maxY = minY;
    for (int32_t k = 1; k < n; ++k) {
        const WPathSample& s = picture->samples[k];
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
    }
    cell_ = std::max(radius, 1.0f);
    // Keep the grid small when the radius is tiny against the picture.
    const float extent = std::max(maxX - minX, maxY - minY);
    // A spread of 2048 pixels with a radius of 1 gets cells 4 pixels wide, which holds each side
    // of the grid to about 513 cells. Cells may only be widened here: narrower than the radius,
    // the search of nine cells would miss samples.
    cell_ = std::max(cell_, extent / 512.0f);
    originX_ = minX;
    originY_ = minY;
    columns_ = int32_t((maxX - minX) / cell_) + 1;
    rows_ = int32_t((maxY - minY) / cell_) + 1;
    cellStart_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
    auto cellOf = [&](const WPathSample& s) {
        const int32_t cx = std::clamp(int32_t((s.x - originX_) / cell_), 0, columns_ - 1);
        const int32_t cy = std::clamp(int32_t((s.y - originY_) / cell_), 0, rows_ - 1);
        return size_t(cy) * size_t(columns_) + size_t(cx);
    };
    // Each cell's count goes one slot up, so that the running sum below turns slot c into the
    // start of cell c. Counts of 2, 0 and 3 are stored as 0, 2, 0, 3 and become 0, 2, 2, 5; cell 1
    // is empty because its start equals its end.
    for (int32_t k = 0; k < n; ++k)
        ++cellStart_[cellOf(picture->samples[k]) + 1];
    for (size_t c = 1; c < cellStart_.size(); ++c)
        cellStart_[c] += cellStart_[c - 1];
    cellSamples_.assign(size_t(n), 0);
    // A working copy of the starts serves as write positions, since advancing cellStart_ itself
    // would destroy the offsets the search needs.
    std::vector<int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (int32_t k = 0; k < n; ++k)
        cellSamples_[size_t(fill[cellOf(picture->samples[k])]++)] = k;
}

void WSpaghettiUsedSamples::ExcludeNearbySamples(int32_t k)
{
    // A negative k, as DrawSample returns on failure, is ignored, and so is every call while
    // collision detection is off.
    if (!active_ || k < 0 || k >= int32_t(used_.size()))
        return;
    used_[size_t(k)] = 1;
    const WPathSample& centre = picture_->samples[k];
    // Must stay the same cell formula as in the constructor, or the search would start from the
    // wrong cell.
    const int32_t cx = std::clamp(int32_t((centre.x - originX_) / cell_), 0, columns_ - 1);
    const int32_t cy = std::clamp(int32_t((centre.y - originY_) / cell_), 0, rows_ - 1);
    for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, rows_ - 1); ++y)
        for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, columns_ - 1); ++x) {
            const size_t c = size_t(y) * size_t(columns_) + size_t(x);
            for (int32_t i = cellStart_[c]; i < cellStart_[c + 1]; ++i) {
                const int32_t j = cellSamples_[size_t(i)];
                const WPathSample& s = picture_->samples[j];
                const float dx = s.x - centre.x, dy = s.y - centre.y;
                if (dx * dx + dy * dy <= radiusSquared_)
                    used_[size_t(j)] = 1;
            }
        }
}

// ---------------------------------------------------------------------------
// Hops

WSpaghettiRun::WSpaghettiRun(const WSpaghettiParameters& parameters, const WPathBitmap& picture,
                             const WSpaghettiRunHooks& hooks)
    : used(&picture, parameters.Radius / picture.unitsPerPixel, parameters.CollisionDetection),
      parameters_(parameters), picture_(picture), hooks_(hooks),
      radiusPixels_(parameters.Radius / picture.unitsPerPixel)
{
}

float WSpaghettiRun::DrawMargin() const
{
    // With a Radius of 1 unit and 0.5 units per pixel the radius is 2 pixels, so margins of 1 to 2
    // radii give a stand-off of 2 to 4 pixels.
    return std::max(1.0f, radiusPixels_) * RandomFloat(parameters_.MarginMin, parameters_.MarginMax);
}

int32_t WSpaghettiRun::DrawSample() const
{
    // The draws are random, so -1 can come back while a few free samples remain. Callers check
    // that sampleCount is above zero first and treat -1 as a failed draw.
    for (int32_t draw = 0; draw < SpaghettiDraws; ++draw) {
        if (picture_.abort.load(std::memory_order_relaxed))
            return -1;
        const int32_t k = RandomInt(picture_.sampleCount);
        if (!used.IsUsed(k))
            return k;
    }
    return -1;
}

WStringPoint WSpaghettiRun::StandOff(int32_t k, float margin) const
{
    const WPathSample& s = picture_.samples[k];
    WStringPoint p;
    // z stays 0 here, so hop lengths are measured in the picture plane whatever the Depth.
    p.point = {s.x + margin * s.normalX, s.y + margin * s.normalY, 0.0f};
    p.normal = {s.normalX, s.normalY, 0.0f};
    p.tangent = {s.tangentX, s.tangentY, 0.0f};
    p.sample = k;
    return p;
}

bool WSpaghettiRun::GapStaysInside(int32_t a, int32_t b) const
{
    const WPathSample& A = picture_.samples[a];
    const WPathSample& B = picture_.samples[b];
    const float dx = A.x - B.x, dy = A.y - B.y;
    // n counts the points on the line with both ends included. For samples 10 pixels apart n is 5,
    // and the points at 2.5, 5 and 7.5 pixels are tested; up to 4 pixels apart n is at most 2 and
    // nothing is tested.
    const int32_t n = int32_t(std::ceil(std::sqrt(dx * dx + dy * dy) * 0.5f));
    if (n <= 2)
        return true;
    // A coordinate in which the ends agree is taken as it is, so that a
    // straight gap along a pixel row or column stays on it exactly.
    auto between = [](float p, float q, float t) { return p == q ? p : (1.0f - t) * p + t * q; };
    for (int32_t i = 1; i <= n - 2; ++i) {
        const float t = float(i) / float(n - 1);
        if (picture_.IsOutside(between(A.x, B.x, t), between(A.y, B.y, t)))
            return false;
    }
    return true;
}

bool WSpaghettiRun::FindNextStringPoint(const WStringPoint& current, const MPoint2& previous, float min, float max,
                                        WStringPoint& next)
{
    // Each try draws a fresh margin and sample and drops them at the first failed test. A failed
    // draw also uses up a try, so the search ends even when all samples are taken; next is written
    // only on success.
    for (int32_t attempt = 0; attempt < SpaghettiTries; ++attempt) {
        if (Stopped())
            return false;
        if (!picture_.outline || picture_.sampleCount <= 0)
            continue;
        const float margin = DrawMargin();
        const int32_t k = DrawSample();
        if (k < 0)
            continue;
        const WStringPoint q = StandOff(k, margin);
        const float length = Length3({current.point.x - q.point.x, current.point.y - q.point.y,
                                      current.point.z - q.point.z});
        // Written as a negated range so that a length that is not a number is rejected too.
        if (!(min < length && length < max))
            continue;
        // The candidate's outline faces away from the current one, or at a
        // right angle to it.
        if (Dot3(current.normal, q.normal) > 0.0f)
            continue;
        // Rejects tangents more than 60 degrees off parallel; the absolute value is needed because
        // the caller may have reversed current.tangent. As normals are tangents turned by a right
        // angle, this and the test above together leave outlines facing 120 to 180 degrees apart.
        if (std::fabs(Dot3(current.tangent, q.tangent)) < 0.5f)
            continue;
        // The hop turns back against the previous one by 90 degrees or more.
        if (previous.x * previous.x + previous.y * previous.y > 0.0f) {
            // u points from the candidate back to the current point, so a positive product means
            // turning back. After a hop along (1, 0), a candidate to the left gives u = (1, 0) and
            // e = 1 and passes, while one further right gives -1 and fails. IsNearZero keeps right
            // angles from failing by rounding.
            MPoint2 u{current.point.x - q.point.x, current.point.y - q.point.y};
            Normalise2(u);
            const float e = previous.x * u.x + previous.y * u.y;
            if (e < 0.0f && !IsNearZero(e))
                continue;
        }
        bool accepted = parameters_.ShapeJumps >= 100;
        // A value of 50 lets about one candidate in 200 through without the gap test. At 0 no
        // random number is drawn.
        if (!accepted && parameters_.ShapeJumps > 0)
            accepted = RandomInt(10000) < parameters_.ShapeJumps;
        if (!accepted && !GapStaysInside(current.sample, k))
            continue;
        // Only an accepted sample is taken; rejected candidates stay open for later tries and
        // strings.
        used.ExcludeNearbySamples(k);
        next = q;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The run

namespace {

// Appends one curve, growing the array geometrically; false (curve dropped) when
// it cannot grow.
bool AppendCurve(MVector<WSpaghettiCurve>& curves, int32_t& count, const WSpaghettiCurve& curve)
{
    // The array may be longer than the curves in it, so count, not Count(), tells how many are
    // valid.
    if (count >= curves.Count() && !curves.SetSize(GrownCapacity(curves.Count(), count + 1), true))
        return false;
    // A copy whose points could not be made is no curve.
    curves[count] = curve;
    if (curves[count].points.Count() != 4)
        return false;
    // Counted only once the copy is complete, so a failed slot is simply overwritten by the next
    // curve.
    ++count;
    return true;
}

} // namespace

bool GenerateSpaghetti(WSpaghettiParameters& parameters, const WPathBitmap* picture, uint32_t seed,
                       const WSpaghettiRunHooks& hooks, MVector<WSpaghettiCurve>& curves, int32_t& count)
{
    RandomSeed = seed;
    if (!picture || !picture->HasPicture())
        return false;
    // Has to come before the run is built, because its constructor derives the radius in pixels
    // and the collision setting from these values.
    parameters.ApplyLimits();
    count = 0;
    curves.SetSize(0);
    auto progress = [&](float f) {
        if (hooks.progress)
            hooks.progress(f, curves, count);
    };

    WSpaghettiRun run(parameters, *picture, hooks);
    const float w = float(picture->PictureWidth()), h = float(picture->PictureHeight());
    const float diagonal = std::sqrt(w * w + h * h);
    // A picture of 300 by 400 pixels has a diagonal of 500, so shares of 0.05 and 0.5 allow hops
    // between 25 and 250 pixels.
    const float minLength = diagonal * parameters.CurveLengthMin;
    const float maxLength = diagonal * parameters.CurveLengthMax;
    const float depth = parameters.Depth / picture->unitsPerPixel;

    for (int32_t i = 0; i < parameters.Strings && !run.Stopped();) {
        // The count at which this string is full, as count runs on over all strings.
        const int32_t end = count + parameters.CurvesPerString;
        if (picture->outline && picture->sampleCount > 0) {
            const float margin = run.DrawMargin();
            const int32_t start = run.DrawSample();
            if (start >= 0) {
                WStringPoint p = run.StandOff(start, margin);
                MPoint2 previous{0.0f, 0.0f};
                run.used.ExcludeNearbySamples(start);
                // A dropped curve breaks the string: the next one starts
                // a string of its own, where the dropped one ended.
                bool startsNext = true;
                // The pass limit ends a string whose curves keep being dropped, since count then
                // never reaches end.
                for (int32_t pass = 0; !run.Stopped(); ++pass) {
                    WStringPoint q;
                    if (!run.FindNextStringPoint(p, previous, minLength, maxLength, q))
                        break;
                    const float chord = Length3({p.point.x - q.point.x, p.point.y - q.point.y, p.point.z - q.point.z});
                    float handle = RandomFloat(chord * parameters.BezierMin, chord * parameters.BezierMax);
                    float zd = depth;
                    // Even-numbered curves on the viewer's side, odd ones behind.
                    if (count % 2 == 1) {
                        // Handle and depth change sign together, so the curve bulges away from the
                        // plane on either side: depth 12 and handle 25 put the ends at z 12 and
                        // the handles at 37, or at -12 and -37. The parity is that of the whole
                        // run's count, so a string can begin behind the plane.
                        handle = -handle;
                        zd = -zd;
                    }
                    WSpaghettiCurve curve;
                    // Without its points (no memory) the curve is dropped
                    // like one the array has no room for.
                    const bool made = curve.points.Count() == 4;
                    curve.startsString = startsNext;
                    if (made) {
                        curve.points[0] = {p.point.x, p.point.y, p.point.z + zd};
                        curve.points[1] = {p.point.x, p.point.y, p.point.z + zd + handle};
                        curve.points[2] = {q.point.x, q.point.y, q.point.z + zd + handle};
                        curve.points[3] = {q.point.x, q.point.y, q.point.z + zd};
                    }
                    // The tangent carried on keeps the string's sense along
                    // the outline.
                    const MPoint3 reversed{-q.tangent.x, -q.tangent.y, -q.tangent.z};
                    // Tangents (1, 0) and (-1, 0) describe the same line, so the second is
                    // reversed to agree with the first. Only the tangent is turned; q.normal must
                    // keep pointing away from the shape for the next hop's test.
                    if (Dot3(p.tangent, reversed) > Dot3(p.tangent, q.tangent))
                        q.tangent = reversed;
                    curve.endTangent = q.tangent;
                    startsNext = !(made && AppendCurve(curves, count, curve));
                    MPoint2 hop{q.point.x - p.point.x, q.point.y - p.point.y};
                    Normalise2(hop);
                    // The string moves on to q even when the curve was dropped, so the next hop is
                    // still judged against this one.
                    previous = hop;
                    p = q;
                    if (count >= end || count >= SpaghettiMaxCurves || pass >= SpaghettiMaxPasses - 1)
                        break;
                }
            }
            if (count >= SpaghettiMaxCurves) {
                progress(1.0f);
                return true;
            }
        }
        // Advances even when no start sample was found, so a string that cannot begin is skipped
        // rather than tried again.
        ++i;
        progress(float(i) / float(parameters.Strings));
    }
    progress(1.0f);
    return true;
}

uint32_t SpaghettiRunSeed()
{
    return Platform().TimeMs() + uint32_t(Platform().RunTimeRand());
}

// The curves are copied because the run goes on changing its own array after the snapshot is
// posted. If the copy cannot be sized, the snapshot carries its progress with no curves.
WSpaghettiSnapshot::WSpaghettiSnapshot(float progress, const MVector<WSpaghettiCurve>& curves_, int32_t count_)
    : WToolSnapshot(progress), count(count_)
{
    // Only the curves made so far are shown.
    if (curves.SetSize(count_, false))
        for (int32_t i = 0; i < count_; ++i)
            curves[i] = curves_[i];
    else
        count = 0;
}

void WSpaghettiJob::Run(WToolRunContext& context)
{
    WSpaghettiRunHooks hooks;
    // The hooks hold context by reference, which works because GenerateSpaghetti finishes within
    // this call.
    hooks.stopRequested = [&context] { return context.StopRequested(); };
    hooks.progress = [&context](float progress, const MVector<WSpaghettiCurve>& curves, int32_t n) {
        context.PostProgress(std::make_unique<WSpaghettiSnapshot>(progress, curves, n));
    };
    generated = GenerateSpaghetti(parameters, picture.get(), seed, hooks, curves, count);
    // Reached only without a picture; a stopped run counts as generated and posts no error.
    if (!generated)
        context.PostMessage(u"Click on the canvas to load a picture", MessageStyle::Error);
}
