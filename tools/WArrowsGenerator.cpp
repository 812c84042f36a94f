#include "tools/WArrowsGenerator.h"

#include "common/MRandom.h"
#include "common/Platform.h"
#include "sketch/WSketch.h"
#include "tools/WPathBitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Degrees to radians in single precision.
constexpr float DegreesToRadians = 0.0174532924f;

float DistanceSquared(const MPoint3& a, const MPoint3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The candidate's test points, at t = n / 99.
void TestPoints(const WArrow& arrow, MPoint3 (&points)[ArrowTestPoints])
{
    for (int32_t n = 0; n < ArrowTestPoints; ++n)
        points[n] = arrow.PointAt(float(n) / float(ArrowTestPoints - 1));
}

} // namespace

MPoint3 RandomTurn(const MPoint3& v, bool first, float maxRoll, float maxPitch)
{
    // Both draws are made whatever the bounds: a bound of 0 still takes a step.
    const float roll = RandomFloat(-maxRoll, maxRoll) * DegreesToRadians;
    const float pitch = RandomFloat(-maxPitch, maxPitch) * DegreesToRadians;
    const double cr = std::cos(double(roll)), sr = std::sin(double(roll));
    const double cp = std::cos(double(pitch)), sp = std::sin(double(pitch));
    const double x = v.x, y = v.y, z = v.z;
    if (first)
        return {float((x * cr - y * sr) * cp), float((x * sr + y * cr) * cp), float(sp)};
    const float h = float(y * cr + x * sr);
    return {float(x * cr - y * sr), float(double(h) * cp - z * sp), float(z * cp + double(h) * sp)};
}

WArrowCollision::WArrowCollision(const WPathBitmap* picture, float radius)
    : picture_(picture), clearance_(radius + radius), clearanceSquared_(clearance_ * clearance_)
{
    // Cells a little wider than b: two points closer than b lie in the same
    // or in neighbouring cells, whatever the rounding of the division.
    cell_ = clearance_ * 1.0625f;
    if (!(cell_ > 0.0f))
        cell_ = 1.0f; // nothing is nearer than nothing
    else if (!std::isfinite(cell_))
        cell_ = std::numeric_limits<float>::max(); // everything is near: one cell
    if (!picture_ || picture_->sampleCount < 1)
        return;
    const int32_t n = std::min(picture_->sampleCount, picture_->samples.Count());
    float maxX = 0.0f, maxY = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        maxX = std::max(maxX, picture_->samples[i].x);
        maxY = std::max(maxY, picture_->samples[i].y);
    }
    // Samples lie on pixel corners of the picture, from 0 to its size.
    columns_ = int32_t(maxX / cell_) + 1;
    rows_ = int32_t(maxY / cell_) + 1;
    cellStart_.assign(size_t(columns_) * size_t(rows_) + 1, 0);
    auto cellOf = [&](const WPathSample& s) {
        const int32_t cx = std::clamp(int32_t(std::max(s.x, 0.0f) / cell_), 0, columns_ - 1);
        const int32_t cy = std::clamp(int32_t(std::max(s.y, 0.0f) / cell_), 0, rows_ - 1);
        return size_t(cy) * size_t(columns_) + size_t(cx);
    };
    for (int32_t i = 0; i < n; ++i)
        ++cellStart_[cellOf(picture_->samples[i]) + 1];
    for (size_t c = 1; c < cellStart_.size(); ++c)
        cellStart_[c] += cellStart_[c - 1];
    cellSamples_.resize(size_t(n));
    std::vector<int32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (int32_t i = 0; i < n; ++i)
        cellSamples_[size_t(fill[cellOf(picture_->samples[i])]++)] = i;
}

bool WArrowCollision::HitsOutline(const MPoint3& a) const
{
    // (a.x - s.x)^2 + (a.y - s.y)^2 + a.z^2 < b^2 for some sample s. Far
    // from the picture plane, or far from every cell, nothing can be near.
    const float zz = a.z * a.z;
    if (!(zz < clearanceSquared_) || columns_ == 0)
        return false;
    const float fx = std::floor(a.x / cell_), fy = std::floor(a.y / cell_);
    if (!(fx >= -1.0f && fx <= float(columns_) && fy >= -1.0f && fy <= float(rows_)))
        return false;
    const int32_t cx = int32_t(fx), cy = int32_t(fy);
    for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, rows_ - 1); ++y)
        for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, columns_ - 1); ++x) {
            const size_t c = size_t(y) * size_t(columns_) + size_t(x);
            for (int32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
                const WPathSample& s = picture_->samples[cellSamples_[size_t(k)]];
                const float dx = a.x - s.x, dy = a.y - s.y;
                if (dx * dx + dy * dy + zz < clearanceSquared_)
                    return true;
            }
        }
    return false;
}

bool WArrowCollision::Collides(const WArrow& candidate) const
{
    MPoint3 a[ArrowTestPoints];
    TestPoints(candidate, a);
    const float bb = clearanceSquared_;

    // Itself: two points more than 20 test points apart along the arrow.
    for (int32_t n = 0; n < ArrowTestPoints; ++n)
        for (int32_t m = n + 21; m < ArrowTestPoints; ++m)
            if (DistanceSquared(a[n], a[m]) < bb)
                return true;

    if (picture_) {
        const MPoint3& start = a[0];
        const float u = picture_->unitsPerPixel;
        for (int32_t n = 0; n < ArrowTestPoints; ++n) {
            // The points within b of the start are where the arrow leaves
            // the outline: they are exempt.
            if (!(DistanceSquared(a[n], start) > bb))
                continue;
            if (HitsOutline(a[n]))
                return true;
            // Within 12 units of the picture plane the arrow may not pass
            // over the opaque picture.
            if (std::fabs(a[n].z) * u <= 12.0f && !picture_->IsOutside(a[n].x, a[n].y))
                return true;
        }
    }

    if (placed_.empty())
        return false;
    for (const MPoint3& p : a)
        if (HitsPlaced(p))
            return true;
    return false;
}

namespace {

uint64_t CellKey(int64_t x, int64_t y)
{
    return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y);
}

} // namespace

int64_t WArrowCollision::PlacedCell(float v) const
{
    // Clamped far out: cells stay neighbours where the points are near, and
    // points beyond the bound share their cell.
    const double c = std::floor(double(v) / double(cell_));
    constexpr double bound = double(int64_t(1) << 40);
    return int64_t(std::clamp(c, -bound, bound));
}

bool WArrowCollision::HitsPlaced(const MPoint3& p) const
{
    // A point that is not finite is near nothing.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return false;
    const int64_t cx = PlacedCell(p.x), cy = PlacedCell(p.y);
    for (int64_t y = cy - 1; y <= cy + 1; ++y)
        for (int64_t x = cx - 1; x <= cx + 1; ++x) {
            const auto cell = placed_.find(CellKey(x, y));
            if (cell == placed_.end())
                continue;
            for (const MPoint3& q : cell->second)
                if (DistanceSquared(p, q) < clearanceSquared_)
                    return true;
        }
    return false;
}

void WArrowCollision::Add(const WArrow& arrow)
{
    MPoint3 points[ArrowTestPoints];
    TestPoints(arrow, points);
    for (const MPoint3& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            placed_[CellKey(PlacedCell(p.x), PlacedCell(p.y))].push_back(p);
}

bool GenerateArrows(const WArrowsParameters& p, const WPathBitmap* picture, uint32_t seed,
                    const WArrowsRunHooks& hooks, MVector<WArrow>& arrows, int32_t& count)
{
    RandomSeed = seed;
    if (!picture || !picture->HasPicture())
        return false;
    auto stopped = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    auto progress = [&](float f) {
        if (hooks.progress)
            hooks.progress(f, arrows, count);
    };

    count = 0;
    arrows.SetSize(0);
    const float u = picture->unitsPerPixel;
    const float r = p.Radius / u;
    const float w = float(picture->PictureWidth()), h = float(picture->PictureHeight());
    const float d = std::sqrt(w * w + h * h);
    WArrowCollision collision(picture, r);

    for (int32_t i = 0; i < p.Strings && !stopped(); ++i) {
        for (int32_t attempt = 0; attempt < ArrowAttempts && !stopped(); ++attempt) {
            if (!picture->outline || picture->sampleCount < 1)
                continue;
            if (picture->abort.load(std::memory_order_relaxed))
                continue;
            const WPathSample& s = picture->samples[RandomInt(picture->sampleCount)];
            const MPoint3 normal{s.normalX, s.normalY, 0.0f};
            const float e = RandomFloat(p.MinLength, p.MaxLength) * d;
            const float f = e * 0.5f;
            const MPoint3 v = RandomTurn(normal, true, p.MaxRoll, p.MaxPitch);
            const MPoint3 wv = RandomTurn(v, false, p.MaxRoll, p.MaxPitch);

            WArrow candidate;
            if (candidate.points.Count() < WArrow::PointCount)
                continue;
            MVector<MPoint3>& q = candidate.points;
            q[0] = {s.x, s.y, 0.0f};
            q[1] = {q[0].x + normal.x * f, q[0].y + normal.y * f, 0.0f};
            q[3] = q[0] + v * e;
            q[2] = q[3] - wv * f;
            MPoint3 direction = q[3] - q[2];
            Normalise3(direction);
            q[4] = q[3] + direction * r + direction * r;

            if (collision.Collides(candidate))
                continue;
            if (arrows.Count() < count + 1
                && !arrows.SetSize(GrownCapacity(arrows.Count(), count + 1), true)) {
                // The list is lost with its memory: what was placed is gone
                // and the run starts over from an empty list.
                count = 0;
                collision = WArrowCollision(picture, r);
                break;
            }
            arrows[count] = candidate;
            ++count;
            collision.Add(candidate);
            break;
        }
        progress(float(i + 1) / float(p.Strings));
    }
    progress(1.0f);
    return true;
}

uint32_t ArrowsRunSeed()
{
    return Platform().TimeMs() + uint32_t(Platform().RunTimeRand());
}

void WArrowsJob::Run(WToolRunContext& context)
{
    WArrowsRunHooks hooks;
    hooks.stopRequested = [&context] { return context.StopRequested(); };
    hooks.progress = [&context](float progress, const MVector<WArrow>& arrows, int32_t n) {
        context.PostProgress(std::make_unique<WArrowsSnapshot>(progress, arrows, n));
    };
    generated = GenerateArrows(parameters, picture.get(), seed, hooks, arrows, count);
    if (!generated)
        context.PostMessage(u"Click on the canvas to load a picture", MessageStyle::Error);
}
